/* rename_race_test.cpp -- clicks racing re-sorts after the shown word was
** renamed, as in Word Details. Run under ThreadSanitizer as well. */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "settings/settings.h"
#include "tutor_fixture.h"

/* Each edit cycle renames the word being shown, then ends the dialog so that
** the worker re-sorts and looks for the shown word again, while another
** thread answers without pause. Every answer must be counted, and the
** answers after each re-sort on the renamed word, not on none. */
TEST_F(EngineTest, ClicksRacingResortsAfterRenamingTheShownWordLoseNoAnswer)
{
    enum { WORDS = 60, EDITS = 150 };
    addScrambledWords(WORDS);
    g_engine.randomBytes = quickRandomBytes;
    g_settings.level = 3;
    EngineWindow w = win.window();
    ASSERT_EQ(startWorker(&w, 10), 1);

    std::atomic<bool> go{false}, editsDone{false};
    uint32_t clicksGiven = 0;
    std::thread clicker([&] {
        while (!go.load())
            std::this_thread::yield();
        while (!editsDone.load() || clicksGiven < 1000) {
            recordAnswer(1);
            clicksGiven++;
            /* Half the time the same word stays shown into the next cycle. */
            if (clicksGiven % 2) selectNextWord();
        }
    });

    for (;;) {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        if (g_engine.currentWord != -1) break;
    }
    go.store(true);
    bool lost = false;
    for (int i = 0; i < EDITS && !lost; i++) {
        eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
        eventReset(&g_engine.idleEvent);
        {
            std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
            RecordFile *rf = &g_engine.store;
            lost = g_engine.currentWord < 0;
            std::snprintf(rf->textValue, sizeof rf->textValue, "r%05d", i);
            if (!lost) recfile_write_field(rf, (uint32_t)g_engine.currentWord, WORD_COLUMN_TEXT);
        }
        EXPECT_FALSE(lost) << "no word shown after re-sort " << i;
        endDetailsDialog();
    }
    editsDone.store(true);
    clicker.join();
    ASSERT_EQ(eventWait(&g_engine.idleEvent, 10000), 1);

    EXPECT_EQ(sumColumn(attemptsColumn(0)), clicksGiven);
    EXPECT_EQ(sumColumn(correctColumn(0)), clicksGiven);
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    EXPECT_EQ(g_engine.store.usedCount, (uint32_t)WORDS);
    EXPECT_EQ(g_engine.stats.sessionAnswers, clicksGiven);
}
