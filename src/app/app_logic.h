/* app_logic.h -- what the main window and its menu compute,
** kept free of the platform so that the native tests call it directly.
**
** The Win32 code in this folder draws, hit-tests and builds its menu from
** these results; nothing here touches a window. */
#ifndef LUMORA_APP_LOGIC_H
#define LUMORA_APP_LOGIC_H

#include <cstddef>
#include <cstdint>

#include "app/layout_logic.h"
#include "settings/settings.h"

enum {
    STATS_TEXT_SIZE = 40, /* "4294967295 of 4294967295 (100%)" and its terminator */
};

/* Writes "a of b (c%)" into out, where c is the share of correct answers in
** whole per cent, truncated, and 100 when there were no attempts. The share
** is computed in 64 bits, so counts of any size give a true figure. Returns
** the length. */
size_t formatStatistics(uint32_t correct, uint32_t attempts, char out[STATS_TEXT_SIZE]);

/* A window rectangle in screen coordinates, right and bottom exclusive. */
struct WindowRect {
    int32_t left, top, right, bottom;
};

/* Clamps a rectangle proposed while the user drags the frame: never wider
** or taller than the window size of the table m (620 x 355 at 96 DPI), the
** right and bottom edges giving way. */
void clampSizing(WindowRect *r, const MainLayout &m);

/* The outer size that a w x h window shown at fromDpi takes at toDpi, when
** it moves to a monitor of another scaling: each side in the proportion of
** the window's full sizes at the two DPIs (halves away from zero), so the
** full size becomes the full size exactly, and never beyond the full size
** at toDpi, which sizing would not allow. */
void sizeAtNewDpi(int32_t w, int32_t h, uint32_t fromDpi, uint32_t toDpi, int32_t *outW,
                  int32_t *outH);

/* Fits a window placement read from the settings file to the window as it
** is shown now, with the table m of the window's DPI and the work area of
** the monitor that the placement's rectangle lies nearest, both in the
** placement's own (workspace) coordinates. The file holds the placement as
** the platform gave it, in pixels at the scaling of the day it was saved,
** which the file does not record; so, in this order:
**   - a rectangle exactly the full size of the window at some scaling
**     (620 x 355 at 96 DPI, 930 x 533 at 144, ...), which is what a window
**     never resized by hand keeps, takes the full size of m: a window saved
**     at 100 % opens whole at 150 %, and one saved at 150 % is not too large
**     at 100 %;
**   - makePlacementSafe (settings.h) with m's window size: a damaged show
**     state becomes normal, and a rectangle larger than the window may be
**     at this scaling gives way on the right and at the bottom;
**   - a rectangle that the steps above resized and that reaches beyond the
**     work area, or any rectangle wholly outside it, is moved into it,
**     keeping its size; one larger than the area lies at its left or top
**     edge.
** At an unchanged scaling a saved placement that shows some of the window
** is applied as read, partly beyond an edge or not. */
void fitPlacement(SavedPlacement *p, const MainLayout &m, const WindowRect &workArea);

/* The origin that centres a w x h window on a screen, halves rounded down. */
void centredOrigin(int32_t screenW, int32_t screenH, int32_t w, int32_t h, int32_t *x, int32_t *y);

/* Cuts a full file path after its last backslash, keeping the backslash. A
** path without one is left unchanged. */
void cutAfterLastBackslash(char *path);

/* One line of the context menu. A sub-menu is opened by MENU_SUBMENU (its
** caption names it) and closed by MENU_END; items between belong to it. */
enum MenuKind { MENU_ITEM = 0, MENU_SEPARATOR, MENU_SUBMENU, MENU_END };

struct MenuEntry {
    MenuKind kind;
    uint32_t command;  /* for MENU_ITEM */
    int32_t checked;   /* 1: the standard check mark */
    int32_t grayed;    /* 1: shown but cannot be chosen */
    char caption[604]; /* "Edit " and a 299-character word of "&"s, doubled, fit */
};

/* What the context menu reflects. */
struct MenuState {
    int32_t reportOpen;                /* the Results Report is shown */
    const char *currentWordText;       /* the word in the window */
    const char *userNames[USER_COUNT]; /* the learners, slot order */
    int32_t userSlot;
    int32_t level; /* as knownLevel gives it: none is checked for LEVEL_UNKNOWN */
    int32_t transparent;
    int32_t onTop;
    const char *undoCaption; /* undoCaption's text, "&" single; null reads "Undo" */
    int32_t canUndo;         /* 0: the Undo item is greyed */
};

enum { MENU_MAX_ENTRIES = 40 };

/* Appends text (null counts as empty) to the string in out, size bytes in
** all and at least 1, so that a menu shows it as written: every "&" is
** doubled, since a single one would vanish and underline the next
** character. What does not fit is cut off, and an "&" is only ever written
** with its double, so a cut never ends the caption in a lone "&" that would
** take the terminator as its mnemonic. Returns the length of out's string. */
size_t appendMenuText(char *out, size_t size, const char *text);

/* Fills out (room for MENU_MAX_ENTRIES) with the context menu, top to bottom,
** and returns the number of entries. The word, the learners' names and the
** Undo caption are put in as appendMenuText puts them; the program's own
** captions as they are. Undo and the current learner's reset follow the
** User and Level sub-menus as a group of their own, so every other item
** keeps its place relative to its neighbours; the Undo item shows its key
** after a tab, where menus show shortcuts. */
int buildContextMenu(const MenuState *s, MenuEntry out[MENU_MAX_ENTRIES]);

/* How the reset's caption and question name learner slot (0..4): by its
** name, or "learner N" (N = slot + 1) when the name is empty. Returns out. */
const char *learnerLabel(const char *name, int32_t slot, char *out, size_t size);

/* The reset question's message for the learner so labelled, who has given
** answers answers over all words. Returns out. */
const char *resetQuestionText(const char *learner, uint32_t answers, char *out, size_t size);

/* What a key pressed in the main window does. */
enum KeyAction {
    KEY_NONE = 0, /* not one of the drill's keys: the window handles it as before */
    KEY_CORRECT,
    KEY_INCORRECT,
    KEY_SKIP,
    KEY_UNDO,
    KEY_REPEAT, /* a drill key held down: swallowed, so a held key answers once */
};

/* The drill's keys: Right arrow, Enter, C, 1 and Page Down for Correct; Left
** arrow, X, 2 and Page Up for Incorrect; Down arrow, Space, S and 3 for Skip
** (the keypad's digits as the others); Ctrl+Z and Backspace for Undo. vk is
** the virtual-key code, ctrl whether Ctrl is held (the letters and digits
** then mean nothing, Ctrl+Z aside), repeated whether the key was already down
** (bit 30 of a key-down message). */
KeyAction keyAction(uint32_t vk, int32_t ctrl, int32_t repeated);

#endif
