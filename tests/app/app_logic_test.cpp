/* app_logic_test.cpp -- the main window's, the menu's and the question box's
** computations. */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_logic.h"
#include "resources/resource.h"

// Each row is two counts and the exact text expected: the share is cut down, not rounded (2 of 3
// gives 66, not 67), and no attempts at all reads as 100%.
TEST(Statistics, TextForCounts)
{
    struct Case {
        uint32_t correct, attempts;
        const char *text;
    } cases[] = {
        {3, 4, "3 of 4 (75%)"},
        {0, 0, "0 of 0 (100%)"},
        {1, 3, "1 of 3 (33%)"},
        {2, 3, "2 of 3 (66%)"},
        {0, 7, "0 of 7 (0%)"},
        {10, 10, "10 of 10 (100%)"},
        /* correct x 100 passes 2^32 here; the share must still be true. */
        {50000000, 100000000, "50000000 of 100000000 (50%)"},
        {4294967295u, 4294967295u, "4294967295 of 4294967295 (100%)"},
        {2147483648u, 4294967295u, "2147483648 of 4294967295 (50%)"},
    };
    for (const Case &c : cases) {
        char out[STATS_TEXT_SIZE];
        // out has STATS_TEXT_SIZE bytes, which the longest row, "4294967295 of 4294967295 (100%)",
        // has to fit.
        size_t n = formatStatistics(c.correct, c.attempts, out);
        EXPECT_STREQ(out, c.text) << c.correct << " of " << c.attempts;
        EXPECT_EQ(n, strlen(c.text));
    }
}

