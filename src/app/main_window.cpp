/* main_window.cpp -- the main window: its procedure, painting off screen,
** the sizing limit, the three drawn buttons, transparency and on-top. */
#include "app/app.h"

#include <commctrl.h>

#include <cstring>

#include "dialogs/dialog_host.h"
#include "dialogs/dpi.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "tutor/engine.h"

static const COLORREF PANEL_COLOUR = 0xB7D7D5;
static const COLORREF BUTTON_COLOUR = 0xD7F7F5;

static const char *const BUTTON_CAPTIONS[BUTTON_COUNT] = {"Correct", "Incorrect", "Skip"};
static const char *const LABELS[LABEL_COUNT] = {"User:", "Total:", "Session:", "Word:"};

static void roundRect(HDC dc, const ClientRect &r, int corner)
{
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

static HFONT makeArial(int height, int weight)
{
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       "Arial");
}

/* Without DT_NOPREFIX a word such as "R&B" would lose its "&" and underline
** the "B"; the window's own captions carry no mnemonics, so no line needs it. */
static void drawLine(HDC dc, const char *text, const ClientRect &r, UINT align)
{
    RECT box = {r.left, r.top, r.right, r.bottom};
    DrawTextA(dc, text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
}

/* What the window shows, copied from the engine under the store lock. The
** paint never waits for that lock: while the worker holds it (its first
** choice, a re-sort of a large store) the window draws the last copy and
** tries again shortly, so it always paints at once. Window thread only. */
struct Shown {
    char word[300];
    char name[100];
    SessionStats stats;
};
static Shown s_shown;

/* The word last painted and the tick of its first paint: a judgement's
** response time runs from there. Window thread only. */
static char s_paintedWord[sizeof s_shown.word];
static DWORD s_firstPaintTick;

enum { REPAINT_TIMER = 1, REPAINT_RETRY_MS = 20 };

/* Returns 1 when s_shown is fresh, 0 when the lock was busy. */
static int takeShown()
{
    std::unique_lock<std::recursive_mutex> hold(g_engine.storeLock, std::try_to_lock);
    if (!hold.owns_lock()) return 0;
    memcpy(s_shown.word, g_engine.currentWordText, sizeof s_shown.word);
    memcpy(s_shown.name, g_engine.currentUserName, sizeof s_shown.name);
    s_shown.word[sizeof s_shown.word - 1] = 0;
    s_shown.name[sizeof s_shown.name - 1] = 0;
    s_shown.stats = g_engine.stats;
    return 1;
}

const char *shownWordText()
{
    return s_shown.word;
}

uint32_t shownWordMs()
{
    return s_paintedWord[0] ? (uint32_t)(GetTickCount() - s_firstPaintTick) : 0;
}

/* Notes the moment a word other than the one before is painted. */
static void noteFirstPaint()
{
    if (strcmp(s_paintedWord, s_shown.word) == 0) return;
    memcpy(s_paintedWord, s_shown.word, sizeof s_paintedWord);
    s_firstPaintTick = GetTickCount();
}

void paintMainWindow(HDC dc, int w, int h)
{
    const SessionStats &st = s_shown.stats;
    const char *word = s_shown.word, *name = s_shown.name;
    char stats[STATS_COUNT][STATS_TEXT_SIZE];
    formatStatistics(st.userCorrect, st.userAttempts, stats[0]);
    formatStatistics(st.sessionCorrect, st.sessionAnswers, stats[1]);
    formatStatistics(st.wordCorrect, st.wordAttempts, stats[2]);

    RECT all = {0, 0, w, h};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));

    const MainLayout &m = g_app.layout;
    HBRUSH panel = CreateSolidBrush(PANEL_COLOUR);
    HGDIOBJ oldBrush = SelectObject(dc, panel);
    roundRect(dc, m.wordPanel, m.cornerSize);
    roundRect(dc, m.lowerPanel, m.cornerSize);
    HBRUSH button = CreateSolidBrush(BUTTON_COLOUR);
    SelectObject(dc, button);
    DeleteObject(panel);
    for (const ClientRect &b : m.buttons)
        roundRect(dc, b, m.cornerSize);
    SelectObject(dc, oldBrush);
    DeleteObject(button);

    SetBkColor(dc, PANEL_COLOUR);
    SetTextColor(dc, 0);

    HFONT wordFont = makeArial(m.wordFontHeight, 1000);
    HGDIOBJ oldFont = SelectObject(dc, wordFont);
    drawLine(dc, word, m.wordPanel, DT_CENTER);

    HFONT labelFont = makeArial(m.textFontHeight, 700);
    SelectObject(dc, labelFont);
    DeleteObject(wordFont);
    for (int i = 0; i < LABEL_COUNT; i++)
        drawLine(dc, LABELS[i], m.labels[i], DT_LEFT);

    HFONT valueFont = makeArial(m.textFontHeight, 400);
    SelectObject(dc, valueFont);
    DeleteObject(labelFont);
    drawLine(dc, name, m.name, DT_LEFT);
    for (int i = 0; i < STATS_COUNT; i++)
        drawLine(dc, stats[i], m.stats[i], DT_LEFT);

    HFONT buttonFont = makeArial(m.buttonFontHeight, 700);
    SelectObject(dc, buttonFont);
    DeleteObject(valueFont);
    SetBkColor(dc, BUTTON_COLOUR);
    for (int i = 0; i < BUTTON_COUNT; i++)
        drawLine(dc, BUTTON_CAPTIONS[i], m.buttons[i], DT_CENTER);
    SelectObject(dc, oldFont);
    DeleteObject(buttonFont);
}

