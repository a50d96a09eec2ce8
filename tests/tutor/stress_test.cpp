/* stress_test.cpp -- clicks racing the worker's re-sorts. Run under
** ThreadSanitizer as well: every use of the store must be serialised. */
#include <atomic>
#include <cstring>
#include <cstdio>
#include <thread>

#include "settings/settings.h"
#include "tutor_fixture.h"

enum { CLICKS = 20000, EDITS = 200, START_WORDS = 40 };

/* One thread answers and chooses as the buttons do; the test thread plays
** the window's edit cycles, adding a word each time so that every re-sort
** moves records (and grows the file now and then) under the clicks. No
** answer may be lost: the store's counters sum to the answers given. */
TEST_F(EngineTest, ClicksRacingResortsLoseNoAnswer)
{
    addScrambledWords(START_WORDS);
    g_engine.randomBytes = quickRandomBytes;
    g_settings.level = 6;
    EngineWindow w = win.window();
    ASSERT_EQ(startWorker(&w, 10), 1);

    std::atomic<bool> go{false}, editsDone{false};
    uint32_t clicksGiven = 0, correctGiven = 0;
    std::thread clicker([&] {
        while (!go.load())
            std::this_thread::yield();
        while (clicksGiven < CLICKS || !editsDone.load()) {
            int32_t correct = (clicksGiven % 3) != 0;
            recordAnswer(correct);
            clicksGiven++;
            correctGiven += (uint32_t)correct;
            selectNextWord();
        }
    });

    raceEdits(go, EDITS);
    editsDone.store(true);
    clicker.join();
    ASSERT_EQ(eventWait(&g_engine.idleEvent, 10000), 1);

    EXPECT_EQ(sumColumn(attemptsColumn(0)), clicksGiven);
    EXPECT_EQ(sumColumn(correctColumn(0)), correctGiven);
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    EXPECT_EQ(g_engine.store.usedCount, (uint32_t)(START_WORDS + EDITS));
    EXPECT_EQ(g_engine.stats.sessionAnswers, clicksGiven);
    EXPECT_EQ(g_engine.stats.userAttempts, clicksGiven);
    EXPECT_EQ(g_engine.log.length, g_engine.log.text ? std::strlen(g_engine.log.text) : 0);
}
