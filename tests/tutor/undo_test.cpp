/* undo_test.cpp -- taking back answers and Skips: counts, figures, log. */
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tutor_fixture.h"
#include "util/text.h"

namespace
{

/* What an answer changes, as seen before it: undoing it must bring it all back. */
struct Snapshot {
    std::vector<uint32_t> columns; /* columns 2..13 of every slot */
    std::string log;
    SessionStats stats;
};

enum Act { CORRECT, INCORRECT, SKIP };
struct Step {
    int32_t slot;
    Act act;
};

class UndoTest : public EngineTest
{
  protected:
    Snapshot snapshot()
    {
        Snapshot s;
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        for (uint32_t slot = 0; slot < g_engine.store.usedCount; slot++)
            for (uint32_t k = 2; k <= 13; k++)
                s.columns.push_back(field((int32_t)slot, k));
        s.log = g_engine.log.text;
        s.stats = g_engine.stats;
        return s;
    }
    void expectState(const Snapshot &want)
    {
        Snapshot got = snapshot();
        EXPECT_EQ(got.columns, want.columns);
        EXPECT_EQ(got.log, want.log);
        EXPECT_EQ(g_engine.log.length, want.log.size());
        EXPECT_EQ(got.stats.sessionAnswers, want.stats.sessionAnswers);
        EXPECT_EQ(got.stats.sessionCorrect, want.stats.sessionCorrect);
        EXPECT_EQ(got.stats.userAttempts, want.stats.userAttempts);
        EXPECT_EQ(got.stats.userCorrect, want.stats.userCorrect);
        EXPECT_EQ(got.stats.wordAttempts, want.stats.wordAttempts);
        EXPECT_EQ(got.stats.wordCorrect, want.stats.wordCorrect);
    }
    void perform(const Step &s)
    {
        showWord(s.slot);
        if (s.act == SKIP)
            recordSkip();
        else
            recordAnswer(s.act == CORRECT);
    }
    std::string caption()
    {
        char text[UNDO_CAPTION_SIZE];
        undoCaption(text, sizeof text);
        return text;
    }
    int32_t shown()
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        return g_engine.currentWord;
    }
    void rename(int32_t slot, const char *text)
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        text_copy(g_engine.store.textValue, sizeof g_engine.store.textValue, text);
        recfile_write_field(&g_engine.store, (uint32_t)slot, WORD_COLUMN_TEXT);
    }
};

} // namespace

/* Each run of steps is undone step by step, newest first: after each undo
** the store, the log and all six figures are as they were just before that
** step, and its word is shown again. Draws always give slot 0, so a Skip
** from another slot moves to it. */
TEST_F(UndoTest, EachUndoRestoresTheStateBeforeItsStep)
{
    static const std::vector<Step> runs[] = {
        {{1, CORRECT}},
        {{1, INCORRECT}},
        {{2, SKIP}},
        {{1, CORRECT}, {1, CORRECT}, {2, INCORRECT}, {0, CORRECT}, {1, INCORRECT}},
        {{2, INCORRECT}, {1, SKIP}, {2, CORRECT}, {2, SKIP}, {0, INCORRECT}},
    };
    addWords({{"said", 4, 3}, {"ship", 2, 0}, {"the, end", 0, 0}});
    for (const std::vector<Step> &run : runs) {
        SCOPED_TRACE(::testing::PrintToString(run.size()) + " steps");
        refreshUserStats();
        std::vector<Snapshot> before;
        for (const Step &s : run) {
            showWord(s.slot);
            before.push_back(snapshot());
            perform(s);
        }
        for (size_t i = run.size(); i-- > 0;) {
            SCOPED_TRACE(i);
            EXPECT_EQ(canUndo(), 1);
            ASSERT_EQ(undoLastAnswer(), 1);
            EXPECT_EQ(shown(), run[i].slot);
            EXPECT_EQ(g_engine.currentWordText, wordText(run[i].slot));
            expectState(before[i]);
        }
        EXPECT_EQ(canUndo(), 0);
    }
}

