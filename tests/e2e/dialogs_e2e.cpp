/* dialogs_e2e.cpp -- the Options, Word Details, Results Report and About
** dialogs worked through their controls in the running program.
**
** Each dialog is opened by its command, found by its caption and owner, read
** and set through window messages, and closed by its buttons; what it stored
** is read from the word store (mapped, so it shows every write at once) or
** from the settings after the program ends. The pictures test saves each
** dialog as build/e2e-dialog-<name>.png with dialog_pictures.sh. */
#include "driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>

#include "dialogs/dialog_logic.h"
#include "resources/resource.h"

/* -- helpers --------------------------------------------------------------- */

static int countDialogs(Program &p, const char *title)
{
    // The counter travels through LPARAM because EnumWindows takes a plain function pointer, and
    // only a lambda without captures converts to one.
    struct Count {
        DWORD pid;
        const char *title;
        int n;
    } c = {p.pid(), title, 0};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            Count *c = (Count *)l;
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            // Counts the visible standard dialog-class windows of the program's own process whose
            // caption matches exactly. The owner is not checked, so a second copy with any owner
            // is counted.
            if (pid == c->pid && IsWindowVisible(h) && classOf(h) == "#32770" &&
                textOf(h) == c->title)
                c->n++;
            // Returning TRUE keeps the enumeration going over every top-level window.
            return TRUE;
        },
        (LPARAM)&c);
    return c.n;
}

/* A button pressed, handled before this returns (for buttons that open no
** modal window). */
static void pressNow(HWND dlg, int id)
{
    // Waits until the dialog has handled the click, but SMTO_ABORTIFHUNG and a 10-second limit
    // keep a hung program from stalling the run. A button that opened a modal box would hold this
    // call until the box closed.
    SendMessageTimeoutA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id),
                        SMTO_ABORTIFHUNG, 10000, nullptr);
}

