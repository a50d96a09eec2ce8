/* dpi_e2e.cpp -- the program at 150 % and 200 %: its window, drawing, hit
** areas, sizing limit, saved placement and About page at the system DPI of
** the prefix, and its answer to a move to a monitor of another scaling.
**
** Run through tools/e2e.sh --dpi 144 (or 192) dpi, which sets the prefix's
** system DPI; the driver reads that DPI as the program does (g_dpi). Text
** sizes are checked by drawing the same text in the driver, as the program
** draws it, and comparing where the ink lies. The test leaves a picture of
** the main window as <work>\main_window_<dpi>.bmp, which e2e.sh saves as
** build/e2e-main-window-<dpi>.png. */
#include "driver.h"

#include <algorithm>
#include <cstdio>

#include "dialogs/question_box_logic.h"
#include "resources/resource.h"

namespace
{

const COLORREF PANEL = RGB(213, 215, 183);
const COLORREF BUTTON = RGB(245, 247, 215);
const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF BLACK = RGB(0, 0, 0);

/* The outer sizes written down for each scaling (620 x 355 scaled, halves
** rounded up), apart from the table that the program computes them from. */
struct Expected {
    uint32_t dpi;
    int width, height;
} const EXPECTED[] = {{144, 930, 533}, {192, 1240, 710}};

/* A box of pixels, right and bottom exclusive; empty when right <= left. */
struct Box {
    int l = 0, t = 0, r = 0, b = 0;
    bool empty() const { return r <= l || b <= t; }
};

bool closeTo(const Box &a, const Box &b, int slack)
{
    return !a.empty() && !b.empty() && abs(a.l - b.l) <= slack && abs(a.t - b.t) <= slack &&
           abs(a.r - b.r) <= slack && abs(a.b - b.b) <= slack;
}

/* Where colours other than bg lie within the client box area. */
Box inkIn(const Shot &s, const Box &area, COLORREF bg)
{
    Box ink;
    ink.l = INT32_MAX;
    ink.t = INT32_MAX;
    ink.r = ink.b = INT32_MIN;
    for (int y = area.t; y < area.b && y < s.h; y++)
        for (int x = area.l; x < area.r && x < s.w; x++)
            if (x >= 0 && y >= 0 && s.at(x, y) != bg) {
                ink.l = std::min(ink.l, x);
                ink.t = std::min(ink.t, y);
                ink.r = std::max(ink.r, x + 1);
                ink.b = std::max(ink.b, y + 1);
            }
    return ink.r < ink.l ? Box{} : ink;
}

/* Draws text as the main window draws it (Arial of that height and weight,
** one line, centred vertically, opaque on bg) into a picture of its own of
** rectangle r's size, and returns where the ink lies, in client coordinates
** of r's window. */
Box drawnInk(const char *text, const ClientRect &r, int height, int weight, COLORREF bg, UINT align)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    Shot s = drawn(w, h, [&](HDC dc) {
        HBRUSH brush = CreateSolidBrush(bg);
        RECT all = {0, 0, w, h};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH, "Arial");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkColor(dc, bg);
        SetTextColor(dc, BLACK);
        DrawTextA(dc, text, -1, &all, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    });
    Box ink = inkIn(s, Box{0, 0, w, h}, bg);
    if (!ink.empty()) ink = Box{ink.l + r.left, ink.t + r.top, ink.r + r.left, ink.b + r.top};
    return ink;
}

Box grown(const Box &b, int by, const ClientRect &within)
{
    return Box{std::max(b.l - by, within.left), std::max(b.t - by, within.top),
               std::min(b.r + by, within.right), std::min(b.b + by, within.bottom)};
}

