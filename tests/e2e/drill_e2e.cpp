/* drill_e2e.cpp -- the drill at the table: answers from the keyboard or a
** presenter remote, Undo, the reset of a learner, and the dated copies kept
** at every exit.
**
** Keys are posted to the main window, so they pass through the program's
** message loop as typed keys do, dialog navigation included; Ctrl+Z goes
** in as real input, since a posted key leaves Ctrl's state alone. What the
** program counted is read from its mapped store while it runs. */
#include "driver.h"

#include <cstdio>

#include "resources/resource.h"

/* -- helpers --------------------------------------------------------------- */

/* A learner's answers and correct ones over all words. */
struct Totals {
    int attempts = 0, correct = 0;
    bool operator==(const Totals &o) const { return attempts == o.attempts && correct == o.correct; }
};

static Totals totals(const StoreView &v, uint32_t user)
{
    Totals t;
    for (uint32_t s = 0; s < v.capacity(); s++)
        if (v.used(s)) {
            t.attempts += (int)v.column(s, 2 * user + 3);
            t.correct += (int)v.column(s, 2 * user + 4);
        }
    return t;
}

static Totals totalsIn(const std::string &dir, uint32_t user)
{
    return totals(readStore(dir), user);
}

/* The word panel of a capture, to tell which word is shown. */
static uint64_t wordArea(const Shot &s)
{
    return s.region(10, 10, 595, 195);
}

/* Waits until learner 1's totals in dir differ from before; returns them. */
static Totals waitChange(const std::string &dir, const Totals &before, DWORD ms = 3000)
{
    Totals now = before;
    waitFor([&] { return !((now = totalsIn(dir, 0)) == before); }, ms);
    return now;
}

/* A key-down posted to the main window with the repeat bit as given, then
** its key-up. */
static void postKeyDown(Program &p, UINT vk, bool repeated)
{
    PostMessageA(p.main, WM_KEYDOWN, vk, repeated ? 0x40000001 : 1);
}

static int countOf(const std::string &text, const char *what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

/* The program's answer lines in the Results Report, as learner totals. */
static Totals reportTotals(Program &p)
{
    std::string text = reportText(p);
    Totals t;
    t.correct = countOf(text, ", Correct\r\n");
    t.attempts = t.correct + countOf(text, ", Incorrect\r\n");
    return t;
}

/* -- keys ------------------------------------------------------------------ */

/* Every key of the drill answers as its button does, a held key answers
** once, Backspace and Ctrl+Z undo, keys do nothing while a dialog is open,
** and the Results Report and the stored counters agree at the end. */
static void testKeys()
{
    Program p;
    std::string dir = freshFolder("keys");
    if (!launch(p, dir, true)) return;
    enum { C, I, S };
    struct Case {
        UINT vk;
        int kind;
        const char *what;
    } cases[] = {
        {VK_RIGHT, C, "Right arrow"}, {VK_RETURN, C, "Enter"},    {'C', C, "C"},
        {'1', C, "1"},                {VK_NUMPAD1, C, "keypad 1"}, {VK_NEXT, C, "Page Down"},
        {VK_LEFT, I, "Left arrow"},   {'X', I, "X"},               {'2', I, "2"},
        {VK_NUMPAD2, I, "keypad 2"},  {VK_PRIOR, I, "Page Up"},    {VK_DOWN, S, "Down arrow"},
        {VK_SPACE, S, "Space"},       {'S', S, "S"},               {'3', S, "3"},
        {VK_NUMPAD3, S, "keypad 3"},
    };
    for (const Case &c : cases) {
        Totals before = totalsIn(dir, 0);
        uint64_t shown = wordArea(settledShot(p));
        postKey(p.main, c.vk);
        if (c.kind == S) {
            bool moved = waitFor([&] { return wordArea(settledShot(p)) != shown; }, 3000);
            check(moved && totalsIn(dir, 0) == before, c.what, "skips: next word, nothing counted");
            continue;
        }
        Totals now = waitChange(dir, before);
        Sleep(100);
        now = totalsIn(dir, 0);
        bool ok = now.attempts == before.attempts + 1 &&
                  now.correct == before.correct + (c.kind == C ? 1 : 0);
        check(ok, c.what, "%s: %d/%d -> %d/%d", c.kind == C ? "Correct" : "Incorrect",
              before.correct, before.attempts, now.correct, now.attempts);
    }

    /* A held key: the first press and four repeats. */
    Totals before = totalsIn(dir, 0);
    postKeyDown(p, 'C', false);
    for (int i = 0; i < 4; i++)
        postKeyDown(p, 'C', true);
    PostMessageA(p.main, WM_KEYUP, 'C', 0xC0000001);
    waitChange(dir, before);
    Sleep(400);
    Totals held = totalsIn(dir, 0);
    check(held.attempts == before.attempts + 1 && held.correct == before.correct + 1,
          "a held key answers once", "%d -> %d answers", before.attempts, held.attempts);

    /* Keys that are not the drill's change nothing, nor do keys while a
    ** dialog is open. */
    before = held;
    for (UINT vk : {(UINT)VK_UP, (UINT)VK_ESCAPE, (UINT)VK_TAB, (UINT)'A'})
        postKey(p.main, vk);
    HWND about = openDialog(p, CMD_ABOUT, "About Lumora", p.main);
    if (check(about != nullptr, "About opens")) {
        waitFor([&] { return IsWindowVisible(about) != 0; });
        postKey(p.main, 'C');
        postKey(p.main, VK_BACK);
        Sleep(500);
        PostMessageA(about, WM_COMMAND, IDOK, 0);
        waitFor([&] { return !IsWindow(about); });
    }
    Sleep(300);
    check(totalsIn(dir, 0) == before && !p.ended(0),
          "other keys, and the drill's keys while About is open, change nothing");

    /* Backspace takes the held key's answer back, and shows its word. */
    uint64_t shownNow = wordArea(settledShot(p));
    postKey(p.main, VK_BACK);
    Totals undone = waitChange(dir, before);
    check(undone.attempts == before.attempts - 1 && undone.correct == before.correct - 1,
          "Backspace undoes the last answer", "%d/%d -> %d/%d", before.correct, before.attempts,
          undone.correct, undone.attempts);
    check(wordArea(settledShot(p)) != shownNow, "  ...and shows its word again");

    /* Ctrl+Z as typed, with the window in front, takes back an answer typed
    ** after the Skips; the arrow before it answers again. */
    SetForegroundWindow(p.main);
    waitFor([&] { return GetForegroundWindow() == p.main; }, 2000);
    postKey(p.main, 'X');
    before = waitChange(dir, undone);
    INPUT in[4] = {};
    const WORD keys[4] = {VK_CONTROL, 'Z', 'Z', VK_CONTROL};
    for (int i = 0; i < 4; i++) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, in, sizeof in[0]);
    Totals ctrlZ = waitChange(dir, before);
    check(ctrlZ.attempts == before.attempts - 1 && ctrlZ.correct == before.correct,
          "Ctrl+Z undoes the last answer",
          "%d -> %d answers (foreground %s)", before.attempts, ctrlZ.attempts,
          GetForegroundWindow() == p.main ? "yes" : "no");

    Totals report = reportTotals(p);
    Totals running = totalsIn(dir, 0);
    check(closeProgram(p), "the program ends");
    Totals stored = totalsIn(dir, 0);
    check(report == stored && stored == running,
          "the Results Report and the stored counters agree after exit",
          "report %d/%d, store %d/%d", report.correct, report.attempts, stored.correct,
          stored.attempts);
}

