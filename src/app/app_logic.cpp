/* app_logic.cpp -- the main window's and the menu's pure computations. */
#include "app/app_logic.h"

#include <cstring>

#include "resources/resource.h"
#include "util/text.h"

static_assert(CMD_USER_LAST - CMD_USER_FIRST + 1 == USER_COUNT, "one User command a learner");
/* Undo's key, shown at the item's right edge. */
static const char UNDO_KEY_TEXT[] = "\tCtrl+Z";

static_assert(CMD_LEVEL_LAST - CMD_LEVEL_FIRST + 1 == LEVEL_COUNT, "one Level command a level");

size_t formatStatistics(uint32_t correct, uint32_t attempts, char out[STATS_TEXT_SIZE])
{
    uint32_t percent = attempts ? (uint32_t)((uint64_t)correct * 100 / attempts) : 100;
    char num[12];
    out[0] = 0;
    format_unsigned(correct, num);
    text_append(out, STATS_TEXT_SIZE, num);
    text_append(out, STATS_TEXT_SIZE, " of ");
    format_unsigned(attempts, num);
    text_append(out, STATS_TEXT_SIZE, num);
    text_append(out, STATS_TEXT_SIZE, " (");
    format_unsigned(percent, num);
    text_append(out, STATS_TEXT_SIZE, num);
    return text_append(out, STATS_TEXT_SIZE, "%)");
}

void clampSizing(WindowRect *r, const MainLayout &m)
{
    if (r->right - r->left > m.windowWidth) r->right = r->left + m.windowWidth;
    if (r->bottom - r->top > m.windowHeight) r->bottom = r->top + m.windowHeight;
}

/* v x to / from, rounded to the nearest, halves away from zero. */
static int64_t inProportion(int64_t v, int64_t to, int64_t from)
{
    int64_t n = v * to;
    return (n >= 0 ? n + from / 2 : n - from / 2) / from;
}

void sizeAtNewDpi(int32_t w, int32_t h, uint32_t fromDpi, uint32_t toDpi, int32_t *outW,
                  int32_t *outH)
{
    MainLayout from = scaledLayout(fromDpi), to = scaledLayout(toDpi);
    int64_t sw = inProportion(w, to.windowWidth, from.windowWidth);
    int64_t sh = inProportion(h, to.windowHeight, from.windowHeight);
    *outW = (int32_t)(sw < 0 ? 0 : sw > to.windowWidth ? to.windowWidth : sw);
    *outH = (int32_t)(sh < 0 ? 0 : sh > to.windowHeight ? to.windowHeight : sh);
}

/* Whether w x h is the window's full size at some scaling the layout
** takes. A width belongs to at most two neighbouring DPIs, so the search
** starts next to the DPI the width suggests. */
static bool fullSizeAtSomeDpi(int64_t w, int64_t h)
{
    if (w < MAIN_WINDOW_WIDTH || h < MAIN_WINDOW_HEIGHT) return false;
    int64_t guess = w * BASE_DPI / MAIN_WINDOW_WIDTH;
    for (int64_t dpi = guess - 1; dpi <= guess + 1; dpi++) {
        if (dpi < BASE_DPI || dpi > MAX_DPI) continue;
        if (scaleForDpi(MAIN_WINDOW_WIDTH, (uint32_t)dpi) == w &&
            scaleForDpi(MAIN_WINDOW_HEIGHT, (uint32_t)dpi) == h)
            return true;
    }
    return false;
}

/* Moves the span [*lo, *hi) into [areaLo, areaHi) without changing its
** length; a span longer than the area starts where the area starts. The
** span's length is positive and within the 32-bit range (makePlacementSafe
** saw to both), so only the move is taken in 64 bits. */
static void moveInto(int32_t *lo, int32_t *hi, int32_t areaLo, int32_t areaHi)
{
    int64_t len = (int64_t)*hi - *lo;
    int64_t start = *lo;
    if (start + len > areaHi) start = (int64_t)areaHi - len;
    if (start < areaLo) start = areaLo;
    if (start + len > INT32_MAX) start = INT32_MAX - len;
    *lo = (int32_t)start;
    *hi = (int32_t)(start + len);
}