// Probes the 96 DPI table in pairs across each edge: Correct answers for x 16 to 154 and y 268 to
// 301, so column 15, row 267 and the edges 155 and 302 miss; Incorrect covers x 236 to 374 and
// Skip 451 to 589. Points between buttons miss, and so does 65535 on either axis.
TEST(HitTest, BoundsOfTheThreeButtons)
{
    struct Case {
        uint32_t x, y;
        ButtonHit hit;
    } cases[] = {
        {15, 280, HIT_NONE},       {16, 280, HIT_CORRECT},    {154, 280, HIT_CORRECT},
        {155, 280, HIT_NONE},      {100, 267, HIT_NONE},      {100, 268, HIT_CORRECT},
        {100, 301, HIT_CORRECT},   {100, 302, HIT_NONE},      {235, 280, HIT_NONE},
        {236, 280, HIT_INCORRECT}, {374, 280, HIT_INCORRECT}, {375, 280, HIT_NONE},
        {450, 280, HIT_NONE},      {451, 280, HIT_SKIP},      {589, 301, HIT_SKIP},
        {590, 280, HIT_NONE},      {200, 280, HIT_NONE},      {500, 267, HIT_NONE},
        {500, 302, HIT_NONE},      {16, 65535, HIT_NONE},     {65535, 280, HIT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hitTestButtons(MAIN_LAYOUT, c.x, c.y), c.hit) << "x " << c.x << " y " << c.y;
}

// clampSizing pulls only the right and bottom edges back to scaledLayout's window size and keeps
// left and top, even negative: {100, 100, 800, 500} at 96 ends at right 720, bottom 455; at 192
// the limit is 1240 by 710, so left -300 gives right 940.
TEST(Sizing, NeverLargerThanTheStartingSize)
{
    struct Case {
        uint32_t dpi;
        WindowRect in, out;
    } cases[] = {
        {96, {100, 100, 800, 500}, {100, 100, 720, 455}}, /* both too large */
        {96, {100, 100, 720, 455}, {100, 100, 720, 455}}, /* exactly the limit */
        {96, {100, 100, 400, 200}, {100, 100, 400, 200}}, /* smaller stays */
        {96, {-100, 50, 620, 300}, {-100, 50, 520, 300}}, /* left edge dragged out */
        {96, {0, -200, 300, 355}, {0, -200, 300, 155}},   /* top edge dragged out */
        /* At 150 % and 200 % the limit is the window's size there. */
        {144, {100, 100, 1100, 700}, {100, 100, 1030, 633}},
        {144, {100, 100, 1030, 633}, {100, 100, 1030, 633}},
        {144, {100, 100, 800, 500}, {100, 100, 800, 500}},
        {192, {-300, 0, 2000, 2000}, {-300, 0, 940, 710}},
    };
    for (const Case &c : cases) {
        WindowRect r = c.in;
        clampSizing(&r, scaledLayout(c.dpi));
        EXPECT_EQ(r.left, c.out.left) << c.dpi;
        EXPECT_EQ(r.top, c.out.top) << c.dpi;
        EXPECT_EQ(r.right, c.out.right) << c.dpi;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.dpi;
    }
}

// Full size at one scaling must map to full size at the other, and smaller sizes scale by the
// ratio of the two full sizes, not of the DPIs: 300 high at 96 becomes 300 x 533 / 355, that is
// 450, at 144; anything above full size comes back as full size, and 0 stays 0.
TEST(Sizing, AMoveToAnotherScalingKeepsTheProportions)
{
    struct Case {
        uint32_t from, to;
        int32_t w, h, wantW, wantH;
    } cases[] = {
        {96, 144, 620, 355, 930, 533}, /* full size to full size */
        {96, 192, 620, 355, 1240, 710},  {144, 96, 930, 533, 620, 355},
        {192, 144, 1240, 710, 930, 533}, {120, 144, 775, 444, 930, 533},
        {96, 144, 400, 300, 600, 450},  /* 300 x 533 / 355 = 450.4 */
        {144, 96, 300, 200, 200, 133},  /* 200 x 355 / 533 = 133.2 */
        {96, 144, 1000, 600, 930, 533}, /* never beyond the full size */
        {96, 96, 500, 300, 500, 300},    {144, 192, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t w, h;
        sizeAtNewDpi(c.w, c.h, c.from, c.to, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.w << " from " << c.from << " to " << c.to;
        EXPECT_EQ(h, c.wantH) << c.h << " from " << c.from << " to " << c.to;
    }
}

/* A placement as the settings file holds it, with a normal rectangle. */
static SavedPlacement placementAt(int32_t show, int32_t l, int32_t t, int32_t r, int32_t b)
{
    // Only the show state and the four normal edges vary; the leading 44 and the -1 read back as
    // maxX are fixed, so the placement test can check that fitPlacement leaves them alone.
    return SavedPlacement{44, 0, show, 0, 0, -1, -1, l, t, r, b};
}

// The rows require that a rectangle of full size at some scaling (620 by 355, 775 by 444, 930 by
// 533, 1240 by 710) becomes full size here with its left and top kept, a larger one is cut to full
// size, a smaller one stays, and corners the wrong way round give full size.
TEST(Placement, FittedToTheScalingAndTheScreen)
{
    const WindowRect screen = {0, 0, 1024, 768};
    struct Case {
        uint32_t dpi;
        WindowRect area;
        int32_t show;
        WindowRect saved, want; /* the normal rectangle as saved and as applied */
    } cases[] = {
        /* saved and shown at 100 %: as read */
        {96, screen, 1, {40, 30, 560, 330}, {40, 30, 560, 330}},
        /* full size at 100 %: as read */
        {96, screen, 1, {100, 50, 720, 405}, {100, 50, 720, 405}},
        /* full at 150 %, shown at 100 % */
        {96, screen, 1, {40, 30, 970, 563}, {40, 30, 660, 385}},
        /* full at 100 %, shown at 150 % */
        {144, screen, 1, {40, 30, 660, 385}, {40, 30, 970, 563}},
        /* full at 125 %, shown at 200 % */
        {192, {0, 0, 2000, 1200}, 1, {0, 0, 775, 444}, {0, 0, 1240, 710}},
        /* smaller by hand at 100 %, shown at 150 % */
        {144, screen, 1, {40, 30, 440, 330}, {40, 30, 440, 330}},
        /* smaller at 200 %, too large at 100 % */
        {96, screen, 1, {10, 10, 1010, 610}, {10, 10, 630, 365}},
        /* full at 200 %, far right and low */
        {96, screen, 1, {2000, 1500, 3240, 2210}, {404, 413, 1024, 768}},
        /* above and left of the screen */
        {96, screen, 1, {-3000, -2000, -2380, -1645}, {0, 0, 620, 355}},
        /* partly beyond the right edge at an unchanged scaling: as read */
        {96, screen, 1, {700, 100, 1320, 455}, {700, 100, 1320, 455}},
        /* the same, saved full size at 150 %: brought within */
        {96, screen, 1, {700, 100, 1630, 633}, {404, 100, 1024, 455}},
        /* grown by the scaling beyond a smaller work area: at its corner */
        {192, {0, 0, 800, 600}, 1, {50, 50, 670, 405}, {0, 0, 1240, 710}},
        /* on a second monitor, over its left edge: as read */
        {96, {1920, 0, 3840, 1040}, 1, {1800, 100, 2420, 455}, {1800, 100, 2420, 455}},
        /* beyond the second monitor's right edge, wholly: brought onto it */
        {96, {1920, 0, 3840, 1040}, 1, {4000, 100, 4620, 455}, {3220, 100, 3840, 455}},
        /* minimised: the normal rectangle still fitted */
        {144, screen, 2, {40, 30, 660, 385}, {40, 30, 970, 563}},
        /* no work area known: not moved */
        {96, {0, 0, 0, 0}, 1, {5000, 5000, 5620, 5355}, {5000, 5000, 5620, 5355}},
        /* corners swapped */
        {96, screen, 1, {300, 300, 100, 100}, {300, 300, 920, 655}},
        /* corners at the ends of the range */
        {96, screen, 1, {INT32_MAX, INT32_MAX, 0, 0}, {404, 413, 1024, 768}},
        {96, screen, 1, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 620, 355}},
    };
    for (const Case &c : cases) {
        SavedPlacement p =
            placementAt(c.show, c.saved.left, c.saved.top, c.saved.right, c.saved.bottom);
        // A resized rectangle, or one wholly outside the work area, is shifted just enough to lie
        // within it: 1240 by 710 at {2000, 1500} becomes 620 by 355 at 1024 - 620 = 404, 768 - 355
        // = 413; one larger than the area sits at its top-left, while an unresized one partly
        // outside, or any under an empty area, stays where read.
        fitPlacement(&p, scaledLayout(c.dpi), c.area);
        std::string at = "case " + std::to_string(&c - cases);
        EXPECT_EQ(p.normalLeft, c.want.left) << at;
        EXPECT_EQ(p.normalTop, c.want.top) << at;
        EXPECT_EQ(p.normalRight, c.want.right) << at;
        EXPECT_EQ(p.normalBottom, c.want.bottom) << at;
        // Fitting must not touch the show state, a minimised 2 included, nor the fields
        // placementAt fixes.
        EXPECT_EQ(p.showCmd, c.show) << at;
        EXPECT_EQ(p.length, 44) << at;
        EXPECT_EQ(p.maxX, -1) << at;
    }
}

/* What makePlacementSafe adds, fitted at any scaling: the window never
** hidden, and a rectangle no larger than the window there. */
TEST(Placement, DamagedShowStateAndSizeMadeSafeAtEveryScaling)
{
    // A work area larger than the window at all four scalings, while the saved rectangle, 3980 by
    // 2980, is larger than every full size, so each comes back exactly at that scaling's size.
    const WindowRect screen = {0, 0, 4000, 3000};
    for (uint32_t dpi : {96u, 120u, 144u, 192u}) {
        MainLayout m = scaledLayout(dpi);
        // 0, 3 and -7 are all expected back as 1, unlike the 2 kept in the previous test.
        for (int32_t show : {0, 3, -7}) {
            SavedPlacement p = placementAt(show, 10, 10, 3990, 2990);
            fitPlacement(&p, m, screen);
            EXPECT_EQ(p.showCmd, 1) << dpi << " " << show;
            EXPECT_EQ(p.normalRight - p.normalLeft, m.windowWidth) << dpi;
            EXPECT_EQ(p.normalBottom - p.normalTop, m.windowHeight) << dpi;
        }
    }
}

// centredOrigin halves the screen less the window and rounds toward minus infinity, not toward
// zero as C++ division does: (768 - 355) / 2 = 206.5 gives 206, (619 - 620) / 2 = -0.5 gives -1,
// (300 - 355) / 2 = -27.5 gives -28.
TEST(Centring, HalvesRoundDown)
{
    struct Case {
        int32_t sw, sh, x, y;
    } cases[] = {
        {1024, 768, 202, 206}, {1025, 769, 202, 207},
        {620, 355, 0, 0},      {619, 354, -1, -1}, /* a screen smaller than the window */
        {600, 300, -10, -28},
    };
    for (const Case &c : cases) {
        int32_t x, y;
        centredOrigin(c.sw, c.sh, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, &x, &y);
        EXPECT_EQ(x, c.x) << c.sw;
        EXPECT_EQ(y, c.y) << c.sh;
    }
}

// Everything after the last backslash goes and the backslash stays; with no backslash, or an empty
// text, the path is left as it was.
TEST(InstallDir, CutAfterLastBackslash)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"C:\\Program Files\\Lumora\\Lumora.exe", "C:\\Program Files\\Lumora\\"},
        {"Z:\\tmp\\run 1\\other.exe", "Z:\\tmp\\run 1\\"},
        {"C:\\Lumora.exe", "C:\\"},
        {"Lumora.exe", "Lumora.exe"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char path[600];
        strcpy(path, c.in);
        cutAfterLastBackslash(path);
        EXPECT_STREQ(path, c.out);
    }
}

