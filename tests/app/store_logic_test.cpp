/* store_logic_test.cpp -- opening the word store at start-up: a damaged
** store is set aside, never overwritten, and the backup takes its place. */
#include <gtest/gtest.h>

#include "app/store_logic.h"
#include "os/os.h"
#include "recfile/recfile.h"
#include "testutil.h"
#include "tutor/engine.h"
#include "word_store_fixture.h"

// Gives each test its own temporary folder and store path, and closes the engine's shared store
// handle after every test.
class StoreOpen : public ::testing::Test
{
  protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared above this line for
    // dir.file to be usable here.
    std::string store = dir.file("LUDB.lbf");

    // An ASSERT that fails returns from the test body, but TearDown still runs, so the global
    // handle is never left open for the next test.
    void TearDown() override { recfile_close(&g_engine.store); }

    // Reads field 1 of the first used slot that recfile_find_status finds from slot 0, and returns
    // an empty string when the search gives a negative slot.
    std::string firstWord()
    {
        RecordFile *rf = &g_engine.store;
        int32_t slot = recfile_find_status(rf, SLOT_USED, 0);
        if (slot < 0) return "";
        recfile_read_field(rf, (uint32_t)slot, 1);
        return rf->textValue;
    }
};

TEST_F(StoreOpen, ValidStoreOpensUntouched)
{
    makeWordStore(store, {"cat"});
    ASSERT_EQ(openWordStore(dir.path().c_str()), 1);
    EXPECT_EQ(g_engine.store.usedCount, 1u);
    EXPECT_EQ(firstWord(), "cat");
    EXPECT_FALSE(os_file_exists((store + " Bad").c_str()));
}

TEST_F(StoreOpen, MissingStoreIsCreatedEmpty)
{
    ASSERT_EQ(openWordStore(dir.path().c_str()), 1);
    EXPECT_EQ(g_engine.store.usedCount, 0u);
    EXPECT_EQ(g_engine.store.columnCount, 14u);
    EXPECT_FALSE(os_file_exists((store + " Bad").c_str()));
}

/* Every word deleted: the store is sound and stays in use, and an older
** backup does not bring the deleted words back. A foreign status in such a
** store still marks it damaged. */
TEST_F(StoreOpen, StoreWithEveryWordDeletedStaysInUse)
{
    // The first pass leaves the empty store as written, and the second writes 7 into one byte at
    // 1556 + 416.
    for (uint32_t foreign : {0u, 7u}) {
        SCOPED_TRACE(foreign);
        makeWordStore(store + " Bak", {"dog", "egg"});
        makeWordStore(store, {});
        std::vector<uint8_t> bytes = readFileBytes(store);
        if (foreign) bytes[1556 + 416] = (uint8_t)foreign;
        writeFileBytes(store, bytes);
        ASSERT_EQ(openWordStore(dir.path().c_str()), 1);
        // With the byte changed, the store is rejected and the two-word backup is loaded.
        // Untouched, the empty store stays in use and the deleted words do not come back.
        EXPECT_EQ(g_engine.store.usedCount, foreign ? 2u : 0u);
        recfile_close(&g_engine.store);
        EXPECT_EQ(os_file_exists((store + " Bad").c_str()), foreign != 0);
        // Removes the set-aside file so that the next pass checks for its existence from scratch.
        os_delete_file((store + " Bad").c_str());
    }
}

TEST_F(StoreOpen, DamagedStoreIsKeptAndTheBackupRestored)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"foreign", std::vector<uint8_t>(7000, 'x')},
        {"empty", {}},
        {"truncated header", {'D', 'A', 'T', 'A', '1', '0', '0', '0', 0, 0}},
    };
    for (const Case &c : cases) {
        makeWordStore(store + " Bak", {"dog", "egg"});
        writeFileBytes(store, c.bytes);
        writeFileBytes(store + " Bad", {'o', 'l', 'd'});
        ASSERT_EQ(openWordStore(dir.path().c_str()), 1) << c.what;
        EXPECT_EQ(g_engine.store.usedCount, 2u) << c.what;
        EXPECT_EQ(firstWord(), "dog") << c.what;
        recfile_close(&g_engine.store);
        EXPECT_EQ(readFileBytes(store + " Bad"), c.bytes) << c.what;
        // After the restore, the store is byte for byte the backup.
        EXPECT_EQ(readFileBytes(store), readFileBytes(store + " Bak")) << c.what;
    }
}

TEST_F(StoreOpen, DamagedStoreWithoutUsableBackupStartsAnew)
{
    std::vector<uint8_t> junk(5000, 0xEE);
    // The first pass has no backup, and the second has a four-byte backup that is not a store
    // either. Both must end with an empty store.
    for (int withBackup = 0; withBackup < 2; withBackup++) {
        if (withBackup) writeFileBytes(store + " Bak", {'n', 'o', 'p', 'e'});
        writeFileBytes(store, junk);
        ASSERT_EQ(openWordStore(dir.path().c_str()), 1);
        EXPECT_EQ(g_engine.store.usedCount, 0u);
        recfile_close(&g_engine.store);
        // On each pass the junk is kept as the set-aside file, whether or not a backup existed.
        EXPECT_EQ(readFileBytes(store + " Bad"), junk);
    }
}

TEST_F(StoreOpen, BackupCopiesTheClosedStore)
{
    makeWordStore(store, {"sun", "tree"});
    // A return of 1 means success, and the backup must match the closed store byte for byte.
    ASSERT_EQ(backUpWordStore(store.c_str()), 1);
    EXPECT_EQ(readFileBytes(store + " Bak"), readFileBytes(store));
}
