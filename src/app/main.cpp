/* main.cpp -- the process: start-up, the message loop and the shutdown save.
**
** Start-up takes the single-instance mutex, finds the install and data
** folders, loads the settings and the word store (seeding a new store from
** "dImport.txt"), creates the main window and starts the worker thread. The
** shutdown save runs after the loop ends: it waits for the worker, so that
** the store is closed exactly once before it is stamped and copied, and
** then keeps the day's dated copies of both files. */
#include "app/app.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <climits>

#include "app/store_logic.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dpi.h"
#include "dialogs/question_box.h"
#include "progress/history.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "settings/backups.h"
#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

App g_app;
DialogHost g_dialogHost;

static_assert(sizeof(WINDOWPLACEMENT) == sizeof(SavedPlacement),
              "the settings hold the platform's window placement as it is");

/* The engine posts these without knowing the platform's headers. */
static_assert(ENGINE_WM_CLOSE == WM_CLOSE, "the engine's close message");
static_assert(ENGINE_WM_COMMAND == WM_COMMAND, "the engine's command message");
static_assert(ENGINE_CMD_OPEN_DETAILS == CMD_OPEN_DETAILS, "the engine's open-details command");
static_assert(ENGINE_CMD_DESTROY == CMD_DESTROY, "the engine's destroy command");

void openReadMe()
{
    char path[PATH_SIZE];
    text_copy(path, sizeof path, g_app.installDir);
    text_append(path, sizeof path, "ReadMe.htm");
    ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

/* The install folder comes from the program's own path, so a renamed copy
** finds its folder too. */
static void resolveDirectories()
{
    char path[PATH_SIZE];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) path[0] = 0;
    cutAfterLastBackslash(path);
    text_copy(g_app.installDir, sizeof g_app.installDir, path);
    text_copy(g_app.dataDir, sizeof g_app.dataDir, path);

    char root[4];
    text_copy(root, sizeof root, g_app.installDir);
    if (GetDriveTypeA(root) == DRIVE_REMOVABLE) return;
    char marker[PATH_SIZE];
    text_copy(marker, sizeof marker, g_app.installDir);
    text_append(marker, sizeof marker, "DefSet.txt");
    HANDLE f = CreateFileA(marker, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    CloseHandle(f);
    char dir[MAX_PATH + 1] = "";
    if (!SHGetSpecialFolderPathA(nullptr, dir, CSIDL_APPDATA, FALSE)) return;
    text_copy(path, sizeof path, dir);
    text_append(path, sizeof path, "\\Tarnwick");
    CreateDirectoryA(path, nullptr);
    text_append(path, sizeof path, "\\Lumora");
    CreateDirectoryA(path, nullptr);
    text_append(path, sizeof path, "\\");
    text_copy(g_app.dataDir, sizeof g_app.dataDir, path);
}

static void greetFirstStart()
{
    g_question.message = "Thanks for trying Lumora. We hope you like it.";
    g_question.firstCaption = "Start";
    g_question.secondCaption = "View ReadMe";
    if (runQuestionBox(nullptr) == ANSWER_SECOND) openReadMe();
}

/* Returns 0 when the process must end. */
static int loadData()
{
    if (!loadSettings(g_app.dataDir, g_app.installDir)) greetFirstStart();
    if (!openWordStore(g_app.dataDir)) return 0;
    if (seedWordStore(g_app.installDir) < SEED_MINIMUM) {
        MessageBoxA(nullptr, "Cannot find dImport.txt", "Lumora.exe", MB_OK);
        return 0;
    }
    /* Whatever it finds, the program runs: without a journal it only stops
    ** journalling. */
    startJournal(g_app.dataDir);
    return 1;
}

static HWND createMainWindow()
{
    /* The window's monitor is known once the window exists; until then
    ** the system DPI is the best guess (and with system awareness the only
    ** DPI there is). */
    uint32_t dpi = systemDpi();
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = g_app.instance;
    wc.hIcon = loadProgramIcon(true, dpi);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "LUMRDLG";
    RegisterClassA(&wc);

    MainLayout m = scaledLayout(dpi);
    int32_t screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    int32_t x, y;
    centredOrigin(screenW, screenH, m.windowWidth, m.windowHeight, &x, &y);
    HWND hwnd = CreateWindowExA(
        0, "LUMRDLG", LUMORA_TITLE, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, x, y,
        m.windowWidth, m.windowHeight, nullptr, nullptr, g_app.instance, nullptr);
    /* Per-monitor awareness: the primary monitor's scaling may have changed
    ** since the user signed in, which the system DPI does not follow. */
    if (hwnd && g_app.dpi != dpi) {
        const MainLayout &shown = g_app.layout;
        centredOrigin(screenW, screenH, shown.windowWidth, shown.windowHeight, &x, &y);
        SetWindowPos(hwnd, nullptr, x, y, shown.windowWidth, shown.windowHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return hwnd;
}

static LONG clampToLong(int64_t v)
{
    return v > LONG_MAX ? LONG_MAX : v < LONG_MIN ? LONG_MIN : (LONG)v;
}

/* The work area of the monitor nearest the placement's rectangle, in the
** placement's workspace coordinates: screen coordinates less the origin of
** the primary monitor's work area. An empty area when none is known. */
static WindowRect workAreaNear(const SavedPlacement &p)
{
    RECT primary = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &primary, 0);
    RECT r = {clampToLong((int64_t)p.normalLeft + primary.left),
              clampToLong((int64_t)p.normalTop + primary.top),
              clampToLong((int64_t)p.normalRight + primary.left),
              clampToLong((int64_t)p.normalBottom + primary.top)};
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi))
        return WindowRect{0, 0, 0, 0};
    return WindowRect{mi.rcWork.left - primary.left, mi.rcWork.top - primary.top,
                      mi.rcWork.right - primary.left, mi.rcWork.bottom - primary.top};
}