// Builds the context menu from a MenuState the tests change field by field; entries receives the
// built menu and count how many entries buildContextMenu filled.
class ContextMenu : public ::testing::Test
{
  protected:
    MenuState state{};
    MenuEntry entries[MENU_MAX_ENTRIES];
    int count = 0;

    void SetUp() override
    {
        // Static, so the pointers stored in state stay valid after SetUp returns.
        static const char *names[5] = {"Ann", "Ben", "Cy", "Di", "Ed"};
        state.currentWordText = "because";
        for (int i = 0; i < 5; i++)
            state.userNames[i] = names[i];
        // Slot and level count from zero: slot 2 is Cy and level 5 is Harder, the two items the
        // full menu shows checked.
        state.userSlot = 2;
        state.level = 5;
    }

    /* Captions top to bottom, "-" for a separator, "[" and "]" around a
    ** sub-menu, "*" before a checked item. */
    std::vector<std::string> layout()
    {
        // Each call builds the menu afresh and resets count, so commandOf and the lookups below
        // see only the latest build.
        count = buildContextMenu(&state, entries);
        std::vector<std::string> out;
        for (int i = 0; i < count; i++) {
            const MenuEntry &e = entries[i];
            switch (e.kind) {
            case MENU_ITEM: out.push_back(std::string(e.checked ? "*" : "") + e.caption); break;
            case MENU_SEPARATOR: out.push_back("-"); break;
            case MENU_SUBMENU: out.push_back(std::string("[") + e.caption); break;
            case MENU_END: out.push_back("]"); break;
            }
        }
        return out;
    }

