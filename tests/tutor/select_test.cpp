/* select_test.cpp -- the weighted choice of the next word and its random
** source, with the draws fixed. */
#include "settings/settings.h"
#include "tutor_fixture.h"

/* Ten words with the learner's figures; the comments give their scores on
** the easier levels / the harder ones. */
static const std::vector<WordSpec> kWords = {
    {"w0", 3, 3},        /* 10000 / 0 */
    {"w1", 3, 1},        /* 3333 / 6667 */
    {"w2", 0, 0},        /* 10001, never answered */
    {"w3", 10000, 3333}, /* 3333 / 6667 */
    {"w4", 4, 2},        /* 5000 / 5000 */
    {"w5", 5, 5},        /* 10000 / 0 */
    {"w6", 0, 0},        /* 10001, never answered */
    {"w7", 10000, 3334}, /* 3334 / 6666 */
    {"w8", 2, 0},        /* 0 / 10000 */
    {"w9", 4, 1},        /* 2500 / 7500 */
};

// One scenario of the weighted choice over the ten words of kWords: the level, the word shown
// beforehand, the values the fake source hands out, the slot expected and how many calls to the
// source the choice should make. drawsUsed may exceed the list's length, since the last draw
// repeats.
struct ChoiceCase {
    const char *what;
    int32_t level;
    int32_t shown; /* current word before the choice, -1 none */
    std::vector<uint32_t> draws;
    int32_t chosen;
    uint32_t drawsUsed;
};

// The rows run one after another on the same store. On a contiguous ten-word store a draw v lands
// on slot v % 10. So {9, 1, 8, 9, 8} on level 2 offers w9, w1, w8, w9 and w8, and w1's score of
// 3333 beats 2500 and 0. The last two rows keep drawing the shown word 4 and expect it to stay
// shown, after 1000 calls on Normal and 5000 on Hard.
static const ChoiceCase kChoices[] = {
    {"never answered wins on the hardest level", 6, -1, {8, 2, 1, 4, 9, 0, 5, 3, 7, 1}, 2, 10},
    {"first never-answered candidate wins on the easiest level",
     0,
     -1,
     {0, 5, 6, 2, 1, 3, 4, 7, 8, 9},
     6,
     10},
    {"3333 beats 2500 on Easy", 2, -1, {9, 1, 8, 9, 8}, 1, 5},
    {"equal 3333 keeps the earlier candidate", 2, -1, {3, 1, 9, 9, 9}, 3, 5},
    {"equal 3333 keeps the earlier candidate, reversed", 2, -1, {1, 3, 9, 9, 9}, 1, 5},
    {"3334 beats 3333 on Easier", 1, -1, {1, 7, 9, 9, 9, 9, 9}, 7, 7},
    {"6667 beats 6666 on Hard", 4, -1, {7, 1, 4, 4, 4}, 1, 5},
    {"equal 6667 keeps the earlier candidate on Harder", 5, -1, {3, 1, 4, 4, 4, 4, 4}, 3, 7},
    {"all correct scores 0 on Hardest: the first such wins",
     6,
     -1,
     {5, 0, 5, 0, 0, 5, 0, 5, 0, 0},
     5,
     10},
    {"Normal takes one draw whatever its score", 3, -1, {8, 2}, 8, 1},
    {"never the word just shown", 3, 4, {4, 4, 7}, 7, 3},
    {"shown word skipped within a pass on Hardest", 6, 2, {2, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 6, 11},
    {"unknown level: five candidates, inverted score", 7, -1, {0, 9, 1, 4, 8, 2}, 8, 5},
    {"negative level: five candidates, inverted score", -1, -1, {0, 9, 1, 4, 8, 2}, 8, 5},
    {"999 draws of the shown word, then one dropped: the word stays", 3, 4, {4}, 4, 1000},
    {"every pass exhausted on Hard: the word stays", 4, 4, {4}, 4, 5000},
};

// showWord refreshes the figures before each row. The checks after selectNextWord therefore show
// that the text and figures are reloaded from the chosen record, not left over from the previous
// row.
TEST_F(EngineTest, ChoiceByLevelWithFixedDraws)
{
    addWords(kWords);
    for (const ChoiceCase &c : kChoices) {
        SCOPED_TRACE(c.what);
        g_settings.level = c.level;
        showWord(c.shown);
        setDraws(c.draws);
        selectNextWord();
        EXPECT_EQ(g_engine.currentWord, c.chosen);
        EXPECT_EQ(drawsUsed(), c.drawsUsed);
        EXPECT_STREQ(g_engine.currentWordText, kWords[c.chosen].text);
        EXPECT_EQ(g_engine.stats.wordAttempts, kWords[c.chosen].attempts);
        EXPECT_EQ(g_engine.stats.wordCorrect, kWords[c.chosen].correct);
    }
}

// The recorder is hooked in as the window so that repaints can be counted. An empty store makes no
// draw and no repaint, and a single word is shown even when it is already the current word.
TEST_F(EngineTest, ChoiceInSmallStores)
{
    g_engine.window = win.window();
    setDraws({0});

    selectNextWord();
    EXPECT_EQ(g_engine.currentWord, -1) << "no word: nothing to show";
    EXPECT_EQ(drawsUsed(), 0u);
    EXPECT_EQ(win.invalidations(), 0);

    addWord("solo", 2, 1);
    selectNextWord();
    EXPECT_EQ(g_engine.currentWord, 0) << "one word is shown";
    EXPECT_STREQ(g_engine.currentWordText, "solo");
    EXPECT_EQ(win.invalidations(), 1);
    selectNextWord();
    EXPECT_EQ(g_engine.currentWord, 0) << "and stays shown";
}

/* After deletions and no sort since, the used slots have gaps: every draw
** still lands on a used slot, the n-th one. */
TEST_F(EngineTest, ChoiceMapsDrawsOntoUsedSlotsAcrossGaps)
{
    // Slots 1 and 3 are deleted without a re-sort, which leaves used slots 0, 2 and 4. Draw 3
    // wraps to the first of them, since 3 % 3 = 0.
    addWords({{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}, {"d", 0, 0}, {"e", 0, 0}});
    deleteWord(1);
    deleteWord(3);
    const struct {
        uint32_t draw;
        int32_t slot;
    } cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.draw);
        showWord(-1);
        setDraws({c.draw});
        selectNextWord();
        EXPECT_EQ(g_engine.currentWord, c.slot);
    }
    // addWord takes the first free slot, so the new word refills slot 1 rather than being
    // appended.
    int32_t refill = addWord("f");
    EXPECT_EQ(refill, 1);
    showWord(-1);
    setDraws({3});
    selectNextWord();
    EXPECT_EQ(g_engine.currentWord, 4) << "fourth of the used slots 0, 1, 2, 4";
}

