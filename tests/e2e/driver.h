/* driver.h -- what the end-to-end tests share beyond driver_base.h: the
** program's files as the driver reads them, its windows, and the program
** started in a fresh folder. driver.cpp holds these and the program's own
** tests; each further file of tests registers its table in main. */
#ifndef LUMORA_E2E_DRIVER_H
#define LUMORA_E2E_DRIVER_H

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/layout_logic.h"
#include "driver_base.h"

extern std::string g_exe;    /* Lumora.exe as given */
extern std::string g_exeDir; /* its folder, with the companions */
extern std::string g_work;   /* the folder that receives one folder a test */
extern uint32_t g_dpi;       /* the system DPI as the driver reads it, which the program
                                lays its window out for */

/* The main window's geometry at g_dpi. */
MainLayout shownLayout();

/* A named test, for the table that main runs from. */
struct DriverTest {
    const char *name;
    void (*run)();
};

/* The dialogs' tests (dialogs_e2e.cpp), ended by a null name. */
extern const DriverTest g_dialogTests[];
/* The reliability tests (reliability_e2e.cpp), ended by a null name. */
extern const DriverTest g_reliabilityTests[];
/* The tests at other scalings (dpi_e2e.cpp), ended by a null name. */
extern const DriverTest g_dpiTests[];
/* The drill's keys, Undo, the reset and the dated copies (drill_e2e.cpp). */
extern const DriverTest g_drillTests[];
/* The journal's and the progress report's tests (progress_e2e.cpp). */
extern const DriverTest g_progressTests[];

/* -- files ----------------------------------------------------------------- */

/* The word store as the driver sees it: 14 columns, slots of 416 bytes. */
enum { FIRST_SLOT = 1444 + 8 * 14, SLOT_SIZE = 416 };

struct StoreView {
    std::vector<uint8_t> bytes;
    /* 0 for a file too short to hold a slot. */
    uint32_t capacity() const { return bytes.size() < FIRST_SLOT ? 0 : word32(bytes, 1360); }
    bool used(uint32_t s) const { return word32(bytes, FIRST_SLOT + s * SLOT_SIZE) == 10; }
    std::string word(uint32_t s) const
    {
        size_t off = FIRST_SLOT + s * SLOT_SIZE + 4;
        if (off + 64 > bytes.size()) return "";
        return std::string((const char *)&bytes[off], strnlen((const char *)&bytes[off], 64));
    }
    /* The notes, column 14, of slot s. */
    std::string notes(uint32_t s) const
    {
        size_t off = FIRST_SLOT + s * SLOT_SIZE + 116;
        if (off + 300 > bytes.size()) return "";
        return std::string((const char *)&bytes[off], strnlen((const char *)&bytes[off], 300));
    }
    /* Integer column k (2..13) of slot s. */
    uint32_t column(uint32_t s, uint32_t k) const
    {
        return word32(bytes, FIRST_SLOT + s * SLOT_SIZE + 68 + (k - 2) * 4);
    }
    uint32_t usedCount() const
    {
        uint32_t n = 0;
        for (uint32_t s = 0; s < capacity(); s++)
            n += used(s);
        return n;
    }
};

/* One record of the answer journal "LHistory.lbf". */
enum { J_CORRECT = 1, J_INCORRECT = 2, J_SKIP = 3, J_UNDO = 4, J_RESET = 5 };
struct JournalRecord {
    int64_t time;
    uint32_t responseMs;
    uint8_t learner, verdict;
    std::string word, name;
};

/* The sound records of the journal at path, oldest first; *sound (may be
** null) tells whether the whole file was sound: its header, every record's
** checksum, no bytes left over. */
std::vector<JournalRecord> readJournal(const std::string &path, bool *sound);

/* The answers (Correct and Incorrect) of learner still standing after the
** records' undos and resets. */
uint64_t journalAnswers(const std::vector<JournalRecord> &records, uint32_t learner);

/* One slot's change between two views of a learner's two columns. */
struct Change {
    int slots = 0;    /* slots whose columns changed */
    int attempts = 0; /* total change of the attempts column */
    int correct = 0;  /* total change of the correct column */
    std::string word; /* the changed slot's word, when one changed */
};