void fitPlacement(SavedPlacement *p, const MainLayout &m, const WindowRect &workArea)
{
    int64_t w = (int64_t)p->normalRight - p->normalLeft;
    int64_t h = (int64_t)p->normalBottom - p->normalTop;
    if (fullSizeAtSomeDpi(w, h) && p->normalLeft <= INT32_MAX - m.windowWidth &&
        p->normalTop <= INT32_MAX - m.windowHeight) {
        p->normalRight = p->normalLeft + m.windowWidth;
        p->normalBottom = p->normalTop + m.windowHeight;
    }
    makePlacementSafe(p, m.windowWidth, m.windowHeight);
    if (workArea.right <= workArea.left || workArea.bottom <= workArea.top) return;
    /* A window the user left partly beyond an edge at this scaling stays
    ** there, as any window does; only a resized one, or one that would show
    ** nothing, is brought onto the screen. */
    bool resized = (int64_t)p->normalRight - p->normalLeft != w ||
                   (int64_t)p->normalBottom - p->normalTop != h;
    bool visible = p->normalLeft < workArea.right && p->normalRight > workArea.left &&
                   p->normalTop < workArea.bottom && p->normalBottom > workArea.top;
    if (!resized && visible) return;
    moveInto(&p->normalLeft, &p->normalRight, workArea.left, workArea.right);
    moveInto(&p->normalTop, &p->normalBottom, workArea.top, workArea.bottom);
}

