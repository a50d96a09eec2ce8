/* wordstore_test.cpp -- the word store's schema, new records and the figures
** derived from the store. */
#include <cstring>
#include <filesystem>

#include "record_file_util.h"
#include "settings/settings.h"
#include "tutor_fixture.h"
#include "util/text.h"

TEST_F(EngineTest, NewStoreHasTheWordSchemaAndNoWord)
{
    RecordFile *rf = &g_engine.store;
    EXPECT_EQ(rf->columnCount, 14u);
    EXPECT_EQ(rf->recordSize, 416u);
    EXPECT_EQ(rf->usedCount, 0u);

    std::vector<uint32_t> codes;
    for (uint32_t k = 0; k < 14; k++) {
        uint32_t code;
        std::memcpy(&code, rf->base + RECFILE_TABLE_OFFSET + 8 * k, 4);
        codes.push_back(code);
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{12, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 13}));

    uint32_t status0;
    std::memcpy(&status0, rf->base + rf->firstSlotOffset, 4);
    EXPECT_EQ(status0, (uint32_t)SLOT_DELETED);
    EXPECT_EQ(addWord("first"), 0);
    EXPECT_EQ(rf->usedCount, 1u);
}

TEST_F(EngineTest, StoreThatCannotBeCreatedIsLeftClosed)
{
    recfile_close(&g_engine.store);
    text_copy(g_engine.store.fileName, sizeof g_engine.store.fileName,
              dir.file("missing-folder/LUDB.lbf").c_str());
    EXPECT_EQ(createWordStore(), nullptr);
    EXPECT_EQ(g_engine.store.base, nullptr);
}

/* A slot full of another word's values, then initWordRecord with and without
** the full flag: the counters always go to 0, the texts only when full. */
TEST_F(EngineTest, InitWordRecordWritesTheDefaults)
{
    for (int32_t full : {1, 0}) {
        SCOPED_TRACE(full);
        int32_t s = addWord("junk");
        {
            std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
            RecordFile *rf = &g_engine.store;
            for (uint32_t k = 2; k <= 13; k++) {
                rf->intValue = (int32_t)(100 + k);
                recfile_write_field(rf, (uint32_t)s, k);
            }
            text_copy(rf->textValue, sizeof rf->textValue, "old notes");
            recfile_write_field(rf, (uint32_t)s, WORD_COLUMN_NOTES);
        }
        EXPECT_EQ(initWordRecord(s, full), 1);
        EXPECT_EQ(wordText(s), full ? "New Word" : "junk");
        for (uint32_t k = 2; k <= 13; k++)
            EXPECT_EQ(field(s, k), 0u) << "column " << k;
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        recfile_read_field(&g_engine.store, (uint32_t)s, WORD_COLUMN_NOTES);
        EXPECT_STREQ(g_engine.store.textValue, full ? "" : "old notes");
    }
}

TEST_F(EngineTest, InitWordRecordRefusesASlotNotInUse)
{
    addWord("a", 4, 2);
    addWord("b", 4, 2);
    deleteWord(1);
    EXPECT_EQ(initWordRecord(1, 1), 0);
    EXPECT_EQ(initWordRecord(-1, 1), 0);
    EXPECT_EQ(initWordRecord(40, 1), 0);
    EXPECT_EQ(field(1, attemptsColumn(0)), 4u);
}

/* The bytes of text column k of slot, whole. */
static std::string rawColumn(uint32_t slot, uint32_t k, uint32_t size)
{
    RecordFile *rf = &g_engine.store;
    uint32_t off = rf->firstSlotOffset + slot * rf->recordSize + 4;
    for (uint32_t c = 1; c < k; c++)
        off += recfile_type_size(c == 1 ? WORD_TEXT_TYPE : 2);
    return std::string((const char *)rf->base + off, size);
}

/* A deleted slot keeps its old figures and notes; the word added there
** starts clean, and no byte a read left in the value buffer reaches it. */
TEST_F(EngineTest, AddWordRecordFillsTheFirstFreeSlotCleanly)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    EXPECT_EQ(addWordRecord(rf, "first", ""), 0) << "an empty store takes its first word";
    addWord("second", 9, 4, 3);
    addWord("third");
    text_copy(rf->textValue, sizeof rf->textValue, "stale notes");
    recfile_write_field(rf, 1, WORD_COLUMN_NOTES);
    deleteWord(1);
    std::memset(rf->textValue, 'x', sizeof rf->textValue);

    int32_t s = addWordRecord(rf, "copy", "copied notes");
    ASSERT_EQ(s, 1);
    EXPECT_EQ(recfile_get_status(rf, 1), (int32_t)SLOT_USED);
    EXPECT_EQ(rawColumn(1, WORD_COLUMN_TEXT, 64), std::string("copy") + std::string(60, '\0'));
    EXPECT_EQ(rawColumn(1, WORD_COLUMN_NOTES, 300),
              std::string("copied notes") + std::string(288, '\0'));
    for (uint32_t k = 2; k <= 13; k++)
        EXPECT_EQ(field(1, k), 0u) << "column " << k;
    EXPECT_EQ(wordText(0), "first");
    EXPECT_EQ(wordText(2), "third");
    EXPECT_EQ(rf->usedCount, 3u);
}