ClientRect inset(const ClientRect &r, int dx, int dy)
{
    return ClientRect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

/* A text of the window drawn at the height of m: the ink in the capture
** lies where the same text drawn at that height puts it, and not where it
** would lie at the height of 100 %. The capture is searched only near the
** expected ink, within the text's rectangle less its outline. */
void checkText(const Shot &s, const char *text, const ClientRect &r, int height, int baseHeight,
               int weight, COLORREF bg, UINT align)
{
    Box want = drawnInk(text, r, height, weight, bg, align);
    Box at100 = drawnInk(text, r, baseHeight, weight, bg, align);
    Box got = inkIn(s, grown(want, 4, inset(r, 1, 1)), bg);
    char what[96];
    snprintf(what, sizeof what, "\"%s\" drawn %d high (%d at 100 %%)", text, height, baseHeight);
    check(closeTo(got, want, 1) && !closeTo(got, at100, 2), what,
          "ink (%d,%d)-(%d,%d), drawn here (%d,%d)-(%d,%d), at 100 %% %d x %d", got.l, got.t, got.r,
          got.b, want.l, want.t, want.r, want.b, at100.r - at100.l, at100.b - at100.t);
}

/* The welcome question's buttons: their captions drawn in the question
** font of this scaling (the size of the ink; where a push button puts its
** caption is its own affair). */
void checkQuestionFont(HWND q)
{
    Sleep(300);
    HWND first = GetDlgItem(q, IDC_QUESTION_FIRST);
    RECT r;
    GetWindowRect(first, &r);
    Shot s = captureScreen(r);
    if (!check(s.w > 8 && s.h > 8, "the question's first button has a size")) return;
    /* The face colour, left of the caption; the edges are the frame's. */
    COLORREF face = s.at(6, s.h / 2);
    Box got = inkIn(s, Box{4, 4, s.w - 4, s.h - 4}, face);
    ClientRect all = {0, 0, s.w, s.h};
    Box want = drawnInk("Start", all, questionBoxButtonHeight(g_dpi), 50, face, DT_CENTER);
    Box at100 = drawnInk("Start", all, questionBoxButtonHeight(BASE_DPI), 50, face, DT_CENTER);
    auto size = [](const Box &b) { return std::make_pair(b.r - b.l, b.b - b.t); };
    check(!got.empty() && abs(size(got).first - size(want).first) <= 1 &&
              abs(size(got).second - size(want).second) <= 1,
          "the question's buttons in its font of this scaling",
          "\"Start\" %d x %d, drawn %d high here %d x %d (at 100 %% %d x %d)", size(got).first,
          size(got).second, questionBoxButtonHeight(g_dpi), size(want).first, size(want).second,
          size(at100).first, size(at100).second);
}

/* The shown word is one of the store's: found as the word whose ink, drawn
** in the word font at the height of m, lies where the capture has it. */
void checkWord(const Shot &s, const std::string &dir, const MainLayout &m)
{
    /* Clear of the panel's outline and its rounded corners. */
    ClientRect area = inset(m.wordPanel, m.cornerSize / 2, 2);
    Box got = inkIn(s, Box{area.left, area.top, area.right, area.bottom}, PANEL);
    StoreView st = readStore(dir);
    std::string found;
    for (uint32_t slot = 0; slot < st.capacity() && found.empty(); slot++) {
        if (!st.used(slot)) continue;
        std::string w = st.word(slot);
        if (closeTo(drawnInk(w.c_str(), m.wordPanel, m.wordFontHeight, 1000, PANEL, DT_CENTER), got,
                    1))
            found = w;
    }
    check(!found.empty(), "the word is drawn in the word font of this scaling",
          "ink %d x %d at (%d,%d), font %d high; word '%s'", got.r - got.l, got.b - got.t, got.l,
          got.t, m.wordFontHeight, found.c_str());
}

/* The shapes where the table of this scaling puts them, each outlined by
** one sharp pixel of black (a stretched picture would blur or widen it). */
void checkShapes(const Shot &s, const MainLayout &m)
{
    struct Shape {
        const char *what;
        ClientRect r;
        COLORREF fill;
    } shapes[] = {{"word panel", m.wordPanel, PANEL},
                  {"lower panel", m.lowerPanel, PANEL},
                  {"Correct button", m.buttons[0], BUTTON},
                  {"Incorrect button", m.buttons[1], BUTTON},
                  {"Skip button", m.buttons[2], BUTTON}};
    for (const Shape &sh : shapes) {
        int midY = (sh.r.top + sh.r.bottom) / 2;
        COLORREF before = s.at(sh.r.left - 1, midY), edge = s.at(sh.r.left, midY),
                 inside = s.at(sh.r.left + 2, midY), lastIn = s.at(sh.r.right - 3, midY),
                 rightEdge = s.at(sh.r.right - 1, midY);
        COLORREF outside = sh.fill == PANEL ? WHITE : PANEL;
        char what[96];
        snprintf(what, sizeof what, "%s at (%d,%d)-(%d,%d), one-pixel outline", sh.what, sh.r.left,
                 sh.r.top, sh.r.right, sh.r.bottom);
        check(before == outside && edge == BLACK && rightEdge == BLACK && inside == sh.fill &&
                  lastIn == sh.fill,
              what, "#%06lx | #%06lx #%06lx ... #%06lx #%06lx", before, edge, inside, lastIn,
              rightEdge);
    }
    int between = (m.wordPanel.bottom + m.lowerPanel.top) / 2;
    check(s.at(m.wordPanel.left + 20, between) == WHITE, "background between the panels");
}

void checkTexts(const Shot &s, const MainLayout &m)
{
    const MainLayout &b = MAIN_LAYOUT;
    const char *const captions[] = {"Correct", "Incorrect", "Skip"};
    for (int i = 0; i < BUTTON_COUNT; i++)
        checkText(s, captions[i], m.buttons[i], m.buttonFontHeight, b.buttonFontHeight, 700, BUTTON,
                  DT_CENTER);
    checkText(s, "Session:", m.labels[2], m.textFontHeight, b.textFontHeight, 700, PANEL, DT_LEFT);
    /* The first learner's name, as the defaults give it. */
    checkText(s, "Tib", m.name, m.textFontHeight, b.textFontHeight, 400, PANEL, DT_LEFT);
}

/* Releases at the edges of each button's hit area in the table of m: the
** first pixels inside count, the outline on the left and top and the
** right and bottom edges do not. An answer shows in the store; Skip only
** in the next word, as does every answer (a word drawn twice in a row is
** rare among 315). */
void checkClicks(Program &p, const MainLayout &m, const char *when)
{
    const char *const names[] = {"Correct", "Incorrect", "Skip"};
    const ClientRect &w = m.wordPanel;
    for (int i = 0; i < BUTTON_COUNT; i++) {
        const ClientRect &b = m.buttons[i];
        int midY = (b.top + b.bottom) / 2;
        struct Probe {
            int x, y;
            bool counts;
        } probes[] = {{b.left + 1, b.top + 1, true}, {b.right - 1, b.bottom - 1, true},
                      {b.left, midY, false},         {b.right, midY, false},
                      {b.left + 1, b.top, false},    {b.left + 1, b.bottom, false}};
        for (const Probe &pr : probes) {
            StoreView a = readStore(p.dir);
            uint64_t wordBefore = settledShot(p).region(w.left, w.top, w.right, w.bottom);
            clickAt(p, pr.x, pr.y);
            Change d = diffStore(a, readStore(p.dir), 0);
            bool newWord = settledShot(p).region(w.left, w.top, w.right, w.bottom) != wordBefore;
            bool answered = i == 2
                                ? d.slots == 0
                                : d.slots == 1 && d.attempts == 1 && d.correct == (i == 0 ? 1 : 0);
            char what[128];
            snprintf(what, sizeof what, "%s: a release at (%d,%d) %s %s", when, pr.x, pr.y,
                     pr.counts ? "is" : "misses", names[i]);
            check(pr.counts ? answered && newWord : d.slots == 0 && !newWord, what,
                  "%d slots changed, +%d attempts, %s word", d.slots, d.attempts,
                  newWord ? "a new" : "the same");
        }
    }
}

/* WM_DPICHANGED as Windows sends it after a move to a monitor of another
** scaling, with the suggested rectangle placed in the program's memory
** (the message carries a pointer that the platform does not copy between
** processes). */
bool sendDpiChanged(Program &p, uint32_t dpi, const RECT &suggested)
{
    void *remote = VirtualAllocEx(p.handle(), nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(p.handle(), remote, &suggested, sizeof suggested, nullptr))
        return check(false, "the suggested rectangle reaches the program");
    DWORD_PTR ignored;
    SendMessageTimeoutA(p.main, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), (LPARAM)remote,
                        SMTO_ABORTIFHUNG, 5000, &ignored);
    VirtualFreeEx(p.handle(), remote, 0, MEM_RELEASE);
    return true;
}

