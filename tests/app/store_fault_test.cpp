/* store_fault_test.cpp -- a store whose header is sound but whose table is
** not one the program writes is set aside like any damaged store. */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "app/store_logic.h"
#include "os/os.h"
#include "recfile/recfile.h"
#include "testutil.h"
#include "tutor/engine.h"
#include "word_store_fixture.h"

// Damages three copies of a sound store in different ways and checks that each opened store is set
// aside as "Bad" while the two-word backup is loaded.
TEST(StoreFault, ForeignTableIsSetAsideAndTheBackupOpens)
{
    struct Case {
        const char *name;
        void (*damage)(std::vector<uint8_t> &b);
    } cases[] = {
        {"random slot statuses",
         [](std::vector<uint8_t> &b) {
             // A fixed seed writes the same bytes on every run, so a failing case can be repeated
             // exactly.
             std::mt19937 rng(3);
             // Every byte from offset 1444 + 8 * 14 to the end is overwritten, and the bytes
             // before that offset stay as makeWordStore wrote them.
             for (size_t i = 1444 + 8 * 14; i < b.size(); i++)
                 b[i] = (uint8_t)rng();
         }},
        {"one status 11 among used slots",
         [](std::vector<uint8_t> &b) { b[1444 + 8 * 14 + 2 * 416] = 11; }},
        {"a table of 13 columns", [](std::vector<uint8_t> &b) { b[1356] = 13; }},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string store = dir.file("LUDB.lbf");
        // The backup holds two words and the store four, so a usedCount of 2 after opening shows
        // which file was loaded.
        makeWordStore(store + " Bak", {"backup", "words"});
        makeWordStore(store, {"a", "b", "c", "d"});
        std::vector<uint8_t> bytes = readFileBytes(store);
        c.damage(bytes);
        writeFileBytes(store, bytes);

        ASSERT_EQ(openWordStore(dir.path().c_str()), 1) << c.name;
        // The set-aside copy must equal the damaged bytes, not the store as it was first written.
        EXPECT_EQ(readFileBytes(store + " Bad"), bytes) << c.name;
        EXPECT_EQ(g_engine.store.usedCount, 2u) << c.name << ": the backup is in use";
        // Closes the shared engine handle so that each case opens its store from a closed state.
        recfile_close(&g_engine.store);
    }
}