/* Word Details' New and Copy take their slot through addWordRecord: one
** allocation, so the capacity policy runs once, whatever it does. Each store
** holds its words spread out, so that a shrink must compact it first. */
TEST_F(EngineTest, AddWordRecordRunsTheCapacityPolicyOnce)
{
    struct Case {
        uint32_t capacity, used, wantCapacity;
    } cases[] = {
        {307, 135, 297}, /* 44 %: shrinks once */
        {70, 40, 60},    /* 57 % */
        {223, 100, 213}, /* 45 % */
        {60, 41, 50},    /* 68 %: shrinks to 50, where 9 free slots are enough */
        {100, 91, 110},  /* 91 %: grows once */
        {100, 80, 100},  /* 80 %, 20 free: stays */
    };
    RecordFile *rf = &g_engine.store;
    const std::string path = rf->fileName;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + "/" + std::to_string(c.used));
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        recfile_close(rf);
        std::vector<std::string> texts(c.capacity);
        std::vector<std::string> words;
        std::vector<uint32_t> statuses = spreadStatuses(c.capacity, c.used);
        for (uint32_t s = 0; s < c.capacity; s++) {
            if (statuses[s] != SLOT_USED) continue;
            texts[s] = "w" + std::to_string(s);
            words.push_back(texts[s]);
        }
        ASSERT_EQ(rewriteTable(path, statuses, texts), 1);
        rf->writeAccess = 1;
        ASSERT_NE(recfile_open(rf), nullptr);

        int32_t slot = addWordRecord(rf, "copy", "copied notes");
        ASSERT_GE(slot, 0);
        EXPECT_EQ(rf->capacity, c.wantCapacity);
        EXPECT_EQ(std::filesystem::file_size(path), rf->firstSlotOffset + 416ull * c.wantCapacity);
        EXPECT_EQ(wordText(slot), "copy");
        /* The words keep their order around the new one. */
        std::vector<std::string> after;
        for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s))
            if (s != slot) after.push_back(wordText(s));
        EXPECT_EQ(after, words);
        EXPECT_EQ(rf->usedCount, c.used + 1);
    }
}

/* Adding past the capacity grows the store; the store opens again on the
** way, which drops the caller's wish to keep the capacity, as any
** allocation does. */
TEST_F(EngineTest, AddWordRecordGrowsTheStore)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    uint32_t capacity = rf->capacity;
    rf->keepCapacity = 1;
    for (uint32_t i = 0; i <= capacity; i++)
        ASSERT_GE(addWordRecord(rf, ("w" + std::to_string(i)).c_str(), ""), 0);
    EXPECT_GT(rf->capacity, capacity);
    EXPECT_EQ(rf->keepCapacity, 0);
    EXPECT_EQ(rf->usedCount, capacity + 1);
    EXPECT_EQ(wordText(recfile_last_used(rf)), "w" + std::to_string(capacity));
}

TEST_F(EngineTest, SumColumnCoversUsedSlotsOnly)
{
    EXPECT_EQ(sumColumn(attemptsColumn(0)), 0u);
    addWord("only", 7);
    EXPECT_EQ(sumColumn(attemptsColumn(0)), 7u);

    addWord("deleted", 1000);
    addWord("big", 0xFFFFFFFFu);
    addWord("small", 3);
    deleteWord(1);
    /* 7 + 0xFFFFFFFF + 3 wraps to 9. */
    EXPECT_EQ(sumColumn(attemptsColumn(0)), 9u);
}

/* Changing the learner shows that learner's totals over all words, zero
** session figures and the current word's figures for the new learner,
** without changing the current word. */
TEST_F(EngineTest, RefreshUserStatsFollowsTheLearner)
{
    addWords({{"cat", 4, 1}, {"dog", 6, 6}}, 2);
    addWord("emu", 9, 9, 0);
    showWord(1);
    g_engine.stats.sessionAnswers = 5;
    g_engine.stats.sessionCorrect = 3;
    g_engine.window = win.window();

    g_settings.userSlot = 2;
    refreshUserStats();
    EXPECT_STREQ(g_engine.currentUserName, "Pelka");
    EXPECT_EQ(g_engine.currentWord, 1);
    EXPECT_STREQ(g_engine.currentWordText, "dog");
    SessionStats want{0, 0, 10, 7, 6, 6};
    EXPECT_EQ(std::memcmp(&g_engine.stats, &want, sizeof want), 0);
    EXPECT_EQ(win.invalidations(), 1);

    g_settings.userSlot = 0;
    refreshUserStats();
    EXPECT_STREQ(g_engine.currentUserName, "Tib");
    EXPECT_EQ(g_engine.stats.userAttempts, 9u);
    EXPECT_EQ(g_engine.stats.wordAttempts, 0u);
}

/* A word that vanished from under the display is cleared, never read. */
TEST_F(EngineTest, RefreshWordStatsDropsAWordNoLongerInUse)
{
    addWords({{"cat", 4, 1}, {"dog", 6, 6}});
    showWord(1);
    deleteWord(1);
    refreshWordStats();
    EXPECT_EQ(g_engine.currentWord, -1);
    EXPECT_STREQ(g_engine.currentWordText, "");
    EXPECT_EQ(g_engine.stats.wordAttempts, 0u);
    EXPECT_EQ(g_engine.stats.wordCorrect, 0u);
}