static void pressLater(HWND dlg, int id)
{
    // Posting returns at once, so a button that opens a modal question box can be pressed and the
    // box then found and answered.
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

static std::string item(HWND dlg, int id)
{
    return textOf(GetDlgItem(dlg, id));
}

static LRESULT ask(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0)
{
    // The result starts at 0, so a send that times out or is aborted reads as 0.
    DWORD_PTR r = 0;
    SendMessageTimeoutA(h, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r);
    return (LRESULT)r;
}

/* The text of item i of a combo box in another process. */
static std::string listText(HWND combo, int i)
{
    // A negative length (an index out of range) gives an empty string.
    LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
    if (n < 0) return "";
    // Room for n characters plus the terminator that CB_GETLBTEXT writes.
    std::wstring w((size_t)n + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, i, (LPARAM)&w[0]);
    std::string s;
    for (size_t k = 0; k < (size_t)n; k++)
        s += (char)w[k];
    return s;
}

/* Escape and Cancel, as the dialog manager would deliver them. */
static void tryEscape(HWND dlg)
{
    // Posts both the keystrokes and the IDCANCEL command that the dialog manager makes of Escape,
    // so a dialog that acts on either one is caught.
    PostMessageA(dlg, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(dlg, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    // Posted messages are handled later, so this pause gives the program time before the caller
    // checks the window.
    Sleep(400);
}

/* Tools registered with the program's tooltip window. */
static int tooltipCount(Program &p)
{
    struct Find {
        DWORD pid;
        HWND hit;
    } f = {p.pid(), nullptr};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            Find *f = (Find *)l;
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            // Skips windows of other processes and windows of any other class, comparing the class
            // name without regard to case.
            if (pid != f->pid || _stricmp(classOf(h).c_str(), TOOLTIPS_CLASSA)) return TRUE;
            f->hit = h;
            // Returning FALSE stops at the first tooltip window of the program.
            return FALSE;
        },
        (LPARAM)&f);
    // Gives -1 when the program has no tooltip window. Otherwise it returns the count, or 0 if the
    // query times out.
    return f.hit ? (int)ask(f.hit, TTM_GETTOOLCOUNT) : -1;
}

/* Asks the picture helper (dialog_pictures.sh, outside Wine) to save the
** screen area of the dialog as build/e2e-dialog-<name>.png: the request file
** names the rectangle and, within it, the area of the control that shows
** text; the helper answers with a second file that holds the number of
** colours in that area. Pictures are taken from the X server, the only
** place where the dialogs' text shows; a single colour there means that a
** person would see no text (a window left black or unpainted). */
static bool requestPicture(HWND dlg, const char *name, HWND text)
{
    // Gives the dialog time to paint before its rectangle is sent for the picture.
    Sleep(500);
    RECT r, t;
    GetWindowRect(dlg, &r);
    GetWindowRect(text, &t);
    std::string base = g_work + "picture-" + name;
    char rect[160];
    // The request is the dialog's screen left, top, width and height, then the text control's
    // rectangle measured from the dialog's top-left corner.
    int n = snprintf(rect, sizeof rect, "%ld %ld %ld %ld %ld %ld %ld %ld\n", r.left, r.top,
                     r.right - r.left, r.bottom - r.top, t.left - r.left, t.top - r.top,
                     t.right - t.left, t.bottom - t.top);
    // The request is written under a temporary name and renamed, so the helper never reads a
    // half-written .req file.
    writeBytes(base + ".tmp", std::vector<uint8_t>(rect, rect + n));
    MoveFileA((base + ".tmp").c_str(), (base + ".req").c_str());
    // Waits up to 10 seconds for the answer file, and gives up with a failed check if it never
    // comes.
    if (!check(waitFor([&] { return exists(base + ".done"); }, 10000), "picture saved", "%s", name))
        return false;
    std::vector<uint8_t> answer = readBytes(base + ".done");
    // atoi reads an unreadable answer as 0, which fails the check below just as one colour would.
    int colours = atoi(std::string(answer.begin(), answer.end()).c_str());
    return check(colours > 1, "the picture shows the text", "%s: %d colours where it is", name,
                 colours);
}

/* A picture of a question box, checked where its message is. */
static void questionPicture(HWND q, const char *name)
{
    requestPicture(q, name, GetDlgItem(q, IDC_QUESTION_TEXT));
}

/* The main window's "Session:" figures. */
static uint64_t sessionArea(const Shot &s)
{
    // Compares the value Shot::region gives for this fixed rectangle between shots, to tell
    // whether the figures changed.
    return s.region(445, 220, 590, 240);
}

/* The alpha that Transparent applies now, switched off again afterwards. */
static int appliedAlpha(Program &p)
{
    // Transparent is switched on to read the alpha it applies, then switched off again so the
    // window is left as it was.
    command(p, CMD_TRANSPARENT);
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    BOOL ok = GetLayeredWindowAttributes(p.main, &key, &alpha, &flags);
    command(p, CMD_TRANSPARENT);
    // Gives -1 when the read fails or the window has no alpha set.
    return ok && (flags & LWA_ALPHA) ? alpha : -1;
}

/* Ends the program, answering the exit confirmation when it comes. */
static bool exitConfirmed(Program &p)
{
    PostMessageA(p.main, WM_CLOSE, 0, 0);
    // Each poll clicks the first button of any question box owned by the main window. The wait
    // succeeds once the process has ended, within 15 seconds.
    return waitFor(
        [&] {
            HWND box = findQuestion(p.pid(), p.main);
            if (box) PostMessageA(GetDlgItem(box, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
            return p.ended(0);
        },
        15000);
}

/* -- Options --------------------------------------------------------------- */

static void testOptions()
{
    Program p;
    std::string dir = freshFolder("options");
    if (!launch(p, dir, true)) return;
    // The Session area before any answer, the value that OK must bring back.
    uint64_t zeroSession = sessionArea(settledShot(p));
    clickButton(p, HIT_CORRECT);
    // Without this change, the comparison after OK could not show a reset.
    check(sessionArea(settledShot(p)) != zeroSession, "an answer shows in Session:");

    // The tooltip count before the dialog opens, so its ten tools can be measured as a difference.
    int toolsBefore = tooltipCount(p);
    HWND d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
    if (!check(d != nullptr, "Options opens, owned by the main window")) return;
    // The stored alpha of 75 shows as 71 percent.
    check(item(d, IDC_OPT_PERCENT) == "71", "alpha 75 shows as 71", "'%s'",
          item(d, IDC_OPT_PERCENT).c_str());
    HWND level = GetDlgItem(d, IDC_OPT_LEVEL);
    // Seven levels, with index 3 selected and the first and last named.
    check(ask(level, CB_GETCOUNT) == 7 && ask(level, CB_GETCURSEL) == 3 &&
              listText(level, 0) == "Easiest" && listText(level, 6) == "Hardest",
          "the seven levels, Normal selected");
    check(ask(GetDlgItem(d, IDC_OPT_CONFIRM), BM_GETCHECK) == BST_UNCHECKED,
          "Confirm Quit unchecked by default");
    // Without WS_SYSMENU the caption has no close box.
    check(!(GetWindowLongA(d, GWL_STYLE) & WS_SYSMENU), "no close box");
    check(tooltipCount(p) == toolsBefore + 10, "ten tooltips while it is open", "%d -> %d",
          toolsBefore, tooltipCount(p));

    tryEscape(d);
    check(IsWindow(d) && IsWindowVisible(d), "Escape and Cancel leave it open");
    // A second command posted while the dialog is open must not create another window with the
    // same caption.
    PostMessageA(p.main, WM_COMMAND, CMD_OPTIONS, 0);
    Sleep(400);
    check(countDialogs(p, "Lumora Options") == 1, "a second Options command opens nothing");

    pressNow(d, IDOK);
    check(waitFor([&] { return !IsWindow(d); }), "OK closes it");
    check(sessionArea(settledShot(p)) == zeroSession, "OK sets Session: back to zero");
    // The default does not survive unchanged: 75 shows as 71, and 71 written back gives 76.
    check(appliedAlpha(p) == 76, "OK without changes stores alpha 76");
    check(tooltipCount(p) == toolsBefore, "its tooltips go with it");

    // Typed text maps through the percent rule: 0 and 1 give 255, 99 and above give 5, and an
    // empty field reads as 0 and so gives 255.
    struct {
        const char *typed;
        int alpha;
    } cases[] = {{"0", 255}, {"1", 255}, {"50", 130}, {"99", 5}, {"100", 5}, {"250", 5}, {"", 255}};
    for (const auto &c : cases) {
        d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
        if (!d) break;
        setText(GetDlgItem(d, IDC_OPT_PERCENT), c.typed);
        pressNow(d, IDOK);
        // The alpha is read only after the dialog has gone, so the values from OK are in force.
        waitFor([&] { return !IsWindow(d); });
        int a = appliedAlpha(p);
        check(a == c.alpha, "transparency typed gives its alpha", "'%s' -> %d", c.typed, a);
    }

    std::string longName(120, 'n');
    longName[0] = 'L';
    d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
    if (d) {
        setText(GetDlgItem(d, IDC_OPT_NAME_FIRST + 2), longName);
        setText(GetDlgItem(d, IDC_OPT_PERCENT), "50");
        // Checking Confirm Quit makes the exit ask first, which exitConfirmed answers.
        ask(GetDlgItem(d, IDC_OPT_CONFIRM), BM_SETCHECK, BST_CHECKED);
        ask(GetDlgItem(d, IDC_OPT_LEVEL), CB_SETCURSEL, 5);
        pressNow(d, IDOK);
        waitFor([&] { return !IsWindow(d); });
    }
    check(exitConfirmed(p), "the program ends, now asking first");
    // The settings are read from disk only after the program has ended.
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    // The third name starts 200 bytes after SET_NAMES, and strnlen stops at 100 bytes so an
    // unterminated field is not overrun. A short file gives an empty name.
    std::string third = set.size() >= SET_NAMES + 300
                            ? std::string((const char *)&set[SET_NAMES + 200],
                                          strnlen((const char *)&set[SET_NAMES + 200], 100))
                            : "";
    // Of the 120 typed characters, 99 are kept.
    check(third == longName.substr(0, 99), "a 120-character name is stored cut to 99", "%zu",
          third.size());
    check(word32(set, SET_CONFIRM) == 1 && word32(set, SET_LEVEL) == 5 &&
              word32(set, SET_ALPHA) == 130,
          "confirm, level and alpha stored", "%u %u %u", word32(set, SET_CONFIRM),
          word32(set, SET_LEVEL), word32(set, SET_ALPHA));
}

/* Import through the system's open-file dialog, which starts in the
** documents folder: the file is named there without its folder. */
static void testImport()
{
    char documents[MAX_PATH] = "";
    // TRUE creates the documents folder if it is missing, so the open-file dialog has somewhere to
    // find the file.
    SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, TRUE);
    std::string file = std::string(documents) + "\\lumora-e2e-words.txt";
    // "zebra" is listed twice, and "the" is expected to be in the new store already. Only zebra
    // and quokka should be added.
    const char text[] = "zebra\r\nquokka\r\nzebra\r\nthe\r\n";
    // sizeof includes the terminating zero, which is left out of the file.
    writeBytes(file, std::vector<uint8_t>(text, text + sizeof text - 1));

    Program p;
    std::string dir = freshFolder("import");
    if (!launch(p, dir, true)) return;
    StoreView before = readStore(dir);
    HWND d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
    if (!check(d != nullptr, "Options opens")) return;
    // Import opens a modal dialog, so the button is posted, because a sent click would not return
    // until that dialog closed.
    pressLater(d, IDC_OPT_IMPORT);
    // The open-file dialog is found by its caption and by Options as its owner.
    HWND pick = findDialog(p, "Lumora 1.1", d);
    if (check(pick != nullptr, "Import opens the open-file dialog \"Lumora 1.1\" over Options")) {
        HWND name = GetDlgItem(pick, 0x47c); /* cmb13, the file name */
        // If the dialog has no control with the first id, the second id is tried.
        if (!name) name = GetDlgItem(pick, 0x480);
        setText(name, "lumora-e2e-words.txt");
        PostMessageA(pick, WM_COMMAND, IDOK, 0);
        check(waitFor([&] { return !IsWindow(pick); }),
              "a file name in the documents folder is taken");
        check(IsWindow(d) && IsWindowVisible(d), "Options stays open");
    }
    pressNow(d, IDOK);
    closeProgram(p);
    StoreView after = readStore(dir);
    int zebra = 0, quokka = 0, the = 0;
    for (uint32_t s = 0; s < after.capacity(); s++)
        if (after.used(s)) {
            zebra += after.word(s) == "zebra";
            quokka += after.word(s) == "quokka";
            the += after.word(s) == "the";
        }
    check(zebra == 1 && quokka == 1, "the new words are added once each", "zebra %d quokka %d",
          zebra, quokka);
    // Only the two new words raise the count, so the count grows by exactly 2.
    check(the == 1 && after.usedCount() == before.usedCount() + 2,
          "a word already stored is not added again", "%u -> %u", before.usedCount(),
          after.usedCount());
    DeleteFileA(file.c_str());
}

/* -- Word Details ---------------------------------------------------------- */

static HWND openDetails(Program &p)
{
    return openDialog(p, CMD_EDIT_WORD, "Word Details", p.main);
}

// Counts the used slots holding w, so copies of one word count separately.
static int usedWithWord(const StoreView &v, const std::string &w)
{
    int n = 0;
    for (uint32_t s = 0; s < v.capacity(); s++)
        n += v.used(s) && v.word(s) == w;
    return n;
}

// The first used slot holding w, or -1 when none does.
static int32_t slotOfWord(const StoreView &v, const std::string &w)
{
    for (uint32_t s = 0; s < v.capacity(); s++)
        if (v.used(s) && v.word(s) == w) return (int32_t)s;
    return -1;
}

// True once the dialog is gone within waitFor's limit.
static bool closeDetails(HWND d, int id)
{
    pressNow(d, id);
    return waitFor([&] { return !IsWindow(d); });
}

/* A closed store in dir where, for every word, learner 1 answered 7 times,
** 3 correctly, and learner 5 a billion times, all but one correctly. */
static bool answerEveryWord(const std::string &dir)
{
    // A store from one run of the program, whose bytes are then patched while the program is not
    // running.
    if (!runOnce(dir, true)) return false;
    std::vector<uint8_t> b = readBytes(dir + "LUDB.lbf");
    StoreView v{b};
    auto put = [&](uint32_t s, uint32_t k, uint32_t value) {
        // Column k starts at byte 68 of its slot when k is 2, and each column is four bytes wide.
        size_t off = FIRST_SLOT + s * SLOT_SIZE + 68 + (k - 2) * 4;
        for (int i = 0; i < 4; i++)
            b[off + i] = (uint8_t)(value >> (8 * i));
    };
    for (uint32_t s = 0; s < v.capacity(); s++)
        if (v.used(s)) {
            // Learner 1 gets columns 3 and 4, and learner 5 gets columns 11 and 12. The columns of
            // other learners keep their values from the run.
            put(s, 3, 7);
            put(s, 4, 3);
            put(s, 11, 1000000000);
            put(s, 12, 999999999);
        }
    writeBytes(dir + "LUDB.lbf", b);
    return true;
}

/* The list, the count and each learner's figures of the shown word. */
static void checkFigures(HWND d, const std::string &dir)
{
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    StoreView s0 = readStore(dir);
    uint32_t count = s0.usedCount();
    // The selection index is compared with the word at that slot number, so the list must be in
    // slot order.
    int pos = (int)ask(list, CB_GETCURSEL);
    std::string first = item(d, IDC_WD_WORD);
    check(pos >= 0 && s0.word((uint32_t)pos) == first && (int)ask(list, CB_GETCOUNT) == (int)count,
          "the list holds every word in slot order, the shown one selected", "%d '%s'", pos,
          first.c_str());
    check(item(d, IDC_WD_COUNT) == std::to_string(count) + " Words", "the word count", "'%s'",
          item(d, IDC_WD_COUNT).c_str());
    // 3 * 100 / 7 is 42.86, shown truncated as 42.
    check(item(d, IDC_WD_GRID_FIRST) == "7" && item(d, IDC_WD_GRID_FIRST + 1) == "3" &&
              item(d, IDC_WD_GRID_FIRST + 2) == "42",
          "3 correct of 7 shows 42");
    // Learner 2's columns were never set, and 0 of 0 shows as 100 percent.
    check(item(d, IDC_WD_GRID_FIRST + 3) == "0" && item(d, IDC_WD_GRID_FIRST + 4) == "0" &&
              item(d, IDC_WD_GRID_FIRST + 5) == "100",
          "no attempts shows 0, 0 and 100");
    // Learner 5's cells start at offset 12. Its 999999999 of 1000000000 is 99.9999999 percent,
    // shown as 99, and 999999999 * 100 would not fit in 32 bits.
    check(
        item(d, IDC_WD_GRID_FIRST + 12) == "1000000000" && item(d, IDC_WD_GRID_FIRST + 14) == "99",
        "a billion answers give their true share", "'%s'", item(d, IDC_WD_GRID_FIRST + 14).c_str());
}

/* An edit left with a move is stored, and stays after Cancel; a choice in
** the list stores what the field held before it, as typed. Ends with Cancel. */
static void checkEditsKept(HWND d, const std::string &dir)
{
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    int count = (int)readStore(dir).usedCount();
    int pos = (int)ask(list, CB_GETCURSEL);
    std::string first = item(d, IDC_WD_WORD);
    // Steps forward unless the shown word is the last, so a neighbour always exists.
    int dirStep = pos == count - 1 ? IDC_WD_PREV : IDC_WD_NEXT;
    setText(list, "edited-word");
    setText(GetDlgItem(d, IDC_WD_NOTES), "a note");
    // Moving to a neighbour stores the edited word and notes first.
    pressNow(d, dirStep);
    StoreView s1 = readStore(dir);
    check(s1.word((uint32_t)pos) == "edited-word" && s1.notes((uint32_t)pos) == "a note",
          "moving on stores the edited word and notes");
    check((int)ask(list, CB_GETCURSEL) == pos + (dirStep == IDC_WD_NEXT ? 1 : -1),
          "and shows the neighbour");
    pressNow(d, dirStep == IDC_WD_NEXT ? IDC_WD_PREV : IDC_WD_NEXT);
    // The list entry keeps the old text, while the field shows the stored edit.
    check(item(d, IDC_WD_WORD) == "edited-word" && listText(list, pos) == first,
          "coming back shows the stored text, while the list keeps the old one");
    // A slot two away from pos, which needs at least three words in the store.
    int other = pos >= 2 ? pos - 2 : pos + 2;
    setText(list, "typed-word");
    // The notification a keystroke would bring is sent by hand, so the dialog treats the field as
    // typed.
    ask(d, WM_COMMAND, MAKEWPARAM(IDC_WD_WORD, CBN_EDITCHANGE), (LPARAM)list);
    ask(list, CB_SETCURSEL, other);
    // CB_SETCURSEL does not notify the dialog, so the selection change is sent by hand after it.
    ask(d, WM_COMMAND, MAKEWPARAM(IDC_WD_WORD, CBN_SELCHANGE), (LPARAM)list);
    StoreView sel = readStore(dir);
    check(sel.word((uint32_t)pos) == "typed-word" &&
              item(d, IDC_WD_WORD) == sel.word((uint32_t)other) && other != pos,
          "a choice from the list stores the typed word and shows the chosen one", "'%s'",
          item(d, IDC_WD_WORD).c_str());
    // This edit is not followed by any move, so Cancel must drop it.
    setText(list, "dropped-edit");
    check(closeDetails(d, IDCANCEL), "Cancel closes it");
    Sleep(300);
    StoreView s2 = readStore(dir);
    check(usedWithWord(s2, "typed-word") == 1 && usedWithWord(s2, "dropped-edit") == 0,
          "after Cancel the moved-on edit stays, the last one is dropped");
}

/* New adds "New Word" at the end; after OK and the re-sort the dialog opens
** again on the word shown before. Returns that dialog, or null. */
static HWND checkNew(Program &p, const std::string &dir)
{
    HWND d = openDetails(p);
    if (!d) return nullptr;
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    std::string shown = item(d, IDC_WD_WORD);
    uint32_t count = readStore(dir).usedCount();
    // New rebuilds the list, so the tooltip count is taken first to show that the rebuild
    // registers no second tool.
    int tools = tooltipCount(p);
    pressNow(d, IDC_WD_NEW);
    check(tooltipCount(p) == tools && tools >= 7, "the rebuilt list keeps its one tooltip",
          "%d -> %d", tools, tooltipCount(p));
    StoreView s3 = readStore(dir);
    int32_t fresh = slotOfWord(s3, "New Word");
    // The new word's slot equals the old count, so it was appended after every existing word.
    check(item(d, IDC_WD_WORD) == "New Word" && (int)ask(list, CB_GETCURSEL) == (int)count &&
              fresh == (int32_t)count,
          "New adds \"New Word\" at the end and shows it");
    // Columns 3 and 11 are zero, and 0 of 0 shows as 100.
    check(fresh >= 0 && s3.notes((uint32_t)fresh).empty() && s3.column((uint32_t)fresh, 3) == 0 &&
              s3.column((uint32_t)fresh, 11) == 0 && item(d, IDC_WD_GRID_FIRST + 2) == "100",
          "with empty notes and zero statistics");
    check(item(d, IDC_WD_COUNT) == std::to_string(count + 1) + " Words", "the count rises");
    // OK re-sorts the store, so reopening checks that the dialog still finds the word it showed
    // before.
    closeDetails(d, IDOK);
    d = openDetails(p);
    check(d && item(d, IDC_WD_WORD) == shown, "after the re-sort the shown word is the same word",
          "'%s' / '%s'", d ? item(d, IDC_WD_WORD).c_str() : "", shown.c_str());
    return d;
}

/* Copy: the same text and notes, zero statistics. Ends with OK. */
static void checkCopy(HWND d, const std::string &dir)
{
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    std::string shown = item(d, IDC_WD_WORD);
    uint32_t count = readStore(dir).usedCount();
    // The notes are set before Copy, so both the original and the copy carry them.
    setText(GetDlgItem(d, IDC_WD_NOTES), "copied notes");
    pressNow(d, IDC_WD_COPY);
    StoreView s4 = readStore(dir);
    int copies = 0, zeroCopies = 0;
    for (uint32_t s = 0; s < s4.capacity(); s++)
        if (s4.used(s) && s4.word(s) == shown && s4.notes(s) == "copied notes") {
            copies++;
            // Exactly one of the two must have zero figures, because the original keeps its
            // patched 7, 3 and billion.
            zeroCopies += s4.column(s, 3) == 0 && s4.column(s, 4) == 0 && s4.column(s, 11) == 0;
        }
    check(copies == 2 && zeroCopies == 1 && s4.usedCount() == count + 1,
          "Copy duplicates text and notes, with zero statistics for the copy", "%d %d", copies,
          zeroCopies);
    // The copy is shown at the end, with its zero attempts in the first grid cell.
    check((int)ask(list, CB_GETCURSEL) == (int)count && item(d, IDC_WD_GRID_FIRST) == "0",
          "and shows the copy at the end");
    closeDetails(d, IDOK);
}

/* Delete asks first; "No" keeps the word, "Yes" shows the next one. */
static void checkDelete(Program &p, const std::string &dir)
{
    HWND d = openDetails(p);
    if (!d) return;
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    uint32_t count = readStore(dir).usedCount();
    int pos = (int)ask(list, CB_GETCURSEL);
    std::string victim = item(d, IDC_WD_WORD);
    int victims = usedWithWord(readStore(dir), victim);
    // The word expected after deletion is the next entry, or the previous one when the deleted
    // word is last.
    std::string next = listText(list, pos + 1 < (int)count ? pos + 1 : pos - 1);
    pressLater(d, IDC_WD_DELETE);
    HWND q = nullptr;
    // The question must be owned by Word Details, not the main window.
    waitFor([&] { return (q = findQuestion(p.pid(), d)) != nullptr; });
    if (check(q != nullptr, "Delete asks, owned by the dialog")) {
        check(item(q, IDC_QUESTION_TEXT) == "Delete this word? This cannot be undone." &&
                  item(q, IDC_QUESTION_FIRST) == "Yes, delete word" &&
                  item(q, IDC_QUESTION_SECOND) == "No, do not delete",
              "its texts");
        // The second button is "No".
        PostMessageA(GetDlgItem(q, IDC_QUESTION_SECOND), BM_CLICK, 0, 0);
        waitFor([&] { return !IsWindow(q); });
        Sleep(200);
        check(readStore(dir).usedCount() == count && item(d, IDC_WD_WORD) == victim,
              "\"No, do not delete\" keeps the word");
    }
    pressLater(d, IDC_WD_DELETE);
    q = nullptr;
    waitFor([&] { return (q = findQuestion(p.pid(), d)) != nullptr; });
    if (q) {
        PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
        // Waits for the store to lose a word before checking, since the deletion follows the
        // posted click.
        waitFor([&] { return readStore(dir).usedCount() == count - 1; });
        Sleep(200);
        StoreView s5 = readStore(dir);
        // Only one slot with that text may go, since Copy left two slots with the same word.
        check(s5.usedCount() == count - 1 && usedWithWord(s5, victim) == victims - 1,
              "\"Yes, delete word\" removes it");
        check(item(d, IDC_WD_WORD) == next, "and shows the word that followed", "'%s' / '%s'",
              item(d, IDC_WD_WORD).c_str(), next.c_str());
        check(item(d, IDC_WD_COUNT) == std::to_string(count - 1) + " Words", "the count falls");
    }
    closeDetails(d, IDCANCEL);
}

static void testWordDetails()
{
    std::string dir = freshFolder("word_details");
    // The store is patched before launch, so the program reads the patched figures.
    if (!answerEveryWord(dir)) return;
    Program p;
    if (!launch(p, dir, false)) return;
    HWND d = openDetails(p);
    if (!check(d != nullptr, "Edit opens Word Details on the shown word")) return;
    checkFigures(d, dir);
    checkEditsKept(d, dir);
    // Returns the reopened dialog, which Copy uses and then closes with OK.
    d = checkNew(p, dir);
    if (!d) return;
    checkCopy(d, dir);
    checkDelete(p, dir);
    check(!p.ended(0), "the program runs on");
    closeProgram(p);
}

/* Deleting every word leaves an empty dialog that reads and writes nothing,
** in which New still works. */
static void testDeleteAll()
{
    Program p;
    std::string dir = freshFolder("delete_all", false);
    // Ten words in the import file before the first start, so Add Word's new word is the eleventh.
    const char words[] = "ant\r\nbee\r\ncat\r\ndog\r\nelk\r\nfox\r\ngnu\r\nhen\r\nibis\r\njay\r\n";
    writeBytes(dir + "dImport.txt", std::vector<uint8_t>(words, words + sizeof words - 1));
    if (!launch(p, dir, true)) return;
    /* Add Word opens on a new word, which Cancel keeps. */
    HWND d = openDialog(p, CMD_ADD_WORD, "Word Details", p.main);
    if (!check(d != nullptr, "Add Word opens Word Details")) return;
    check(item(d, IDC_WD_WORD) == "New Word" && item(d, IDC_WD_COUNT) == "11 Words" &&
              ask(GetDlgItem(d, IDC_WD_WORD), CB_GETCURSEL) == 10,
          "on \"New Word\", at the end");
    closeDetails(d, IDCANCEL);
    check(usedWithWord(readStore(dir), "New Word") == 1, "Cancel leaves the new word stored");

    d = openDetails(p);
    if (!check(d != nullptr, "Word Details opens")) return;
    // Eleven deletions remove the ten imported words and "New Word".
    for (int i = 0; i < 11; i++) {
        uint32_t before = readStore(dir).usedCount();
        pressLater(d, IDC_WD_DELETE);
        HWND q = nullptr;
        // Stops deleting if a question box fails to appear.
        if (!waitFor([&] { return (q = findQuestion(p.pid(), d)) != nullptr; })) break;
        PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
        waitFor([&] { return readStore(dir).usedCount() == before - 1; });
    }
    waitFor([&] { return item(d, IDC_WD_COUNT) == "0 Words"; });
    check(readStore(dir).usedCount() == 0, "every word deleted");
    check(item(d, IDC_WD_COUNT) == "0 Words" && item(d, IDC_WD_WORD).empty() &&
              item(d, IDC_WD_GRID_FIRST).empty() && item(d, IDC_WD_GRID_FIRST + 14).empty(),
          "an empty word, an empty grid and \"0 Words\"");
    bool disabled = true;
    for (int id : {IDC_WD_PREV, IDC_WD_NEXT, IDC_WD_DELETE, IDC_WD_COPY})
        disabled = disabled && !IsWindowEnabled(GetDlgItem(d, id));
    check(disabled && IsWindowEnabled(GetDlgItem(d, IDC_WD_NEW)), "only New is enabled");
    // A snapshot of the store file. The disabled buttons' commands are posted directly, and the
    // file must not change.
    std::vector<uint8_t> quiet = readBytes(dir + "LUDB.lbf");
    for (int id : {IDC_WD_PREV, IDC_WD_NEXT, IDC_WD_COPY, IDC_WD_DELETE})
        pressLater(d, id);
    Sleep(500);
    check(!findQuestion(p.pid(), d) && readBytes(dir + "LUDB.lbf") == quiet && IsWindow(d),
          "their commands do nothing");
    pressNow(d, IDC_WD_NEW);
    check(item(d, IDC_WD_WORD) == "New Word" && item(d, IDC_WD_COUNT) == "1 Words" &&
              IsWindowEnabled(GetDlgItem(d, IDC_WD_DELETE)),
          "New gives it a word again");
    // Both texts are longer than what is kept: 70 characters against 59 and 320 against 299.
    std::string longWord(70, 'w'), longNotes(320, 'n');
    longWord[0] = 'W';
    setText(GetDlgItem(d, IDC_WD_WORD), longWord);
    setText(GetDlgItem(d, IDC_WD_NOTES), longNotes);
    closeDetails(d, IDOK);
    closeProgram(p);
    StoreView v = readStore(dir);
    // Slot 0 is the only used slot, since every earlier slot was deleted.
    check(v.usedCount() == 1 && v.word(0) == longWord.substr(0, 59) &&
              v.notes(0) == longNotes.substr(0, 299),
          "OK stores the new word, its text cut to 59 characters and its notes to 299");
}

/* -- Results Report -------------------------------------------------------- */

static void testReport()
{
    Program p;
    std::string dir = freshFolder("report");
    if (!launch(p, dir, true)) return;
    clickButton(p, HIT_CORRECT);
    // nullptr asks for a Results Report window with no owner.
    HWND r = openDialog(p, CMD_REPORT, "Results Report", nullptr);
    if (!check(r != nullptr, "Report opens with no owner")) return;
    std::string text = item(r, IDC_WD_NOTES);
    // The last line of the text must end with ", Correct" and a line break.
    check(text.size() > 11 && text.compare(text.size() - 11, 11, ", Correct\r\n") == 0,
          "it shows the answer given before", "'%s'", text.c_str());
    clickButton(p, HIT_INCORRECT);
    // Waits 6.5 seconds, which leaves a margin over the 5 seconds allowed.
    check(
        waitFor([&] { return item(r, IDC_WD_NOTES).find(", Incorrect\r\n") != std::string::npos; },
                6500),
        "an answer given while it is open shows within 5 seconds");

    /* With the report open the menu starts at "User": the first item's
    ** sub-menu chooses the third learner. */
    HWND m = openMenu(p, 600, 300);
    if (check(m != nullptr, "the menu opens beside the report")) {
        // Down selects the first item, Right opens its sub-menu, two Downs reach the third
        // learner, and Return chooses it.
        postKey(m, VK_DOWN);
        postKey(m, VK_RIGHT);
        postKey(m, VK_DOWN);
        postKey(m, VK_DOWN);
        postKey(m, VK_RETURN);
        waitFor([&] { return findMenu(p) == nullptr; });
        Sleep(200);
        StoreView a = readStore(dir);
        clickButton(p, HIT_CORRECT);
        // The attempt lands on learner index 2 only if the first item was User, so Edit, Add Word
        // and Report were missing.
        check(diffStore(a, readStore(dir), 2).attempts == 1,
              "the menu lacks Edit, Add Word and Report while the report is open");
    }
    pressNow(r, IDOK);
    check(waitFor([&] { return !IsWindow(r); }), "OK closes it");
    m = openMenu(p, 600, 300);
    if (m) {
        // With the entries back, four Downs pass Edit, Add Word and Report to reach User. Right
        // then Return choose the first learner.
        for (int i = 0; i < 4; i++)
            postKey(m, VK_DOWN);
        postKey(m, VK_RIGHT);
        postKey(m, VK_RETURN);
        waitFor([&] { return findMenu(p) == nullptr; });
        Sleep(200);
        StoreView a = readStore(dir);
        clickButton(p, HIT_CORRECT);
        check(diffStore(a, readStore(dir), 0).attempts == 1, "afterwards the entries are back");
    }
    closeProgram(p);
}

/* -- About ----------------------------------------------------------------- */

static void testAbout()
{
    Program p;
    std::string dir = freshFolder("about");
    if (!launch(p, dir, true)) return;
    // The word area before About, compared after it closes.
    uint64_t word = settledShot(p).region(10, 10, 595, 195);
    HWND d = openDialog(p, CMD_ABOUT, "About Lumora", p.main);
    if (!check(d != nullptr, "About opens, owned by the main window")) return;
    check(item(d, IDC_ABOUT_MAIL) == "support@tarnwick.example" &&
              item(d, IDC_ABOUT_SITE) == "https://www.tarnwick.example/det.php?prog=Lumora",
          "the mail address and the product page");
    // Both directories are dir, so the program and its user data live in the same folder here.
    std::string dirs =
        "Location of program:\r\n" + dir + "\r\n\r\nWhere program stores user data:\r\n" + dir;
    check(item(d, IDC_ABOUT_PAGE_TEXT) == dirs, "\"Prog Dirs\" names both directories", "'%s'",
          item(d, IDC_ABOUT_PAGE_TEXT).c_str());
    HWND button = GetDlgItem(d, IDC_ABOUT_PAGE_BUTTON);
    HWND pages = GetDlgItem(d, IDC_ABOUT_PAGES);
    check(item(d, IDC_ABOUT_PAGE_BUTTON) == "Open Dirs" && IsWindowVisible(button) &&
              ask(pages, CB_GETCURSEL) == 0 && listText(pages, 1) == "Diagnostics",
          "page 0 with its \"Open Dirs\" button");

    ask(pages, CB_SETCURSEL, 1);
    // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand to switch the
    // page.
    ask(d, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_PAGES, CBN_SELCHANGE), (LPARAM)pages);
    SystemVersion v = {};
    OSVERSIONINFOEXA ex = {};
    ex.dwOSVersionInfoSize = sizeof ex;
    // The expected text is built with describeSystem from this system's own version record. A
    // failed GetVersionExA clears extended.
    v.extended = GetVersionExA((OSVERSIONINFOA *)&ex) ? 1 : 0;
    v.platformId = ex.dwPlatformId;
    v.major = ex.dwMajorVersion;
    v.minor = ex.dwMinorVersion;
    v.productType = ex.wProductType;
    v.suiteMask = ex.wSuiteMask;
    // The fixed field size is copied, and describeSystem reads at most that many bytes even
    // without a terminator.
    memcpy(v.servicePack, ex.szCSDVersion, sizeof v.servicePack);
    SystemMetrics sm = {GetSystemMetrics(SM_TABLETPC), GetSystemMetrics(SM_MEDIACENTER)};
    char want[SYSTEM_DESCRIPTION_MAX + 1];
    describeSystem(&v, &sm, want);
    check(item(d, IDC_ABOUT_PAGE_TEXT) == want && !IsWindowVisible(button),
          "Diagnostics describes this system, without the page button", "'%s'",
          item(d, IDC_ABOUT_PAGE_TEXT).c_str());

    tryEscape(d);
    check(IsWindow(d) && IsWindowVisible(d), "Escape and Cancel do not close it");
    PostMessageA(p.main, WM_COMMAND, CMD_ABOUT, 0);
    Sleep(400);
    check(countDialogs(p, "About Lumora") == 1, "a second About opens nothing");
    pressNow(d, IDOK);
    check(waitFor([&] { return !IsWindow(d); }), "Close closes it");
    // The word area must be painted again as it was before About opened.
    check(settledShot(p).region(10, 10, 595, 195) == word,
          "the main window shows its word as before");
    d = openDialog(p, CMD_ABOUT, "About Lumora", p.main);
    check(d != nullptr, "and it opens again afterwards");
    if (d) pressNow(d, IDOK);
    closeProgram(p);
}

/* The drill's additions as people meet them: the menu with Undo
** highlighted, the tooltip over Correct that names its keys, and the reset's
** question (answered No). */
static void drillPictures(Program &p)
{
    HWND m = openMenu(p, 600, 300);
    if (check(m != nullptr, "the menu opens")) {
        for (int i = 0; i < 6; i++)
            postKey(m, VK_DOWN);
        requestPicture(m, "menu", m);
        postKey(m, VK_ESCAPE);
        check(waitFor([&] { return findMenu(p) == nullptr; }), "Escape closes the menu");
    }
    int32_t x, y;
    // Correct's centre is in client coordinates. It is converted for SetCursorPos, and the posted
    // WM_MOUSEMOVE keeps the client form.
    buttonCentre(shownLayout(), HIT_CORRECT, &x, &y);
    POINT at = {x, y};
    ClientToScreen(p.main, &at);
    SetCursorPos(at.x, at.y);
    PostMessageA(p.main, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    HWND tip = nullptr;
    auto visibleTip = [&] {
        // Walks the top-level windows in z-order for a visible tooltip of the program.
        for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == p.pid() && IsWindowVisible(h) &&
                !_stricmp(classOf(h).c_str(), TOOLTIPS_CLASSA))
                return h;
        }
        return (HWND) nullptr;
    };
    if (check(waitFor([&] { return (tip = visibleTip()) != nullptr; }),
              "the tooltip over Correct shows"))
        requestPicture(tip, "tooltip-correct", tip);
    // Moves the cursor off the button before the reset's question is pictured.
    SetCursorPos(0, 0);

    PostMessageA(p.main, WM_COMMAND, CMD_RESET_LEARNER, 0);
    HWND q = nullptr;
    if (check(waitFor([&] { return (q = findQuestion(p.pid(), p.main)) != nullptr; }),
              "the reset asks")) {
        questionPicture(q, "reset-question");
        // "No" leaves the learner's figures as they were.
        PostMessageA(GetDlgItem(q, IDC_QUESTION_SECOND), BM_CLICK, 0, 0);
        waitFor([&] { return !IsWindow(q); });
    }
}

