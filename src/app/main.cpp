/* main.cpp -- the process: start-up, the message loop and the shutdown save.
**
** Start-up takes the single-instance mutex, finds the install and data
** folders, loads the settings and the word store (seeding a new store from
** "dImport.txt"), creates the main window and starts the worker thread. The
** shutdown save runs after the loop ends: it waits for the worker, so that
** the store is closed exactly once before it is stamped and copied. */
#include "app/app.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "app/store_logic.h"
#include "dialogs/dialog_host.h"
#include "dialogs/question_box.h"
#include "resources/resource.h"
#include "resources/version.h"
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
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = g_app.instance;
    wc.hIcon = (HICON)LoadImageA(g_app.instance, MAKEINTRESOURCEA(IDI_LUMORA), IMAGE_ICON, 32, 32,
                                 LR_DEFAULTCOLOR);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "LUMRDLG";
    RegisterClassA(&wc);

    int32_t x, y;
    centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), MAIN_WINDOW_WIDTH,
                  MAIN_WINDOW_HEIGHT, &x, &y);
    return CreateWindowExA(
        0, "LUMRDLG", LUMORA_TITLE, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, x, y,
        MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, nullptr, nullptr, g_app.instance, nullptr);
}

static void placeMainWindow(HWND hwnd)
{
    WINDOWPLACEMENT wp;
    if (g_settings.placement.minX == PLACEMENT_UNSET) {
        ShowWindow(hwnd, SW_SHOW);
        wp.length = sizeof wp;
        if (GetWindowPlacement(hwnd, &wp))
            memcpy(&g_settings.placement, &wp, sizeof g_settings.placement);
        return;
    }
    makePlacementSafe(&g_settings.placement, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    memcpy(&wp, &g_settings.placement, sizeof wp);
    wp.length = sizeof wp;
    SetWindowPlacement(hwnd, &wp);
}

static void postToMainWindow(void *hwnd, uint32_t msg, uint32_t wparam)
{
    PostMessageA((HWND)hwnd, msg, wparam, 0);
}

static void invalidateMainWindow(void *hwnd)
{
    InvalidateRect((HWND)hwnd, nullptr, FALSE);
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
    /* The dated copies of the data files take HISTORY_FILE_NAME too, once
    ** the journal is closed. */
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
        if (IsDialogMessageA(g_app.mainWindow, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    shutdownSave();
    return 0;
}
