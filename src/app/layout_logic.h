/* layout_logic.h -- the main window's geometry: the one table that the painter,
** the hit test and the end-to-end tests read, so they can never disagree.
** Portable: no window is touched here. */
#ifndef LUMORA_LAYOUT_LOGIC_H
#define LUMORA_LAYOUT_LOGIC_H

#include <cstdint>

/* A rectangle in client pixels, right and bottom exclusive, as GDI takes it. */
struct ClientRect {
    int32_t left, top, right, bottom;
};

/* The three drawn buttons, as hit by a release of the left mouse button;
** a button's place in MainLayout::buttons is its value less one. */
enum ButtonHit { HIT_NONE = 0, HIT_CORRECT, HIT_INCORRECT, HIT_SKIP };

enum { BUTTON_COUNT = 3, LABEL_COUNT = 4, STATS_COUNT = 3 };

struct MainLayout {
    ClientRect wordPanel;             /* the shown word, centred */
    ClientRect lowerPanel;            /* labels, figures and buttons */
    ClientRect buttons[BUTTON_COUNT]; /* Correct, Incorrect, Skip */
    ClientRect labels[LABEL_COUNT];   /* "User:", "Total:", "Session:", "Word:" */
    ClientRect name;                  /* the learner's name */
    ClientRect stats[STATS_COUNT];    /* the learner's total, the session, the word */
    int32_t cornerSize;               /* width and height of the rounded corners' ellipse */
    int32_t wordFontHeight;           /* Arial, weight 1000 */
    int32_t textFontHeight;           /* labels (bold) and values (regular) */
    int32_t buttonFontHeight;         /* button captions, bold */
};

extern const MainLayout MAIN_LAYOUT;

/* Which button contains the client point (x, y): the drawn rectangle less its
** left column and top row. */
ButtonHit hitTestButtons(uint32_t x, uint32_t y);

/* The middle of button b's hit area (b is not HIT_NONE). */
void buttonCentre(ButtonHit b, int32_t *x, int32_t *y);

#endif