    uint32_t commandOf(const std::string &caption)
    {
        // Only plain items are searched, so separators and sub-menu headers never match, and 0
        // stands for an item that is not in the menu.
        for (int i = 0; i < count; i++)
            if (entries[i].kind == MENU_ITEM && caption == entries[i].caption)
                return entries[i].command;
        return 0;
    }
};

// Learners are 2200 plus their slot (Ann 2200, Ed 2204) and levels 2210 plus their index (Easiest
// 2210, Hardest 2216); Undo is listed though canUndo is zero, and Transparent and On Top are
// unchecked because the fixture leaves both zero.
TEST_F(ContextMenu, FullMenuWithChecks)
{
    std::vector<std::string> expected = {
        "Edit because", "Add Word", "Report", "-",          "[User",   "Ann",     "Ben",
        "*Cy",          "Di",       "Ed",     "]",          "[Level",  "Easiest", "Easier",
        "Easy",         "Normal",   "Hard",   "*Harder",    "Hardest", "]",       "-",
        "Undo\tCtrl+Z", "Reset Cy's results...", "-", "Transparent",  "On Top",   "-",
        "Progress Report...", "-", "Options...", "About",   "Help",    "Exit"};
    EXPECT_EQ(layout(), expected);
    struct {
        const char *caption;
        uint32_t command;
    } commands[] = {
        {"Edit because", CMD_EDIT_WORD},
        {"Add Word", CMD_ADD_WORD},
        {"Report", CMD_REPORT},
        {"Ann", 2200},
        {"Ed", 2204},
        {"Easiest", 2210},
        {"Hardest", 2216},
        {"Transparent", CMD_TRANSPARENT},
        {"On Top", CMD_ON_TOP},
        {"Progress Report...", CMD_PROGRESS_REPORT},
        {"Options...", CMD_OPTIONS},
        {"About", CMD_ABOUT},
        {"Help", CMD_HELP},
        {"Exit", CMD_EXIT},
        {"Undo\tCtrl+Z", 2004},
        {"Reset Cy's results...", 2006},
    };
    for (const auto &c : commands)
        EXPECT_EQ(commandOf(c.caption), c.command) << c.caption;
}

