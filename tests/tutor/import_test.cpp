/* import_test.cpp -- the program's import into its word store and the
** seeding at start-up. The reading of word files and the duplicate check are
** tested with the settings. */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "record_file_util.h"
#include "tutor_fixture.h"
#include "util/text.h"

namespace
{

/* Column 1 of every used slot, in slot order. */
std::vector<std::string> storedWords()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    std::vector<std::string> words;
    for (uint32_t s = 0; s < rf->capacity; ++s) {
        if (recfile_get_status(rf, s) != SLOT_USED) continue;
        recfile_read_field(rf, s, WORD_COLUMN_TEXT);
        words.push_back(rf->textValue);
    }
    return words;
}

/* Makes the engine's store a table of `capacity` slots holding `used` words
** "w<slot>" spread over it, and returns them in slot order. */
std::vector<std::string> spreadStore(uint32_t capacity, uint32_t used)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    std::vector<uint32_t> statuses = spreadStatuses(capacity, used);
    std::vector<std::string> texts(capacity), words;
    for (uint32_t s = 0; s < capacity; s++) {
        if (statuses[s] != SLOT_USED) continue;
        texts[s] = "w" + std::to_string(1000 + s);
        words.push_back(texts[s]);
    }
    recfile_close(rf);
    EXPECT_EQ(rewriteTable(rf->fileName, statuses, texts), 1);
    rf->writeAccess = 1;
    EXPECT_NE(recfile_open(rf), nullptr);
    return words;
}

} // namespace

/* Each imported word takes its slot as one allocation would: a sparse store
** compacts and shrinks by 10 slots a word until it is full enough, and the
** file keeps no slot beyond the capacity. Seeding imports the same way. */
TEST_F(EngineTest, ImportShrinksASparseStoreAsAllocationsWould)
{
    struct Case {
        uint32_t capacity, used, added, wantCapacity;
        bool seed;
    } cases[] = {
        {223, 67, 5, 173, false},  /* five shrinks */
        {223, 67, 12, 103, false}, /* twelve: 79 of 103 is over 70 % */
        {223, 67, 40, 123, false}, /* down to 103, then grows by 10 twice */
        {223, 5, 10, 123, true},   /* seeding a store of 5 words with 10 more */
        {60, 41, 2, 60, false},    /* shrinks to 50, then 9 free slots grow it back */
    };
    const std::string path = g_engine.store.fileName;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + "/" + std::to_string(c.used) + " + " +
                     std::to_string(c.added));
        std::vector<std::string> words = spreadStore(c.capacity, c.used);
        std::string list;
        std::vector<std::string> added;
        for (uint32_t i = 0; i < c.added; i++) {
            added.push_back("new" + std::to_string(100 + i));
            list += added.back() + "\r\n";
        }
        writeFileText(dir.file(c.seed ? "dImport.txt" : "list.txt"), list);
        if (c.seed) {
            EXPECT_EQ(seedWordStore(dir.path().c_str()), (int32_t)(c.used + c.added));
        } else {
            EXPECT_EQ(importWordFile(dir.file("list.txt").c_str()), (int32_t)c.added);
        }
        EXPECT_EQ(g_engine.store.capacity, c.wantCapacity);
        EXPECT_EQ(std::filesystem::file_size(path),
                  g_engine.store.firstSlotOffset + 416ull * c.wantCapacity);
        /* Compacted, the old words stand at the front in their order, the
        ** new ones after them (seeding sorts them all). */
        words.insert(words.end(), added.begin(), added.end());
        if (c.seed) std::sort(words.begin(), words.end());
        EXPECT_EQ(storedWords(), words);
        EXPECT_EQ(recfile_last_used(&g_engine.store), (int32_t)words.size() - 1);
    }
}

TEST_F(EngineTest, SeedingImportsAndSortsAFewWords)
{
    for (const char *w : {"zebra", "apple", "mango"})
        addWord(w);
    writeFileText(dir.file("dImport.txt"),
                  "kiwi\r\nbanana\r\napple\r\ncherry\r\ndate\r\nfig\r\ngrape\r\nlemon\r\n");
    EXPECT_EQ(seedWordStore(dir.path().c_str()), 10);
    EXPECT_EQ(storedWords(),
              (std::vector<std::string>{"apple", "banana", "cherry", "date", "fig", "grape", "kiwi",
                                        "lemon", "mango", "zebra"}));
}

TEST_F(EngineTest, SeedingReportsTooFewWordsAsTheyAre)
{
    for (const char *w : {"pear", "fig"})
        addWord(w);
    EXPECT_EQ(seedWordStore(dir.path().c_str()), 2) << "no dImport.txt";
    EXPECT_EQ(storedWords(), (std::vector<std::string>{"fig", "pear"}));
    writeFileText(dir.file("dImport.txt"), "fig\r\nplum\r\n");
    EXPECT_EQ(seedWordStore(dir.path().c_str()), 3);
}

TEST_F(EngineTest, SeedingLeavesAStoreWithEnoughWordsAlone)
{
    std::vector<std::string> words;
    for (int i = 9; i >= 0; --i)
        words.push_back("word" + std::to_string(i));
    for (const std::string &w : words)
        addWord(w.c_str());
    writeFileText(dir.file("dImport.txt"), "extra\r\nmore\r\n");
    EXPECT_EQ(seedWordStore(dir.path().c_str()), 10);
    EXPECT_EQ(storedWords(), words) << "neither imported nor sorted";

    recfile_close(&g_engine.store);
    EXPECT_EQ(seedWordStore(dir.path().c_str()), 0) << "store not open";
}

/* A deleted slot keeps its old figures and notes; the word imported there
** starts with zero figures and empty notes. */
TEST_F(EngineTest, ImportedWordInADeletedSlotStartsClean)
{
    addWord("gone", 77, 7);
    addWord("kept", 5);
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        text_copy(g_engine.store.textValue, sizeof g_engine.store.textValue, "notes about it");
        recfile_write_field(&g_engine.store, 0, WORD_COLUMN_NOTES);
    }
    deleteWord(0);

    writeFileText(dir.file("list.txt"), "fresh\r\n");
    EXPECT_EQ(importWordFile(dir.file("list.txt").c_str()), 1);
    EXPECT_EQ(wordText(0), "fresh");
    for (uint32_t k = 2; k <= 13; ++k)
        EXPECT_EQ(field(0, k), 0u) << "column " << k;
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    recfile_read_field(&g_engine.store, 0, WORD_COLUMN_NOTES);
    EXPECT_STREQ(g_engine.store.textValue, "");
}

TEST_F(EngineTest, ImportWaitsForTheStoreLock)
{
    writeFileText(dir.file("list.txt"), "one\r\ntwo\r\n");
    int32_t added = -1;
    std::thread importer;
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        importer = std::thread([&] { added = importWordFile(dir.file("list.txt").c_str()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(g_engine.store.usedCount, 0u) << "imported while the lock was held";
    }
    importer.join();
    EXPECT_EQ(added, 2);
    EXPECT_EQ(storedWords(), (std::vector<std::string>{"one", "two"}));
}