/* -- undo ------------------------------------------------------------------ */

/* Undo through its command and its menu item: newest first, a Skip shows
** its word again, an answer of another learner is taken back for that
** learner, and with nothing left it does nothing. */
static void testUndo()
{
    Program p;
    std::string dir = freshFolder("undo");
    if (!launch(p, dir, true)) return;
    Totals start = totalsIn(dir, 0);
    uint64_t first = wordArea(settledShot(p));
    clickButton(p, HIT_CORRECT);
    uint64_t second = wordArea(settledShot(p));
    clickButton(p, HIT_INCORRECT);
    uint64_t third = wordArea(settledShot(p));
    clickButton(p, HIT_SKIP);
    command(p, CMD_USER_FIRST + 1);
    StoreView beforeOther = readStore(dir);
    clickButton(p, HIT_CORRECT);
    check(diffStore(beforeOther, readStore(dir), 1).attempts == 1, "learner 2 answers");
    command(p, CMD_USER_FIRST);
    check(reportTotals(p) == (Totals{3, 2}), "the report holds three answers");

    StoreView a = readStore(dir);
    command(p, CMD_UNDO);
    Change other = diffStore(a, readStore(dir), 1);
    check(other.attempts == -1 && other.correct == -1 && diffStore(a, readStore(dir), 0).slots == 0,
          "Undo takes learner 2's answer back for learner 2, though learner 1 is chosen");
    a = readStore(dir);
    command(p, CMD_UNDO);
    check(diffStore(a, readStore(dir), 0).slots == 0 && wordArea(settledShot(p)) == third,
          "Undo of the Skip shows the skipped word, counting nothing");
    a = readStore(dir);
    command(p, CMD_UNDO);
    Change inc = diffStore(a, readStore(dir), 0);
    check(inc.attempts == -1 && inc.correct == 0 && wordArea(settledShot(p)) == second,
          "Undo of Incorrect: one attempt less, its word shown again");
    check(reportTotals(p) == (Totals{1, 1}), "  ...and its line leaves the report");

    /* The menu's Undo item: Edit, Add Word, Report, User, Level, then Undo. */
    HWND m = openMenu(p, 600, 300);
    if (check(m != nullptr, "the menu opens")) {
        a = readStore(dir);
        for (int i = 0; i < 6; i++)
            postKey(m, VK_DOWN);
        postKey(m, VK_RETURN);
        check(waitFor([&] { return findMenu(p) == nullptr; }), "the menu closes on Undo");
        Sleep(300);
        Change cor = diffStore(a, readStore(dir), 0);
        check(cor.attempts == -1 && cor.correct == -1 && wordArea(settledShot(p)) == first,
              "Undo from the menu takes the first answer back, its word shown again");
    }
    check(totalsIn(dir, 0) == start && reportTotals(p) == (Totals{}),
          "everything undone: the store and the report as at the start");

    /* Nothing left: the item is greyed, and choosing it does nothing. */
    m = openMenu(p, 600, 300);
    if (check(m != nullptr, "the menu opens again")) {
        a = readStore(dir);
        for (int i = 0; i < 6; i++)
            postKey(m, VK_DOWN);
        postKey(m, VK_RETURN);
        Sleep(500);
        if (findMenu(p)) postKey(m, VK_ESCAPE);
        waitFor([&] { return findMenu(p) == nullptr; });
        check(diffStore(a, readStore(dir), 0).slots == 0 && !p.ended(0),
              "with nothing to undo its item does nothing");
    }
    command(p, CMD_UNDO);
    check(readStore(dir).bytes == a.bytes, "nor does the command");
    closeProgram(p);
}

