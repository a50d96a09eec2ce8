/* journal_test.cpp -- the answers, Skips, undos and resets the engine writes
** into the answer journal, and the store's counters copied for the report. */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "progress/history.h"
#include "settings/settings.h"
#include "tutor_fixture.h"
#include "util/text.h"

namespace
{

/* The journal's clock, which also looks at the store when a record is made:
** the counters of the word shown then must still be those from before the
** answer, the proof that the record goes first. */
std::atomic<int64_t> s_now{1800000000};
uint32_t s_attemptsAtRecord, s_correctAtRecord;

int64_t recordingClock()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t w = g_engine.currentWord;
    uint32_t u = currentUserSlot();
    s_attemptsAtRecord = s_correctAtRecord = 0xFFFFFFFFu;
    if (w >= 0 && recfile_read_field(rf, (uint32_t)w, attemptsColumn(u)) >= 0) {
        s_attemptsAtRecord = (uint32_t)rf->intValue;
        recfile_read_field(rf, (uint32_t)w, correctColumn(u));
        s_correctAtRecord = (uint32_t)rf->intValue;
    }
    return s_now.load();
}

class JournalTest : public EngineTest
{
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        setJournalClock(recordingClock);
        ASSERT_EQ(startJournal(dir.path().c_str()), HISTORY_CREATED);
    }
    void TearDown() override
    {
        closeJournal();
        setJournalClock(nullptr);
        EngineTest::TearDown();
    }
    std::vector<HistoryEntry> records()
    {
        std::vector<HistoryEntry> out;
        EXPECT_EQ(history_read_all(dir.file(HISTORY_FILE_NAME).c_str(), &out, nullptr), HISTORY_OK);
        return out;
    }
};

struct Expected {
    int64_t time;
    uint32_t learner;
    uint8_t verdict;
    uint32_t ms;
    const char *word;
    const char *name;
};

void expectRecords(const std::vector<HistoryEntry> &got, const std::vector<Expected> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].learner, want[i].learner);
        EXPECT_EQ(got[i].verdict, want[i].verdict);
        EXPECT_EQ(got[i].responseMs, want[i].ms);
        EXPECT_STREQ(got[i].word, want[i].word);
        EXPECT_STREQ(got[i].name, want[i].name);
    }
}

} // namespace

/* A session of every kind of event, with a change of learner and of name
** between: each record names the word, the learner who answered and the name
** at that time; the answers' records were written before their counters
** moved. */
TEST_F(JournalTest, EveryEventInOrderBeforeItsCounters)
{
    addWords({{"said", 4, 2}, {"ship", 0, 0}, {"the", 0, 0}});
    showWord(0);
    recordAnswer(1, 1200);
    EXPECT_EQ(s_attemptsAtRecord, 4u);
    EXPECT_EQ(s_correctAtRecord, 2u);
    EXPECT_EQ(field(0, attemptsColumn(0)), 5u);
    s_now += 5;
    recordAnswer(0, 4100);
    EXPECT_EQ(s_attemptsAtRecord, 5u);
    EXPECT_EQ(s_correctAtRecord, 3u);

    setDraws({1});
    recordSkip(700); /* "said" skipped: "ship" comes */
    ASSERT_EQ(g_engine.currentWord, 1);
    g_settings.userSlot = 2;
    text_copy(g_settings.userNames[2], USER_NAME_SIZE, "Pel & Ka");
    refreshUserStats();
    s_now += 60;
    recordAnswer(1, 900);
    EXPECT_EQ(s_attemptsAtRecord, 0u);

    /* Undo takes back learner 2's answer, then learner 0's skip: each
    ** record names the learner who answered, before the counters go down. */
    ASSERT_EQ(undoLastAnswer(), 1);
    EXPECT_EQ(s_attemptsAtRecord, 1u);
    ASSERT_EQ(undoLastAnswer(), 1);
    ASSERT_EQ(resetLearnerResults(0), 1);
    EXPECT_EQ(field(0, attemptsColumn(0)), 0u);

    const int64_t t = 1800000000;
    expectRecords(records(), {
                                 {t, 0, HISTORY_CORRECT, 1200, "said", "Tib"},
                                 {t + 5, 0, HISTORY_INCORRECT, 4100, "said", "Tib"},
                                 {t + 5, 0, HISTORY_SKIP, 700, "said", "Tib"},
                                 {t + 65, 2, HISTORY_CORRECT, 900, "ship", "Pel & Ka"},
                                 {t + 65, 2, HISTORY_UNDO, 0, "ship", "Pel & Ka"},
                                 {t + 65, 0, HISTORY_UNDO, 0, "said", "Tib"},
                                 {t + 65, 0, HISTORY_RESET, 0, "", "Tib"},
                             });
}

