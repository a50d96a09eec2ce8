/* layout_logic.h -- the main window's geometry: the one table that the painter,
** the hit test, the sizing limit, the window's creation and the end-to-end
** tests read, so they can never disagree. It is written for 96 DPI (100 %);
** scaledLayout makes the table for any other scaling from it by the one rule
** of scaleForDpi (dialogs/dpi_logic.h), and every reader takes the table of
** the window's DPI. Portable: no window is touched here. */
#ifndef LUMORA_LAYOUT_LOGIC_H
#define LUMORA_LAYOUT_LOGIC_H

#include <cstdint>

#include "dialogs/dpi_logic.h"

enum {
    MAIN_WINDOW_WIDTH = 620, /* outer size at 96 DPI, and the most that sizing allows */
    MAIN_WINDOW_HEIGHT = 355,
};

/* A rectangle in client pixels, right and bottom exclusive, as GDI takes it. */
struct ClientRect {
    int32_t left, top, right, bottom;
};

/* The three drawn buttons, as hit by a release of the left mouse button;
** a button's place in MainLayout::buttons is its value less one. */
enum ButtonHit { HIT_NONE = 0, HIT_CORRECT, HIT_INCORRECT, HIT_SKIP };

enum { BUTTON_COUNT = 3, LABEL_COUNT = 4, STATS_COUNT = 3 };

struct MainLayout {
    int32_t windowWidth, windowHeight; /* outer size at creation; the most sizing allows */
    ClientRect wordPanel;              /* the shown word, centred */
    ClientRect lowerPanel;             /* labels, figures and buttons */
    ClientRect buttons[BUTTON_COUNT];  /* Correct, Incorrect, Skip */
    ClientRect labels[LABEL_COUNT];    /* "User:", "Total:", "Session:", "Word:" */
    ClientRect name;                   /* the learner's name */
    ClientRect stats[STATS_COUNT];     /* the learner's total, the session, the word */
    int32_t cornerSize;                /* width and height of the rounded corners' ellipse */
    int32_t wordFontHeight;            /* Arial, weight 1000 */
    int32_t textFontHeight;            /* labels (bold) and values (regular) */
    int32_t buttonFontHeight;          /* button captions, bold */
};

/* The table at 96 DPI: every figure exactly as drawn at 100 %. */
extern const MainLayout MAIN_LAYOUT;

/* The table for a window shown at dpi: every figure of MAIN_LAYOUT through
** scaleForDpi, a rectangle edge by edge. So MAIN_LAYOUT itself at 96 DPI
** (and below, or for 0: nothing known), and at 144 DPI a window of
** 930 x 533 (532.5 rounded up). Edges that meet at 96 DPI meet at every
** scaling, and shapes that are apart stay apart. */
MainLayout scaledLayout(uint32_t dpi);

/* Which button of the table m contains the client point (x, y): the drawn
** rectangle less its left column and top row. */
ButtonHit hitTestButtons(const MainLayout &m, uint32_t x, uint32_t y);

/* The middle of button b's hit area in the table m (b is not HIT_NONE). */
void buttonCentre(const MainLayout &m, ButtonHit b, int32_t *x, int32_t *y);

#endif