/* pictures: each dialog and each question box as people see it, for the
** picture helper. Without the helper (LUMORA_PICTURES unset) there is nothing
** to do. */
static void testPictures()
{
    if (!getenv("LUMORA_PICTURES")) {
        logLine("  no picture helper; nothing to do");
        return;
    }
    Program p;
    std::string dir = freshFolder("pictures");
    // Starts step by step instead of with launch, so the welcome question can be pictured before
    // it is answered.
    if (!start(p, dir) || !answerWelcome(p, [](HWND q) { questionPicture(q, "welcome"); }) ||
        !waitMain(p))
        return;
    // Two answers, so the pictures show figures.
    clickButton(p, HIT_CORRECT);
    clickButton(p, HIT_INCORRECT);
    HWND d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
    if (d) {
        requestPicture(d, "options", GetDlgItem(d, IDC_OPT_IMPORT));
        /* For the exit confirmation at the end. */
        ask(GetDlgItem(d, IDC_OPT_CONFIRM), BM_SETCHECK, BST_CHECKED);
        pressNow(d, IDOK);
    }
    d = openDetails(p);
    if (d) {
        setText(GetDlgItem(d, IDC_WD_NOTES), "Rhymes with cat.");
        requestPicture(d, "word-details", GetDlgItem(d, IDC_WD_NOTES));
        pressLater(d, IDC_WD_DELETE);
        HWND q = nullptr;
        if (check(waitFor([&] { return (q = findQuestion(p.pid(), d)) != nullptr; }),
                  "Delete asks")) {
            questionPicture(q, "delete-confirmation");
            PostMessageA(GetDlgItem(q, IDC_QUESTION_SECOND), BM_CLICK, 0, 0);
            waitFor([&] { return !IsWindow(q); });
        }
        pressNow(d, IDCANCEL);
    }
    d = openDialog(p, CMD_REPORT, "Results Report", nullptr);
    if (d) {
        requestPicture(d, "report", GetDlgItem(d, IDC_WD_NOTES));
        pressNow(d, IDOK);
    }
    d = openDialog(p, CMD_ABOUT, "About Lumora", p.main);
    if (d) {
        requestPicture(d, "about", GetDlgItem(d, IDC_ABOUT_PAGE_TEXT));
        HWND pages = GetDlgItem(d, IDC_ABOUT_PAGES);
        ask(pages, CB_SETCURSEL, 1);
        ask(d, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_PAGES, CBN_SELCHANGE), (LPARAM)pages);
        requestPicture(d, "about-diagnostics", GetDlgItem(d, IDC_ABOUT_PAGE_TEXT));
        pressNow(d, IDOK);
    }
    drillPictures(p);
    // Confirm Quit was checked in Options, so closing asks first.
    PostMessageA(p.main, WM_CLOSE, 0, 0);
    HWND q = nullptr;
    if (check(waitFor([&] { return (q = findQuestion(p.pid(), p.main)) != nullptr; }),
              "Exit asks")) {
        questionPicture(q, "exit-confirmation");
        PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
    }
    check(p.ended(15000), "\"Yes, close please\" ends the program");
}