/* What leaves no trace in the store leaves none in the journal: an answer
** with no word shown, a Skip that brought no other word, an undo with
** nothing to take back, a reset of a learner out of range. */
TEST_F(JournalTest, NothingDoneNothingJournalled)
{
    recordAnswer(1, 500); /* no word yet */
    addWord("alone");
    showWord(0);
    recordSkip(300); /* the only word: nothing else to show */
    EXPECT_EQ(g_engine.currentWord, 0);
    EXPECT_EQ(undoLastAnswer(), 0);
    EXPECT_EQ(resetLearnerResults(USER_COUNT), 0);
    EXPECT_TRUE(records().empty());
}

/* Without a journal (none could be opened) answers count as before. */
TEST_F(JournalTest, AnswersCountWithoutAJournal)
{
    closeJournal();
    EXPECT_EQ(journalOpen(), 0);
    addWord("said");
    showWord(0);
    recordAnswer(1, 800);
    EXPECT_EQ(field(0, attemptsColumn(0)), 1u);
    EXPECT_EQ(journalEvent(0, HISTORY_CORRECT, 1, "said"), 0);
    EXPECT_TRUE(records().empty());
}

/* The journal's own lock: a record is appended while another thread holds
** the store lock, as the worker does through a long re-sort. */
TEST_F(JournalTest, AppendNeverWaitsForTheStore)
{
    std::promise<void> held, release;
    std::thread sorter([&] {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    setJournalClock(nullptr); /* the recording clock would take the store lock */
    auto append = std::async(std::launch::async,
                             [] { return journalEvent(1, HISTORY_CORRECT, 1500, "ship"); });
    bool done = append.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    sorter.join();
    ASSERT_TRUE(done) << "the append waited for the store lock";
    EXPECT_EQ(append.get(), 1);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_STREQ(records()[0].name, "Lorn");
}

/* Start-up: a journal left by an earlier run is appended to, a torn tail
** cut first; a damaged one is set aside whole, and its copy from the last
** exit carries on or, without a sound one, a new journal begins. */
TEST_F(JournalTest, StartUpKeepsCutsOrSetsAside)
{
    addWords({{"said"}, {"ship"}});
    showWord(0);
    recordAnswer(1, 1000);
    closeJournal();
    std::string path = dir.file(HISTORY_FILE_NAME);
    std::vector<uint8_t> bytes = readFileBytes(path);
    bytes.insert(bytes.end(), 100, 0x5A); /* a record cut short */
    writeFileBytes(path, bytes);

    ASSERT_EQ(startJournal(dir.path().c_str()), HISTORY_OK);
    recordAnswer(0, 2000);
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1].verdict, HISTORY_INCORRECT);
    closeJournal();

    bytes = readFileBytes(path);
    bytes[3] ^= 0xFF; /* the magic */
    writeFileBytes(path, bytes);
    ASSERT_EQ(startJournal(dir.path().c_str()), HISTORY_REPLACED);
    EXPECT_EQ(readFileBytes(dir.file("LHistory.lbf Bad")), bytes);
    EXPECT_TRUE(records().empty());
    recordAnswer(1, 900);
    EXPECT_EQ(records().size(), 1u);

    /* The copy of the last exit carries on in a damaged journal's place. */
    ASSERT_EQ(closeJournal(1), 1);
    std::vector<uint8_t> saved = readFileBytes(path);
    EXPECT_EQ(readFileBytes(path + " Bak"), saved);
    writeFileBytes(path, std::vector<uint8_t>(30, 0));
    ASSERT_EQ(startJournal(dir.path().c_str()), HISTORY_REPLACED);
    EXPECT_EQ(readFileBytes(dir.file("LHistory.lbf Bad")), std::vector<uint8_t>(30, 0));
    recordAnswer(0, 800);
    std::vector<HistoryEntry> now = records();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].verdict, HISTORY_CORRECT);
    EXPECT_EQ(now[1].responseMs, 800u);

    /* A damaged copy is no help: a new journal begins. */
    closeJournal();
    writeFileBytes(path, std::vector<uint8_t>(30, 0));
    writeFileBytes(path + " Bak", std::vector<uint8_t>(70, 1));
    ASSERT_EQ(startJournal(dir.path().c_str()), HISTORY_REPLACED);
    EXPECT_TRUE(records().empty());
}

