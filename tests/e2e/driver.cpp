/* driver.cpp -- drives Lumora.exe as a user would, through window messages
** to its real windows, inside the same Wine prefix.
**
**     e2e_driver.exe <Lumora.exe> <work folder> <test>|all|bench-startup ...
**
** Every test copies Lumora.exe and its companions from the program's folder
** into a fresh folder under the work folder and starts the program there,
** so each begins without settings or word store. What the program stored is
** read back from its own files: the word store while it runs (it is mapped,
** so the file shows every answer at once) and the settings after it ends.
** The last line of output is "N passed, M failed". */
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver.h"
#include "resources/resource.h"

std::string g_exe;    /* Lumora.exe as given */
std::string g_exeDir; /* its folder, with the companions */
std::string g_work;   /* the folder that receives one folder a test */
uint32_t g_dpi = BASE_DPI;

// Builds the layout at the DPI read once in main, so button centres and the word panel scanned for
// ink follow the display's scaling instead of fixed 100 % coordinates.
MainLayout shownLayout()
{
    return scaledLayout(g_dpi);
}

/* As the program reads it: GetDpiForSystem where user32 has it, else the
** screen's logical pixels per inch. */
static uint32_t readSystemDpi()
{
    // GetDpiForSystem is looked up at run time rather than linked, so the driver still starts
    // where user32 does not export it.
    typedef UINT(WINAPI * ForSystem)();
    HMODULE user32 = GetModuleHandleA("USER32.dll");
    ForSystem f = user32 ? (ForSystem)(void *)GetProcAddress(user32, "GetDpiForSystem") : nullptr;
    // Where the export exists its answer is used as it is, without the positive check the fallback
    // gets.
    if (f) return f();
    HDC screen = GetDC(nullptr);
    // Fallback: the screen DC's logical pixels per inch; a zero or negative answer falls back to
    // BASE_DPI.
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? (uint32_t)dpi : (uint32_t)BASE_DPI;
}

// Reads the whole store file again on each call. While the program runs, the read shows answers
// already given, so a test can take a snapshot before and after one click and compare them.
StoreView readStore(const std::string &dir)
{
    return StoreView{readBytes(dir + "LUDB.lbf")};
}

// Sums the changes in one learner's two counters between two snapshots of the store, and counts
// how many slots changed; a negative sum means an answer was taken back.
Change diffStore(const StoreView &a, const StoreView &b, uint32_t user)
{
    Change c;
    // Only slots that both snapshots hold are compared, so a store that grew between reads is
    // never indexed past the smaller one.
    uint32_t n = a.capacity() < b.capacity() ? a.capacity() : b.capacity();
    for (uint32_t s = 0; s < n; s++) {
        // Learner u keeps attempts in column 2u+3 and correct answers in 2u+4: learner 0 uses
        // columns 3 and 4, learner 3 uses 9 and 10. The difference is cast to int so a decrease,
        // as after Undo, reads as a negative count.
        int da = (int)(b.column(s, 2 * user + 3) - a.column(s, 2 * user + 3));
        int dc = (int)(b.column(s, 2 * user + 4) - a.column(s, 2 * user + 4));
        // A slot counts as changed when either counter moved. The word recorded is the word of the
        // last changed slot, so it names the answered word only when exactly one slot changed.
        if (da || dc) {
            c.slots++;
            c.attempts += da;
            c.correct += dc;
            c.word = b.word(s);
        }
    }
    return c;
}

/* -- windows --------------------------------------------------------------- */

HWND findQuestion(DWORD pid, HWND owner)
{
    // Question boxes are standard dialogs captioned with the program's title. Owner nullptr is
    // used for boxes shown before the main window exists, such as the welcome.
    return findWindowOf(pid, "#32770", "Lumora 1.1", owner, false);
}

// Polls for up to ms for a dialog of this process with this caption and owner. It returns nullptr
// when none appears in time.
HWND findDialog(Program &p, const char *title, HWND owner, DWORD ms)
{
    HWND d = nullptr;
    waitFor([&] { return (d = findWindowOf(p.pid(), "#32770", title, owner, false)) != nullptr; },
            ms);
    return d;
}

// The command is posted rather than sent: a sent command that opens a modal dialog would not
// return until that dialog closed, leaving the driver unable to find or answer it.
HWND openDialog(Program &p, int cmd, const char *title, HWND owner)
{
    PostMessageA(p.main, WM_COMMAND, cmd, 0);
    return findDialog(p, title, owner);
}

// Times out after five seconds and aborts if the target hangs, so a stuck program fails a check
// instead of freezing the driver.
void setText(HWND h, const std::string &text)
{
    SendMessageTimeoutA(h, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, 5000, nullptr);
}

// Counts top-level windows of class cls across all processes, walking FindWindowEx on from the
// last window found each time.
static int countWindows(const char *cls)
{
    int n = 0;
    HWND h = nullptr;
    while ((h = FindWindowExA(nullptr, h, cls, nullptr)) != nullptr)
        n++;
    return n;
}

/* -- pixels ---------------------------------------------------------------- */

Shot drawn(int w, int h, const std::function<void(HDC)> &paint)
{
    // Paints into a 32-bit DIB section of w x h through the callback, then copies its pixels into
    // the Shot. A zero or negative size returns a Shot with no pixels.
    Shot s;
    s.w = w;
    s.h = h;
    if (s.w <= 0 || s.h <= 0) return s;
    BITMAPINFO bi = {};
    // The negative height makes the DIB top-down, so row 0 of px is the top row of the picture.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), s.w, -s.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    paint(mem);
    // Flushes GDI's batched drawing so the pixels are in memory before they are copied out of the
    // section.
    GdiFlush();
    // Copies w*h DWORDs, one per pixel. The count is widened to size_t before the multiplication.
    s.px.assign((DWORD *)bits, (DWORD *)bits + (size_t)s.w * s.h);
    // The original bitmap is selected back before the DIB is deleted, because GDI does not delete
    // an object still selected into a DC.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return s;
}

/* w x h pixels of dc from (x, y) on. */
static Shot copyPixels(HDC dc, int x, int y, int w, int h)
{
    return drawn(w, h, [&](HDC mem) { BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY); });
}

// Captures only the client area, from (0,0) to its right and bottom. A zero-size client gives an
// empty Shot through drawn.
Shot capture(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC dc = GetDC(hwnd);
    Shot s = copyPixels(dc, 0, 0, rc.right, rc.bottom);
    ReleaseDC(hwnd, dc);
    return s;
}

