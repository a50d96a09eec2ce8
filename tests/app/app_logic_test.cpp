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
        size_t n = formatStatistics(c.correct, c.attempts, out);
        EXPECT_STREQ(out, c.text) << c.correct << " of " << c.attempts;
        EXPECT_EQ(n, strlen(c.text));
    }
}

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
        EXPECT_EQ(hitTestButtons(c.x, c.y), c.hit) << "x " << c.x << " y " << c.y;
}

TEST(Sizing, NeverLargerThanTheStartingSize)
{
    struct Case {
        WindowRect in, out;
    } cases[] = {
        {{100, 100, 800, 500}, {100, 100, 720, 455}}, /* both too large */
        {{100, 100, 720, 455}, {100, 100, 720, 455}}, /* exactly the limit */
        {{100, 100, 400, 200}, {100, 100, 400, 200}}, /* smaller stays */
        {{-100, 50, 620, 300}, {-100, 50, 520, 300}}, /* left edge dragged out */
        {{0, -200, 300, 355}, {0, -200, 300, 155}},   /* top edge dragged out */
    };
    for (const Case &c : cases) {
        WindowRect r = c.in;
        clampSizing(&r);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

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

class ContextMenu : public ::testing::Test
{
  protected:
    MenuState state{};
    MenuEntry entries[MENU_MAX_ENTRIES];
    int count = 0;

    void SetUp() override
    {
        static const char *names[5] = {"Ann", "Ben", "Cy", "Di", "Ed"};
        state.currentWordText = "because";
        for (int i = 0; i < 5; i++)
            state.userNames[i] = names[i];
        state.userSlot = 2;
        state.level = 5;
    }

    /* Captions top to bottom, "-" for a separator, "[" and "]" around a
    ** sub-menu, "*" before a checked item. */
    std::vector<std::string> layout()
    {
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
        for (int i = 0; i < count; i++)
            if (entries[i].kind == MENU_ITEM && caption == entries[i].caption)
                return entries[i].command;
        return 0;
    }
};

TEST_F(ContextMenu, FullMenuWithChecks)
{
    std::vector<std::string> expected = {"Edit because",
                                         "Add Word",
                                         "Report",
                                         "-",
                                         "[User",
                                         "Ann",
                                         "Ben",
                                         "*Cy",
                                         "Di",
                                         "Ed",
                                         "]",
                                         "[Level",
                                         "Easiest",
                                         "Easier",
                                         "Easy",
                                         "Normal",
                                         "Hard",
                                         "*Harder",
                                         "Hardest",
                                         "]",
                                         "-",
                                         "Transparent",
                                         "On Top",
                                         "-",
                                         "Progress Report...",
                                         "-",
                                         "Options...",
                                         "About",
                                         "Help",
                                         "Exit"};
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
    };
    for (const auto &c : commands)
        EXPECT_EQ(commandOf(c.caption), c.command) << c.caption;
}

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

    std::string word(299, '&');
    state.currentWordText = word.c_str();
    EXPECT_EQ(layout().front(), "Edit " + std::string(598, '&'));
}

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
        memset(out, 'Z', sizeof out);
        strcpy(out, c.before);
        size_t n = appendMenuText(out, c.size, c.text);
        EXPECT_STREQ(out, c.expected)
            << c.before << "|" << (c.text ? c.text : "null") << "|" << c.size;
        EXPECT_EQ(n, strlen(c.expected)) << c.expected;
        EXPECT_EQ(out[c.size], 'Z') << "wrote past " << c.size;
    }
}