// With n of 0 or 1 the result is 1, without calling the source or changing the seed.
TEST_F(EngineTest, RandomInRangeZeroAndOneTouchNothing)
{
    g_settings.randomSeed = 1234;
    setDraws({77});
    EXPECT_EQ(randomInRange(0), 1u);
    EXPECT_EQ(randomInRange(1), 1u);
    EXPECT_EQ(g_settings.randomSeed, 1234u);
    EXPECT_EQ(drawsUsed(), 0u);
}

TEST_F(EngineTest, RandomInRangeCryptographicPathLeavesItsResultInTheSeed)
{
    const struct {
        uint32_t bytes, n, result;
    } cases[] = {{0x12345678u, 10, 7}, {0x12345678u, 1000000, 419897}, {0xFFFFFFFFu, 2, 2}};
    for (const auto &c : cases) {
        setDraws({c.bytes});
        EXPECT_EQ(randomInRange(c.n), c.result);
        EXPECT_EQ(g_settings.randomSeed, c.result);
    }
}

TEST_F(EngineTest, RandomInRangeFallbackArithmetic)
{
    // failingRandomBytes makes every call fall back on the seed and tick arithmetic. The rows
    // agree with taking seed × n modulo 2^32, shifting right by 12, reducing modulo n and turning
    // 0 into n. In the third row, 10000 × 1000000 wraps to 1410065408, and 1410065408 >> 12 is
    // 344254.
    g_engine.randomBytes = failingRandomBytes;
    const struct {
        uint32_t seed, tick, n, result, seedAfter;
    } cases[] = {
        {0, 100, 10, 4, 10000},           /* seed from the tick squared */
        {300, 0x1234, 7, 6, 12284},       /* seed stepped, tick's low byte added */
        {0, 100, 1000000, 344254, 10000}, /* seed times n wraps at 2^32 */
        {0, 64, 4, 4, 4096},              /* an exact multiple of n gives n */
        {0, 1, 10, 10, 1},                /* the shift leaves 0: taken as n */
        {1, 0x100, 5, 5, 0},              /* the seed stays 0 */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seed);
        g_settings.randomSeed = c.seed;
        g_fakeTick = c.tick;
        EXPECT_EQ(randomInRange(c.n), c.result);
        EXPECT_EQ(g_settings.randomSeed, c.seedAfter);
    }
}

TEST_F(EngineTest, RandomInRangeFallbackStaysInRange)
{
    g_engine.randomBytes = failingRandomBytes;
    for (uint32_t n : {2u, 3u, 7u, 10u, 1000u, 1000000u}) {
        // The seed is reset for each n but carried from tick to tick, so the 3000 calls per n pass
        // through many seeds. The ticks are spaced 7919 apart so that their low byte varies.
        g_settings.randomSeed = 0;
        for (uint32_t tick = 0; tick < 3000; tick++) {
            g_fakeTick = tick * 7919u;
            uint32_t r = randomInRange(n);
            ASSERT_GE(r, 1u) << "n " << n << " tick " << g_fakeTick;
            ASSERT_LE(r, n) << "n " << n << " tick " << g_fakeTick;
        }
    }
}
