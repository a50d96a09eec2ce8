/* release_driver.cpp -- works an installed or unzipped Lumora.exe where it
** lies, for the release test (tests/e2e/release_test.sh):
**
**     release_driver.exe session <Lumora.exe> <data folder>|appdata [<blocked command>]
**     release_driver.exe exec <command line>
**
** session starts the program in its own folder, as the Start-menu shortcut
** does, answers the first-start welcome, clicks "Correct" and checks that the
** answer reached the word store in the data folder ("appdata" stands for the
** user's AppData\Tarnwick\Lumora). While the program runs it can run a
** command that must refuse to act on a running program: exit code 2. Then it
** closes the program and checks where the data files were written. The last
** line is "N passed, M failed".
**
** exec runs a command line exactly as given (a silent uninstaller's "_?="
** must stay unquoted), waits for it and exits with its exit code. */
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/layout_logic.h"
#include "driver_base.h"
#include "resources/resource.h"

/* The first learner's answers over all words of a word store: attempts and
** correct. The store has 14 columns and slots of 416 bytes; a used slot
** starts with 10, the word fills 64 bytes and the counters follow it. */
struct Totals {
    uint32_t words = 0, attempts = 0, correct = 0;
};

static Totals storeTotals(const std::string &dir)
{
    enum { CAPACITY = 1360, FIRST_SLOT = 1444 + 8 * 14, SLOT_SIZE = 416, COUNTERS = 68 };
    std::vector<uint8_t> b = readBytes(dir + "LUDB.lbf");
    Totals t;
    uint32_t capacity = b.size() < FIRST_SLOT ? 0 : word32(b, CAPACITY);
    for (uint32_t s = 0; s < capacity; s++) {
        size_t slot = FIRST_SLOT + (size_t)s * SLOT_SIZE;
        if (slot + SLOT_SIZE > b.size()) break;
        if (word32(b, slot) != 10) continue;
        t.words++;
        t.attempts += word32(b, slot + COUNTERS + 4);
        t.correct += word32(b, slot + COUNTERS + 8);
    }
    return t;
}

/* Runs a command line, waiting at most a minute; -1 when it did not start
** or end. */
static long runCommand(const std::string &cmdLine)
{
    Process command;
    if (!command.run(nullptr, cmdLine, nullptr)) return -1;
    command.ended(60000);
    return command.exitCode();
}

/* What a first run leaves: the settings file had no earlier copy to back up. */
static const char *dataFiles[] = {"dLumora.dat", "LUDB.lbf", "LUDB.lbf Bak"};

static void session(const std::string &exe, std::string data, const char *blocked)
{
    std::string dir = exe.substr(0, exe.find_last_of('\\') + 1);
    if (data == "appdata") {
        char appdata[MAX_PATH] = "";
        SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appdata);
        data = std::string(appdata) + "\\Tarnwick\\Lumora";
    }
    if (data.back() != '\\') data += '\\';
    printf("session: %s, data in %s\n", exe.c_str(), data.c_str());

    Process program;
    if (!check(program.run(exe.c_str(), "\"" + exe + "\"", dir.c_str()), "program starts")) return;
    DWORD pid = program.pid();

    HWND welcome = nullptr, main = nullptr;
    waitFor(
        [&] {
            return (welcome = findWindowOf(pid, "#32770", nullptr, nullptr, true)) ||
                   program.ended(0);
        },
        10000);
    if (check(welcome != nullptr, "first start greets with the welcome question"))
        PostMessageA(GetDlgItem(welcome, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
    /* The worker seeds and chooses the first word after the window shows. */
    auto shown = [&] { return (main = findWindowOf(pid, "LUMRDLG", nullptr, nullptr, true)); };
    bool up = check(waitFor(shown, 10000), "main window appears") &&
              check(waitFor([&] { return storeTotals(data).words >= 10; }, 10000),
                    "word store seeded in the data folder", "%u words", storeTotals(data).words);
    if (up) {
        check(textOf(main) == "Lumora 1.1", "title", "'%s'", textOf(main).c_str());
        /* A click before the worker's first choice finds no word and counts
        ** nothing; the click is handled before SendMessage returns, so a
        ** click that counted is never repeated. */
        Totals t;
        int32_t x, y;
        buttonCentre(MAIN_LAYOUT, HIT_CORRECT, &x, &y);
        for (int i = 0; i < 50 && t.attempts == 0; i++) {
            SendMessageTimeoutA(main, WM_LBUTTONUP, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 5000,
                                nullptr);
            t = storeTotals(data);
            if (t.attempts == 0) Sleep(100);
        }
        check(t.attempts == 1 && t.correct == 1, "a click on \"Correct\" counts one right answer",
              "attempts %u, correct %u", t.attempts, t.correct);
        if (blocked) {
            long rc = runCommand(blocked);
            check(rc == 2 && exists(exe) && !program.ended(0),
                  "a silent uninstall refuses while the program runs", "exit code %ld", rc);
        }
        PostMessageA(main, WM_CLOSE, 0, 0);
        check(program.ended(15000), "program ends after its close request");
    }
    program.stop();
    if (!up) return;

    std::string missing, beside;
    for (const char *f : dataFiles) {
        if (!exists(data + f)) missing += std::string(" ") + f;
        if (exists(dir + f)) beside += std::string(" ") + f;
    }
    check(missing.empty(), "settings, word store and its backup in the data folder", "missing:%s",
          missing.c_str());
    if (_stricmp(data.c_str(), dir.c_str()) != 0)
        check(beside.empty(), "no data file beside the program", "found:%s", beside.c_str());
    std::vector<uint8_t> set = readBytes(data + "dLumora.dat");
    check(set.size() == 1008 && memcmp(set.data(), "WORD1100", 8) == 0, "settings saved at exit",
          "%zu bytes", set.size());
    Totals t = storeTotals(data);
    check(t.attempts == 1 && t.correct == 1, "the answer is kept after exit");
}

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 3 && !strcmp(argv[1], "exec")) return (int)runCommand(argv[2]);
    if (argc < 4 || strcmp(argv[1], "session")) {
        printf("usage: release_driver session <Lumora.exe> <data folder>|appdata [<blocked>]\n"
               "       release_driver exec <command line>\n");
        return 2;
    }
    session(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
    return checkSummary();
}