/* -- reset ----------------------------------------------------------------- */

/* The question box names the learner and the count; No changes nothing;
** Yes keeps a whole copy first, clears the current learner's columns on
** every word and leaves the other learner's. */
static void testReset()
{
    Program p;
    std::string dir = freshFolder("reset");
    if (!launch(p, dir, true)) return;
    for (int i = 0; i < 3; i++)
        clickButton(p, i == 1 ? HIT_INCORRECT : HIT_CORRECT);
    command(p, CMD_USER_FIRST + 1);
    for (int i = 0; i < 2; i++)
        clickButton(p, HIT_CORRECT);

    for (bool yes : {false, true}) {
        StoreView before = readStore(dir);
        HWND q = nullptr;
        PostMessageA(p.main, WM_COMMAND, CMD_RESET_LEARNER, 0);
        if (!check(waitFor([&] { return (q = findQuestion(p.pid(), p.main)) != nullptr; }),
                   "the reset asks, its box owned by the main window"))
            break;
        std::string text = textOf(GetDlgItem(q, IDC_QUESTION_TEXT));
        check(text.find("Clear all of Lorn's results? 2 answers will be cleared.") == 0,
              "the question names the learner and the answers", "'%s'", text.c_str());
        check(textOf(GetDlgItem(q, IDC_QUESTION_FIRST)) == "Yes, clear the results" &&
                  textOf(GetDlgItem(q, IDC_QUESTION_SECOND)) == "No, keep them",
              "its buttons");
        PostMessageA(GetDlgItem(q, yes ? IDC_QUESTION_FIRST : IDC_QUESTION_SECOND), BM_CLICK, 0,
                     0);
        check(waitFor([&] { return !IsWindow(q); }), "the box closes");
        Sleep(300);
        StoreView after = readStore(dir);
        if (!yes) {
            check(after.bytes == before.bytes && !exists(dir + "LUDB.lbf Before reset"),
                  "No changes nothing and copies nothing");
            continue;
        }
        check(totals(after, 1) == (Totals{}) && totals(before, 1) == (Totals{2, 2}),
              "Yes clears learner 2's answers");
        check(totals(after, 0) == totals(before, 0) && totals(after, 0) == (Totals{3, 2}),
              "learner 1's answers stay");
        check(readBytes(dir + "LUDB.lbf Before reset") == before.bytes,
              "\"LUDB.lbf Before reset\" holds the store as it was");
    }
    StoreView a = readStore(dir);
    clickButton(p, HIT_CORRECT);
    check(diffStore(a, readStore(dir), 1).attempts == 1, "learner 2 answers again from zero");

    /* A copy that cannot take its name (a folder stands there) clears
    ** nothing and says so, offering another try; Cancel leaves it. */
    DeleteFileA((dir + "LUDB.lbf Before reset").c_str());
    CreateDirectoryA((dir + "LUDB.lbf Before reset").c_str(), nullptr);
    a = readStore(dir);
    PostMessageA(p.main, WM_COMMAND, CMD_RESET_LEARNER, 0);
    HWND q = nullptr;
    if (check(waitFor([&] { return (q = findQuestion(p.pid(), p.main)) != nullptr; }),
              "the reset asks again")) {
        PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
        HWND failed = nullptr;
        bool shown = waitFor([&] {
            failed = findQuestion(p.pid(), p.main);
            return failed && failed != q &&
                   textOf(GetDlgItem(failed, IDC_QUESTION_FIRST)) == "Try again";
        });
        if (check(shown, "a copy that cannot be written is reported")) {
            check(textOf(GetDlgItem(failed, IDC_QUESTION_TEXT)).find("Nothing was cleared") == 0,
                  "  ...saying that nothing was cleared");
            PostMessageA(GetDlgItem(failed, IDC_QUESTION_SECOND), BM_CLICK, 0, 0);
            waitFor([&] { return !IsWindow(failed); });
        }
        Sleep(300);
        check(readStore(dir).bytes == a.bytes, "Cancel leaves the counts as they were");
    }
    check(closeProgram(p), "the program ends");
}