TEST_F(UndoTest, NothingToUndo)
{
    addWords({{"a", 3, 2}, {"b"}});
    showWord(1);
    recordSkip(); /* to slot 0 */
    showWord(0);
    recordSkip(); /* every draw gives slot 0: no other word, nothing to take back */
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(shown(), 1);

    Snapshot before = snapshot();
    EXPECT_EQ(canUndo(), 0);
    EXPECT_EQ(caption(), "Undo");
    EXPECT_EQ(undoLastAnswer(), 0);
    EXPECT_EQ(shown(), 1);
    expectState(before);

    /* An answer with no word shown leaves no entry either. */
    showWord(-1);
    recordAnswer(1);
    EXPECT_EQ(canUndo(), 0);
}

/* The caption names what Undo takes back next, skipping entries whose word
** is gone; another learner's answer carries that learner's name. Texts are
** as written ("&" stays single) and cut to the buffer. */
TEST_F(UndoTest, CaptionNamesWhatUndoTakesBack)
{
    addWords({{"said"}, {"R&B"}, {"gone"}});
    EXPECT_EQ(caption(), "Undo");
    perform({0, CORRECT});
    EXPECT_EQ(caption(), "Undo \"said\": Correct");
    perform({1, INCORRECT});
    EXPECT_EQ(caption(), "Undo \"R&B\": Incorrect");
    perform({1, SKIP});
    EXPECT_EQ(caption(), "Undo \"R&B\": Skip");
    g_settings.userSlot = 3;
    refreshUserStats();
    EXPECT_EQ(caption(), "Undo \"R&B\": Skip (Tib)");
    perform({2, CORRECT});
    EXPECT_EQ(caption(), "Undo \"gone\": Correct");
    deleteWord(2);
    EXPECT_EQ(caption(), "Undo \"R&B\": Skip (Tib)") << "the entry of a deleted word is passed";
    EXPECT_EQ(canUndo(), 1);

    char small[12];
    EXPECT_EQ(undoCaption(small, sizeof small), 1);
    EXPECT_STREQ(small, "Undo \"R&B\":");
    char none[1] = {'x'};
    EXPECT_EQ(undoCaption(none, 0), 1);
    EXPECT_EQ(none[0], 'x');
}

/* A change of learner keeps the stack: each entry lowers the counts of the
** learner who answered. The shown figures are the current learner's: Total
** follows only that learner's entries, Session only answers given since the
** change. */
TEST_F(UndoTest, AcrossALearnerChange)
{
    addWords({{"said", 5, 4}, {"ship", 1, 1}});
    for (uint32_t u : {1u, 2u}) {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        g_engine.store.intValue = 7;
        recfile_write_field(&g_engine.store, 0, attemptsColumn(u));
        recfile_write_field(&g_engine.store, 0, correctColumn(u));
    }
    refreshUserStats();
    perform({0, CORRECT}); /* learner 0 */
    perform({1, INCORRECT});
    g_settings.userSlot = 2;
    refreshUserStats();
    perform({0, INCORRECT}); /* learner 2 */
    EXPECT_EQ(field(0, attemptsColumn(2)), 8u);

    /* Learner 2's own answer: every figure follows. */
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(field(0, attemptsColumn(2)), 7u);
    EXPECT_EQ(field(0, correctColumn(2)), 7u);
    EXPECT_EQ(g_engine.stats.sessionAnswers, 0u);
    EXPECT_EQ(g_engine.stats.userAttempts, 7u);
    EXPECT_EQ(g_engine.stats.userCorrect, 7u);

    /* Learner 0's answers: their counts go back, learner 2's figures stay. */
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(field(1, attemptsColumn(0)), 1u);
    EXPECT_EQ(field(1, correctColumn(0)), 1u);
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(field(0, attemptsColumn(0)), 5u);
    EXPECT_EQ(field(0, correctColumn(0)), 4u);
    EXPECT_EQ(field(0, attemptsColumn(2)), 7u);
    EXPECT_EQ(field(0, attemptsColumn(1)), 7u);
    EXPECT_EQ(g_engine.stats.userAttempts, 7u);
    EXPECT_EQ(g_engine.stats.userCorrect, 7u);
    EXPECT_EQ(g_engine.stats.sessionAnswers, 0u);
    EXPECT_EQ(g_engine.stats.wordAttempts, 7u) << "the word figures are the current learner's";
    EXPECT_STREQ(g_engine.log.text, "");

    /* Back to learner 0 after the undo: the figures are the store's. */
    g_settings.userSlot = 0;
    refreshUserStats();
    EXPECT_EQ(g_engine.stats.userAttempts, 6u);
    EXPECT_EQ(g_engine.stats.userCorrect, 5u);
}