// With the Results Report open the three word items and the separator after them go, so the menu
// opens on the User sub-menu, while Exit, Progress Report and the rest stay.
TEST_F(ContextMenu, ReportOpenDropsTheWordEntries)
{
    state.reportOpen = 1;
    std::vector<std::string> menu = layout();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front(), "[User");
    EXPECT_EQ(commandOf("Add Word"), 0u);
    EXPECT_EQ(commandOf("Report"), 0u);
    EXPECT_EQ(commandOf("Exit"), (uint32_t)CMD_EXIT);
    EXPECT_EQ(commandOf("Progress Report..."), (uint32_t)CMD_PROGRESS_REPORT);
}

// Only the value 1 checks an item: 2 leaves it unchecked just as 0 does.
TEST_F(ContextMenu, ToggleChecksOnlyForExactlyOne)
{
    struct Case {
        int32_t transparent, onTop;
        const char *t, *o;
    } cases[] = {
        {1, 1, "*Transparent", "*On Top"},
        {0, 0, "Transparent", "On Top"},
        {2, 2, "Transparent", "On Top"},
    };
    for (const Case &c : cases) {
        state.transparent = c.transparent;
        state.onTop = c.onTop;
        std::vector<std::string> menu = layout();
        EXPECT_NE(std::find(menu.begin(), menu.end(), c.t), menu.end()) << c.t;
        EXPECT_NE(std::find(menu.begin(), menu.end(), c.o), menu.end()) << c.o;
    }
}

// A slot past the five names and a level past the seven levels check nothing at all, and a
// 299-character word appears whole after "Edit ".
TEST_F(ContextMenu, LongWordAndOutOfRangeChoices)
{
    std::string word(299, 'w');
    state.currentWordText = word.c_str();
    state.userSlot = 7;
    state.level = 9;
    std::vector<std::string> menu = layout();
    EXPECT_EQ(menu.front(), "Edit " + word);
    for (const std::string &line : menu)
        EXPECT_NE(line[0], '*') << line;
}

// Every "&" in the shown word and in the learners' names is doubled so that none is taken as a
// menu mnemonic marker; "&&" becomes "&&&&".
TEST_F(ContextMenu, AmpersandsInTheWordAndNamesAreDoubled)
{
    state.currentWordText = "R&B";
    state.userNames[0] = "Ann & Bob";
    state.userNames[4] = "&&";
    std::vector<std::string> menu = layout();
    EXPECT_EQ(menu.front(), "Edit R&&B");
    EXPECT_EQ(commandOf("Ann && Bob"), 2200u);
    EXPECT_EQ(commandOf("&&&&"), 2204u);
    EXPECT_EQ(commandOf("Options..."), (uint32_t)CMD_OPTIONS);

    // The worst case: 299 ampersands double to 598, and the caption, 603 characters with "Edit ",
    // must still hold them all.
    std::string word(299, '&');
    state.currentWordText = word.c_str();
    EXPECT_EQ(layout().front(), "Edit " + std::string(598, '&'));
}

