/* app_logic.cpp -- the main window's and the menu's pure computations. */
#include "app/app_logic.h"

#include <cstring>

#include "resources/resource.h"
#include "util/text.h"

static_assert(CMD_USER_LAST - CMD_USER_FIRST + 1 == USER_COUNT, "one User command a learner");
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

void clampSizing(WindowRect *r)
{
    if (r->right - r->left > MAIN_WINDOW_WIDTH) r->right = r->left + MAIN_WINDOW_WIDTH;
    if (r->bottom - r->top > MAIN_WINDOW_HEIGHT) r->bottom = r->top + MAIN_WINDOW_HEIGHT;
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
    text_copy(e->caption, sizeof e->caption, caption ? caption : "");
    return e + 1;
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