/* Answers given before a refresh (the Options' OK) are no longer in the
** Session figures, but still in Total. The answer after the refresh stays in
** Session when its word was deleted, so its entry is passed over. */
TEST_F(UndoTest, SessionFiguresHoldOnlyAnswersSinceTheirLastStart)
{
    addWords({{"a"}, {"b"}, {"c"}});
    refreshUserStats();
    perform({0, CORRECT});
    refreshUserStats();
    perform({1, CORRECT});
    perform({2, CORRECT});
    deleteWord(1);
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(g_engine.stats.sessionAnswers, 1u);
    EXPECT_EQ(g_engine.stats.userCorrect, 2u);
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(g_engine.stats.sessionAnswers, 1u);
    EXPECT_EQ(g_engine.stats.sessionCorrect, 1u);
    EXPECT_EQ(g_engine.stats.userAttempts, 1u);
    EXPECT_EQ(g_engine.stats.userCorrect, 1u);
    EXPECT_EQ(field(0, attemptsColumn(0)), 0u);
}

/* A re-sort moves every word; the entries find theirs by text. */
TEST_F(UndoTest, AcrossAResort)
{
    addWords({{"m"}, {"n"}, {"o"}});
    perform({1, CORRECT});   /* "n" */
    perform({2, INCORRECT}); /* "o" */
    addWord("a");
    addWord("b");
    showWord(0);
    resortAndRelocate();
    ASSERT_EQ(wordText(3), "n");
    ASSERT_EQ(wordText(1), "b") << "the old slots of the entries hold other words now";
    ASSERT_EQ(wordText(2), "m");

    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(wordText(shown()), "o");
    EXPECT_EQ(field(4, attemptsColumn(0)), 0u);
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(field(3, attemptsColumn(0)), 0u);
    EXPECT_EQ(field(3, correctColumn(0)), 0u);
    EXPECT_EQ(sumColumn(attemptsColumn(0)), 0u);
    EXPECT_STREQ(g_engine.log.text, "");
}

/* After a re-sort the search finds the word among equal texts: the stable
** sort keeps their order, so the nearest to the old slot is the one
** answered. */
TEST_F(UndoTest, AmongEqualWordsAfterAResort)
{
    addWords({{"k"}, {"b", 1, 1}, {"b", 2, 2}, {"q"}, {"b", 3, 3}});
    perform({4, INCORRECT});
    addWord("a");
    showWord(0);
    resortAndRelocate();
    ASSERT_EQ(wordText(4), "k");
    ASSERT_EQ(field(3, attemptsColumn(0)), 4u);

    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(field(3, attemptsColumn(0)), 3u);
    EXPECT_EQ(field(3, correctColumn(0)), 3u);
    EXPECT_EQ(field(2, attemptsColumn(0)), 2u);
    EXPECT_EQ(field(1, attemptsColumn(0)), 1u);
}

