/* import_test.cpp -- the program's import into its word store and the
** seeding at start-up. The reading of word files and the duplicate check are
** tested with the settings. */
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

} // namespace

TEST_F(EngineTest, SeedingImportsAndSortsAFewWords)
{
    for (const char *w : {"zebra", "apple", "mango"})
        addWord(w);
    writeFileText(dir.file("dImport.txt"),
                  "kiwi\r\nbanana\r\napple\r\ncherry\r\ndate\r\nfig\r\ngrape\r\nlemon\r\n");
    EXPECT_EQ(seedWordStore(dir.path().c_str()), 10);
    EXPECT_EQ(storedWords(), (std::vector<std::string>{"apple", "banana", "cherry", "date", "fig",
                                                       "grape", "kiwi", "lemon", "mango", "zebra"}));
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