static void applyPlacement(HWND hwnd, const SavedPlacement &p, UINT showCmd)
{
    WINDOWPLACEMENT wp;
    memcpy(&wp, &p, sizeof wp);
    wp.length = sizeof wp;
    wp.showCmd = showCmd;
    SetWindowPlacement(hwnd, &wp);
}

/* A saved placement is fitted to the window's scaling and to the screen
** (fitPlacement) before it is applied; the fitted placement is also what
** the next exit saves, unless the window moves. */
static void placeMainWindow(HWND hwnd)
{
    SavedPlacement *saved = &g_settings.placement;
    if (saved->minX == PLACEMENT_UNSET) {
        ShowWindow(hwnd, SW_SHOW);
        WINDOWPLACEMENT wp;
        wp.length = sizeof wp;
        if (GetWindowPlacement(hwnd, &wp)) memcpy(saved, &wp, sizeof *saved);
        return;
    }
    const SavedPlacement read = *saved;
    fitPlacement(saved, g_app.layout, workAreaNear(read));
    /* Per-monitor awareness: the window takes the DPI of the monitor it
    ** lies on, through WM_DPICHANGED. Moved there hidden first, it is then
    ** fitted afresh, from the placement as read, with that monitor's
    ** geometry. */
    uint32_t dpi = g_app.dpi;
    applyPlacement(hwnd, *saved, SW_HIDE);
    if (g_app.dpi != dpi) {
        *saved = read;
        fitPlacement(saved, g_app.layout, workAreaNear(read));
    }
    applyPlacement(hwnd, *saved, (UINT)saved->showCmd);
}

static void postToMainWindow(void *hwnd, uint32_t msg, uint32_t wparam)
{
    PostMessageA((HWND)hwnd, msg, wparam, 0);
}

static void invalidateMainWindow(void *hwnd)
{
    InvalidateRect((HWND)hwnd, nullptr, FALSE);
}

/* One copy of both data files for each day with a run, in "Backups"; both
** files are closed by now. A failure costs only that copy. */
static void keepDatedCopies()
{
    static const char *const names[] = {"LUDB.lbf", "dLumora.dat", HISTORY_FILE_NAME};
    char today[BACKUP_DATE_SIZE];
    backupToday(today);
    keepDatedBackups(g_app.dataDir, names, 3, today, BACKUP_KEEP_DAYS);
}

void shutdownSave()
{
    if (g_app.shutdownSaved) return;
    g_app.shutdownSaved = 1;
    saveSettings(g_app.dataDir);

    joinWorker();
    char store[PATH_SIZE];
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        recfile_close(&g_engine.store);
        text_copy(store, sizeof store, g_engine.store.fileName);
    }
    HANDLE f = CreateFileA(store, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        SetFileTime(f, nullptr, nullptr, &now);
        CloseHandle(f);
    }
    backUpWordStore(store);
    closeJournal(1);
    keepDatedCopies();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    g_app.instance = instance;
    CreateMutexA(nullptr, FALSE, "Lumora.exe");
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    resolveDirectories();
    g_dialogHost.instance = instance;
    g_dialogHost.installDir = g_app.installDir;
    g_dialogHost.dataDir = g_app.dataDir;
    g_dialogHost.openReadMe = openReadMe;
    if (!loadData()) return 0;
    InitCommonControls();
    HWND hwnd = createMainWindow();
    if (!hwnd) return 0;
    initSessionLog();
    placeMainWindow(hwnd);
    EngineWindow window = {postToMainWindow, invalidateMainWindow, hwnd};
    startWorker(&window, WORKER_WAIT_MS);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (handleDrillKey(&msg)) continue;
        if (IsDialogMessageA(g_app.mainWindow, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    shutdownSave();
    return 0;
}
