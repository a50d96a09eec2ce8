/* layout_logic.cpp -- the main window's geometry table and its hit test. */
#include "app/layout_logic.h"

const MainLayout MAIN_LAYOUT = {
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

ButtonHit hitTestButtons(uint32_t x, uint32_t y)
{
    for (int i = 0; i < BUTTON_COUNT; i++) {
        const ClientRect &b = MAIN_LAYOUT.buttons[i];
        if (x > (uint32_t)b.left && x < (uint32_t)b.right && y > (uint32_t)b.top &&
            y < (uint32_t)b.bottom)
            return (ButtonHit)(i + 1);
    }
    return HIT_NONE;
}

void buttonCentre(ButtonHit b, int32_t *x, int32_t *y)
{
    const ClientRect &r = MAIN_LAYOUT.buttons[b - 1];
    *x = (r.left + r.right) / 2;
    *y = (r.top + r.bottom) / 2;
}