/* WM_GETDPISCALEDSIZE, which Windows sends before WM_DPICHANGED: the size
** that the program asks for at dpi, read back from its memory; 0 x 0 when
** it gave none. */
SIZE askScaledSize(Program &p, uint32_t dpi)
{
    SIZE size = {0, 0};
    void *remote =
        VirtualAllocEx(p.handle(), nullptr, sizeof size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(p.handle(), remote, &size, sizeof size, nullptr))
        return size;
    DWORD_PTR given = 0;
    SendMessageTimeoutA(p.main, 0x02E4 /* WM_GETDPISCALEDSIZE */, dpi, (LPARAM)remote,
                        SMTO_ABORTIFHUNG, 5000, &given);
    if (!given || !ReadProcessMemory(p.handle(), remote, &size, sizeof size, nullptr))
        size = SIZE{0, 0};
    VirtualFreeEx(p.handle(), remote, 0, MEM_RELEASE);
    return size;
}

/* The About dialog's page text, placed in pixels at 100 %, scaled. */
void checkAbout(Program &p)
{
    HWND about = openDialog(p, CMD_ABOUT, "About Lumora", p.main);
    if (!check(about != nullptr, "About opens")) return;
    waitFor([&] { return IsWindowVisible(about) != FALSE; });
    HWND text = GetDlgItem(about, IDC_ABOUT_PAGE_TEXT);
    RECT r;
    GetWindowRect(text, &r);
    MapWindowPoints(nullptr, about, (POINT *)&r, 2);
    const int want[4] = {scaleForDpi(5, g_dpi), scaleForDpi(190, g_dpi), scaleForDpi(290, g_dpi),
                         scaleForDpi(140, g_dpi)};
    check(r.left == want[0] && r.top == want[1] && r.right - r.left == want[2] &&
              r.bottom - r.top == want[3],
          "About: the page text at 5, 190, 290 x 140 scaled",
          "(%ld,%ld) %ld x %ld, want (%d,%d) %d x %d", r.left, r.top, r.right - r.left,
          r.bottom - r.top, want[0], want[1], want[2], want[3]);
    PostMessageA(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    check(waitFor([&] { return !IsWindow(about); }), "About closes");
}

void testDpi()
{
    const Expected *e = nullptr;
    for (const Expected &x : EXPECTED)
        if (x.dpi == g_dpi) e = &x;
    if (!check(e != nullptr, "the prefix is set to 144 or 192 DPI (tools/e2e.sh --dpi)",
               "system DPI %u", g_dpi))
        return;
    const MainLayout m = shownLayout();
    char name[40];
    snprintf(name, sizeof name, "dpi_%u", g_dpi);
    std::string dir = freshFolder(name);
    Program p;
    if (!start(p, dir) || !answerWelcome(p, checkQuestionFont) || !waitMain(p)) return;

    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    char what[96];
    snprintf(what, sizeof what, "outer size %d x %d, centred on the screen", e->width, e->height);
    windowAt(p.main, (sw - e->width) / 2, (sh - e->height) / 2, e->width, e->height, what);
    check(m.windowWidth == e->width && m.windowHeight == e->height,
          "the table at this DPI has that size");

    Shot s = settledShot(p);
    char bmp[64];
    snprintf(bmp, sizeof bmp, "main_window_%u.bmp", g_dpi);
    saveBmp(s, g_work + bmp);
    checkShapes(s, m);
    checkTexts(s, m);
    checkWord(s, dir, m);

    /* The middle of Correct at 100 % lies above the buttons now. */
    int32_t x96, y96;
    buttonCentre(MAIN_LAYOUT, HIT_CORRECT, &x96, &y96);
    StoreView a = readStore(dir);
    clickAt(p, x96, y96);
    check(diffStore(a, readStore(dir), 0).slots == 0,
          "a release where Correct lies at 100 % counts nothing");
    checkClicks(p, m, "at start");

    RECT r;
    GetWindowRect(p.main, &r);
    RECT drag = {r.left - 100, r.top, r.right + 300, r.bottom + 200};
    SendMessageA(p.main, WM_SIZING, WMSZ_BOTTOMRIGHT, (LPARAM)&drag);
    check(drag.right - drag.left == e->width && drag.bottom - drag.top == e->height,
          "dragging outward is held at the size of this scaling", "%ld x %ld",
          drag.right - drag.left, drag.bottom - drag.top);

    checkAbout(p);

    /* Moved to a monitor of the other scaling: the suggested rectangle,
    ** the other table, its fonts and its hit areas; then back. */
    uint32_t other = g_dpi == 144 ? 192 : 144;
    MainLayout mo = scaledLayout(other);
    SIZE asked = askScaledSize(p, other);
    check(asked.cx == mo.windowWidth && asked.cy == mo.windowHeight,
          "asked for its size at the other scaling, the window gives that scaling's full size",
          "%ld x %ld", asked.cx, asked.cy);
    RECT suggested = {50, 40, 50 + mo.windowWidth, 40 + mo.windowHeight};
    if (sendDpiChanged(p, other, suggested)) {
        windowAt(p.main, 50, 40, mo.windowWidth, mo.windowHeight,
                 "a move to another scaling takes the suggested rectangle");
        Shot moved = settledShot(p);
        checkShapes(moved, mo);
        checkTexts(moved, mo);
        checkClicks(p, mo, "after the move");
        RECT back = {r.left, r.top, r.left + m.windowWidth, r.top + m.windowHeight};
        sendDpiChanged(p, g_dpi, back);
        windowAt(p.main, r.left, r.top, m.windowWidth, m.windowHeight, "and back again");
        checkTexts(settledShot(p), m);
    }
    closeProgram(p);
    p.stop();

    /* A placement saved at 100 % (the full size there) opens at the full
    ** size of this scaling, where it was. */
    writePlacement(dir, 40, 30, 40 + 620, 30 + 355);
    Program q;
    if (launch(q, dir, false)) {
        windowAt(q.main, 40, 30, e->width, e->height,
                 "a window saved whole at 100 % opens whole here, in its place");
        checkClicks(q, m, "after the restart");
        closeProgram(q);
    }
    q.stop();
    std::vector<uint8_t> set = readBytes(dir + "dLumora.dat");
    check(word32(set, SET_NORMAL_RIGHT) - word32(set, SET_NORMAL_LEFT) == (uint32_t)e->width,
          "the exit saves the size it was shown at");

    /* One far beyond the screen comes back onto it, whole. */
    writePlacement(dir, 5000, 4000, 5000 + e->width, 4000 + e->height);
    Program f;
    if (launch(f, dir, false)) {
        windowAt(f.main, sw - e->width, sh - e->height, e->width, e->height,
                 "a window saved beyond the screen opens on it, at its edge");
        closeProgram(f);
    }
}

} // namespace

const DriverTest g_dpiTests[] = {
    {"dpi", testDpi},
    {nullptr, nullptr},
};