/* The report's copy of the store: every used word once, in slot order, with
** each learner's own pair and name. */
TEST_F(JournalTest, ReportLearnersCopyEveryCounter)
{
    addWords({{"said", 7, 5}, {"ship", 2, 0}, {"the", 0, 0}});
    addWord("x", 0, 0); /* slot 3, deleted below */
    deleteWord(3);
    addWord("z", 9, 9, 4); /* slot 3 again: learner 4's figures only */
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        g_engine.store.intValue = 3;
        recfile_write_field(&g_engine.store, 1, attemptsColumn(2));
    }
    std::vector<ReportLearner> learners;
    copyReportLearners(&learners);
    ASSERT_EQ(learners.size(), (size_t)USER_COUNT);
    for (uint32_t u = 0; u < USER_COUNT; u++) {
        EXPECT_EQ(learners[u].slot, u);
        EXPECT_EQ(learners[u].name, g_settings.userNames[u]);
        ASSERT_EQ(learners[u].words.size(), 4u);
        EXPECT_EQ(learners[u].words[0].text, "said");
        EXPECT_EQ(learners[u].words[3].text, "z");
    }
    EXPECT_EQ(learners[0].words[0].attempts, 7u);
    EXPECT_EQ(learners[0].words[0].correct, 5u);
    EXPECT_EQ(learners[0].words[1].attempts, 2u);
    EXPECT_EQ(learners[2].words[1].attempts, 3u);
    EXPECT_EQ(learners[2].words[0].attempts, 0u);
    EXPECT_EQ(learners[4].words[3].correct, 9u);
    EXPECT_EQ(learners[0].words[3].attempts, 0u);
}

/* Answers and Skips racing the worker's re-sorts, as clicks do: every answer
** the store counted is in the journal under its word, wherever the sorts
** moved it. Run under ThreadSanitizer as well. */
TEST_F(JournalTest, AnswersRacingResortsAreAllJournalled)
{
    enum { WORDS = 30, EDITS = 40, ANSWERS = 3000 };
    addScrambledWords(WORDS);
    g_engine.randomBytes = quickRandomBytes;
    setJournalClock(nullptr);
    EngineWindow w = win.window();
    ASSERT_EQ(startWorker(&w, 10), 1);
    std::atomic<bool> editsDone{false};
    std::thread clicker([&] {
        for (uint32_t i = 0; i < ANSWERS || !editsDone.load(); i++) {
            if (i % 5 == 4) {
                recordSkip(i);
            } else {
                recordAnswer(i % 3 != 0, i);
                selectNextWord();
            }
        }
    });
    for (int i = 0; i < EDITS; i++) {
        eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
        eventReset(&g_engine.idleEvent);
        char text[16];
        std::snprintf(text, sizeof text, "w%05d", (i * 7919 + 5) % 100000);
        addWord(text);
        endDetailsDialog();
    }
    editsDone.store(true);
    clicker.join();
    ASSERT_EQ(eventWait(&g_engine.idleEvent, 10000), 1);

    std::map<std::string, std::pair<uint32_t, uint32_t>> journalled;
    for (const HistoryEntry &e : records()) {
        if (e.verdict == HISTORY_SKIP) continue;
        journalled[e.word].first++;
        journalled[e.word].second += e.verdict == HISTORY_CORRECT;
    }
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    uint32_t wrong = 0, answered = 0;
    for (uint32_t s = 0; s < g_engine.store.usedCount; s++) {
        auto want = journalled[wordText((int32_t)s)];
        uint32_t a = field((int32_t)s, attemptsColumn(0));
        wrong += a != want.first || field((int32_t)s, correctColumn(0)) != want.second;
        answered += a;
    }
    EXPECT_EQ(wrong, 0u) << "words whose counters disagree with the journal";
    EXPECT_GE(answered, (uint32_t)ANSWERS * 4 / 5 - 1);
}
