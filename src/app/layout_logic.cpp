/* layout_logic.cpp -- the main window's geometry table, its scaling and its
** hit test. */
#include "app/layout_logic.h"

// The figures at 96 DPI, in field order; the last four are the corner ellipse size and the heights
// of the word, text and button fonts.
const MainLayout MAIN_LAYOUT = {
    MAIN_WINDOW_WIDTH,
    MAIN_WINDOW_HEIGHT,
    {5, 5, 600, 200},
    {5, 210, 600, 310},
    {{15, 267, 155, 302}, {235, 267, 375, 302}, {450, 267, 590, 302}},
    {{10, 220, 70, 240}, {160, 220, 220, 240}, {370, 220, 440, 240}, {160, 240, 220, 260}},
    {75, 220, 150, 240},
    {{220, 220, 365, 240}, {445, 220, 590, 240}, {220, 240, 365, 260}},
    30,
    140,
    20,
    30,
};

static ClientRect scaleRect(const ClientRect &r, uint32_t dpi)
{
    return {scaleForDpi(r.left, dpi), scaleForDpi(r.top, dpi), scaleForDpi(r.right, dpi),
            scaleForDpi(r.bottom, dpi)};
}

// Each figure is scaled on its own through scaleForDpi, so the counts BUTTON_COUNT, LABEL_COUNT
// and STATS_COUNT bound the loops that copy the arrays.
MainLayout scaledLayout(uint32_t dpi)
{
    const MainLayout &b = MAIN_LAYOUT;
    MainLayout m;
    m.windowWidth = scaleForDpi(b.windowWidth, dpi);
    m.windowHeight = scaleForDpi(b.windowHeight, dpi);
    m.wordPanel = scaleRect(b.wordPanel, dpi);
    m.lowerPanel = scaleRect(b.lowerPanel, dpi);
    for (int i = 0; i < BUTTON_COUNT; i++)
        m.buttons[i] = scaleRect(b.buttons[i], dpi);
    for (int i = 0; i < LABEL_COUNT; i++)
        m.labels[i] = scaleRect(b.labels[i], dpi);
    m.name = scaleRect(b.name, dpi);
    for (int i = 0; i < STATS_COUNT; i++)
        m.stats[i] = scaleRect(b.stats[i], dpi);
    m.cornerSize = scaleForDpi(b.cornerSize, dpi);
    m.wordFontHeight = scaleForDpi(b.wordFontHeight, dpi);
    m.textFontHeight = scaleForDpi(b.textFontHeight, dpi);
    m.buttonFontHeight = scaleForDpi(b.buttonFontHeight, dpi);
    return m;
}

// The strict comparisons leave out the left column and top row. For the Correct button at 96 DPI,
// x = 15 misses and x = 16 hits. Index i maps to ButtonHit i + 1.
ButtonHit hitTestButtons(const MainLayout &m, uint32_t x, uint32_t y)
{
    for (int i = 0; i < BUTTON_COUNT; i++) {
        const ClientRect &b = m.buttons[i];
        if (x > (uint32_t)b.left && x < (uint32_t)b.right && y > (uint32_t)b.top &&
            y < (uint32_t)b.bottom)
            return (ButtonHit)(i + 1);
    }
    return HIT_NONE;
}

void buttonCentre(const MainLayout &m, ButtonHit b, int32_t *x, int32_t *y)
{
    // The value less one gives the index, so b must not be HIT_NONE. At 96 DPI Correct's centre is
    // (85, 284), where 569 / 2 rounds down.
    const ClientRect &r = m.buttons[b - 1];
    *x = (r.left + r.right) / 2;
    *y = (r.top + r.bottom) / 2;
}