/* Division that rounds towards minus infinity, so that a screen smaller than
** the window still rounds its half down. */
static int32_t halfDown(int32_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

void centredOrigin(int32_t screenW, int32_t screenH, int32_t w, int32_t h, int32_t *x, int32_t *y)
{
    *x = halfDown(screenW - w);
    *y = halfDown(screenH - h);
}

void cutAfterLastBackslash(char *path)
{
    char *last = strrchr(path, '\\');
    if (last) last[1] = 0;
}

size_t appendMenuText(char *out, size_t size, const char *text)
{
    size_t n = strlen(out);
    for (const char *c = text ? text : ""; *c; c++) {
        size_t need = *c == '&' ? 2 : 1;
        if (n + need >= size) break;
        out[n++] = *c;
        if (*c == '&') out[n++] = '&';
    }
    out[n] = 0;
    return n;
}

static MenuEntry *addEntry(MenuEntry *e, MenuKind kind, uint32_t command, int32_t checked,
                           const char *caption)
{
    e->kind = kind;
    e->command = command;
    e->checked = checked;
    e->grayed = 0;
    text_copy(e->caption, sizeof e->caption, caption ? caption : "");
    return e + 1;
}

const char *learnerLabel(const char *name, int32_t slot, char *out, size_t size)
{
    if (name && name[0]) {
        text_copy(out, size, name);
        return out;
    }
    char num[12];
    format_unsigned((uint32_t)slot + 1, num);
    text_copy(out, size, "learner ");
    text_append(out, size, num);
    return out;
}

const char *resetQuestionText(const char *learner, uint32_t answers, char *out, size_t size)
{
    char num[12];
    format_unsigned(answers, num);
    text_copy(out, size, "Clear all of ");
    text_append(out, size, learner);
    text_append(out, size, "'s results? ");
    if (answers == 0) {
        text_append(out, size, "There are no answers to clear.");
    } else {
        text_append(out, size, num);
        text_append(out, size, answers == 1 ? " answer" : " answers");
        text_append(out, size, " will be cleared.");
    }
    text_append(out, size, " A copy of the word list is kept as \"LUDB.lbf Before reset\".");
    return out;
}

/* Undo and the reset of the current learner, after a separator. */
static MenuEntry *addLearnerGroup(const MenuState *s, MenuEntry *e)
{
    e = addEntry(e, MENU_SEPARATOR, 0, 0, nullptr);
    e = addEntry(e, MENU_ITEM, CMD_UNDO, 0, "");
    size_t n = appendMenuText(e[-1].caption, sizeof e[-1].caption,
                              s->undoCaption ? s->undoCaption : "Undo");
    if (n + sizeof UNDO_KEY_TEXT <= sizeof e[-1].caption)
        text_append(e[-1].caption, sizeof e[-1].caption, UNDO_KEY_TEXT);
    e[-1].grayed = !s->canUndo;

    e = addEntry(e, MENU_ITEM, CMD_RESET_LEARNER, 0, "Reset ");
    int32_t u = s->userSlot >= 0 && s->userSlot < USER_COUNT ? s->userSlot : 0;
    char label[USER_NAME_SIZE];
    appendMenuText(e[-1].caption, sizeof e[-1].caption,
                   learnerLabel(s->userNames[u], u, label, sizeof label));
    text_append(e[-1].caption, sizeof e[-1].caption, "'s results...");
    return e;
}

int buildContextMenu(const MenuState *s, MenuEntry out[MENU_MAX_ENTRIES])
{
    MenuEntry *e = out;
    if (!s->reportOpen) {
        e = addEntry(e, MENU_ITEM, CMD_EDIT_WORD, 0, "Edit ");
        appendMenuText(e[-1].caption, sizeof e[-1].caption, s->currentWordText);
        e = addEntry(e, MENU_ITEM, CMD_ADD_WORD, 0, "Add Word");
        e = addEntry(e, MENU_ITEM, CMD_REPORT, 0, "Report");
        e = addEntry(e, MENU_SEPARATOR, 0, 0, nullptr);
    }
    e = addEntry(e, MENU_SUBMENU, 0, 0, "User");
    for (int u = 0; u < USER_COUNT; u++) {
        e = addEntry(e, MENU_ITEM, CMD_USER_FIRST + u, s->userSlot == u, "");
        appendMenuText(e[-1].caption, sizeof e[-1].caption, s->userNames[u]);
    }
    e = addEntry(e, MENU_END, 0, 0, nullptr);
    e = addEntry(e, MENU_SUBMENU, 0, 0, "Level");
    for (int l = 0; l < LEVEL_COUNT; l++)
        e = addEntry(e, MENU_ITEM, CMD_LEVEL_FIRST + l, s->level == l, LEVEL_NAMES[l]);
    e = addEntry(e, MENU_END, 0, 0, nullptr);
    e = addLearnerGroup(s, e);
    e = addEntry(e, MENU_SEPARATOR, 0, 0, nullptr);
    e = addEntry(e, MENU_ITEM, CMD_TRANSPARENT, s->transparent == 1, "Transparent");
    e = addEntry(e, MENU_ITEM, CMD_ON_TOP, s->onTop == 1, "On Top");
    e = addEntry(e, MENU_SEPARATOR, 0, 0, nullptr);
    /* A group of its own between the two that end the menu: every item
    ** above keeps its place counted from the top, every one below from the
    ** bottom, where keyboard users find "Exit" one step up. */
    e = addEntry(e, MENU_ITEM, CMD_PROGRESS_REPORT, 0, "Progress Report...");
    e = addEntry(e, MENU_SEPARATOR, 0, 0, nullptr);
    e = addEntry(e, MENU_ITEM, CMD_OPTIONS, 0, "Options...");
    e = addEntry(e, MENU_ITEM, CMD_ABOUT, 0, "About");
    e = addEntry(e, MENU_ITEM, CMD_HELP, 0, "Help");
    e = addEntry(e, MENU_ITEM, CMD_EXIT, 0, "Exit");
    return (int)(e - out);
}

/* The platform's virtual-key codes of the drill's keys. */
enum {
    VKEY_BACK = 0x08,
    VKEY_RETURN = 0x0D,
    VKEY_SPACE = 0x20,
    VKEY_PRIOR = 0x21, /* Page Up */
    VKEY_NEXT = 0x22,  /* Page Down */
    VKEY_LEFT = 0x25,
    VKEY_RIGHT = 0x27,
    VKEY_DOWN = 0x28,
    VKEY_NUMPAD0 = 0x60,
};

KeyAction keyAction(uint32_t vk, int32_t ctrl, int32_t repeated)
{
    KeyAction a = KEY_NONE;
    if (vk >= VKEY_NUMPAD0 + 1 && vk <= VKEY_NUMPAD0 + 3) vk = '0' + (vk - VKEY_NUMPAD0);
    switch (vk) {
    case VKEY_RIGHT:
    case VKEY_RETURN:
    case VKEY_NEXT: a = KEY_CORRECT; break;
    case VKEY_LEFT:
    case VKEY_PRIOR: a = KEY_INCORRECT; break;
    case VKEY_DOWN:
    case VKEY_SPACE: a = KEY_SKIP; break;
    case VKEY_BACK: a = KEY_UNDO; break;
    case 'C':
    case '1': a = ctrl ? KEY_NONE : KEY_CORRECT; break;
    case 'X':
    case '2': a = ctrl ? KEY_NONE : KEY_INCORRECT; break;
    case 'S':
    case '3': a = ctrl ? KEY_NONE : KEY_SKIP; break;
    case 'Z': a = ctrl ? KEY_UNDO : KEY_NONE; break;
    }
    return a != KEY_NONE && repeated ? KEY_REPEAT : a;
}