// appendMenuText adds text after what out holds, size being the whole buffer, and never splits a
// doubled "&": "ab&c" in 4 bytes leaves room for three characters, so after "ab" the pair no
// longer fits and it stops there. A null text adds nothing.
TEST(MenuText, AmpersandsDoubledAndCutWhole)
{
    struct Case {
        const char *before;
        const char *text;
        size_t size;
        const char *expected;
    } cases[] = {
        {"", "because", 20, "because"},
        {"", "R&B", 20, "R&&B"},
        {"", "a&&b", 20, "a&&&&b"},
        {"", "&", 20, "&&"},
        {"", "end&", 20, "end&&"},
        {"Edit ", "R&B", 20, "Edit R&&B"},
        {"", "", 20, ""},
        {"", nullptr, 20, ""},
        /* Cut at the buffer: whole characters, an "&" only with its double. */
        {"", "abcdef", 4, "abc"},
        {"", "ab&c", 4, "ab"},
        {"", "ab&c", 5, "ab&&"},
        {"", "a&", 3, "a"},
        {"", "&", 2, ""},
        {"", "abc", 1, ""},
        {"Edit ", "x", 6, "Edit "},
    };
    for (const Case &c : cases) {
        char out[32];
        // Filling with 'Z' first lets the check on out[c.size] catch any byte, terminator
        // included, written past the given size.
        memset(out, 'Z', sizeof out);
        strcpy(out, c.before);
        size_t n = appendMenuText(out, c.size, c.text);
        EXPECT_STREQ(out, c.expected)
            << c.before << "|" << (c.text ? c.text : "null") << "|" << c.size;
        EXPECT_EQ(n, strlen(c.expected)) << c.expected;
        EXPECT_EQ(out[c.size], 'Z') << "wrote past " << c.size;
    }
}

/* Undo shows what it takes back, "&" doubled, and is greyed with nothing to
** take back; the reset names the current learner, or the slot for a learner
** without a name. Both stay while the Results Report is open. */
TEST_F(ContextMenu, UndoAndResetItems)
{
    auto item = [&](uint32_t command) -> const MenuEntry * {
        for (int i = 0; i < count; i++)
            if (entries[i].kind == MENU_ITEM && entries[i].command == command) return &entries[i];
        return nullptr;
    };
    layout();
    ASSERT_NE(item(CMD_UNDO), nullptr);
    // With canUndo zero, Undo is the only greyed entry in the whole menu.
    EXPECT_EQ(item(CMD_UNDO)->grayed, 1);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(entries[i].grayed, entries[i].command == CMD_UNDO) << entries[i].caption;

    state.undoCaption = "Undo \"R&B\": Correct (Ann & Bob)";
    state.canUndo = 1;
    state.reportOpen = 1;
    state.userSlot = 3;
    // An empty name makes the reset item name the slot counted from one: slot 3 reads as "learner
    // 4".
    state.userNames[3] = "";
    layout();
    ASSERT_NE(item(CMD_UNDO), nullptr);
    // The undo caption has its ampersands doubled and the shortcut appended after a tab, and is
    // active once canUndo is set, even with the report open.
    EXPECT_STREQ(item(CMD_UNDO)->caption, "Undo \"R&&B\": Correct (Ann && Bob)\tCtrl+Z");
    EXPECT_EQ(item(CMD_UNDO)->grayed, 0);
    ASSERT_NE(item(CMD_RESET_LEARNER), nullptr);
    EXPECT_STREQ(item(CMD_RESET_LEARNER)->caption, "Reset learner 4's results...");

    state.userNames[3] = "Di & Eve";
    layout();
    EXPECT_STREQ(item(CMD_RESET_LEARNER)->caption, "Reset Di && Eve's results...");

    /* The longest caption undoCaption makes, all "&", still fits whole. */
    std::string longest = "Undo \"" + std::string(63, '&') + "\": Incorrect (" +
                          std::string(99, '&') + ")";
    state.undoCaption = longest.c_str();
    layout();
    std::string caption = item(CMD_UNDO)->caption;
    // Doubling adds one character per "&", 63 in the word and 99 in the name, plus the seven of
    // the tab and "Ctrl+Z".
    EXPECT_EQ(caption.size(), longest.size() + 63 + 99 + strlen("\tCtrl+Z"));
    EXPECT_EQ(caption.substr(caption.size() - 7), "\tCtrl+Z");
}

