/* import_fault_test.cpp -- an import through the program's record writer,
** killed at any moment, leaves a store in which every used record holds a
** word of its own. Needs fork, so it runs only in the native builds. */
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "recfile/recfile.h"
#include "record_file_util.h"
#include "settings/import.h"
#include "testutil.h"
#include "tutor/engine.h"
#include "util/text.h"

namespace
{

RecordFile g_store;

void openStore(const std::string &path)
{
    memset(&g_store, 0, sizeof g_store);
    g_store.fileHandle = OS_NO_FILE;
    text_copy(g_store.fileName, sizeof g_store.fileName, path.c_str());
    g_store.writeAccess = 1;
    recfile_open(&g_store);
}

/* A store of 20 words "seed<i>", closed: packed at the front of a small
** table, or spread over 40,000 slots, which the import compacts and shrinks. */
void makeStore(const std::string &path, bool sparse)
{
    memset(&g_store, 0, sizeof g_store);
    g_store.fileHandle = OS_NO_FILE;
    ASSERT_EQ(createFile(g_store, path, {12, 2}), 1);
    if (sparse) {
        std::vector<uint32_t> statuses = spreadStatuses(40000, 20);
        std::vector<std::string> texts(statuses.size());
        for (size_t s = 0, i = 0; s < statuses.size(); s++)
            if (statuses[s] == SLOT_USED) texts[s] = "seed" + std::to_string(i++);
        ASSERT_EQ(rewriteTable(path, statuses, texts), 1);
        return;
    }
    openStore(path);
    for (int i = 0; i < 20; i++) {
        int32_t s = recfile_allocate(&g_store);
        ASSERT_GE(s, 0);
        text_copy(g_store.textValue, sizeof g_store.textValue,
                  ("seed" + std::to_string(i)).c_str());
        recfile_write_field(&g_store, (uint32_t)s, 1);
    }
    recfile_close(&g_store);
}

/* Imports words into the store at path in a child process, killed after
** delayUs unless that is negative. Returns whether it was killed. */
bool importInChild(const std::string &path, const std::string &words, long delayUs)
{
    pid_t child = fork();
    if (child == 0) {
        openStore(path);
        importWordsFromFile(&g_store, words.c_str(), addImportedWord);
        recfile_close(&g_store);
        _exit(0);
    }
    if (delayUs >= 0) {
        usleep((useconds_t)delayUs);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

} // namespace

TEST(ImportFault, KillDuringImportLeavesNoRecordWithoutItsWord)
{
    TempDir dir;
    const std::string store = dir.file("LUDB.lbf"), words = dir.file("words.txt");
    std::string text;
    std::set<std::string> known;
    for (int i = 0; i < 20; i++)
        known.insert("seed" + std::to_string(i));
    for (int i = 0; i < 20000; i++) {
        text += "k" + std::to_string(i) + "\r\n";
        known.insert("k" + std::to_string(i));
    }
    writeFileText(words, text);

    for (bool sparse : {false, true}) {
        makeStore(store, sparse);
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_FALSE(importInChild(store, words, -1));
        long wholeUs = (long)std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - t0)
                           .count();

        std::mt19937 rng(99);
        int cut = 0;
        for (int round = 0; round < 40; round++) {
            std::string what = (sparse ? "sparse, round " : "round ") + std::to_string(round);
            makeStore(store, sparse);
            bool killed = importInChild(store, words, (long)(rng() % (uint32_t)(wholeUs + 1)));
            openStore(store);
            ASSERT_NE(g_store.base, nullptr) << what;
            std::set<std::string> seen;
            for (uint32_t s = 0; s < g_store.capacity; s++) {
                if (recfile_get_status(&g_store, s) != SLOT_USED) continue;
                recfile_read_field(&g_store, s, 1);
                std::string w = g_store.textValue;
                ASSERT_TRUE(known.count(w)) << what << ": slot " << s << " holds '" << w << "'";
                /* The sparse store is compacted before the first new word
                ** goes in: a kill inside that move leaves no seed twice. */
                ASSERT_TRUE(seen.insert(w).second) << what << ": '" << w << "' twice";
            }
            size_t seeds = 0;
            for (int i = 0; i < 20; i++)
                seeds += seen.count("seed" + std::to_string(i));
            EXPECT_EQ(seeds, 20u) << what;
            recfile_close(&g_store);
            cut += killed && seen.size() > 20 && seen.size() < known.size();
        }
        EXPECT_GT(cut, 0) << "no kill fell inside an import of " << wholeUs << " us";
    }
}

#endif