/* Settings file fields: the header, then the record. */
enum {
    SET_CONFIRM = 8,
    SET_ON_TOP = 12,
    SET_TRANSPARENT = 16,
    SET_ALPHA = 20,
    SET_LEVEL = 28,
    SET_USER = 32,
    SET_SHOW = 64,        /* the saved placement's show state */
    SET_NORMAL_LEFT = 84, /* its normal rectangle: left, top, right, bottom */
    SET_NORMAL_RIGHT = 92,
    SET_NAMES = 100, /* five names of 100 bytes */
};

struct Shot {
    int w = 0, h = 0;
    std::vector<DWORD> px; /* 0x00RRGGBB, top row first */
    COLORREF at(int x, int y) const
    {
        DWORD v = px[(size_t)y * w + x];
        return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    }
    /* A fingerprint of a client rectangle, to tell whether it was redrawn
    ** with other content. */
    uint64_t region(int l, int t, int r, int b) const
    {
        uint64_t hsh = 1469598103934665603ull;
        for (int y = t; y < b && y < h; y++)
            for (int x = l; x < r && x < w; x++)
                hsh = (hsh ^ px[(size_t)y * w + x]) * 1099511628211ull;
        return hsh;
    }
};

/* The program started by a test: its process, which ends with the object
** (see Process), its folder and its main window. */
struct Program : Process {
    std::string dir; /* its folder, ending with a backslash */
    HWND main = nullptr;
};

/* The store file in dir, as it is now. */
StoreView readStore(const std::string &dir);

/* What changed in learner user's columns between two views. */
Change diffStore(const StoreView &a, const StoreView &b, uint32_t user);

/* -- windows --------------------------------------------------------------- */

/* The question box ("Lumora 1.1") owned by owner. */
HWND findQuestion(DWORD pid, HWND owner);
/* The dialog with that caption and owner, waited for up to ms; null if none. */
HWND findDialog(Program &p, const char *title, HWND owner, DWORD ms = 5000);
/* Posts a command to the main window and waits for the dialog it opens. */
HWND openDialog(Program &p, int cmd, const char *title, HWND owner);
/* Sets a control's text; like a program's own SetDlgItemText, it sends no
** change notification. */
void setText(HWND h, const std::string &text);

/* A w x h picture (it starts black) as paint draws into it. */
Shot drawn(int w, int h, const std::function<void(HDC)> &paint);
/* A client-area capture, and a BMP file of it. */
Shot capture(HWND hwnd);
/* A part of the screen, in screen coordinates, as the X server shows it:
** the controls of a dialog draw there, not into the dialog's own DC. */
Shot captureScreen(const RECT &r);
void saveBmp(const Shot &s, const std::string &path);

/* -- the program ----------------------------------------------------------- */

/* A fresh folder under g_work holding the program, its ReadMe and, unless
** told not to, "dImport.txt". */
std::string freshFolder(const char *name, bool withImport = true);

bool start(Program &p, const std::string &dir);
/* Answers the first-start welcome with "Start", after checking its texts
** and handing the box to whileShown, when given. */
bool answerWelcome(Program &p, const std::function<void(HWND)> &whileShown = nullptr);
/* Waits for the main window, its first paint and its first word. */
bool waitMain(Program &p);
/* Starts the program in dir, answering the welcome when it is a first start. */
bool launch(Program &p, const std::string &dir, bool firstStart);
/* Ends the program through its close request, which runs Exit. */
bool closeProgram(Program &p);
/* One whole run in dir: started, its first word shown, ended through Exit. */
bool runOnce(const std::string &dir, bool firstStart);
/* A release of the left button, handled before this returns. */
void clickAt(Program &p, int x, int y);
/* A release of the left button in the middle of a drawn button. */
void clickButton(Program &p, ButtonHit b);
/* A command sent to the main window, handled before this returns (unless it
** opens a modal window: post those). */
void command(Program &p, int cmd);
/* A capture after the window has painted what it was last told to show. */
Shot settledShot(Program &p);
/* Checks that the window's outer rectangle is at (l, t) and w x h. */
bool windowAt(HWND h, int l, int t, int w, int hgt, const char *what);
/* Writes a placement's normal rectangle into the settings file in dir. */
void writePlacement(const std::string &dir, int l, int t, int r, int b);

/* The session log as the Results Report shows it, the report opened and
** closed again. */
std::string reportText(Program &p);

/* The open context menu, and keys posted to it. */
HWND findMenu(Program &p);
void postKey(HWND h, UINT vk);
/* Opens the context menu with the cursor at (x, y) on the screen. */
HWND openMenu(Program &p, int x, int y);

#endif