// The question says "answers", "answer" for one and a separate sentence for none; learnerLabel
// with an empty name and slot 0 gives "learner 1", and resetQuestionText returns out, so it is
// compared directly.
TEST(ResetQuestion, NamesTheLearnerAndTheCount)
{
    char out[400], label[100];
    EXPECT_STREQ(resetQuestionText("Ann", 57, out, sizeof out),
                 "Clear all of Ann's results? 57 answers will be cleared. A copy of the word "
                 "list is kept as \"LUDB.lbf Before reset\".");
    EXPECT_STREQ(resetQuestionText("Ann", 1, out, sizeof out),
                 "Clear all of Ann's results? 1 answer will be cleared. A copy of the word "
                 "list is kept as \"LUDB.lbf Before reset\".");
    EXPECT_STREQ(resetQuestionText(learnerLabel("", 0, label, sizeof label), 0, out, sizeof out),
                 "Clear all of learner 1's results? There are no answers to clear. A copy of "
                 "the word list is kept as \"LUDB.lbf Before reset\".");
    // A 99-character name and the largest count still fit in 400 bytes, with the name right after
    // "Clear all of ".
    std::string name(99, 'n');
    EXPECT_EQ(std::string(resetQuestionText(name.c_str(), 4294967295u, out, sizeof out))
                  .find(name + "'s results? 4294967295 answers"),
              strlen("Clear all of "));
}

/* Each key with and without Ctrl, and held down. */
TEST(Keys, DrillKeyMap)
{
    // Each key is tried plain, with Ctrl (second argument 1) and held (third argument 1); a key
    // with a plain action reports KEY_REPEAT when held, so Backspace repeats while Z, which acts
    // only with Ctrl, gives nothing.
    struct Case {
        uint32_t vk;
        KeyAction plain, withCtrl;
    } cases[] = {
        {0x27, KEY_CORRECT, KEY_CORRECT},     /* Right arrow */
        {0x0D, KEY_CORRECT, KEY_CORRECT},     /* Enter */
        {'C', KEY_CORRECT, KEY_NONE},         /* Ctrl+C is no answer */
        {'1', KEY_CORRECT, KEY_NONE},
        {0x61, KEY_CORRECT, KEY_NONE},        /* keypad 1 */
        {0x22, KEY_CORRECT, KEY_CORRECT},     /* Page Down, a presenter's "next" */
        {0x25, KEY_INCORRECT, KEY_INCORRECT}, /* Left arrow */
        {'X', KEY_INCORRECT, KEY_NONE},
        {'2', KEY_INCORRECT, KEY_NONE},
        {0x62, KEY_INCORRECT, KEY_NONE},
        {0x21, KEY_INCORRECT, KEY_INCORRECT}, /* Page Up, a presenter's "back" */
        {0x28, KEY_SKIP, KEY_SKIP},           /* Down arrow */
        {0x20, KEY_SKIP, KEY_SKIP},           /* Space */
        {'S', KEY_SKIP, KEY_NONE},
        {'3', KEY_SKIP, KEY_NONE},
        {0x63, KEY_SKIP, KEY_NONE},
        {0x08, KEY_UNDO, KEY_UNDO}, /* Backspace */
        {'Z', KEY_NONE, KEY_UNDO},
        /* Keys the window leaves as they were. */
        {0x26, KEY_NONE, KEY_NONE}, /* Up arrow */
        {0x1B, KEY_NONE, KEY_NONE}, /* Escape */
        {0x09, KEY_NONE, KEY_NONE}, /* Tab */
        {0x79, KEY_NONE, KEY_NONE}, /* F10 */
        {0x5D, KEY_NONE, KEY_NONE}, /* the menu key */
        {'4', KEY_NONE, KEY_NONE},
        {0x60, KEY_NONE, KEY_NONE}, /* keypad 0 */
        {0x64, KEY_NONE, KEY_NONE}, /* keypad 4 */
        {'A', KEY_NONE, KEY_NONE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keyAction(c.vk, 0, 0), c.plain) << std::hex << c.vk;
        EXPECT_EQ(keyAction(c.vk, 1, 0), c.withCtrl) << std::hex << c.vk << " with Ctrl";
        EXPECT_EQ(keyAction(c.vk, 0, 1), c.plain == KEY_NONE ? KEY_NONE : KEY_REPEAT)
            << std::hex << c.vk << " held";
    }
}