/* A learner's name with "&" shows it as written. The menu's captions cannot
** be read from another process under Wine (its menus are private to their
** process), so the User sub-menu is checked by its keys instead: a single
** "&" in "Cy &Bob" would make B choose that learner and close the menu,
** where the doubled one leaves B without meaning. The Word Details label
** holds the name as it is and does not take "&" as a prefix. */
static void testAmpersands()
{
    Program p;
    std::string dir = freshFolder("ampersands");
    if (!launch(p, dir, true)) return;
    const std::string name = "Cy &Bob";
    HWND d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
    if (!check(d != nullptr, "Options opens")) return;
    // The third learner's name field, whose entry is the third in the User sub-menu.
    setText(GetDlgItem(d, IDC_OPT_NAME_FIRST + 2), name);
    pressNow(d, IDOK);
    waitFor([&] { return !IsWindow(d); });

    HWND m = openMenu(p, 600, 300);
    if (check(m != nullptr, "the menu opens")) {
        /* Edit, Add Word, Report, then into the User sub-menu. */
        for (int i = 0; i < 4; i++)
            postKey(m, VK_DOWN);
        postKey(m, VK_RIGHT);
        // With the name shown as written, B is no key in the sub-menu.
        postKey(m, 'B');
        Sleep(500);
        // The menu must still be open, because B chose nothing.
        check(findMenu(p) != nullptr, "B in the User sub-menu chooses nothing");
        postKey(m, VK_ESCAPE);
        // The first Escape closes the sub-menu and the second closes the menu.
        postKey(m, VK_ESCAPE);
        check(waitFor([&] { return findMenu(p) == nullptr; }), "two Escapes close the menu");
    }

    d = openDetails(p);
    if (check(d != nullptr, "Word Details opens")) {
        HWND label = GetDlgItem(d, IDC_WD_NAME_FIRST + 2);
        LONG style = GetWindowLongA(label, GWL_STYLE);
        // SS_NOPREFIX keeps "&" as text instead of an underline mark.
        check(textOf(label) == name && (style & SS_NOPREFIX) && (style & WS_VISIBLE),
              "the third learner's label holds the name and shows \"&\" as written", "'%s' %08lx",
              textOf(label).c_str(), style);
        closeDetails(d, IDCANCEL);
    }
    check(closeProgram(p), "the program ends");
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    // The first learner, index 0, must remain chosen. The message shows 99 when the file is too
    // short to hold the field.
    check(set.size() >= SET_USER + 4 && word32(set, SET_USER) == 0,
          "the first learner stays chosen", "%u",
          set.size() >= SET_USER + 4 ? word32(set, SET_USER) : 99u);
}

// Each test is named for the runner, and the list ends with a null entry.
const DriverTest g_dialogTests[] = {
    {"options", testOptions},
    {"import", testImport},
    {"word_details", testWordDetails},
    {"delete_all", testDeleteAll},
    {"report", testReport},
    {"about", testAbout},
    {"pictures", testPictures},
    {"ampersands", testAmpersands},
    {nullptr, nullptr},
};
