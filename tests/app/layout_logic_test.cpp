/* layout_logic_test.cpp -- the main window's geometry at every scaling: the
** table at 96 DPI exactly as drawn, the figures at 125, 150 and 200 %, and
** the shapes' order, which scaling must never change. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/layout_logic.h"

namespace
{

/* Every rectangle of a table, in one order. */
std::vector<ClientRect> rectsOf(const MainLayout &m)
{
    std::vector<ClientRect> r = {m.wordPanel, m.lowerPanel, m.name};
    r.insert(r.end(), std::begin(m.buttons), std::end(m.buttons));
    r.insert(r.end(), std::begin(m.labels), std::end(m.labels));
    r.insert(r.end(), std::begin(m.stats), std::end(m.stats));
    r.push_back(ClientRect{0, 0, m.windowWidth, m.windowHeight});
    return r;
}

int sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

TEST(Layout, At96DpiTheTableItself)
{
    /* 0 is a DPI that nothing reported, below 96 a scaling that Windows
    ** does not offer: both lay out at 100 %. */
    for (uint32_t dpi : {96u, 0u, 72u, 95u}) {
        MainLayout m = scaledLayout(dpi);
        EXPECT_EQ(memcmp(&m, &MAIN_LAYOUT, sizeof m), 0) << dpi;
    }
    const MainLayout &m = MAIN_LAYOUT;
    EXPECT_EQ(m.windowWidth, 620);
    EXPECT_EQ(m.windowHeight, 355);
    EXPECT_EQ(m.buttons[0].left, 15);
    EXPECT_EQ(m.buttons[2].right, 590);
    EXPECT_EQ(m.cornerSize, 30);
    EXPECT_EQ(m.wordFontHeight, 140);
}

TEST(Layout, FiguresAtOtherScalings)
{
    struct Case {
        uint32_t dpi;
        int32_t windowW, windowH;
        ClientRect correct, lowerPanel;
        int32_t corner, wordFont, textFont, buttonFont;
    } cases[] = {
        /* 620 x 1.25 = 775, 355 x 1.25 = 443.75; 15 x 1.25 = 18.75, 302 x 1.25 = 377.5 */
        {120, 775, 444, {19, 334, 194, 378}, {6, 263, 750, 388}, 38, 175, 25, 38},
        /* 355 x 1.5 = 532.5 and every other half rounds up */
        {144, 930, 533, {23, 401, 233, 453}, {8, 315, 900, 465}, 45, 210, 30, 45},
        {192, 1240, 710, {30, 534, 310, 604}, {10, 420, 1200, 620}, 60, 280, 40, 60},
        /* what Windows offers at most, 500 % */
        {480, 3100, 1775, {75, 1335, 775, 1510}, {25, 1050, 3000, 1550}, 150, 700, 100, 150},
    };
    for (const Case &c : cases) {
        MainLayout m = scaledLayout(c.dpi);
        EXPECT_EQ(m.windowWidth, c.windowW) << c.dpi;
        EXPECT_EQ(m.windowHeight, c.windowH) << c.dpi;
        const ClientRect got[] = {m.buttons[0], m.lowerPanel};
        const ClientRect want[] = {c.correct, c.lowerPanel};
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(got[i].left, want[i].left) << c.dpi << " rect " << i;
            EXPECT_EQ(got[i].top, want[i].top) << c.dpi << " rect " << i;
            EXPECT_EQ(got[i].right, want[i].right) << c.dpi << " rect " << i;
            EXPECT_EQ(got[i].bottom, want[i].bottom) << c.dpi << " rect " << i;
        }
        EXPECT_EQ(m.cornerSize, c.corner) << c.dpi;
        EXPECT_EQ(m.wordFontHeight, c.wordFont) << c.dpi;
        EXPECT_EQ(m.textFontHeight, c.textFont) << c.dpi;
        EXPECT_EQ(m.buttonFontHeight, c.buttonFont) << c.dpi;
    }
}