static void onPaint(HWND hwnd)
{
    if (!takeShown()) SetTimer(hwnd, REPAINT_TIMER, REPAINT_RETRY_MS, nullptr);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!g_app.backBuffer)
        g_app.backBuffer = CreateCompatibleBitmap(dc, (int)g_app.clientW, (int)g_app.clientH);
    if (g_app.backBuffer) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ oldBitmap = SelectObject(mem, g_app.backBuffer);
        paintMainWindow(mem, (int)g_app.clientW, (int)g_app.clientH);
        BitBlt(dc, 0, 0, (int)g_app.clientW, (int)g_app.clientH, mem, 0, 0, SRCCOPY);
        noteFirstPaint();
        SelectObject(mem, oldBitmap);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

static void onSize(HWND hwnd, LPARAM lp)
{
    g_app.clientW = LOWORD(lp);
    g_app.clientH = HIWORD(lp);
    if (g_app.backBuffer) {
        DeleteObject(g_app.backBuffer);
        g_app.backBuffer = nullptr;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

static void onSizing(LPARAM lp)
{
    RECT *r = (RECT *)lp;
    WindowRect w = {r->left, r->top, r->right, r->bottom};
    clampSizing(&w, g_app.layout);
    r->right = w.right;
    r->bottom = w.bottom;
}

/* One judgement, from a drawn button or its key. A Skip is remembered too,
** so that Undo can bring the skipped word back. */
static void answer(ButtonHit b)
{
    uint32_t ms = shownWordMs();
    switch (b) {
    case HIT_CORRECT:
        recordAnswer(1, ms);
        selectNextWord();
        break;
    case HIT_INCORRECT:
        recordAnswer(0, ms);
        selectNextWord();
        break;
    case HIT_SKIP: recordSkip(ms); break;
    case HIT_NONE: break;
    }
}

static void placeButtonTips(HWND hwnd, HWND tooltip, bool added);

void useDpi(uint32_t dpi)
{
    g_app.dpi = layoutDpi(dpi);
    g_app.layout = scaledLayout(g_app.dpi);
}

HICON loadProgramIcon(bool large, uint32_t dpi)
{
    int size = scaleForDpi(large ? 32 : 16, dpi);
    return (HICON)LoadImageA(g_app.instance, MAKEINTRESOURCEA(IDI_LUMORA), IMAGE_ICON, size, size,
                             LR_DEFAULTCOLOR);
}

/* Moved to a monitor of another scaling: the window takes the rectangle
** that Windows suggests (the same window scaled, where the move left it),
** the geometry of the new DPI and icons of its sizes; the next paint draws
** with fonts of the new heights, since every paint makes its fonts from the
** geometry. The icons set here are the window's own (the class keeps its
** icon); each one replaced was loaded here before, so it is destroyed. */
static void onDpiChanged(HWND hwnd, WPARAM wp, LPARAM lp)
{
    useDpi(HIWORD(wp));
    const RECT *r = (const RECT *)lp;
    SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    const WPARAM kinds[] = {ICON_BIG, ICON_SMALL};
    for (WPARAM kind : kinds) {
        HICON icon = loadProgramIcon(kind == ICON_BIG, g_app.dpi);
        HICON old = (HICON)SendMessageA(hwnd, WM_SETICON, kind, (LPARAM)icon);
        if (old) DestroyIcon(old);
    }
    placeButtonTips(hwnd, g_dialogHost.tooltip, true);
    InvalidateRect(hwnd, nullptr, FALSE);
}

/* Asked before a move to a monitor of another scaling: the size there,
** where the window's outer size follows the table rather than the plain
** ratio of the DPIs. Returns TRUE: the size is given. */
static LRESULT onGetDpiScaledSize(HWND hwnd, WPARAM wp, LPARAM lp)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    SIZE *size = (SIZE *)lp;
    int32_t w, h;
    sizeAtNewDpi(r.right - r.left, r.bottom - r.top, g_app.dpi, (uint32_t)wp, &w, &h);
    size->cx = w;
    size->cy = h;
    return TRUE;
}

static void onLButtonUp(LPARAM lp)
{
    answer(hitTestButtons(g_app.layout, LOWORD(lp), HIWORD(lp)));
}

int handleDrillKey(const MSG *m)
{
    if (m->message != WM_KEYDOWN || !g_app.mainWindow || m->hwnd != g_app.mainWindow) return 0;
    int32_t ctrl = GetKeyState(VK_CONTROL) < 0;
    int32_t repeated = (m->lParam & 0x40000000) != 0;
    switch (keyAction((uint32_t)m->wParam, ctrl, repeated)) {
    case KEY_NONE: return 0;
    case KEY_CORRECT: answer(HIT_CORRECT); break;
    case KEY_INCORRECT: answer(HIT_INCORRECT); break;
    case KEY_SKIP: answer(HIT_SKIP); break;
    case KEY_UNDO: undoLastAnswer(); break;
    case KEY_REPEAT: break;
    }
    return 1;
}

/* Each drawn button's tooltip names its keys; at rest the window looks as
** it always has. The texts outlive the window, as the tooltip keeps them. */
static const char *const BUTTON_TIPS[BUTTON_COUNT] = {
    "Correct: Right arrow, Enter, C or 1 (Page Down on a presenter remote)",
    "Incorrect: Left arrow, X or 2 (Page Up on a presenter remote)",
    "Skip: Down arrow, Space, S or 3. Ctrl+Z or Backspace takes back the last answer",
};

/* Adds the tools, or once added moves them onto the buttons of the
** window's present scaling. */
static void placeButtonTips(HWND hwnd, HWND tooltip, bool added)
{
    if (!tooltip) return;
    for (int i = 0; i < BUTTON_COUNT; i++) {
        const ClientRect &r = g_app.layout.buttons[i];
        TOOLINFOA ti = {};
        ti.cbSize = TTTOOLINFOA_V1_SIZE;
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = hwnd;
        ti.uId = (UINT_PTR)(i + 1);
        ti.rect = {r.left, r.top, r.right, r.bottom};
        ti.hinst = g_app.instance;
        ti.lpszText = (LPSTR)BUTTON_TIPS[i];
        SendMessageA(tooltip, added ? TTM_NEWTOOLRECTA : TTM_ADDTOOLA, 0, (LPARAM)&ti);
    }
}

static void onCreate(HWND hwnd)
{
    g_app.mainWindow = hwnd;
    useDpi(windowDpi(hwnd));
    g_dialogHost.tooltip = CreateWindowExA(
        WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, g_app.instance, nullptr);
    placeButtonTips(hwnd, g_dialogHost.tooltip, false);
    if (g_settings.transparent) applyTransparency(hwnd, g_settings.alpha);
    applyOnTop(hwnd, g_settings.onTop);
}

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: onCreate(hwnd); return 0;
    case WM_PAINT: onPaint(hwnd); return 0;
    case WM_SIZE: onSize(hwnd, lp); return 0;
    case WM_SIZING: onSizing(lp); return TRUE;
    case WM_GETDPISCALEDSIZE: return onGetDpiScaledSize(hwnd, wp, lp);
    case WM_DPICHANGED: onDpiChanged(hwnd, wp, lp); return 0;
    case WM_LBUTTONUP: onLButtonUp(lp); return 0;
    case WM_TIMER:
        KillTimer(hwnd, REPAINT_TIMER);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_RBUTTONUP: showContextMenu(hwnd); return 0;
    case WM_COMMAND: dispatchCommand(hwnd, wp, lp); return 0;
    case WM_CLOSE: PostMessageA(hwnd, WM_COMMAND, CMD_EXIT, 0); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_ENDSESSION:
        /* A cancelled shutdown also arrives here; the program then runs on
        ** with its store open. */
        if (wp) shutdownSave();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void applyTransparency(HWND hwnd, int32_t alpha)
{
    typedef BOOL(WINAPI * SetLayeredFn)(HWND, COLORREF, BYTE, DWORD);
    SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
    HMODULE user32 = GetModuleHandleA("USER32.dll");
    SetLayeredFn setLayered =
        user32 ? (SetLayeredFn)(void *)GetProcAddress(user32, "SetLayeredWindowAttributes")
               : nullptr;
    if (setLayered) setLayered(hwnd, 0, (BYTE)transparencyAlpha(alpha), LWA_ALPHA);
}

void removeTransparency(HWND hwnd)
{
    SetWindowLongA(hwnd, GWL_EXSTYLE, 0);
}

void applyOnTop(HWND hwnd, int32_t flag)
{
    SetWindowPos(hwnd, flag == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