/* -- dated backups --------------------------------------------------------- */

static std::string backupFile(const std::string &dir, const char *name, const char *day)
{
    return dir + "Backups\\" + name + " " + day;
}

/* Two runs on two days (LUMORA_TODAY fakes them) leave a copy of each data
** file, the answer journal's too, for each; older days beyond fourteen go, other files stay; and a folder
** that cannot be made costs the copies, never the exit or the data. */
static void testDatedBackups()
{
    std::string dir = freshFolder("dated_backups");
    CreateDirectoryA((dir + "Backups").c_str(), nullptr);
    /* Fifteen older days from an earlier month, and a file of the user's. */
    for (int d = 1; d <= 15; d++) {
        char day[16];
        snprintf(day, sizeof day, "2026-11-%02d", d);
        for (const char *name : {"LUDB.lbf", "dLumora.dat"})
            writeBytes(backupFile(dir, name, day), std::vector<uint8_t>(1, (uint8_t)d));
    }
    writeBytes(dir + "Backups\\my notes.txt", std::vector<uint8_t>(3, 'n'));

    const char *days[] = {"2026-12-11", "2026-12-12"};
    for (int run = 0; run < 2; run++) {
        SetEnvironmentVariableA("LUMORA_TODAY", days[run]);
        Program p;
        bool ok = launch(p, dir, run == 0);
        if (ok) clickButton(p, HIT_CORRECT);
        ok = ok && closeProgram(p);
        SetEnvironmentVariableA("LUMORA_TODAY", nullptr);
        if (!check(ok, "a run on a faked day", "%s", days[run])) return;
        check(readBytes(backupFile(dir, "LUDB.lbf", days[run])) == readBytes(dir + "LUDB.lbf") &&
                  readBytes(backupFile(dir, "dLumora.dat", days[run])) ==
                      readBytes(dir + "dLumora.dat") &&
                  readBytes(backupFile(dir, "LHistory.lbf", days[run])) ==
                      readBytes(dir + "LHistory.lbf"),
              "the day's copies equal the files as the exit left them", "%s", days[run]);
    }
    check(exists(backupFile(dir, "LUDB.lbf", days[0])) &&
              exists(backupFile(dir, "dLumora.dat", days[0])),
          "the first day's copies stay");
    int kept = 0;
    for (int d = 1; d <= 15; d++) {
        char day[16];
        snprintf(day, sizeof day, "2026-11-%02d", d);
        kept += exists(backupFile(dir, "LUDB.lbf", day));
        if (d <= 3)
            check(!exists(backupFile(dir, "LUDB.lbf", day)) &&
                      !exists(backupFile(dir, "dLumora.dat", day)),
                  "the oldest days go", "%s", day);
    }
    check(kept == 12, "fourteen days are kept: the two runs and the twelve newest before",
          "%d older days kept", kept);
    check(exists(dir + "Backups\\my notes.txt"), "another file in the folder stays");

    /* "Backups" taken by a file: no folder, no copy, a normal exit. */
    std::string blocked = freshFolder("dated_blocked");
    writeBytes(blocked + "Backups", std::vector<uint8_t>(1, 'x'));
    SetEnvironmentVariableA("LUMORA_TODAY", days[1]);
    Program q;
    bool ok = launch(q, blocked, true) && closeProgram(q);
    SetEnvironmentVariableA("LUMORA_TODAY", nullptr);
    std::vector<uint8_t> store = readBytes(blocked + "LUDB.lbf");
    check(ok && !store.empty() && readBytes(blocked + "LUDB.lbf Bak") == store &&
              readBytes(blocked + "dLumora.dat").size() == 1008,
          "without a folder for the copies the exit still saves and backs up");
}

const DriverTest g_drillTests[] = {
    {"keys", testKeys},
    {"undo", testUndo},
    {"reset", testReset},
    {"dated_backups", testDatedBackups},
    {nullptr, nullptr},
};