/* Any two x edges of the table (left and right of every shape and of the
** window) compare at every scaling as they compare at 96 DPI, and so do
** any two y edges: shapes that are apart stay apart, shapes that meet
** still meet with no gap, and what lies inside a panel or the window stays
** inside. */
TEST(Layout, ScalingKeepsTheOrderOfEveryEdge)
{
    std::vector<ClientRect> base = rectsOf(MAIN_LAYOUT);
    for (uint32_t dpi = 96; dpi <= 480; dpi++) {
        std::vector<ClientRect> s = rectsOf(scaledLayout(dpi));
        for (size_t a = 0; a < base.size(); a++)
            for (size_t b = 0; b < base.size(); b++) {
                const int32_t bx[] = {base[a].left, base[a].right, base[b].left, base[b].right};
                const int32_t sx[] = {s[a].left, s[a].right, s[b].left, s[b].right};
                const int32_t by[] = {base[a].top, base[a].bottom, base[b].top, base[b].bottom};
                const int32_t sy[] = {s[a].top, s[a].bottom, s[b].top, s[b].bottom};
                for (int i = 0; i < 2; i++)
                    for (int j = 2; j < 4; j++) {
                        ASSERT_EQ(sign((int64_t)sx[i] - sx[j]), sign((int64_t)bx[i] - bx[j]))
                            << "dpi " << dpi << " x edges of shapes " << a << " and " << b;
                        ASSERT_EQ(sign((int64_t)sy[i] - sy[j]), sign((int64_t)by[i] - by[j]))
                            << "dpi " << dpi << " y edges of shapes " << a << " and " << b;
                    }
            }
    }
}

/* The hit area of each button is its drawn rectangle less the left column
** and the top row, at every scaling: the first pixels in are hits, the
** outline on the left and top and everything from the right and bottom
** edges on are not, nor the gaps between buttons; the middle that the
** end-to-end tests click is a hit. */
TEST(Layout, HitAreasInsideTheDrawnButtonsAtEveryScaling)
{
    for (uint32_t dpi : {96u, 120u, 144u, 168u, 192u, 240u, 288u}) {
        MainLayout m = scaledLayout(dpi);
        for (int i = 0; i < BUTTON_COUNT; i++) {
            const ClientRect &b = m.buttons[i];
            ButtonHit want = (ButtonHit)(i + 1);
            uint32_t l = b.left, t = b.top, r = b.right, bot = b.bottom, midY = (t + bot) / 2;
            struct Probe {
                uint32_t x, y;
                bool hit;
            } probes[] = {
                {l + 1, t + 1, true}, {r - 1, bot - 1, true}, {l + 1, bot - 1, true},
                {r - 1, t + 1, true}, {l, midY, false},       {r, midY, false},
                {l + 1, t, false},    {l + 1, bot, false},    {r - 1, t, false},
                {r - 1, bot, false},  {l - 1, midY, false},   {r + 1, midY, false},
            };
            for (const Probe &p : probes)
                EXPECT_EQ(hitTestButtons(m, p.x, p.y), p.hit ? want : HIT_NONE)
                    << "dpi " << dpi << " button " << i << " at " << p.x << "," << p.y;
            int32_t cx, cy;
            buttonCentre(m, want, &cx, &cy);
            EXPECT_EQ(hitTestButtons(m, (uint32_t)cx, (uint32_t)cy), want) << dpi;
        }
        /* Far outside, and the 16-bit ends the window messages can carry. */
        EXPECT_EQ(hitTestButtons(m, 0, 0), HIT_NONE);
        EXPECT_EQ(hitTestButtons(m, 65535, (uint32_t)m.buttons[0].top + 5), HIT_NONE);
        EXPECT_EQ(hitTestButtons(m, (uint32_t)m.buttons[0].left + 5, 65535), HIT_NONE);
    }
}

} // namespace