/* The entry of a word renamed or deleted since cannot be undone: it is
** forgotten, its line stays in the log, and the older entries still work,
** whatever lines stand after theirs. */
TEST_F(UndoTest, RenamedOrDeletedWordsArePassedOver)
{
    addWords({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
    perform({0, CORRECT});
    perform({1, INCORRECT});
    perform({2, CORRECT});
    perform({3, SKIP});
    perform({4, INCORRECT});
    rename(1, "bee");
    deleteWord(3);
    deleteWord(4);

    ASSERT_EQ(undoLastAnswer(), 1) << "e deleted, d deleted: c";
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(field(2, attemptsColumn(0)), 0u);
    EXPECT_STREQ(g_engine.log.text, "a, Correct\r\nb, Incorrect\r\ne, Incorrect\r\n");
    ASSERT_EQ(undoLastAnswer(), 1) << "b renamed: a";
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(field(0, attemptsColumn(0)), 0u);
    EXPECT_EQ(field(1, attemptsColumn(0)), 1u) << "the renamed word keeps its answer";
    EXPECT_STREQ(g_engine.log.text, "b, Incorrect\r\ne, Incorrect\r\n");
    EXPECT_EQ(g_engine.stats.sessionAnswers, 2u);
    EXPECT_EQ(g_engine.stats.userAttempts, 2u);
    EXPECT_EQ(undoLastAnswer(), 0);

    /* Forgotten for good: naming the word back brings no entry back. */
    rename(1, "b");
    EXPECT_EQ(canUndo(), 0);
}

/* Of two words with the same text, the one nearest the old slot is taken. */
TEST_F(UndoTest, DuplicateWordsTakeTheNearest)
{
    addWords({{"x"}, {"twin"}, {"y"}, {"z"}, {"twin"}});
    perform({4, CORRECT});
    rename(4, "zz");
    rename(3, "twin");
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(shown(), 3);
}

/* Counts changed behind the entries' back: never below zero, and correct
** never above attempts. */
TEST_F(UndoTest, CountsStayConsistent)
{
    struct Case {
        Act act;
        uint32_t a, c; /* the word's counts when Undo comes */
        uint32_t wantA, wantC;
    };
    static const Case cases[] = {
        {INCORRECT, 3, 3, 2, 2}, {INCORRECT, 0, 0, 0, 0}, {CORRECT, 0, 0, 0, 0},
        {CORRECT, 2, 0, 1, 0},   {CORRECT, 5, 5, 4, 4},   {INCORRECT, 1, 5, 0, 0},
    };
    addWords({{"w"}, {"v"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.act << " " << c.a << "/" << c.c);
        perform({0, c.act});
        {
            std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
            g_engine.store.intValue = (int32_t)c.a;
            recfile_write_field(&g_engine.store, 0, attemptsColumn(0));
            g_engine.store.intValue = (int32_t)c.c;
            recfile_write_field(&g_engine.store, 0, correctColumn(0));
        }
        refreshUserStats();
        ASSERT_EQ(undoLastAnswer(), 1);
        EXPECT_EQ(field(0, attemptsColumn(0)), c.wantA);
        EXPECT_EQ(field(0, correctColumn(0)), c.wantC);
        EXPECT_EQ(g_engine.stats.userAttempts, c.wantA);
        EXPECT_EQ(g_engine.stats.userCorrect, c.wantC);
    }
}

/* An answer the full log did not take leaves the log alone when undone;
** the undo of an earlier logged one still cuts that line. */
TEST_F(UndoTest, AnswersMissingFromAFullLog)
{
    addWords({{"word"}, {"w2"}});
    SessionLog *log = &g_engine.log;
    std::memset(log->text, 'x', SESSION_LOG_LIMIT - 1);
    log->text[SESSION_LOG_LIMIT - 1] = 0;
    log->length = SESSION_LOG_LIMIT - 1;
    perform({0, CORRECT}); /* logged, and now the log is full */
    perform({1, CORRECT});
    perform({1, INCORRECT});
    size_t full = log->length;

    ASSERT_EQ(undoLastAnswer(), 1);
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(log->length, full);
    EXPECT_EQ(field(1, attemptsColumn(0)), 0u);
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(log->length, (size_t)SESSION_LOG_LIMIT - 1);
    EXPECT_EQ(std::strlen(log->text), log->length);

    /* Without a log buffer answers are still taken back. */
    char *buffer = log->text;
    log->text = nullptr;
    perform({0, INCORRECT});
    EXPECT_EQ(undoLastAnswer(), 1);
    log->text = buffer;
    EXPECT_EQ(field(0, attemptsColumn(0)), 0u);
}

/* Past its limit the stack forgets its oldest entries, never an answer. */
TEST_F(UndoTest, TheOldestEntriesGoPastTheLimit)
{
    addWords({{"a"}, {"b"}});
    initSessionLog();
    for (uint32_t i = 0; i < UNDO_LIMIT + 5; i++)
        perform({(int32_t)(i % 2), CORRECT});
    EXPECT_EQ(g_engine.undo.count, (uint32_t)UNDO_LIMIT);
    uint32_t undone = 0;
    while (undoLastAnswer())
        undone++;
    EXPECT_EQ(undone, (uint32_t)UNDO_LIMIT);
    EXPECT_EQ(sumColumn(attemptsColumn(0)), 5u);
    EXPECT_EQ(g_engine.log.length, 5 * std::strlen("a, Correct\r\n"));
}
