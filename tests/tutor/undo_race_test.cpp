/* undo_race_test.cpp -- answers, Skips and undos racing the worker's
** re-sorts. Run under ThreadSanitizer as well. */
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "tutor_fixture.h"

/* The clicker goes on until the edits are done, up to OPERATION_CAP: well
** below UNDO_LIMIT, so that no entry is ever forgotten (a push would then
** leave the count as it was) and slow platforms end in time. */
enum { OPERATIONS = 12000, OPERATION_CAP = 50000, RACE_EDITS = 150, RACE_WORDS = 40 };
static_assert((uint32_t)OPERATION_CAP < (uint32_t)UNDO_LIMIT, "the stack never fills");

static uint32_t undoCount()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    return g_engine.undo.count;
}

/* One thread answers, skips and undoes at random while the test thread plays
** edit cycles that add a word each, so that every re-sort moves the words
** the undo entries name. The thread keeps its own list of what it did and
** takes its newest item off for every undo: no word is deleted or renamed,
** so every entry can be undone and must be the newest. At the end each
** word's counts, the log and the figures agree with that list. */
TEST_F(EngineTest, UndoRacingResortsLosesNothing)
{
    addScrambledWords(RACE_WORDS);
    g_engine.randomBytes = quickRandomBytes;
    g_settings.level = 6;
    EngineWindow w = win.window();
    ASSERT_EQ(startWorker(&w, 10), 1);

    struct Done {
        std::string word;
        UndoVerdict verdict;
    };
    std::vector<Done> done;
    std::atomic<bool> go{false}, editsDone{false};
    uint32_t operations = 0, undos = 0, failedUndos = 0;
    std::thread clicker([&] {
        uint32_t state = 12345;
        while (!go.load())
            std::this_thread::yield();
        while ((operations < OPERATIONS || !editsDone.load()) && operations < OPERATION_CAP) {
            state = state * 1103515245u + 12345u;
            uint32_t pick = (state >> 16) % 8;
            /* Only this thread changes the stack, so what it pushed can be
            ** read after each call; the calls take the lock themselves, as
            ** the window's will. */
            uint32_t before = undoCount();
            if (pick < 3) {
                if (undoLastAnswer()) {
                    done.pop_back();
                    undos++;
                } else if (!done.empty()) {
                    failedUndos++;
                }
            } else {
                if (pick == 7) {
                    recordSkip();
                } else {
                    recordAnswer(pick != 3);
                    selectNextWord();
                }
                std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
                const UndoStack *st = &g_engine.undo;
                if (st->count != before) {
                    const UndoEntry *e = &st->entries[(st->first + st->count - 1) % st->capacity];
                    done.push_back(Done{e->word, (UndoVerdict)e->verdict});
                }
            }
            operations++;
        }
    });

    raceEdits(go, RACE_EDITS);
    editsDone.store(true);
    clicker.join();
    ASSERT_EQ(eventWait(&g_engine.idleEvent, 10000), 1);

    EXPECT_EQ(failedUndos, 0u);
    EXPECT_GT(undos, (uint32_t)OPERATIONS / 8);
    std::map<std::string, std::pair<uint32_t, uint32_t>> counts; /* word: attempts, correct */
    std::string log;
    uint32_t answers = 0, correct = 0;
    for (const Done &d : done) {
        if (d.verdict == UNDO_SKIP) continue;
        bool c = d.verdict == UNDO_CORRECT;
        counts[d.word].first++;
        counts[d.word].second += c;
        log += d.word + (c ? ", Correct\r\n" : ", Incorrect\r\n");
        answers++;
        correct += c;
    }
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    uint32_t wrong = 0;
    for (uint32_t s = 0; s < rf->usedCount; s++) {
        std::string word = wordText((int32_t)s);
        auto want = counts.count(word) ? counts[word] : std::make_pair(0u, 0u);
        wrong += field((int32_t)s, attemptsColumn(0)) != want.first ||
                 field((int32_t)s, correctColumn(0)) != want.second;
    }
    EXPECT_EQ(wrong, 0u) << "words whose counts disagree with the answers left";
    EXPECT_EQ(sumColumn(attemptsColumn(0)), answers);
    EXPECT_EQ(sumColumn(correctColumn(0)), correct);
    EXPECT_EQ(std::string(g_engine.log.text), log);
    EXPECT_EQ(g_engine.stats.sessionAnswers, answers);
    EXPECT_EQ(g_engine.stats.sessionCorrect, correct);
    EXPECT_EQ(g_engine.stats.userAttempts, answers);
    EXPECT_EQ(rf->usedCount, (uint32_t)(RACE_WORDS + RACE_EDITS));
}
