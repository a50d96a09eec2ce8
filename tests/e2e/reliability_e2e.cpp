/* reliability_e2e.cpp -- the program keeps every answer and every word
** through hard kills, damaged files, long use and clicks that race a re-sort.
**
** Counts can be raised from the environment for the longer runs
** (tools/killtest.sh, tools/soak.sh): LUMORA_KILL_POINTS (default 30),
** LUMORA_KILL_SEED, LUMORA_SOAK_ANSWERS (default 2000),
** LUMORA_WINE_KILL_SECONDS (default 20). wine_kill_answer and
** wine_kill_check are the two halves of killtest.sh's kills of all of Wine. */
#include "driver.h"

#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "resources/resource.h"

/* -- helpers --------------------------------------------------------------- */

static int envNumber(const char *name, int fallback)
{
    const char *v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

/* Every word of a store with how often it is there, and each learner's
** answers summed over all words. */
struct Census {
    std::map<std::string, int> words;
    uint64_t attempts[5] = {}, correct[5] = {};
    uint32_t used = 0;
    bool valid = false;
    bool sound = true; /* no word has more correct answers than attempts */
};

static Census census(const StoreView &v)
{
    Census c;
    c.valid = v.bytes.size() >= FIRST_SLOT && memcmp(v.bytes.data(), "DATA1000", 8) == 0;
    for (uint32_t s = 0; c.valid && s < v.capacity(); s++) {
        if (!v.used(s)) continue;
        c.words[v.word(s)]++;
        c.used++;
        for (uint32_t u = 0; u < 5; u++) {
            c.attempts[u] += v.column(s, 2 * u + 3);
            c.correct[u] += v.column(s, 2 * u + 4);
            c.sound = c.sound && v.column(s, 2 * u + 4) <= v.column(s, 2 * u + 3);
        }
    }
    return c;
}

/* Words of a that b lacks or holds another number of times, for messages. */
static std::string wordDiff(const Census &a, const Census &b)
{
    std::string out;
    int shown = 0;
    for (const auto &w : a.words) {
        auto it = b.words.find(w.first);
        int n = it == b.words.end() ? 0 : it->second;
        if (n != w.second && shown++ < 4)
            out += "'" + w.first + "' " + std::to_string(w.second) + "->" + std::to_string(n) + " ";
    }
    for (const auto &w : b.words)
        if (!a.words.count(w.first) && shown++ < 8) out += "new '" + w.first + "' ";
    return out;
}

static void putWord32(std::vector<uint8_t> &b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

/* Adds n words "zq<number>", in no order, to the closed store in dir. */
static void addWords(const std::string &dir, uint32_t n)
{
    std::vector<uint8_t> b = readBytes(dir + "LUDB.lbf");
    uint32_t capacity = word32(b, 1360);
    b.resize(FIRST_SLOT + (size_t)capacity * SLOT_SIZE);
    const uint32_t slack = 20;
    b.resize(b.size() + (size_t)(n + slack) * SLOT_SIZE, 0);
    for (uint32_t i = 0; i < n; i++) {
        size_t at = FIRST_SLOT + (size_t)(capacity + i) * SLOT_SIZE;
        putWord32(b, at, 10);
        snprintf((char *)&b[at + 4], 64, "zq%06u", (unsigned)((i * 7919u) % n));
    }
    putWord32(b, 1360, capacity + n + slack);
    writeBytes(dir + "LUDB.lbf", b);
}

/* Copies the files of a closed program from one folder into another. */
static void copyData(const std::string &from, const std::string &to)
{
    for (const char *f : {"dLumora.dat", "dLumora.dat Bak", "LUDB.lbf", "LUDB.lbf Bak"})
        CopyFileA((from + f).c_str(), (to + f).c_str(), FALSE);
}

static void press(HWND dlg, int id, bool wait)
{
    WPARAM wp = MAKEWPARAM(id, BN_CLICKED);
    if (wait)
        SendMessageTimeoutA(dlg, WM_COMMAND, wp, (LPARAM)GetDlgItem(dlg, id), SMTO_ABORTIFHUNG,
                            30000, nullptr);
    else
        PostMessageA(dlg, WM_COMMAND, wp, (LPARAM)GetDlgItem(dlg, id));
}

/* The shown word renamed in Word Details, and OK posted: the worker then
** re-sorts the store. Returns the old word, or "" when the dialog failed. */
static std::string renameShownWord(Program &p, const std::string &to, bool waitClosed = false)
{
    /* A busy machine can take seconds to show it. */
    PostMessageA(p.main, WM_COMMAND, CMD_EDIT_WORD, 0);
    HWND d = findDialog(p, "Word Details", p.main, 15000);
    /* Its list holds every word: on a large store it fills for seconds
    ** before the dialog shows. */
    if (!d || !waitFor([&] { return IsWindowVisible(d) != 0; }, 30000)) return "";
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    std::string old = textOf(list);
    setText(list, to);
    SendMessageTimeoutA(d, WM_COMMAND, MAKEWPARAM(IDC_WD_WORD, CBN_EDITCHANGE), (LPARAM)list,
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    press(d, IDOK, false);
    /* Messages sent to the window thread go before the posted OK: wait for
    ** the dialog to go when what follows must meet the re-sort. */
    if (waitClosed) waitFor([&] { return !IsWindow(d); });
    return old;
}

std::string reportText(Program &p)
{
    HWND r = openDialog(p, CMD_REPORT, "Results Report", nullptr);
    if (!r || !waitFor([&] { return IsWindowVisible(r) != 0; })) return "<no report>";
    HWND edit = GetDlgItem(r, IDC_WD_NOTES);
    DWORD_PTR n = 0;
    SendMessageTimeoutA(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &n);
    std::string text(n + 1, '\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutA(edit, WM_GETTEXT, n + 1, (LPARAM)&text[0], SMTO_ABORTIFHUNG, 10000, &got);
    text.resize(got);
    press(r, IDOK, true);
    waitFor([&] { return !IsWindow(r); });
    return text;
}

static int countOf(const std::string &text, const char *what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

/* The answers of the log, one word per line that ends in Correct or
** Incorrect, from line `from` on. */
static std::vector<std::string> loggedWords(const std::string &text, size_t from)
{
    std::vector<std::string> out;
    size_t line = 0;
    for (size_t at = 0; at < text.size(); line++) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        std::string l = text.substr(at, end - at);
        size_t comma = l.rfind(", ");
        if (line >= from && comma != std::string::npos) out.push_back(l.substr(0, comma));
        at = end + 2;
    }
    return out;
}

enum Answer { CORRECT, INCORRECT, SKIP };
static ButtonHit buttonOf(Answer a)
{
    return (ButtonHit)(a + HIT_CORRECT);
}
static void answer(Program &p, Answer a)
{
    clickButton(p, buttonOf(a));
}
static void postAnswer(Program &p, Answer a)
{
    int32_t x, y;
    buttonCentre(shownLayout(), buttonOf(a), &x, &y);
    PostMessageA(p.main, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

/* A closed program's folder with its first-start files, made once. */
static std::string preparedFolder(const char *name, uint32_t extraWords)
{
    std::string dir = freshFolder(name);
    if (!runOnce(dir, true)) return "";
    if (extraWords) {
        addWords(dir, extraWords);
        /* One normal run, so that the backup holds the large store too. */
        if (!runOnce(dir, false)) return "";
    }
    return dir;
}

/* -- kills ----------------------------------------------------------------- */

/* Word i of round's import: short, so that the shown word leaves the left
** edge of its panel clear, where the driver looks for the first paint. */
static std::string importedWord(int round, int i)
{
    return "k" + std::to_string(round * 1000 + i);
}

static std::string writeImportFile(int round, int n)
{
    char documents[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, TRUE);
    std::string name = "lumora-kill-" + std::to_string(round) + ".txt";
    std::string text;
    for (int i = 0; i < n; i++)
        text += importedWord(round, i) + "\r\n";
    writeBytes(std::string(documents) + "\\" + name,
               std::vector<uint8_t>(text.begin(), text.end()));
    return name;
}

/* Options, Import, the file name typed and confirmed; the import then runs
** on the window thread. */
static bool startImport(Program &p, const std::string &file, HWND *picker)
{
    HWND d = openDialog(p, CMD_OPTIONS, "Lumora Options", p.main);
    if (!d || !waitFor([&] { return IsWindowVisible(d) != 0; })) return false;
    press(d, IDC_OPT_IMPORT, false);
    HWND pick = findDialog(p, "Lumora 1.1", d, 10000);
    if (!pick || !waitFor([&] { return IsWindowVisible(pick) != 0; })) return false;
    HWND name = GetDlgItem(pick, 0x47c);
    if (!name) name = GetDlgItem(pick, 0x480);
    setText(name, file);
    PostMessageA(pick, WM_COMMAND, IDOK, 0);
    *picker = pick;
    return true;
}

/* What the kill test carries from one round to the next: what the store must
** hold after the kill, give or take the work in flight, and when the work
** that a kill should cut into takes place. */
struct KillRounds {
    std::string dir;
    std::mt19937 rng;
    Census expect;
    uint64_t lowAttempts = 0, highAttempts = 0;
    std::string pendingOld, pendingNew; /* a rename that the kill may have cut off */
    std::vector<std::string> imported;  /* words that the kill may have cut off */
    int failures = 0, imports = 0, sorts = 0, clicks = 0, undos = 0, resets = 0;
    int cutImports = 0, cutSorts = 0;  /* kills that fell inside the work */
    int cutResets = 0;                 /* kills that left a reset half done */
    int sent = 0;                      /* answers of this round before its work */
    StoreView resetFrom;               /* the store before a reset the kill may cut */
    int resetTo = -1;                  /* when the reset has cleared, after the Yes */
    int sortFrom = -1, sortTo = 0;     /* when the re-sort writes, after the OK */
    int importFrom = 0, importTo = -1; /* when the import runs, after the file's OK */
    uint64_t journalled = 0;           /* the journal's answers at the last check */
    int journalAhead = 0;              /* kills that left the journal one answer apart */

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    /* What the last kill left: the store as it was before the round, give
    ** or take the answers and words that were in flight. */
    void checkAfterKill(int round)
    {
        Census now = census(readStore(dir));
        check(!exists(dir + "LUDB.lbf Sort"), "the start finished any move left half done");
        bool ok = now.valid && now.attempts[0] >= lowAttempts && now.attempts[0] <= highAttempts;
        Census want = expect;
        if (!pendingOld.empty() && now.words.count(pendingNew)) {
            if (--want.words[pendingOld] == 0) want.words.erase(pendingOld);
            want.words[pendingNew]++;
        }
        size_t arrived = 0;
        for (const std::string &w : imported)
            if (now.words.count(w)) {
                want.words[w]++;
                arrived++;
            }
        cutImports += arrived > 0 && arrived < imported.size();
        ok = ok && now.words == want.words && now.sound;
        if (!resetFrom.bytes.empty()) ok = checkReset(round) && ok;

        /* The journal is written before the counters: a kill between the two
        ** leaves it one answer ahead of the store (one behind for an undo,
        ** which the journal notes before the counters come down). */
        bool sound = false;
        uint64_t j = journalAnswers(readJournal(dir + "LHistory.lbf", &sound), 0);
        int64_t ahead = (int64_t)(j - journalled) - (int64_t)(now.attempts[0] - expect.attempts[0]);
        journalAhead += ahead != 0;
        if (!check(sound && ahead >= -1 && ahead <= 1,
                   "after the kill the journal and the store agree within the answer in hand",
                   "round %d: journal %+lld, store %+lld", round, (long long)(j - journalled),
                   (long long)(now.attempts[0] - expect.attempts[0])))
            failures++;
        journalled = j;
        if (!check(ok, "after the kill every answer and every word is there",
                   "round %d: answers %llu in [%llu, %llu]; %s", round,
                   (unsigned long long)now.attempts[0], (unsigned long long)lowAttempts,
                   (unsigned long long)highAttempts, wordDiff(want, now).c_str()))
            failures++;
        expect = now;
        pendingOld.clear();
        pendingNew.clear();
        imported.clear();
    }

    /* A reset cut anywhere leaves learner 3 on every word with both counts
    ** as they were or both cleared, beside a whole copy once any is. */
    bool checkReset(int round)
    {
        StoreView now = readStore(dir);
        int cleared = 0, kept = 0, torn = 0;
        for (uint32_t s = 0; s < now.capacity() && s < resetFrom.capacity(); s++) {
            if (!now.used(s)) continue;
            uint32_t a = now.column(s, 7), c = now.column(s, 8);
            bool old = a == resetFrom.column(s, 7) && c == resetFrom.column(s, 8);
            if (old && (a || c))
                kept++;
            else if (a == 0 && c == 0)
                cleared += !old;
            else
                torn++;
        }
        bool copy = census(StoreView{readBytes(dir + "LUDB.lbf Before reset")}).words ==
                    census(resetFrom).words;
        cutResets += cleared > 0 && kept > 0;
        resetFrom.bytes.clear();
        return check(torn == 0 && (cleared == 0 || copy),
                     "a reset cut short leaves each word's pair whole, beside a whole copy",
                     "round %d: %d words cleared, %d kept, %d torn, copy %s", round, cleared,
                     kept, torn, copy ? "whole" : "missing");
    }

    /* A few answers, each handled before the next. */
    void answerSome(Program &p)
    {
        sent = pick(3, 12);
        for (int i = 0; i < sent; i++)
            answer(p, pick(0, 1) ? CORRECT : INCORRECT);
        clicks += sent;
        lowAttempts = highAttempts = expect.attempts[0] + sent;
    }

    /* Clicking: some answers still queued when it dies. */
    void duringClicks(Program &p)
    {
        int queued = pick(0, 6);
        for (int i = 0; i < queued; i++)
            postAnswer(p, pick(0, 1) ? CORRECT : INCORRECT);
        highAttempts += queued;
        Sleep(pick(0, 40));
    }

    /* Undo, by its key, of some of the round's answers, still queued when
    ** it dies. */
    void duringUndo(Program &p)
    {
        int queued = pick(1, sent);
        for (int i = 0; i < queued; i++)
            postKey(p.main, VK_BACK);
        lowAttempts -= queued;
        undos++;
        Sleep(pick(0, 40));
    }

    /* The reset of learner 3 after a few answers of theirs, confirmed. The
    ** first one is timed until the learner's answers are gone, so that later
    ** kills fall in it. The learner chosen is not saved: the next start is
    ** learner 1's again. */
    void duringReset(Program &p, int round)
    {
        command(p, CMD_USER_FIRST + 2);
        for (int i = pick(2, 6); i > 0; i--)
            answer(p, pick(0, 1) ? CORRECT : INCORRECT);
        resetFrom = readStore(dir);
        resets++;
        PostMessageA(p.main, WM_COMMAND, CMD_RESET_LEARNER, 0);
        HWND q = nullptr;
        if (!check(waitFor([&] { return (q = findQuestion(p.pid(), p.main)) != nullptr; }),
                   "the reset asks", "round %d", round)) {
            failures++;
            return;
        }
        PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
        if (resetTo >= 0) {
            Sleep(pick(0, resetTo + 10));
            return;
        }
        DWORD t0 = GetTickCount();
        waitFor([&] { return census(readStore(dir)).attempts[2] == 0; }, 10000);
        resetTo = (int)(GetTickCount() - t0);
        logLine("the reset has cleared %d ms after the Yes", resetTo);
    }

    /* The re-sort after a Word Details edit. The first one is timed, by the
    ** journal of the move that it writes beside the store, so that later
    ** kills fall in it. */
    void duringResort(Program &p, int round)
    {
        pendingNew = "kill" + std::to_string(round);
        pendingOld = renameShownWord(p, pendingNew);
        if (!check(!pendingOld.empty(), "Word Details opens", "round %d", round)) failures++;
        sorts++;
        if (sortFrom >= 0) {
            Sleep(pick(sortFrom, sortTo + 10));
            return;
        }
        DWORD t0 = GetTickCount();
        waitFor([&] { return exists(dir + "LUDB.lbf Sort"); }, 3000);
        sortFrom = (int)(GetTickCount() - t0);
        waitFor([&] { return !exists(dir + "LUDB.lbf Sort"); }, 10000);
        sortTo = (int)(GetTickCount() - t0);
        logLine("the re-sort keeps its journal from %d to %d ms", sortFrom, sortTo);
    }

    /* An import that grows the store. The first one is timed: the file
    ** dialog goes, then the import runs; the main window answers again once
    ** it is done. */
    void duringImport(Program &p, int round)
    {
        int n = 3000;
        std::string file = writeImportFile(round, n);
        for (int i = 0; i < n; i++)
            imported.push_back(importedWord(round, i));
        HWND picker = nullptr;
        if (!check(startImport(p, file, &picker), "the import starts", "round %d", round))
            failures++;
        imports++;
        if (importTo >= 0) {
            Sleep(pick(importFrom > 10 ? importFrom - 10 : 0, importTo + 5));
            return;
        }
        DWORD t0 = GetTickCount();
        waitFor([&] { return !IsWindow(picker); }, 10000);
        importFrom = (int)(GetTickCount() - t0);
        SendMessageTimeoutA(p.main, WM_NULL, 0, 0, SMTO_BLOCK, 30000, nullptr);
        importTo = (int)(GetTickCount() - t0);
        logLine("the import of %d words runs from %d to %d ms", n, importFrom, importTo);
    }
};

/* The program is killed again and again in the middle of its work, each
** time in a folder left by the kill before: clicking, importing words that
** make the store grow, re-sorting after a Word Details edit, undoing
** answers and resetting a learner. After each restart every answer handled
** before the kill is counted (less the undos that ran), no word is lost or
** there twice, and no word has more correct answers than attempts. */
static void testKills()
{
    const int points = envNumber("LUMORA_KILL_POINTS", 30);
    const unsigned seed = (unsigned)envNumber("LUMORA_KILL_SEED", (int)GetTickCount());
    logLine("kill points %d, seed %u", points, seed);
    KillRounds k;
    k.rng.seed(seed);
    k.dir = preparedFolder("kills", 20000);
    if (!check(!k.dir.empty(), "a store of 20,000 words is ready")) return;
    k.expect = census(readStore(k.dir));
    k.lowAttempts = k.highAttempts = k.expect.attempts[0];
    k.journalled = journalAnswers(readJournal(k.dir + "LHistory.lbf", nullptr), 0);

    for (int round = 0; round < points && k.failures < 3; round++) {
        Program p;
        if (!launch(p, k.dir, false)) {
            check(false, "the program starts after a kill", "round %d, %s", round,
                  p.ended(0) ? "it has ended" : "it still runs; picture in its folder");
            if (p.main) saveBmp(capture(p.main), k.dir + "failed_start.bmp");
            k.failures++;
            continue;
        }
        k.checkAfterKill(round);
        k.answerSome(p);
        switch (round % 5) {
        case 0: k.duringClicks(p); break;
        case 1: k.duringResort(p, round); break;
        case 2: k.duringImport(p, round); break;
        case 3: k.duringUndo(p); break;
        case 4: k.duringReset(p, round); break;
        }
        /* At once, as a crash or a power cut of the process would: no exit
        ** handling, no save. */
        p.stop(10000);
        /* A journal left behind tells of a kill inside the sort; the next
        ** start must finish the move and drop it. */
        if (round % 5 == 1 && exists(k.dir + "LUDB.lbf Sort")) k.cutSorts++;
    }

    Program last;
    if (launch(last, k.dir, false)) {
        Census end = census(readStore(k.dir));
        check(end.attempts[0] >= k.lowAttempts && end.attempts[0] <= k.highAttempts && end.sound,
              "the last kill cost no answer either");
        if (!k.resetFrom.bytes.empty()) k.checkReset(points);
        check(closeProgram(last), "a normal exit after all the kills");
    }
    logLine("kills: %d (%d during clicks, %d during re-sorts, %d during imports, %d during "
            "undos, %d during resets), %d answers; %d kills cut a sort short, %d an import, %d "
            "a reset; %d left the journal an answer apart from the store",
            points, points - k.sorts - k.imports - k.undos - k.resets, k.sorts, k.imports, k.undos,
            k.resets, k.clicks, k.cutSorts, k.cutImports, k.cutResets, k.journalAhead);
}

/* -- kills of the whole of Wine (tools/killtest.sh) ------------------------ */

/* The folder that these two tests share across runs of the driver, and the
** note of what it must hold: answers of learner 1, then words. */
static std::string wineKillFolder()
{
    std::string dir = g_work + "wine_kills\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

static void writeNote(const std::string &dir, uint64_t attempts, uint32_t words)
{
    char text[64];
    int n = snprintf(text, sizeof text, "%llu %u\n", (unsigned long long)attempts, words);
    /* Renamed into place, so that the kill never leaves half a note. */
    writeBytes(dir + "expected.new", std::vector<uint8_t>(text, text + n));
    MoveFileExA((dir + "expected.new").c_str(), (dir + "expected.txt").c_str(),
                MOVEFILE_REPLACE_EXISTING);
}

/* Answers for up to LUMORA_WINE_KILL_SECONDS (default 20), noting after each
** handled answer what the store must hold; killtest.sh stops the wineserver
** and every Wine process in the middle. Left alone, it ends the program
** normally and checks the store. */
static void testWineKillAnswer()
{
    std::string dir = wineKillFolder();
    /* The welcome comes whenever no settings were saved: before the first
    ** normal exit. */
    bool first = !exists(dir + "dLumora.dat");
    if (!exists(dir + "Lumora.exe")) {
        CopyFileA(g_exe.c_str(), (dir + "Lumora.exe").c_str(), FALSE);
        CopyFileA((g_exeDir + "dImport.txt").c_str(), (dir + "dImport.txt").c_str(), FALSE);
    }
    Program p;
    if (!launch(p, dir, first)) return;
    Census c = census(readStore(dir));
    uint64_t attempts = c.attempts[0];
    writeNote(dir, attempts, c.used);
    DWORD end = GetTickCount() + 1000 * (DWORD)envNumber("LUMORA_WINE_KILL_SECONDS", 20);
    std::mt19937 rng(GetTickCount());
    while (GetTickCount() < end && !p.ended(0)) {
        Answer a = (Answer)(rng() % 3);
        answer(p, a);
        if (a != SKIP) writeNote(dir, ++attempts, c.used);
    }
    check(closeProgram(p), "the program answered throughout");
    check(census(readStore(dir)).attempts[0] == attempts, "the store counts every answer");
}

/* After the kill: the program starts in the folder, and the store holds
** every answer noted (one more may have been handled before its note) and
** every word. */
static void testWineKillCheck()
{
    std::string dir = wineKillFolder();
    std::vector<uint8_t> note = readBytes(dir + "expected.txt");
    unsigned long long attempts = 0;
    unsigned words = 0;
    std::string text(note.begin(), note.end());
    if (!check(sscanf(text.c_str(), "%llu %u", &attempts, &words) == 2,
               "a note of what the store must hold"))
        return;
    Program p;
    if (launch(p, dir, !exists(dir + "dLumora.dat"))) {
        Census c = census(readStore(dir));
        check(c.attempts[0] >= attempts && c.attempts[0] <= attempts + 1 && c.used == words,
              "after the kill of Wine every answer and word is there",
              "%llu answers for %llu noted, %u words for %u", (unsigned long long)c.attempts[0],
              attempts, c.used, words);
        check(closeProgram(p), "and the program ends normally");
    }
}

/* -- damaged files --------------------------------------------------------- */

/* The program starts on each damaged file, shows a window with a word that
** takes answers, and ends normally. A damaged store is kept aside as
** "LUDB.lbf Bad" and the backup is back in use. */
static void testDamagedFiles()
{
    std::string good = preparedFolder("damage_source", 0);
    if (!check(!good.empty(), "a store and settings to damage")) return;
    const std::vector<uint8_t> store = readBytes(good + "LUDB.lbf");
    const std::vector<uint8_t> settings = readBytes(good + "dLumora.dat");
    const Census backup = census(StoreView{readBytes(good + "LUDB.lbf Bak")});

    std::mt19937 rng(7);
    auto randomBytes = [&](size_t n) {
        std::vector<uint8_t> b(n);
        for (uint8_t &x : b)
            x = (uint8_t)rng();
        return b;
    };
    auto with = [](std::vector<uint8_t> b, size_t off, uint32_t v) {
        putWord32(b, off, v);
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n < b.size() ? n : b.size());
        return b;
    };
    std::vector<uint8_t> zeroedHeader = store;
    memset(zeroedHeader.data(), 0, 1444);
    std::vector<uint8_t> version0 = store;
    memcpy(&version0[4], "0000", 4);
    std::vector<uint8_t> randomSlots = cut(store, FIRST_SLOT);
    std::vector<uint8_t> noise = randomBytes(store.size() - FIRST_SLOT);
    randomSlots.insert(randomSlots.end(), noise.begin(), noise.end());

    std::vector<uint8_t> unterminated = settings;
    memset(&unterminated[SET_NAMES], 'N', 500);

    struct Case {
        const char *name;
        const char *file; /* the damaged file */
        std::vector<uint8_t> bytes;
        bool storeSetAside; /* the store cannot open: Bad and the backup */
    } cases[] = {
        {"store cut in its header", "LUDB.lbf", cut(store, 700), true},
        {"store cut in its column table", "LUDB.lbf", cut(store, 1500), true},
        {"store cut in a slot", "LUDB.lbf", cut(store, FIRST_SLOT + 40 * SLOT_SIZE + 13), true},
        {"store one byte short of its table", "LUDB.lbf",
         cut(store, FIRST_SLOT + (size_t)word32(store, 1360) * SLOT_SIZE - 1), true},
        {"store header zeroed", "LUDB.lbf", zeroedHeader, true},
        {"store version \"0000\"", "LUDB.lbf", version0, true},
        {"store capacity 0", "LUDB.lbf", with(store, 1360, 0), false},
        {"store capacity 2^31", "LUDB.lbf", with(store, 1360, 0x80000000u), true},
        {"store column count 0", "LUDB.lbf", with(store, 1356, 0), true},
        {"store column count 5000", "LUDB.lbf", with(store, 1356, 5000), true},
        {"store of random bytes", "LUDB.lbf", randomBytes(store.size()), true},
        {"store of random slots", "LUDB.lbf", randomSlots, false},
        {"empty store", "LUDB.lbf", {}, true},
        {"settings shorter than the header", "dLumora.dat", cut(settings, 5), false},
        {"settings with a foreign header", "dLumora.dat", with(settings, 0, 0x4B524F57), false},
        {"settings cut in the record", "dLumora.dat", cut(settings, 600), false},
        {"settings names without terminators", "dLumora.dat", unterminated, false},
        {"settings learner 9", "dLumora.dat", with(settings, SET_USER, 9), false},
        {"settings learner -1", "dLumora.dat", with(settings, SET_USER, 0xFFFFFFFFu), false},
        {"settings level 200", "dLumora.dat",
         with(with(settings, SET_LEVEL, 200), SET_TRANSPARENT, 1), false},
        {"settings alpha 1000", "dLumora.dat",
         with(with(settings, SET_ALPHA, 1000), SET_TRANSPARENT, 1), false},
        {"settings of random bytes", "dLumora.dat", randomBytes(1008), false},
    };

    int n = 0;
    for (const Case &c : cases) {
        std::string dir = freshFolder(("damage" + std::to_string(n++)).c_str());
        copyData(good, dir);
        writeBytes(dir + c.file, c.bytes);
        Program p;
        bool up = launch(p, dir, false);
        check(up, c.name, "the program starts and shows a word");
        if (!up) continue;
        RECT r = {};
        GetClientRect(p.main, &r);
        StoreView before = readStore(dir);
        answer(p, CORRECT);
        answer(p, INCORRECT);
        StoreView after = readStore(dir);
        int given = 0;
        for (uint32_t u = 0; u < 5; u++)
            given += diffStore(before, after, u).attempts;
        check(!p.ended(0) && r.right > 500 && r.bottom > 250 && given == 2,
              "  ...a sane window that takes answers", "%ldx%ld, %d answers counted", r.right,
              r.bottom, given);
        if (c.storeSetAside) {
            check(readBytes(dir + "LUDB.lbf Bad") == c.bytes,
                  "  ...the damaged store is kept as \"Bad\"");
            Census restored = census(before);
            check(restored.words == backup.words && restored.attempts[0] == backup.attempts[0],
                  "  ...the backup is back in use", "%u words", restored.used);
        }
        check(closeProgram(p), "  ...and ends normally");
        if (!strcmp(c.file, "dLumora.dat")) {
            std::vector<uint8_t> saved = readBytes(dir + "dLumora.dat");
            /* A level out of range is harmless to the draw and is
            ** kept; a learner out of range would index the names. */
            check(saved.size() == 1008 && word32(saved, SET_USER) < 5,
                  "  ...and saves sane settings", "learner %u", word32(saved, SET_USER));
        }
    }
}

/* -- long use -------------------------------------------------------------- */

static SIZE_T privateBytes(Program &p)
{
    PROCESS_MEMORY_COUNTERS_EX m = {};
    m.cb = sizeof m;
    if (!GetProcessMemoryInfo(p.handle(), (PROCESS_MEMORY_COUNTERS *)&m, sizeof m)) return 0;
    return m.PrivateUsage ? m.PrivateUsage : m.WorkingSetSize;
}

/* Many answers through the real program, with learner and level changes,
** Word Details edits and Report openings between them: the store counts
** every answer for its learner, the log holds every line and the memory
** stays flat. */
static void testSoak()
{
    const int total = envNumber("LUMORA_SOAK_ANSWERS", 2000);
    Program p;
    std::string dir = freshFolder("soak");
    if (!launch(p, dir, true)) return;
    std::mt19937 rng(11);
    uint64_t attempts[5] = {}, correct[5] = {};
    int user = 0, logged = 0, edits = 0, reports = 0;
    bool logOk = true;
    SIZE_T firstMem = 0, peakMem = 0;
    /* The memory once warm: after 200 answers, sooner in a short run. */
    const int warm = total >= 2000 ? 200 : total / 10;
    DWORD t0 = GetTickCount();
    for (int i = 0; i < total; i++) {
        if (i % 250 == 0 && i) {
            user = (int)(rng() % 5);
            command(p, CMD_USER_FIRST + user);
            command(p, CMD_LEVEL_FIRST + (int)(rng() % 7));
        }
        if (i % 1000 == 500) {
            HWND d = openDialog(p, CMD_EDIT_WORD, "Word Details", p.main);
            if (d && waitFor([&] { return IsWindowVisible(d) != 0; })) {
                setText(GetDlgItem(d, IDC_WD_NOTES), "soak " + std::to_string(i));
                press(d, IDOK, true);
                edits += waitFor([&] { return !IsWindow(d); });
            }
        }
        if (i % 1000 == 999) {
            std::string text = reportText(p);
            int lines = countOf(text, ", Correct\r\n") + countOf(text, ", Incorrect\r\n");
            logOk = logOk && lines == logged;
            reports++;
        }
        Answer a = (Answer)(rng() % 3);
        answer(p, a);
        if (a != SKIP) {
            attempts[user]++;
            correct[user] += a == CORRECT;
            logged++;
        }
        if (i == warm) firstMem = privateBytes(p);
        if (i > warm && i % 100 == 0) {
            SIZE_T m = privateBytes(p);
            if (m > peakMem) peakMem = m;
        }
    }
    double secs = (GetTickCount() - t0) / 1000.0;
    std::string text = reportText(p);
    int lines = countOf(text, ", Correct\r\n") + countOf(text, ", Incorrect\r\n");
    check(logOk && lines == logged, "the session log holds every answer", "%d lines for %d answers",
          lines, logged);
    SIZE_T lastMem = privateBytes(p);
    closeProgram(p);

    Census c = census(readStore(dir));
    bool same = true;
    for (int u = 0; u < 5; u++)
        same = same && c.attempts[u] == attempts[u] && c.correct[u] == correct[u];
    check(same, "the store counts every answer for its learner", "learner 1: %llu/%llu attempts",
          (unsigned long long)c.attempts[0], (unsigned long long)attempts[0]);
    check(edits == total / 1000 + (total % 1000 > 500) && reports >= total / 1000,
          "the edits and reports in between all happened", "%d edits, %d reports", edits, reports);
    logLine("soak: %d answers (%d counted) in %.1f s, %d edits, %d reports; private memory "
            "%.1f MB after %d answers, peak %.1f MB, last %.1f MB",
            total, logged, secs, edits, reports, firstMem / 1048576.0, warm, peakMem / 1048576.0,
            lastMem / 1048576.0);
    check(firstMem > 0 && lastMem <= firstMem + 4 * 1048576 && peakMem <= firstMem + 4 * 1048576,
          "memory stays flat (within 4 MB)");
}

/* -- clicks racing a re-sort ----------------------------------------------- */

/* Answers given while a store of 100,000 words is re-sorted after a Word
** Details edit: each is counted once, on the word the log names. */
static void testResortRace()
{
    std::string dir = preparedFolder("resort_race", 100000);
    if (!check(!dir.empty(), "a store of 100,000 words is ready")) return;
    Program p;
    if (!launch(p, dir, false)) return;
    size_t logBefore = loggedWords(reportText(p), 0).size();
    StoreView before = readStore(dir);
    std::string old = renameShownWord(p, "raceword", true);
    check(!old.empty(), "Word Details renames the shown word");
    const int clicks = 40;
    /* Ten answers are queued at once and the next one waits for them, while
    ** the sort holds the store. */
    DWORD t0 = GetTickCount(), firstMs = 0;
    for (int i = 0; i < clicks; i++) {
        if (i < 10) {
            postAnswer(p, i % 3 ? CORRECT : INCORRECT);
            continue;
        }
        answer(p, i % 3 ? CORRECT : INCORRECT);
        if (i == 10) firstMs = GetTickCount() - t0;
    }
    DWORD clickMs = GetTickCount() - t0;
    DWORD restMs = (clickMs - firstMs) / (clicks - 11);
    check(firstMs > 5 * restMs + 20, "the first answer met the re-sort",
          "it took %lu ms, the others %lu ms each", (unsigned long)firstMs, (unsigned long)restMs);
    std::vector<std::string> logged = loggedWords(reportText(p), 0);
    closeProgram(p);

    StoreView after = readStore(dir);
    Census a = census(before), b = census(after);
    check(b.attempts[0] == a.attempts[0] + clicks, "every answer is counted once", "%llu -> %llu",
          (unsigned long long)a.attempts[0], (unsigned long long)b.attempts[0]);
    /* Which words gained answers, against the words the log names. */
    std::map<std::string, int> gained, named;
    std::map<std::string, uint32_t> was;
    for (uint32_t s = 0; s < before.capacity(); s++)
        if (before.used(s))
            was[before.word(s) == old ? "raceword" : before.word(s)] = before.column(s, 3);
    for (uint32_t s = 0; s < after.capacity(); s++)
        if (after.used(s)) {
            uint32_t n = after.column(s, 3), o = was.count(after.word(s)) ? was[after.word(s)] : 0;
            if (n != o) gained[after.word(s)] += (int)(n - o);
        }
    for (size_t i = logBefore; i < logged.size(); i++)
        named[logged[i] == old ? "raceword" : logged[i]]++;
    check(gained == named, "each answer is on the word the log names",
          "%zu words gained, %zu named", gained.size(), named.size());
    Census want = a;
    if (--want.words[old] == 0) want.words.erase(old);
    want.words["raceword"]++;
    check(b.words == want.words, "no word lost or doubled by the re-sort", "%s",
          wordDiff(want, b).c_str());
    logLine("re-sort race: %d clicks took %lu ms, the first %lu ms", clicks, (unsigned long)clickMs,
            (unsigned long)firstMs);
}

/* -- a rename and a deletion in one Word Details ------------------------- */

/* The shown word renamed, then another word deleted in the same Word Details:
** the deletion's sort moves every record, and afterwards the shown word is
** still the renamed one, which the next answer counts for. */
static void testRenameThenDelete()
{
    std::string dir = freshFolder("rename_then_delete");
    Program p;
    if (!launch(p, dir, true)) return;
    PostMessageA(p.main, WM_COMMAND, CMD_EDIT_WORD, 0);
    HWND d = findDialog(p, "Word Details", p.main, 15000);
    if (!check(d != nullptr, "Word Details opens on the shown word")) return;
    HWND list = GetDlgItem(d, IDC_WD_WORD);
    std::string shown = textOf(list);
    /* Renamed to sort first, so that the deletion moves it. */
    setText(list, "aaa-renamed");
    int away =
        (int)SendMessageA(list, CB_GETCURSEL, 0, 0) + 1 < (int)SendMessageA(list, CB_GETCOUNT, 0, 0)
            ? IDC_WD_NEXT
            : IDC_WD_PREV;
    press(d, away, true);
    std::string victim = textOf(list);
    press(d, IDC_WD_DELETE, false);
    HWND q = nullptr;
    waitFor([&] { return (q = findQuestion(p.pid(), d)) != nullptr; });
    if (q) PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
    check(q && waitFor([&] { return !IsWindow(q); }), "another word's deletion is confirmed",
          "'%s'", victim.c_str());
    press(d, IDOK, false);
    check(waitFor([&] { return !IsWindow(d); }), "Word Details closes");
    answer(p, CORRECT);
    StoreView v = readStore(dir);
    closeProgram(p);

    std::string credited;
    int renamed = 0, victims = 0;
    for (uint32_t s = 0; s < v.capacity(); s++) {
        if (!v.used(s)) continue;
        renamed += v.word(s) == "aaa-renamed";
        victims += v.word(s) == victim;
        if (v.column(s, 3) != 0) credited += (credited.empty() ? "" : " ") + v.word(s);
    }
    check(renamed == 1 && victims == 0, "the rename and the deletion are stored", "'%s' -> '%s'",
          shown.c_str(), victim.c_str());
    check(credited == "aaa-renamed", "the next answer counts for the renamed shown word",
          "credited '%s'", credited.c_str());
}

/* -- a store of a million words ------------------------------------------- */

static double nowMs()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
}

/* The program at work on a large store (LUMORA_LARGE_WORDS words, default a
** million): the times it takes to start, answer, open Word Details, re-sort
** after a rename, show the report and end, with every answer counted. Run by
** tools/bench-large.sh, not by the test command (the store is 416 MB). */
static void testLargeStore()
{
    const int n = envNumber("LUMORA_LARGE_WORDS", 1000000);
    double t0 = nowMs();
    std::string dir = preparedFolder("large_store", (uint32_t)n);
    if (!check(!dir.empty(), "a large store is ready", "%d words", n)) return;
    logLine("store of %d words prepared in %.0f ms", n, nowMs() - t0);
    Census before = census(readStore(dir));

    Program p;
    t0 = nowMs();
    if (!launch(p, dir, false)) return;
    double startMs = nowMs() - t0;

    /* The store as laid out has free slots between the seed words and the
    ** large list, so a draw walks to its used slot; the re-sort packs it. */
    const int answers = 200;
    auto medianAnswer = [&](int from) {
        std::vector<double> each;
        for (int i = 0; i < answers; i++) {
            double a0 = nowMs();
            answer(p, (from + i) % 3 ? CORRECT : INCORRECT);
            each.push_back(nowMs() - a0);
        }
        std::sort(each.begin(), each.end());
        return each[each.size() / 2];
    };
    double gapMs = medianAnswer(0);

    t0 = nowMs();
    std::string old = renameShownWord(p, "largeword", true);
    double detailsMs = nowMs() - t0;
    check(!old.empty(), "Word Details renames the shown word");
    /* The first answer after OK waits for the re-sort. */
    t0 = nowMs();
    answer(p, CORRECT);
    double resortMs = nowMs() - t0;
    double packedMs = medianAnswer(1);
    const int given = 2 * answers + 1;

    t0 = nowMs();
    std::vector<std::string> logged = loggedWords(reportText(p), 0);
    double reportMs = nowMs() - t0;
    check((int)logged.size() == given, "the report lists every answer", "%zu lines", logged.size());

    t0 = nowMs();
    bool closed = closeProgram(p);
    double exitMs = nowMs() - t0;
    if (!closed) return;

    Census after = census(readStore(dir));
    check(after.attempts[0] == before.attempts[0] + given, "every answer is counted",
          "%llu -> %llu", (unsigned long long)before.attempts[0],
          (unsigned long long)after.attempts[0]);
    Census want = before;
    if (!old.empty()) {
        if (--want.words[old] == 0) want.words.erase(old);
        want.words["largeword"]++;
    }
    check(after.words == want.words, "the rename is kept and no word is lost or doubled", "%s",
          wordDiff(want, after).c_str());
    logLine("large store, %u words: start to first word %.0f ms; answer (median of %d) %.2f ms "
            "with free slots among the words, %.2f ms once packed; Word Details open and "
            "renamed %.0f ms; re-sort met by an answer %.0f ms; report %.0f ms; exit with "
            "backup %.0f ms",
            after.used, startMs, answers, gapMs, packedMs, detailsMs, resortMs, reportMs, exitMs);
}

const DriverTest g_reliabilityTests[] = {
    {"kills", testKills},
    {"damaged_files", testDamagedFiles},
    {"soak", testSoak},
    {"resort_race", testResortRace},
    {"large_store", testLargeStore},
    {"rename_then_delete", testRenameThenDelete},
    {"wine_kill_answer", testWineKillAnswer},
    {"wine_kill_check", testWineKillCheck},
    {nullptr, nullptr},
};
