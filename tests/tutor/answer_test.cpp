/* answer_test.cpp -- counting answers and the session log. */
#include <cstring>

#include "settings/settings.h"
#include "tutor_fixture.h"

// One answer given by learner 2 and what it must leave: correct is passed to recordAnswer, line is
// the whole session log afterwards.
struct AnswerCase {
    const char *word;
    int32_t correct;
    uint32_t attemptsAfter, correctAfter; /* learner 2's columns 7 and 8 */
    const char *line;
};

TEST_F(EngineTest, AnswersCountForTheLearnerAndAreLogged)
{
    // Each word starts with 4 attempts and 1 correct for learner 2, so a right answer leaves 5 and
    // 2 and a wrong one 5 and 1; the third word shows a comma inside a word is logged as it is.
    static const AnswerCase cases[] = {
        {"ship", 1, 5, 2, "ship, Correct\r\n"},
        {"ship", 0, 5, 1, "ship, Incorrect\r\n"},
        {"one, two", 1, 5, 2, "one, two, Correct\r\n"},
    };
    // With learner 2 chosen, the answer must land in columns 7 and 8 and nowhere else.
    g_settings.userSlot = 2;
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Added just before the answered word, this neighbour sits at s - 1, and its 8 attempts
        // must survive the answer.
        addWord("other", 8, 8, 2);
        int32_t s = addWord(c.word, 4, 1, 2);
        {
            std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
            RecordFile *rf = &g_engine.store;
            // Every other learner's pair is set to 50, so an answer counted for the wrong learner
            // shows up in columns 3 to 6 or 9 to 12.
            for (uint32_t u : {0u, 1u, 3u, 4u}) {
                rf->intValue = 50;
                recfile_write_field(rf, (uint32_t)s, attemptsColumn(u));
                recfile_write_field(rf, (uint32_t)s, correctColumn(u));
            }
        }
        // Showing the word, refreshing the figures and starting the log before the snapshot makes
        // before hold learner 2's counts and leaves the log with only this answer's line.
        showWord(s);
        refreshUserStats();
        initSessionLog();
        SessionStats before = g_engine.stats;

        recordAnswer(c.correct);

        EXPECT_EQ(field(s, 7), c.attemptsAfter);
        EXPECT_EQ(field(s, 8), c.correctAfter);
        for (uint32_t k : {2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 13u})
            EXPECT_EQ(field(s, k), k == 2 || k == 13 ? 0u : 50u) << "column " << k;
        EXPECT_EQ(field(s - 1, 7), 8u);
        // 1 for a correct answer and 0 otherwise, the step every correct counter must take.
        uint32_t up = c.correct ? 1 : 0;
        EXPECT_EQ(g_engine.stats.sessionAnswers, before.sessionAnswers + 1);
        EXPECT_EQ(g_engine.stats.sessionCorrect, before.sessionCorrect + up);
        EXPECT_EQ(g_engine.stats.userAttempts, before.userAttempts + 1);
        EXPECT_EQ(g_engine.stats.userCorrect, before.userCorrect + up);
        EXPECT_EQ(g_engine.stats.wordAttempts, before.wordAttempts)
            << "the word figures wait for the next choice";
        EXPECT_STREQ(g_engine.log.text, c.line);
        EXPECT_EQ(g_engine.log.length, std::strlen(c.line));
    }
}

// The word stays current after an answer, so bb is logged twice, and the answer 7 logs as Correct
// like 1.
TEST_F(EngineTest, LogLinesFollowOneAnother)
{
    addWord("a");
    addWord("bb");
    showWord(0);
    recordAnswer(1);
    showWord(1);
    recordAnswer(0);
    recordAnswer(7);
    EXPECT_STREQ(g_engine.log.text, "a, Correct\r\nbb, Incorrect\r\nbb, Correct\r\n");
}

/* With no word shown, or one deleted since, nothing is counted or logged. */
TEST_F(EngineTest, AnswerWithoutACurrentWordCountsNothing)
{
    addWords({{"a", 1, 1}, {"b", 2, 1}});
    // -1 means no word, 9 lies past both stored words, and 1 is deleted just below; the text "b"
    // is set so that only the index can decide.
    for (int32_t shown : {-1, 1, 9}) {
        SCOPED_TRACE(shown);
        {
            std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
            g_engine.currentWord = shown;
            std::strcpy(g_engine.currentWordText, "b");
        }
        if (shown == 1) deleteWord(1);
        recordAnswer(1);
        EXPECT_EQ(g_engine.stats.sessionAnswers, 0u);
        EXPECT_EQ(g_engine.stats.userAttempts, 0u);
        EXPECT_EQ(g_engine.log.length, 0u);
        EXPECT_STREQ(g_engine.log.text, "");
    }
    // The figures given to addWords, 1 and 2, are still there after all three tries.
    EXPECT_EQ(field(0, attemptsColumn(0)), 1u);
    EXPECT_EQ(field(1, attemptsColumn(0)), 2u);
}

/* A line goes in while the log is shorter than 10,000,000 characters; at or
** past that the answer is still counted. */
TEST_F(EngineTest, LogLimitStopsLinesNotCounting)
{
    addWord("word");
    showWord(0);
    SessionLog *log = &g_engine.log;
    // The text is filled one character short of the limit, so the first answer still fits and the
    // two after it find the log full.
    std::memset(log->text, 'x', SESSION_LOG_LIMIT - 1);
    log->text[SESSION_LOG_LIMIT - 1] = 0;
    log->length = SESSION_LOG_LIMIT - 1;

    recordAnswer(1);
    EXPECT_EQ(log->length, SESSION_LOG_LIMIT - 1 + std::strlen("word, Correct\r\n"));
    EXPECT_STREQ(log->text + SESSION_LOG_LIMIT - 1, "word, Correct\r\n");

    size_t full = log->length;
    recordAnswer(0);
    recordAnswer(1);
    EXPECT_EQ(log->length, full);
    EXPECT_EQ(std::strlen(log->text), full);
    // The three answers all count, two of them correct (1, 0, 1), although only the first was
    // logged.
    EXPECT_EQ(field(0, attemptsColumn(0)), 3u);
    EXPECT_EQ(field(0, correctColumn(0)), 2u);
    EXPECT_EQ(g_engine.stats.sessionAnswers, 3u);
}

/* A log buffer that could not be allocated at start-up: answers still count. */
TEST_F(EngineTest, AnswersCountWithoutALogBuffer)
{
    addWord("word");
    showWord(0);
    // The buffer is put back after the answer so the fixture still owns it at teardown.
    char *buffer = g_engine.log.text;
    g_engine.log.text = nullptr;
    recordAnswer(1);
    g_engine.log.text = buffer;
    EXPECT_EQ(field(0, attemptsColumn(0)), 1u);
    EXPECT_EQ(g_engine.stats.sessionCorrect, 1u);
    EXPECT_EQ(g_engine.log.length, 0u);
}