Shot captureScreen(const RECT &r)
{
    HDC screen = GetDC(nullptr);
    // Width and height are the rectangle's extents in screen coordinates; the copy starts at its
    // top-left.
    Shot s = copyPixels(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
    ReleaseDC(nullptr, screen);
    return s;
}

// Writes a Shot as an uncompressed 32-bit BMP file: a file header, an info header, then the pixel
// rows.
void saveBmp(const Shot &s, const std::string &path)
{
    BITMAPFILEHEADER bf = {};
    BITMAPINFOHEADER bi = {};
    bi.biSize = sizeof bi;
    bi.biWidth = s.w;
    // The positive height marks the file as bottom-up, which is why the rows are written from the
    // last one to the first below.
    bi.biHeight = s.h;
    bi.biPlanes = 1;
    bi.biBitCount = 32;
    // Four bytes a pixel, and 32-bit rows never need padding. A 600 x 300 shot gives 720000 bytes
    // of pixels.
    DWORD size = (DWORD)(s.w * s.h * 4);
    bf.bfType = 0x4d42;
    // The pixel data starts right after the two headers; a 32-bit BI_RGB image has no palette
    // between them.
    bf.bfOffBits = sizeof bf + sizeof bi;
    bf.bfSize = bf.bfOffBits + size;
    std::vector<uint8_t> out((const uint8_t *)&bf, (const uint8_t *)&bf + sizeof bf);
    out.insert(out.end(), (const uint8_t *)&bi, (const uint8_t *)&bi + sizeof bi);
    // The Shot is top-down, so its rows are taken from the bottom up to match the bottom-up file.
    for (int y = s.h - 1; y >= 0; --y)
        out.insert(out.end(), (const uint8_t *)&s.px[(size_t)y * s.w],
                   (const uint8_t *)&s.px[(size_t)y * s.w] + s.w * 4);
    writeBytes(path, out);
}

// The exact colours the program paints. Pixel checks compare whole COLORREFs, so any other shade
// fails. PANEL is the panel fill.
static const COLORREF PANEL = RGB(213, 215, 183);
// Fill of the Correct, Incorrect and Skip buttons, as the pixel probes expect.
static const COLORREF BUTTON = RGB(245, 247, 215);
// The window background around the panels.
static const COLORREF WHITE = RGB(255, 255, 255);

/* Panel colour at one of a few places: the window has painted its back
** buffer. Left of the Correct button no word reaches however long; the
** word panel's edges serve a window made too small to show that place.
** Places at 100 %, scaled to the window's DPI. */
static bool panelShown(const Shot &s)
{
    // Each probe is given in 100 % coordinates and scaled with scaleForDpi, so the same places are
    // tested at any system DPI.
    const POINT probes[] = {{scaleForDpi(12, g_dpi), scaleForDpi(300, g_dpi)},
                            {scaleForDpi(20, g_dpi), scaleForDpi(100, g_dpi)},
                            {scaleForDpi(590, g_dpi), scaleForDpi(30, g_dpi)}};
    for (const POINT &pt : probes)
        if (pt.x < s.w && pt.y < s.h && s.at(pt.x, pt.y) == PANEL) return true;
    return false;
}

// True once a capture of the client shows panel colour, meaning the window's back buffer has
// reached the screen.
static bool painted(HWND hwnd)
{
    return panelShown(capture(hwnd));
}

/* -- the program ----------------------------------------------------------- */

/* A fresh folder for a test, holding the program and, unless told not to,
** its two companions. */
std::string freshFolder(const char *name, bool withImport)
{
    // An existing folder is reused, since a failed CreateDirectory is ignored. For that reason the
    // files of an earlier run are deleted by name below.
    std::string dir = g_work + name + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    // Settings, store, journal, their Bak and Bad copies and the saved picture are removed, so
    // each test starts as a first start. Other files, such as a Backups folder, stay.
    const char *leftovers[] = {
        "dLumora.dat", "dLumora.dat Bak", "LUDB.lbf",     "LUDB.lbf Bak",     "LUDB.lbf Bad",
        "dImport.txt", "main_window.bmp", "LHistory.lbf", "LHistory.lbf Bak", "LHistory.lbf Bad"};
    for (const char *f : leftovers)
        DeleteFileA((dir + f).c_str());
    // Copies overwrite, because the fail-if-exists flag is FALSE, so the folder always holds the
    // program given on the command line.
    CopyFileA(g_exe.c_str(), (dir + "Lumora.exe").c_str(), FALSE);
    CopyFileA((g_exeDir + "ReadMe.htm").c_str(), (dir + "ReadMe.htm").c_str(), FALSE);
    // Tests of a missing or short seed file pass false here and then write their own file, or
    // none.
    if (withImport)
        CopyFileA((g_exeDir + "dImport.txt").c_str(), (dir + "dImport.txt").c_str(), FALSE);
    return dir;
}

bool start(Program &p, const std::string &dir)
{
    p.dir = dir;
    p.main = nullptr;
    std::string exe = dir + "Lumora.exe";
    // The quoted path opens the command line, so a path with spaces still arrives as one argument.
    // The working folder is the test's folder, where the program looks for its files.
    if (!p.run(exe.c_str(), "\"" + exe + "\"", dir.c_str()))
        return check(false, "program starts", "error %lu", GetLastError());
    return true;
}

// Waits up to ten seconds for the welcome box, which has no owner. It checks the box's texts and
// its topmost style, lets whileShown look at the box, then clicks Start.
bool answerWelcome(Program &p, const std::function<void(HWND)> &whileShown)
{
    HWND q = nullptr;
    if (!check(waitFor([&] { return (q = findQuestion(p.pid(), nullptr)) != nullptr; }, 10000),
               "welcome question appears"))
        return false;
    check(textOf(GetDlgItem(q, IDC_QUESTION_TEXT)) ==
              "Thanks for trying Lumora. We hope you like it.",
          "welcome message");
    check(textOf(GetDlgItem(q, IDC_QUESTION_FIRST)) == "Start" &&
              textOf(GetDlgItem(q, IDC_QUESTION_SECOND)) == "View ReadMe",
          "welcome buttons");
    check(GetWindowLongA(q, GWL_EXSTYLE) & WS_EX_TOPMOST, "question box is topmost");
    // The caller's hook runs while the box is still open, before Start is clicked.
    if (whileShown) whileShown(q);
    // The click is posted, so the box's own message loop handles it and the driver does not wait
    // for the main window to be built.
    PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
    return true;
}

/* Black ink in the word panel, clear of its outline. */
static bool wordDrawn(const Shot &s)
{
    // Looks for one pure black pixel in the word panel of the scaled layout, inset 5 x 15 at 100 %
    // so the panel's black outline is not counted.
    const ClientRect &w = shownLayout().wordPanel;
    int dx = scaleForDpi(5, g_dpi), dy = scaleForDpi(15, g_dpi);
    // Only every third row is scanned, which keeps the scan short; a word's strokes are taller
    // than three rows.
    for (int y = w.top + dy; y < w.bottom - dy && y < s.h; y += 3)
        for (int x = w.left + dx; x < w.right - dx && x < s.w; x++)
            if (s.at(x, y) == RGB(0, 0, 0)) return true;
    return false;
}

bool waitMain(Program &p)
{
    // The main window is found by its class and stored in p.main, which clicks, commands and
    // captures later send to.
    bool ok = waitFor(
        [&] { return (p.main = findWindowOf(p.pid(), "LUMRDLG", nullptr, nullptr, true)); }, 10000);
    if (!check(ok, "main window appears")) return false;
    // A window that exists may not have painted yet; panel colour at a probe shows its back buffer
    // is on screen.
    if (!check(waitFor([&] { return painted(p.main); }, 10000), "main window painted"))
        return false;
    /* The worker's first choice may come after the first paint. */
    return check(waitFor([&] { return wordDrawn(settledShot(p)); }, 10000), "first word shown");
}

/* Starts the program in dir, answering the welcome when it is a first start. */
bool launch(Program &p, const std::string &dir, bool firstStart)
{
    // A failed start has already reported its error through check, so the other steps are skipped.
    if (!start(p, dir)) return false;
    if (firstStart && !answerWelcome(p)) return false;
    return waitMain(p);
}

/* Ends the program through its close request, which runs Exit. */
bool closeProgram(Program &p)
{
    // WM_CLOSE is posted so that a confirmation box, if one shows, does not block the driver. The
    // process is then given fifteen seconds to end.
    PostMessageA(p.main, WM_CLOSE, 0, 0);
    return check(p.ended(15000), "program ends after its close request");
}

// One full start and exit, used to leave settings and a store in dir for the runs that follow.
bool runOnce(const std::string &dir, bool firstStart)
{
    Program p;
    return launch(p, dir, firstStart) && closeProgram(p);
}

/* A release of the left button, handled before this returns. */
void clickAt(Program &p, int x, int y)
{
    // The program answers on the release alone, so no button-down is sent. x and y are client
    // pixels; the call gives up after five seconds if the window hangs.
    SendMessageTimeoutA(p.main, WM_LBUTTONUP, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 5000, nullptr);
}

void clickButton(Program &p, ButtonHit b)
{
    int32_t x, y;
    // buttonCentre gives the button's middle in the DPI-scaled layout, so the click lands inside
    // it at any scaling.
    buttonCentre(shownLayout(), b, &x, &y);
    clickAt(p, x, y);
}

void command(Program &p, int cmd)
{
    // The command is sent, so it is handled before the store is read. A command that opened a
    // modal box would hold this call until the five-second timeout.
    SendMessageTimeoutA(p.main, WM_COMMAND, cmd, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
}

/* Captures the window after it has painted what it was last told to show:
** the repaint is forced through synchronously, then two captures in a row
** must agree. */
Shot settledShot(Program &p)
{
    // Invalidates the window and paints it at once, so the capture shows the latest state rather
    // than an older frame on the screen.
    RedrawWindow(p.main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Shot last = capture(p.main);
    // Up to 50 further captures 25 ms apart, about 1.25 seconds in all. If no two in a row match,
    // the last capture is returned anyway.
    for (int i = 0; i < 50; i++) {
        Sleep(25);
        Shot now = capture(p.main);
        // Whole pixel vectors are compared, so any change anywhere in the client counts as not
        // settled.
        if (now.px == last.px) return now;
        last = now;
    }
    return last;
}

bool windowAt(HWND h, int l, int t, int w, int hgt, const char *what)
{
    RECT r;
    GetWindowRect(h, &r);
    // Compares the outer rectangle exactly and reports the actual position and size when it
    // differs.
    return check(r.left == l && r.top == t && r.right - r.left == w && r.bottom - r.top == hgt,
                 what, "(%ld,%ld) %ld x %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void writePlacement(const std::string &dir, int l, int t, int r, int b)
{
    // The settings file is read whole. The four placement words are replaced only when it has the
    // full 1008 bytes; any other file is written back unchanged.
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    // Left, top, right and bottom, copied at SET_NORMAL_LEFT in the driver's native byte order.
    const int32_t rect[4] = {l, t, r, b};
    if (set.size() == 1008) memcpy(&set[SET_NORMAL_LEFT], rect, sizeof rect);
    writeBytes(dir + "dLumora.dat", set);
}

/* The client rectangles of the texts that change. */
static uint64_t wordArea(const Shot &s)
{
    // Fixed client rectangles, not scaled like wordDrawn's. Comparing a region's value before and
    // after an action tells whether that text was redrawn.
    return s.region(10, 10, 595, 195);
}
static uint64_t totalArea(const Shot &s)
{
    // The totals text of the lower panel, which changes only when an answer is counted.
    return s.region(220, 220, 365, 240);
}
static uint64_t sessionArea(const Shot &s)
{
    // The session text beside the totals; choosing another learner changes it as well.
    return s.region(445, 220, 590, 240);
}

/* -- tests ----------------------------------------------------------------- */

static void testFirstStart()
{
    Program p;
    std::string dir = freshFolder("first_start");
    if (launch(p, dir, true)) {
        check(textOf(p.main) == "Lumora 1.1", "title", "'%s'", textOf(p.main).c_str());
        LONG style = GetWindowLongA(p.main, GWL_STYLE);
        // Only the bits under the 0x00FF0000 mask are compared, so style bits outside that byte do
        // not affect the result.
        check((style & 0x00FF0000) == 0x00CE0000, "style caption, system menu, frame, minimise",
              "0x%08lx", style);
        LONG ex = GetWindowLongA(p.main, GWL_EXSTYLE);
        check(!(ex & (WS_EX_LAYERED | WS_EX_TOPMOST)), "neither translucent nor on top", "0x%08lx",
              ex);
        RECT r;
        GetWindowRect(p.main, &r);
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        check(r.right - r.left == 620 && r.bottom - r.top == 355, "outer size 620 x 355",
              "%ld x %ld", r.right - r.left, r.bottom - r.top);
        // Centred with integer division: on a 1024 x 768 screen the window's left should be (1024
        // - 620) / 2 = 202.
        check(r.left == (sw - 620) / 2 && r.top == (sh - 355) / 2, "centred on the screen",
              "at %ld,%ld on %dx%d", r.left, r.top, sw, sh);

        StoreView st = readStore(dir);
        // The seed file holds 315 lines, so a fresh store should hold exactly that many words.
        check(st.usedCount() == 315, "store seeded with the 315 words of dImport.txt", "%u",
              st.usedCount());
        bool sorted = true, contiguous = true;
        std::string prev;
        uint32_t n = st.usedCount();
        // Slots 0 to n-1 must all be in use and in the order CompareStringA gives for the user's
        // locale. Equal neighbours are allowed; only a word greater than the next one fails.
        for (uint32_t s = 0; s < n; s++) {
            contiguous = contiguous && st.used(s);
            std::string w = st.word(s);
            if (s && CompareStringA(LOCALE_USER_DEFAULT, 0, prev.c_str(), -1, w.c_str(), -1) ==
                         CSTR_GREATER_THAN)
                sorted = false;
            prev = w;
        }
        check(contiguous && sorted, "store sorted by word from slot 0");
        bool zero = true;
        // Every counter column from 2 to 13 of every seeded word must start at zero.
        for (uint32_t s = 0; s < n; s++)
            for (uint32_t k = 2; k <= 13; k++)
                zero = zero && st.column(s, k) == 0;
        check(zero, "every counter starts at 0");
        closeProgram(p);
        // After a clean first run no store should have been set aside as damaged.
        check(!exists(dir + "LUDB.lbf Bad"), "no store set aside");
    }
}

/* A settings file that is not one: the defaults, no welcome, and a proper
** file at exit. */
static void testForeignSettings()
{
    Program p;
    std::string dir = freshFolder("foreign_settings");
    // A file of the right length filled with 0xA5 bytes, which lacks the header the program
    // writes, so it must not be taken as settings.
    writeBytes(dir + "dLumora.dat", std::vector<uint8_t>(1008, 0xA5));
    if (launch(p, dir, false)) {
        check(findQuestion(p.pid(), nullptr) == nullptr, "no welcome for an existing file");
        closeProgram(p);
        std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
        // After exit the file must carry the "WORD1100" header, the default level 3 and learner 0.
        check(set.size() == 1008 && memcmp(set.data(), "WORD1100", 8) == 0 &&
                  word32(set, SET_LEVEL) == 3 && word32(set, SET_USER) == 0,
              "saved with the defaults");
    }
}

static void testClicks()
{
    Program p;
    std::string dir = freshFolder("clicks");
    if (!launch(p, dir, true)) return;
    struct Case {
        int x, y;
        int attempts, correct; /* change in the store; -1 for Skip */
        const char *what;
    } cases[] = {
        {15, 280, 0, 0, "x 15 misses Correct"},  {16, 280, 1, 1, "x 16 is Correct"},
        {154, 280, 1, 1, "x 154 is Correct"},    {155, 280, 0, 0, "x 155 misses Correct"},
        {100, 267, 0, 0, "y 267 misses"},        {100, 268, 1, 1, "y 268 is Correct"},
        {100, 301, 1, 1, "y 301 is Correct"},    {100, 302, 0, 0, "y 302 misses"},
        {200, 280, 0, 0, "between the buttons"}, {236, 280, 1, 0, "x 236 is Incorrect"},
        {374, 301, 1, 0, "x 374 is Incorrect"},  {451, 280, -1, 0, "x 451 is Skip"},
        {589, 268, -1, 0, "x 589 is Skip"},
    };
    // Running totals of the answers the table expects, checked against the closed store at the
    // end.
    int answers = 0, correct = 0;
    for (const Case &c : cases) {
        Shot before = settledShot(p);
        StoreView a = readStore(dir);
        clickAt(p, c.x, c.y);
        Shot after = settledShot(p);
        Change d = diffStore(a, readStore(dir), 0);
        // In the table, a positive attempts value marks an answer, a negative one a Skip, and zero
        // a miss.
        bool counted = c.attempts > 0;
        bool skip = c.attempts < 0;
        if (counted)
            check(d.slots == 1 && d.attempts == 1 && d.correct == c.correct, c.what,
                  "store: one word +%d attempts +%d correct (%s)", d.attempts, d.correct,
                  d.word.c_str());
        else
            check(d.slots == 0, c.what, "store unchanged (%d slots changed)", d.slots);
        answers += counted;
        // Adds 1 only for counted cases whose expected correct is 1, through the bool-to-int
        // conversion.
        correct += counted && c.correct;
        bool newWord = wordArea(before) != wordArea(after);
        // An answer must move both the totals and the session text; a Skip must move neither.
        bool statsMoved =
            totalArea(before) != totalArea(after) && sessionArea(before) != sessionArea(after);
        if (counted)
            check(newWord && statsMoved, "  ...and on screen: next word, totals move");
        else if (skip)
            check(newWord && !statsMoved, "  ...and on screen: next word, totals stay");
        else
            check(!newWord && totalArea(before) == totalArea(after),
                  "  ...and on screen: nothing changes");
    }
    closeProgram(p);
    StoreView st = readStore(dir);
    uint32_t attempts = 0, right = 0;
    // The table holds six counted cases, four of them Correct, so the closed store should sum to 4
    // correct of 6 in learner 0's columns 3 and 4.
    for (uint32_t s = 0; s < st.capacity(); s++)
        if (st.used(s)) {
            attempts += st.column(s, 3);
            right += st.column(s, 4);
        }
    check((int)attempts == answers && (int)right == correct,
          "closed store holds every answer of learner 1", "%u of %u", right, attempts);
}

static void testUserAndLevel()
{
    Program p;
    std::string dir = freshFolder("user_level");
    if (!launch(p, dir, true)) return;
    clickButton(p, HIT_CORRECT);
    Shot before = settledShot(p);
    // User command +3 picks the fourth learner, index 3, whose counters are columns 9 and 10.
    command(p, CMD_USER_FIRST + 3);
    Shot after = settledShot(p);
    check(sessionArea(before) != sessionArea(after), "choosing learner 4 restarts the session");
    check(wordArea(before) == wordArea(after), "the shown word stays");
    StoreView a = readStore(dir);
    clickButton(p, HIT_CORRECT);
    StoreView b = readStore(dir);
    // The same two snapshots are compared for learner 3 and for learner 0, to show the answer went
    // to the new learner only.
    Change mine = diffStore(a, b, 3), first = diffStore(a, b, 0);
    check(mine.attempts == 1 && mine.correct == 1 && first.slots == 0,
          "an answer now counts for learner 4 only");
    Shot shown = settledShot(p);
    // Level index 6 is chosen; the saved settings must then hold 6.
    command(p, CMD_LEVEL_FIRST + 6);
    check(wordArea(settledShot(p)) == wordArea(shown), "a new level keeps the shown word");
    closeProgram(p);
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    check(word32(set, SET_USER) == 3 && word32(set, SET_LEVEL) == 6,
          "settings keep learner 4 and level Hardest", "user %u level %u", word32(set, SET_USER),
          word32(set, SET_LEVEL));
}

/* The extended style without the edge that the system itself adds to every
** window with a sizing frame. */
static LONG extendedStyle(Program &p)
{
    // WS_EX_WINDOWEDGE is masked off so that the checks see only the styles the program sets
    // itself.
    return GetWindowLongA(p.main, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE;
}

static void testToggles()
{
    Program p;
    std::string dir = freshFolder("toggles");
    if (!launch(p, dir, true)) return;
    command(p, CMD_TRANSPARENT);
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    // Reads back the alpha and the flags the program applied to the layered window, for comparison
    // with 75.
    GetLayeredWindowAttributes(p.main, &key, &alpha, &flags);
    check(extendedStyle(p) == WS_EX_LAYERED, "Transparent: layered window, nothing else", "0x%08lx",
          extendedStyle(p));
    check((flags & LWA_ALPHA) && alpha == 75, "Transparent: the stored alpha", "alpha %u", alpha);
    command(p, CMD_ON_TOP);
    check(extendedStyle(p) == (WS_EX_LAYERED | WS_EX_TOPMOST), "On Top: topmost band too");
    command(p, CMD_TRANSPARENT);
    check(!(extendedStyle(p) & WS_EX_LAYERED), "Transparent again: opaque", "0x%08lx",
          extendedStyle(p));
    command(p, CMD_ON_TOP);
    check(extendedStyle(p) == 0, "On Top again: normal band, no extended style left", "0x%08lx",
          extendedStyle(p));
    // Two more toggles return On Top to off, so the command is a plain flip each time.
    command(p, CMD_ON_TOP);
    command(p, CMD_ON_TOP);
    check(extendedStyle(p) == 0, "On Top twice more: back in the normal band");
    // Transparent is left on before exit, so the saved file should hold transparent 1 and on-top
    // 0.
    command(p, CMD_TRANSPARENT);
    closeProgram(p);
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    check(word32(set, SET_TRANSPARENT) == 1 && word32(set, SET_ON_TOP) == 0,
          "settings keep transparent on, on-top off");

    /* Only exactly 1 means on top. */
    std::vector<uint8_t> two = readBytes(dir + "dLumora.dat");
    // Only the low byte of the on-top word is set. The other three are still zero from the saved
    // 0, so the word reads 2.
    two[SET_ON_TOP] = 2;
    writeBytes(dir + "dLumora.dat", two);
    Program q;
    if (launch(q, dir, false)) {
        check(extendedStyle(q) == WS_EX_LAYERED,
              "the next start is translucent at once, and on-top 2 is not on top");
        closeProgram(q);
    }
    // Both processes are stopped before the settings file is rewritten for the alpha cases.
    q.stop();
    p.stop();

    /* A damaged alpha would wrap to 0: an invisible window that clicks pass
    ** through, with no way left to reach the menu. It is applied within
    ** 5..255 instead, and saved as it was read. */
    struct {
        uint32_t stored;
        BYTE applied;
    } damaged[] = {{0, 5}, {256, 255}, {0xFFFFFF00u, 5}};
    for (const auto &c : damaged) {
        std::vector<uint8_t> set2 = readBytes(dir + "dLumora.dat");
        // Stops if the file is too short to hold the alpha word at SET_ALPHA.
        if (set2.size() < SET_ALPHA + 4) break;
        // The value is written byte by byte, least significant first, whatever the driver's own
        // byte order.
        for (int i = 0; i < 4; i++)
            set2[SET_ALPHA + i] = (uint8_t)(c.stored >> (8 * i));
        writeBytes(dir + "dLumora.dat", set2);
        Program r;
        if (launch(r, dir, false)) {
            alpha = 0;
            flags = 0;
            GetLayeredWindowAttributes(r.main, &key, &alpha, &flags);
            check((flags & LWA_ALPHA) && alpha == c.applied, "a damaged alpha is applied clamped",
                  "%d -> %u", (int)c.stored, alpha);
            closeProgram(r);
            check(word32(readBytes(dir + "dLumora.dat"), SET_ALPHA) == c.stored,
                  "  ...and saved as it was read");
        }
    }
}

/* Exit with and without the confirmation, and what the exit leaves behind. */
static void testExit()
{
    Program p;
    std::string dir = freshFolder("exit");
    if (!launch(p, dir, true)) return;
    // A placement that differs from the centred default, so the second start can show whether the
    // place was kept.
    RECT moved = {40, 30, 560, 330};
    SetWindowPos(p.main, nullptr, moved.left, moved.top, moved.right - moved.left,
                 moved.bottom - moved.top, SWP_NOZORDER | SWP_NOACTIVATE);
    check(findQuestion(p.pid(), p.main) == nullptr, "no question before exit");
    closeProgram(p);
    // Confirmation is off in fresh settings, so this close must end the program without a box.
    check(findQuestion(p.pid(), p.main) == nullptr, "confirmation off: no question asked");
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    bool saved = check(set.size() == 1008 && memcmp(set.data(), "WORD1100", 8) == 0,
                       "settings file: 1008 bytes behind \"WORD1100\"", "%zu bytes", set.size());
    // The first process is stopped before its settings file is edited.
    p.stop();
    if (!saved) return;

    /* The second start finds its settings: no welcome, the old place. */
    set[SET_CONFIRM] = 1;
    /* A damaged show state (hidden) must not hide the window. */
    check(word32(set, SET_SHOW) == SW_SHOWNORMAL, "placement saved as shown normally");
    // Zero is written over the saved normal show state. The next start must still show the window,
    // or launch's wait for it fails.
    memset(&set[SET_SHOW], 0, 4);
    writeBytes(dir + "dLumora.dat", set);
    // The file as this run will start with it, including confirmation on and show state 0, for
    // comparing with the settings backup after exit.
    std::vector<uint8_t> beforeSave = set;
    Program q;
    if (!launch(q, dir, false)) return;
    check(findQuestion(q.pid(), nullptr) == nullptr, "second start: no welcome");
    RECT r;
    GetWindowRect(q.main, &r);
    // The outer rectangle must come back exactly as it was moved.
    check(r.left == moved.left && r.top == moved.top && r.right == moved.right &&
              r.bottom == moved.bottom,
          "second start: where it was left", "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right,
          r.bottom);

    // Two ways to refuse the confirmation: its No button, or Escape.
    struct Refusal {
        const char *what;
        bool escape;
    } refusals[] = {{"\"No, keep running\"", false}, {"Escape", true}};
    for (const Refusal &no : refusals) {
        PostMessageA(q.main, WM_CLOSE, 0, 0);
        HWND box = nullptr;
        if (!check(waitFor([&] { return (box = findQuestion(q.pid(), q.main)) != nullptr; }),
                   "confirmation asked"))
            break;
        check(textOf(GetDlgItem(box, IDC_QUESTION_TEXT)) ==
                      "Are you sure that you want to exit Lumora?" &&
                  textOf(GetDlgItem(box, IDC_QUESTION_FIRST)) == "Yes, close please" &&
                  textOf(GetDlgItem(box, IDC_QUESTION_SECOND)) == "No, keep running",
              "confirmation texts");
        check(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST, "confirmation box is topmost");
        // Escape is posted to the Yes button itself, so even with the key sent there the box must
        // refuse rather than confirm.
        if (no.escape)
            PostMessageA(GetDlgItem(box, IDC_QUESTION_FIRST), WM_KEYDOWN, VK_ESCAPE, 0);
        else
            PostMessageA(GetDlgItem(box, IDC_QUESTION_SECOND), BM_CLICK, 0, 0);
        check(waitFor([&] { return !IsWindow(box); }), "box closes");
        // Gives the closed box time to be gone before the answer click.
        Sleep(300);
        StoreView a = readStore(dir);
        clickButton(q, HIT_CORRECT);
        // The program must still be running and must count the answer for learner 1.
        check(!q.ended(0) && diffStore(a, readStore(dir), 0).attempts == 1, no.what,
              "keeps the program running and answering");
    }

    PostMessageA(q.main, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    if (check(waitFor([&] { return (box = findQuestion(q.pid(), q.main)) != nullptr; }),
              "confirmation asked again")) {
        PostMessageA(GetDlgItem(box, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
        // Set once any question box other than the one answered appears before the process ends.
        bool second = false;
        bool gone = waitFor(
            [&] {
                HWND again = findQuestion(q.pid(), q.main);
                // A box other than the one just answered means the exit asked twice.
                second = second || (again && again != box);
                return q.ended(0);
            },
            15000);
        check(gone && !second, "\"Yes, close please\" ends the program, asking only once");
    }
    std::vector<uint8_t> settings = readBytes(dir + "dLumora.dat");
    check(settings.size() == 1008 && memcmp(settings.data(), "WORD1100", 8) == 0,
          "settings file rewritten, 1008 bytes");
    // The settings Bak must hold the file as this run started with it, including the show state 0
    // written above.
    check(readBytes(dir + "dLumora.dat Bak") == beforeSave,
          "settings backup holds the file as it was before this run");
    std::vector<uint8_t> store = readBytes(dir + "LUDB.lbf");
    // The store backup must match the closed store byte for byte.
    check(!store.empty() && readBytes(dir + "LUDB.lbf Bak") == store,
          "store backup equals the closed store");
}

/* A placement saved at another scaling or beyond the screen: the window
** opens at the size it may have here, and on the screen; one partly on it
** opens where it was left. */
static void testPlacement()
{
    std::string dir = freshFolder("placement");
    // One full run first, so a settings file exists for writePlacement to edit.
    if (!runOnce(dir, true)) return;
    const MainLayout m = shownLayout();
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // wantL and wantT are the expected top-left corner; the expected size is always the layout's
    // window size. On a 1024 x 768 screen, a window saved at 3000,2500 should open at 1024 -
    // windowWidth, 768 - windowHeight.
    struct Case {
        const char *what;
        int l, t, r, b;
        int wantL, wantT;
    } cases[] = {
        {"saved whole at 150 %: whole here, in its place", 40, 30, 40 + 930, 30 + 533, 40, 30},
        {"saved whole at 200 %: whole here, in its place", 60, 20, 60 + 1240, 20 + 710, 60, 20},
        {"saved beyond the screen: on it, at its edge", 3000, 2500, 3000 + m.windowWidth,
         2500 + m.windowHeight, sw - m.windowWidth, sh - m.windowHeight},
        {"saved above and left of it: at its corner", -2000, -1500, -2000 + m.windowWidth,
         -1500 + m.windowHeight, 0, 0},
        {"saved partly beyond the right edge: where it was left", sw - 300, 100,
         sw - 300 + m.windowWidth, 100 + m.windowHeight, sw - 300, 100},
    };
    for (const Case &c : cases) {
        // Each case rewrites only the placement in the settings the previous case left behind.
        writePlacement(dir, c.l, c.t, c.r, c.b);
        Program p;
        // A start that fails ends the whole test, not just this case.
        if (!launch(p, dir, false)) return;
        windowAt(p.main, c.wantL, c.wantT, m.windowWidth, m.windowHeight, c.what);
        closeProgram(p);
    }
}

static void testSecondInstance()
{
    Program p;
    std::string dir = freshFolder("second_instance");
    if (launch(p, dir, true)) {
        Program again;
        if (start(again, dir)) {
            // The second process, started in the same folder, must end within ten seconds.
            check(again.ended(10000), "a second start ends at once");
            check(findQuestion(again.pid(), nullptr) == nullptr, "and shows nothing");
        }
        // The second process is stopped even if it did not end on its own.
        again.stop();
        // countWindows counts across all processes, so exactly one main-class window must exist in
        // the session.
        check(countWindows("LUMRDLG") == 1 && IsWindow(p.main), "the first runs on alone");
        clickButton(p, HIT_CORRECT);
        check(!p.ended(0), "and still answers");
        // Closes through the system menu's command rather than WM_CLOSE.
        PostMessageA(p.main, WM_SYSCOMMAND, SC_CLOSE, 0);
        check(p.ended(15000), "the system's close command ends it without a question");
    }
}

static void testMissingImport()
{
    struct Case {
        const char *name;
        const char *contents; /* null: no file at all */
    } cases[] = {
        {"no_import", nullptr},
        {"nine_words", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\n"},
    };
    for (const Case &c : cases) {
        logLine("  (%s)", c.name);
        // The folder gets no seed file; the nine_words case then writes its own.
        std::string dir = freshFolder(c.name, false);
        if (c.contents)
            writeBytes(dir + "dImport.txt",
                       std::vector<uint8_t>(c.contents, c.contents + strlen(c.contents)));
        /* Nothing is saved, so a later start seeds again, adds nothing and
        ** ends the same way. */
        for (int round = 0; round < (c.contents ? 2 : 1); round++) {
            Program p;
            if (start(p, dir) && answerWelcome(p)) {
                HWND box = nullptr;
                bool shown = waitFor(
                    [&] {
                        // The error box is found by its caption, which is the executable's name
                        // rather than the program's title.
                        return (box = findWindowOf(p.pid(), "#32770", "Lumora.exe", nullptr,
                                                   true)) != nullptr;
                    },
                    10000);
                if (check(shown, "\"Cannot find dImport.txt\" box, captioned \"Lumora.exe\"")) {
                    std::string text;
                    // Keeps the text of the last non-empty Static child, which is the message line
                    // of the box.
                    EnumChildWindows(
                        box,
                        [](HWND h, LPARAM l) -> BOOL {
                            if (classOf(h) == "Static" && !textOf(h).empty())
                                *(std::string *)l = textOf(h);
                            return TRUE;
                        },
                        (LPARAM)&text);
                    check(text == "Cannot find dImport.txt", "its text", "'%s'", text.c_str());
                    check(findWindowOf(p.pid(), "LUMRDLG", nullptr, nullptr, true) == nullptr,
                          "no main window");
                    // Clicking OK must end the program; it never reaches a main window.
                    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
                    check(p.ended(10000), "the program ends when it is closed");
                    check(!exists(dir + "dLumora.dat"), "no settings saved");
                    StoreView st = readStore(dir);
                    // Nine words for the short seed file, none when there is no file at all.
                    check(st.usedCount() == (c.contents ? 9u : 0u), "the store keeps what it got",
                          "%u words", st.usedCount());
                }
            }
        }
    }
}

static bool sameColour(COLORREF a, COLORREF b)
{
    // Exact equality; any difference in a channel fails the probe.
    return a == b;
}

static void testPixels()
{
    Program p;
    std::string dir = freshFolder("pixels");
    if (!launch(p, dir, true)) return;
    Shot s = settledShot(p);
    // Keeps a picture of the window in the work folder, for looking at after a failed probe.
    saveBmp(s, g_work + "main_window.bmp");
    struct Probe {
        int x, y;
        COLORREF want;
        const char *what;
    } probes[] = {
        {2, 100, WHITE, "background left of the panels"},
        {300, 205, WHITE, "background between the panels"},
        {300, 311, WHITE, "background below the lower panel"},
        {20, 100, PANEL, "word panel, left"},
        {590, 30, PANEL, "word panel, right"},
        {12, 300, PANEL, "lower panel, left of Correct"},
        {200, 290, PANEL, "lower panel, between the buttons"},
        {22, 284, BUTTON, "Correct button, left of its caption"},
        {242, 284, BUTTON, "Incorrect button"},
        {457, 284, BUTTON, "Skip button"},
        {580, 270, BUTTON, "Skip button, top right inside the corner"},
        {5, 100, RGB(0, 0, 0), "word panel outline"},
        {85, 267, RGB(0, 0, 0), "Correct button outline"},
    };
    for (const Probe &pr : probes) {
        COLORREF c = s.at(pr.x, pr.y);
        check(sameColour(c, pr.want), pr.what, "(%d,%d) #%02x%02x%02x", pr.x, pr.y, GetRValue(c),
              GetGValue(c), GetBValue(c));
    }
    int ink = 0;
    // Counts black pixels along row 100 across the panel. The outline at x 5 adds one, so more
    // than 20 means a word was drawn.
    for (int x = 5; x < 600; x++)
        ink += s.at(x, 100) == RGB(0, 0, 0);
    check(ink > 20, "the word is drawn in black across the panel", "%d black pixels", ink);

    /* Narrower and back: the back buffer follows the client size. */
    RECT r;
    GetWindowRect(p.main, &r);
    // Outer size 300 x 200, which shrinks the client and the back buffer with it.
    SetWindowPos(p.main, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Shot small = settledShot(p);
    SetWindowPos(p.main, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Shot again = settledShot(p);
    // small.w < s.w confirms the shrink took effect. After restoring the size, both dimensions and
    // the whole-area value must equal the first capture's.
    check(small.w < s.w && again.w == s.w && again.h == s.h &&
              again.region(0, 0, again.w, again.h) == s.region(0, 0, s.w, s.h),
          "shrunk and enlarged again, the window is drawn as before");
    // A drag outward: 100 pixels further left and 80 further down than the window now is.
    RECT big = {r.left - 100, r.top, r.right, r.bottom + 80};
    // WM_SIZING is sent so the program edits big in place. The check expects 620 x 355 with the
    // left edge kept where the drag put it, so the width is taken from the right.
    SendMessageA(p.main, WM_SIZING, WMSZ_LEFT, (LPARAM)&big);
    check(big.right - big.left == 620 && big.bottom - big.top == 355 && big.left == r.left - 100,
          "dragging outward is held at 620 x 355");
    closeProgram(p);
}

static void testCorruptStore()
{
    Program p;
    std::string dir = freshFolder("corrupt_store");
    if (!launch(p, dir, true)) return;
    // One answer is given, so the backup made at exit holds a non-zero count.
    clickButton(p, HIT_CORRECT);
    closeProgram(p);
    p.stop();
    // 6000 bytes of 0x5A, written over the store as damage.
    std::vector<uint8_t> junk(6000, 0x5A);
    writeBytes(dir + "LUDB.lbf", junk);

    Program q;
    if (launch(q, dir, false)) {
        // The damaged file must be kept byte for byte under the name "Bad".
        check(readBytes(dir + "LUDB.lbf Bad") == junk, "the damaged store is kept as \"Bad\"");
        StoreView st = readStore(dir);
        uint32_t attempts = 0;
        for (uint32_t s = 0; s < st.capacity(); s++)
            attempts += st.used(s) ? st.column(s, 3) : 0;
        // The backup made at the first exit holds the 315 seeded words and the one answer given.
        check(st.usedCount() == 315 && attempts == 1, "the backup is back in use, answers and all",
              "%u words, %u answers", st.usedCount(), attempts);
        closeProgram(q);
    }
    // Checked again after the second exit, so the junk must survive a full run.
    check(readBytes(dir + "LUDB.lbf Bad") == junk, "and is not overwritten at exit");
}

/* "DefSet.txt" beside the program moves the data to the user's
** application-data folder; a settings file found only beside the program is
** read from there and saved to the data folder, leaving the original alone. */
static void testAppData()
{
    char appdata[MAX_PATH] = "";
    // The current user's application-data folder. On failure the buffer stays empty and the paths
    // below start with a backslash.
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appdata);
    std::string data = std::string(appdata) + "\\Tarnwick\\Lumora\\";
    const char *files[] = {"dLumora.dat", "dLumora.dat Bak", "LUDB.lbf", "LUDB.lbf Bak"};
    // Removes the files an earlier run left in the data folder, then its two folders.
    // RemoveDirectory fails quietly if anything else is still inside them.
    for (const char *f : files)
        DeleteFileA((data + f).c_str());
    RemoveDirectoryA(data.c_str());
    RemoveDirectoryA((std::string(appdata) + "\\Tarnwick").c_str());

    std::string dir = freshFolder("appdata");
    // An empty file: only its presence is tested.
    writeBytes(dir + "DefSet.txt", {});
    Program p;
    if (launch(p, dir, true)) {
        check(exists(data + "LUDB.lbf"), "the store lies in Tarnwick\\Lumora under the user's data",
              "%s", data.c_str());
        check(!exists(dir + "LUDB.lbf"), "and not beside the program");
        command(p, CMD_LEVEL_FIRST + 1);
        closeProgram(p);
        check(readBytes(data + "dLumora.dat").size() == 1008 && !exists(dir + "dLumora.dat"),
              "settings saved to the data folder");
    }
    p.stop();

    /* Settings only beside the program: read from there, written to data. */
    std::vector<uint8_t> mine = readBytes(data + "dLumora.dat");
    DeleteFileA((data + "dLumora.dat").c_str());
    // Level 5 written into the copy beside the program shows which file the start read.
    mine[SET_LEVEL] = 5;
    writeBytes(dir + "dLumora.dat", mine);
    Program q;
    if (launch(q, dir, false)) {
        check(findQuestion(q.pid(), nullptr) == nullptr, "no welcome: the settings were found");
        closeProgram(q);
        check(word32(readBytes(data + "dLumora.dat"), SET_LEVEL) == 5,
              "they were read beside the program and saved to the data folder");
        check(readBytes(dir + "dLumora.dat") == mine, "the copy beside the program is untouched");
    }
}

#pragma pack(push, 2)
// One entry of a group-icon resource. It is packed to two bytes so the DWORD size follows the two
// WORDs without padding, 14 bytes an entry.
struct IconDirEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// Header of a group-icon resource. entries is declared with one element and read up to count.
struct IconDir {
    WORD reserved, type, count;
    IconDirEntry entries[1];
};
#pragma pack(pop)

// Looks up a version string in the block of the first listed translation. It returns an empty
// string when there is no translation or no such value.
static std::string versionString(const std::vector<uint8_t> &info, const char *name)
{
    struct Translation {
        WORD language, codePage;
    } *tr = nullptr;
    UINT n = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void **)&tr, &n) || !n)
        return "";
    char key[128];
    // The block name is language then code page, each as four hex digits: language 0x0409 with
    // code page 0x04b0 gives "040904b0".
    snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", tr->language, tr->codePage, name);
    char *value = nullptr;
    if (!VerQueryValueA(info.data(), key, (void **)&value, &n) || !value) return "";
    return value;
}

/* What the program file carries: its icons, manifest, version record and
** the dialog templates with their styles. */
static void testResources()
{
    // Loaded as a data file, so its resources can be read without running any of its code.
    HMODULE m = LoadLibraryExA(g_exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!check(m != nullptr, "program file loads as data")) return;
    HRSRC group = FindResourceA(m, MAKEINTRESOURCEA(IDI_LUMORA), RT_GROUP_ICON);
    if (check(group != nullptr, "icon 500")) {
        const IconDir *dir = (const IconDir *)LockResource(LoadResource(m, group));
        std::vector<std::string> images;
        for (int i = 0; i < dir->count; i++) {
            const IconDirEntry &e = dir->entries[i];
            // A width byte of 0 stands for 256 in the icon format; each image is named as width x
            // bit count.
            images.push_back(std::to_string(e.width ? e.width : 256) + "x" +
                             std::to_string(e.bitCount));
        }
        // Sorted as strings, so "16x8" comes before "20x32"; the wanted list is written in that
        // order.
        std::sort(images.begin(), images.end());
        /* The images at 100 %, then the small and large icon's sizes at
        ** 125, 150 and 200 %: 20 and 40, 24 and 48, 32 and 64. */
        std::vector<std::string> want = {"16x8", "20x32", "24x32", "32x32",
                                         "32x8", "40x32", "48x32", "64x32"};
        std::string got;
        for (const std::string &i : images)
            got += i + " ";
        check(images == want,
              "icon 500: 32 and 16 at 8 bits, 48 and 32 at 32 bits, and 20, 24, 40 and 64", "%s",
              got.c_str());
    }
    check(FindResourceA(m, MAKEINTRESOURCEA(IDI_BOOK), RT_GROUP_ICON) != nullptr, "icon 502");
    /* The question box and About are system-modal frames, not pop-ups; the
    ** other three are pop-ups brought to the foreground. */
    const DWORD systemModal = DS_MODALFRAME | DS_CENTER | DS_SYSMODAL | DS_SETFONT | WS_CAPTION;
    const DWORD foreground =
        WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND | DS_SETFONT;
    const struct {
        int id;
        DWORD style;
    } templates[] = {{IDD_QUESTION, systemModal},
                     {IDD_ABOUT, systemModal},
                     {IDD_OPTIONS, foreground},
                     {IDD_WORD_DETAILS, foreground},
                     {IDD_REPORT, foreground}};
    for (const auto &t : templates) {
        HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(t.id), RT_DIALOG);
        const DLGTEMPLATE *d = r ? (const DLGTEMPLATE *)LockResource(LoadResource(m, r)) : nullptr;
        char what[64];
        snprintf(what, sizeof what, "dialog template %d and its style 0x%08lx", t.id, t.style);
        // The template's style must equal the flags exactly, not merely contain them.
        check(d && d->style == t.style, what, "got 0x%08lx", d ? d->style : 0ul);
    }
    HRSRC man = FindResourceA(m, MAKEINTRESOURCEA(1), RT_MANIFEST);
    if (check(man != nullptr, "manifest")) {
        // The text is taken with the resource's size, since the resource need not end with a zero
        // byte.
        std::string text((const char *)LockResource(LoadResource(m, man)), SizeofResource(m, man));
        check(text.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
                  text.find("version=\"6.0.0.0\"") != std::string::npos,
              "manifest asks for common controls 6.0");
        check(text.find("level=\"asInvoker\"") != std::string::npos,
              "manifest asks for the invoker's level");
        check(text.find(">true</dpiAware>") != std::string::npos &&
                  text.find(">PerMonitorV2, System</dpiAwareness>") != std::string::npos,
              "manifest declares per-monitor (v2) DPI awareness, else system-aware");
    }
    FreeLibrary(m);

    std::vector<uint8_t> help = readBytes(g_exeDir + "ReadMe.htm");
    std::string page(help.begin(), help.end());
    check(page.find("<html") != std::string::npos && page.find("dImport.txt") != std::string::npos,
          "ReadMe.htm lies beside the program");
    std::vector<uint8_t> seed = readBytes(g_exeDir + "dImport.txt");
    size_t crlf = 0;
    // Counts CR LF pairs over the whole file.
    for (size_t i = 0; i + 1 < seed.size(); i++)
        crlf += seed[i] == '\r' && seed[i + 1] == '\n';
    // 315 pairs and a final newline mean that every line, the last one too, ends in CR LF.
    check(crlf == 315 && seed.size() > 2 && seed[seed.size() - 1] == '\n',
          "dImport.txt beside it: 315 lines ending in CR LF", "%zu", crlf);

    // An empty size means there is no version record, and the check below fails.
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(g_exe.c_str(), &ignored);
    std::vector<uint8_t> info(size);
    if (check(size && GetFileVersionInfoA(g_exe.c_str(), 0, size, info.data()), "version record")) {
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT n = 0;
        VerQueryValueA(info.data(), "\\", (void **)&fixed, &n);
        check(fixed && fixed->dwFileVersionMS == 0x00010001 &&
                  fixed->dwProductVersionMS == 0x00010001,
              "file and product version 1.1");
        check(versionString(info, "FileDescription") == "Word Tutor" &&
                  versionString(info, "ProductName") == "Lumora" &&
                  versionString(info, "CompanyName") == "Tarnwick" &&
                  versionString(info, "FileVersion") == "1.1" &&
                  versionString(info, "ProductVersion") == "1.1",
              "description, product, company and version texts");
    }
}

HWND findMenu(Program &p)
{
    // #32768 is the system class of menu windows; the menu is found among this process's windows.
    return findWindowOf(p.pid(), "#32768", nullptr, nullptr, true);
}

void postKey(HWND h, UINT vk)
{
    // Posts a key-down with repeat count 1, then a key-up whose lParam sets the previous-state and
    // transition bits.
    PostMessageA(h, WM_KEYDOWN, vk, 1);
    PostMessageA(h, WM_KEYUP, vk, 0xC0000001);
}

/* Opens the context menu with the cursor at (x, y) on the screen. */
HWND openMenu(Program &p, int x, int y)
{
    // Moves the real cursor, since the menu's place comes from the cursor and not from the
    // message.
    SetCursorPos(x, y);
    /* The warp reaches the display asynchronously; the program reads the
    ** cursor when it opens the menu. */
    waitFor([&] {
        POINT at;
        return GetCursorPos(&at) && at.x == x && at.y == y;
    });
    // A short pause after the position reads back, before the button release is posted.
    Sleep(50);
    // Only the release is posted, at client point 10,10; the menu should still appear at the
    // cursor set above.
    PostMessageA(p.main, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    HWND m = nullptr;
    waitFor([&] { return (m = findMenu(p)) != nullptr; });
    return m;
}

/* The context menu, worked with the keyboard: its place at the cursor, a
** learner chosen from the User sub-menu, and Exit. */
static void testMenu()
{
    Program p;
    std::string dir = freshFolder("menu");
    if (!launch(p, dir, true)) return;
    HWND m = openMenu(p, 600, 300);
    if (check(m != nullptr, "right button opens the menu")) {
        RECT r;
        GetWindowRect(m, &r);
        // The menu's right edge and top must lie within two pixels of the cursor.
        check(abs(r.right - 600) <= 2 && abs(r.top - 300) <= 2,
              "its right edge and top at the cursor", "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right,
              r.bottom);
        /* Edit, Add Word, Report, then User; the sub-menu opens on its first
        ** learner, and two more steps reach the third. */
        for (int i = 0; i < 4; i++)
            postKey(m, VK_DOWN);
        // Right opens the User sub-menu; the two downs that follow move from its first learner to
        // the third.
        postKey(m, VK_RIGHT);
        postKey(m, VK_DOWN);
        postKey(m, VK_DOWN);
        postKey(m, VK_RETURN);
        check(waitFor([&] { return findMenu(p) == nullptr; }), "menu closes on the choice");
        Sleep(200);
        StoreView a = readStore(dir);
        clickButton(p, HIT_CORRECT);
        // Learner index 2 is the third learner chosen from the sub-menu.
        Change third = diffStore(a, readStore(dir), 2);
        check(third.attempts == 1 && third.correct == 1,
              "the third learner chosen from the User sub-menu answers now");
    }
    m = openMenu(p, 500, 200);
    if (check(m != nullptr, "menu opens again")) {
        postKey(m, VK_ESCAPE);
        // p.ended(300) false means the program did not end within 300 ms of the Escape.
        check(waitFor([&] { return findMenu(p) == nullptr; }) && !p.ended(300),
              "Escape closes it and nothing happens");
    }
    m = openMenu(p, 500, 200);
    if (m) {
        // Up in a menu with nothing selected moves to its last item, Exit.
        postKey(m, VK_UP);
        postKey(m, VK_RETURN);
        check(p.ended(15000), "Exit, the last item, ends the program");
        std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
        // The saved learner index must be 2, the third learner.
        check(word32(set, SET_USER) == 2, "and the third learner is saved");
    }
}

/* The end of the user's session: a cancelled shutdown leaves the program
** running with its store open; a real one saves everything. */
static void testEndSession()
{
    Program p;
    std::string dir = freshFolder("end_session");
    if (!launch(p, dir, true)) return;
    DWORD_PTR may = 0;
    // may receives the handler's result; 1 lets the session end.
    SendMessageTimeoutA(p.main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &may);
    check(may == 1, "the session may end");
    // wParam FALSE: the shutdown was cancelled.
    SendMessageTimeoutA(p.main, WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    StoreView a = readStore(dir);
    clickButton(p, HIT_CORRECT);
    check(!p.ended(300) && diffStore(a, readStore(dir), 0).attempts == 1,
          "after a cancelled shutdown the program still counts answers");
    // The cancelled shutdown must not have written any settings.
    check(!exists(dir + "dLumora.dat"), "and has saved nothing");
    // wParam TRUE: the session really ends. The fifteen-second timeout leaves time for the save.
    SendMessageTimeoutA(p.main, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 15000, nullptr);
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    check(set.size() == 1008, "the real end of the session saves the settings");
    std::vector<uint8_t> store = readBytes(dir + "LUDB.lbf");
    check(!store.empty() && readBytes(dir + "LUDB.lbf Bak") == store,
          "and backs up the closed store");
}

/* show: runs the program in its own folder as a user would see it, saves a
** picture of the main window as <work>\lumora.bmp, and ends it through its
** Exit command, answering the welcome and the confirmation when they come. */
static int showOnce()
{
    Program p;
    // Runs in the program's own folder, so its existing settings and store are used, and the
    // welcome may or may not show.
    if (!start(p, g_exeDir)) return 1;
    HWND q = nullptr;
    // Waits for whichever comes first: the welcome box, the main window, or the end of the
    // process.
    bool up = waitFor(
        [&] {
            q = findQuestion(p.pid(), nullptr);
            p.main = findWindowOf(p.pid(), "LUMRDLG", nullptr, nullptr, true);
            return q || p.main || p.ended(0);
        },
        20000);
    // Start is clicked only when the welcome showed and no main window exists yet.
    if (up && q && !p.main) PostMessageA(GetDlgItem(q, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
    int rc = 1;
    if (up && waitMain(p)) {
        // A short pause before the picture is taken.
        Sleep(300);
        saveBmp(settledShot(p), g_work + "lumora.bmp");
        PostMessageA(p.main, WM_COMMAND, CMD_EXIT, 0);
        // On every poll, any confirmation box that shows is answered Yes, until the process ends
        // or fifteen seconds pass.
        waitFor(
            [&] {
                HWND box = findQuestion(p.pid(), p.main);
                if (box) PostMessageA(GetDlgItem(box, IDC_QUESTION_FIRST), BM_CLICK, 0, 0);
                return p.ended(0);
            },
            15000);
        rc = check(p.ended(0), "the program ends through Exit") ? 0 : 1;
    }
    return rc;
}

/* Start-up to first paint, in milliseconds, of a program that needs no
** answer at start. */
static double timeToPaint(const std::string &exe, const std::string &dir, const char *cls)
{
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    Process run;
    // Timing starts before the process is created, so the measured time includes process creation.
    QueryPerformanceCounter(&t0);
    if (!run.run(exe.c_str(), "\"" + exe + "\"", dir.c_str())) return -1;
    HWND h = nullptr;
    bool ok = waitFor(
        [&] {
            h = findWindowOf(run.pid(), cls, nullptr, nullptr, true);
            if (!h) return false;
            // The first paint is judged by panel colour at a probe, so the empty window must paint
            // the same colour.
            return panelShown(capture(h));
        },
        60000);
    QueryPerformanceCounter(&t1);
    PostMessageA(h, WM_CLOSE, 0, 0);
    // Waits for the process to end, so the next run starts with none still alive.
    run.ended(60000);
    // Ticks are turned into milliseconds as the difference times 1000 over the frequency:
    // 2,500,000 ticks at 10 MHz is 250 ms. A timeout gives -1.
    return ok ? (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart : -1;
}

/* bench-startup <empty window exe> <prepared folder> <runs>: the folder
** already holds settings and a large store. */
static int benchStartup(const std::string &emptyExe, const std::string &dir, int runs)
{
    // With no settings in the folder, one first start seeds the store from dImport.txt; its time
    // to first paint is printed before the runs.
    if (!exists(dir + "dLumora.dat")) {
        Program p;
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        bool ok = launch(p, dir, true);
        QueryPerformanceCounter(&t1);
        if (ok) closeProgram(p);
        if (!ok) return 1;
        printf("first start, seeding %u words: %.0f ms to first paint\n",
               readStore(dir).usedCount(),
               (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart);
    }
    printf("store: %u words\n", readStore(dir).usedCount());
    std::vector<double> lum, empty;
    for (int i = 0; i < runs; i++) {
        // The empty window and the program run in turns, so a slow spell of the machine affects
        // both series alike.
        empty.push_back(timeToPaint(emptyExe, dir, "LUMEMPTY"));
        lum.push_back(timeToPaint(dir + "Lumora.exe", dir, "LUMRDLG"));
    }
    // Sorts a copy of the values and takes the middle one; with an even count it takes the upper
    // middle, index 2 of 4.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto least = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    double l = median(lum), e = median(empty), lMin = least(lum), eMin = least(empty);
    printf("start-up to first paint, %d runs each: Lumora.exe median %.1f ms (best %.1f), "
           "empty window median %.1f ms (best %.1f)\n",
           runs, l, lMin, e, eMin);
    // A ratio prints 0 when the empty window's time is not positive, for example when all its runs
    // timed out at -1.
    printf("ratio %.2f on medians, %.2f on best runs (target <= 1.5)\n", e > 0 ? l / e : 0.0,
           eMin > 0 ? lMin / eMin : 0.0);
    // Fails only when a median is not positive; the 1.5 target is printed but not enforced.
    return l > 0 && e > 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    // stdout is unbuffered, so every line appears at once even if the driver is killed.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 4) {
        printf("usage: e2e_driver <Lumora.exe> <work folder> <test>|all ...\n");
        return 2;
    }
    g_exe = argv[1];
    // Everything up to and including the last backslash, e.g. "C:\a\b.exe" gives "C:\a\". With no
    // backslash, npos + 1 wraps to 0 and the folder is empty.
    g_exeDir = g_exe.substr(0, g_exe.find_last_of('\\') + 1);
    g_work = argv[2];
    // Makes sure the work folder ends in a backslash, so folder and file names can be appended
    // directly.
    if (g_work.back() != '\\') g_work += '\\';
    // Read before any test, since the layout and the pixel probes depend on it.
    g_dpi = readSystemDpi();
    CreateDirectoryA(g_work.c_str(), nullptr);
    if (!strcmp(argv[3], "show")) return showOnce();
    if (!strcmp(argv[3], "bench-startup"))
        return argc > 5 ? benchStartup(argv[4], argv[5], argc > 6 ? atoi(argv[6]) : 5) : 2;

    const DriverTest tests[] = {
        {"first_start", testFirstStart},
        {"clicks", testClicks},
        {"user_level", testUserAndLevel},
        {"toggles", testToggles},
        {"exit", testExit},
        {"second_instance", testSecondInstance},
        {"missing_import", testMissingImport},
        {"pixels", testPixels},
        {"corrupt_store", testCorruptStore},
        {"menu", testMenu},
        {"appdata", testAppData},
        {"resources", testResources},
        {"foreign_settings", testForeignSettings},
        {"end_session", testEndSession},
        {"placement", testPlacement},
    };
    // The built-in tests, then each other list copied up to its null-named terminator.
    std::vector<DriverTest> all(std::begin(tests), std::end(tests));
    for (const DriverTest *t = g_dialogTests; t->name; t++)
        all.push_back(*t);
    for (const DriverTest *t = g_reliabilityTests; t->name; t++)
        all.push_back(*t);
    for (const DriverTest *t = g_drillTests; t->name; t++)
        all.push_back(*t);
    for (const DriverTest *t = g_progressTests; t->name; t++)
        all.push_back(*t);
    // Tests at this index and beyond are run only when named.
    size_t inAll = all.size();
    /* These need a prefix set to another DPI: never part of "all". */
    for (const DriverTest *t = g_dpiTests; t->name; t++)
        all.push_back(*t);
    int ran = 0;
    for (int a = 3; a < argc; a++)
        for (size_t i = 0; i < all.size(); i++)
            if ((!strcmp(argv[a], "all") && i < inAll) || !strcmp(argv[a], all[i].name)) {
                const DriverTest &t = all[i];
                logLine("%s", t.name);
                t.run();
                ran++;
            }
    // When nothing matched, a failed check reports the first test argument.
    if (!ran) check(false, "known test named", "'%s'", argv[3]);
    // The result of checkSummary becomes the driver's exit code.
    return checkSummary();
}
