/* reset_test.cpp -- clearing one learner's results. */
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tutor_fixture.h"
#include "util/text.h"

namespace
{

class ResetTest : public EngineTest
{
  protected:
    /* Three words with figures for learners 0 and 2, notes, and spare
    ** columns as a foreign program might leave them. */
    void SetUp() override
    {
        EngineTest::SetUp();
        addWords({{"said", 5, 3}, {"ship", 2, 2}, {"the", 0, 0}});
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        RecordFile *rf = &g_engine.store;
        for (int32_t s = 0; s < 3; s++) {
            rf->intValue = 10 + s;
            recfile_write_field(rf, (uint32_t)s, attemptsColumn(2));
            rf->intValue = 4;
            recfile_write_field(rf, (uint32_t)s, correctColumn(2));
            rf->intValue = 77;
            recfile_write_field(rf, (uint32_t)s, 2);
            recfile_write_field(rf, (uint32_t)s, 13);
            text_copy(rf->textValue, sizeof rf->textValue, "a note");
            recfile_write_field(rf, (uint32_t)s, WORD_COLUMN_NOTES);
        }
    }
    std::vector<uint8_t> storeBytes()
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        RecordFile *rf = &g_engine.store;
        return std::vector<uint8_t>(rf->base, rf->base + rf->mappingHandle.size);
    }
    std::string copyPath() { return dir.file("LUDB.lbf Before reset"); }
};

int s_refusals; /* write hook: the number of refusals so far */
int refuseWrites(const char *what)
{
    if (std::strcmp(what, "write") != 0) return 1;
    s_refusals++;
    return 0;
}
int refuseReplace(const char *what)
{
    return std::strcmp(what, "replace") != 0;
}

} // namespace

/* Learner 0's columns are cleared on every word after a whole copy of the
** store; learner 2's columns, the spare columns, the texts and learner 2's
** undo entries stay. */
TEST_F(ResetTest, ClearsOneLearnerAfterAWholeCopy)
{
    refreshUserStats();
    showWord(0);
    recordAnswer(1); /* learner 0: said 6/4 */
    g_settings.userSlot = 2;
    refreshUserStats();
    recordAnswer(0); /* learner 2: said 11/4 */
    g_settings.userSlot = 0;
    refreshUserStats();
    showWord(1);
    recordAnswer(1); /* learner 0: ship 3/3 */

    EXPECT_EQ(learnerAnswerCount(0), 9u);
    EXPECT_EQ(learnerAnswerCount(2), 34u);
    EXPECT_EQ(learnerAnswerCount(5), 0u);
    writeFileText(copyPath(), "an older copy, longer than nothing");
    std::vector<uint8_t> before = storeBytes();

    ASSERT_EQ(resetLearnerResults(0), 1);
    EXPECT_EQ(readFileBytes(copyPath()), before);
    EXPECT_FALSE(os_file_exists((copyPath() + " New").c_str()));
    for (int32_t s = 0; s < 3; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(field(s, attemptsColumn(0)), 0u);
        EXPECT_EQ(field(s, correctColumn(0)), 0u);
        EXPECT_EQ(field(s, attemptsColumn(2)), 10u + s + (s == 0));
        EXPECT_EQ(field(s, correctColumn(2)), 4u);
        EXPECT_EQ(field(s, 2), 77u);
        EXPECT_EQ(field(s, 13), 77u);
    }
    EXPECT_EQ(wordText(2), "the");
    EXPECT_EQ(learnerAnswerCount(0), 0u);

    /* The current learner's figures start again. */
    EXPECT_EQ(g_engine.stats.userAttempts, 0u);
    EXPECT_EQ(g_engine.stats.userCorrect, 0u);
    EXPECT_EQ(g_engine.stats.sessionAnswers, 0u);
    EXPECT_EQ(g_engine.stats.wordAttempts, 0u);

    /* Only learner 2's answer is left to undo. */
    char caption[UNDO_CAPTION_SIZE];
    EXPECT_EQ(undoCaption(caption, sizeof caption), 1);
    EXPECT_STREQ(caption, "Undo \"said\": Incorrect (Pelka)");
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(field(0, attemptsColumn(2)), 10u);
    EXPECT_EQ(undoLastAnswer(), 0);
    EXPECT_EQ(field(0, attemptsColumn(0)), 0u);
}

/* Resetting another learner than the current one leaves the current
** learner's figures, session included. */
TEST_F(ResetTest, AnotherLearnerLeavesTheShownFigures)
{
    refreshUserStats();
    showWord(0);
    recordAnswer(1);
    SessionStats before = g_engine.stats;
    ASSERT_EQ(resetLearnerResults(2), 1);
    EXPECT_EQ(g_engine.stats.sessionAnswers, before.sessionAnswers);
    EXPECT_EQ(g_engine.stats.userAttempts, before.userAttempts);
    EXPECT_EQ(field(0, attemptsColumn(0)), 6u);
    EXPECT_EQ(learnerAnswerCount(2), 0u);
    EXPECT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(field(0, attemptsColumn(0)), 5u);
}

/* A copy that cannot be made whole (disk full, a refused rename) stops the
** reset before anything is cleared, and leaves the older copy. */
TEST_F(ResetTest, NoCopyNoReset)
{
    for (OsWriteHook hook : {refuseWrites, refuseReplace}) {
        writeFileText(copyPath(), "older");
        std::vector<uint8_t> before = storeBytes();
        os_set_write_hook(hook);
        int32_t done = resetLearnerResults(0);
        os_set_write_hook(nullptr);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(storeBytes(), before);
        EXPECT_EQ(readFileBytes(copyPath()), std::vector<uint8_t>({'o', 'l', 'd', 'e', 'r'}));
        EXPECT_FALSE(os_file_exists((copyPath() + " New").c_str()));
    }
    EXPECT_EQ(s_refusals, 1);
    EXPECT_EQ(resetLearnerResults(USER_COUNT), 0);
    recfile_close(&g_engine.store);
    EXPECT_EQ(resetLearnerResults(0), 0);
}
