/* sort_test.cpp -- sorting a table by one column. */
#include "fixture.h"
#include "os/os.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

std::vector<std::string> column(OpenFile &f, uint32_t k)
{
    std::vector<std::string> out;
    for (int32_t s = recfile_used_after(&f.rf, -1); s != -1; s = recfile_used_after(&f.rf, s)) {
        int32_t code = recfile_read_field(&f.rf, (uint32_t)s, k);
        out.push_back(code < 10 ? std::to_string(f.rf.intValue) : std::string(f.rf.textValue));
    }
    return out;
}

TEST(RecfileSort, IntegersSortAsTextAndTiesKeepTheirOrder)
{
    OpenFile f({2, 12});
    f.fill({10, 10, 10, 10, 10});
    int32_t numbers[] = {9, 10, 2, 10, 9};
    const char *tags[] = {"a", "b", "c", "d", "e"};
    for (uint32_t s = 0; s < 5; s++) {
        f.setInt(s, 1, numbers[s]);
        f.setText(s, 2, tags[s]);
    }
    ASSERT_EQ(recfile_sort(&f.rf, 1), 1);
    EXPECT_EQ(column(f, 1), (std::vector<std::string>{"10", "10", "2", "9", "9"}));
    EXPECT_EQ(column(f, 2), (std::vector<std::string>{"b", "d", "c", "a", "e"}));
}

TEST(RecfileSort, CompactsFirstAndMovesOtherOccupiedStatuses)
{
    OpenFile f({12});
    f.fill({5, 10, 0, 12, 10});
    f.setText(1, 1, "pear");
    f.setText(3, 1, "apple");
    f.setText(4, 1, "fig");
    ASSERT_EQ(recfile_sort(&f.rf, 1), 1);
    EXPECT_EQ(f.status(0), 12u); /* apple carries its status along */
    EXPECT_EQ(f.status(1), 10u);
    EXPECT_EQ(f.status(2), 10u);
    EXPECT_EQ(f.text(0, 1), "apple");
    EXPECT_EQ(f.text(1, 1), "fig");
    EXPECT_EQ(f.text(2, 1), "pear");
    EXPECT_EQ(f.status(3), 5u);
    EXPECT_EQ(f.status(4), 5u);
    EXPECT_EQ(f.rf.usedCount, 2u);
}

TEST(RecfileSort, Preconditions)
{
    {
        OpenFile f({12});
        f.fill({0, 10});
        EXPECT_EQ(recfile_sort(&f.rf, 0), 0);
        EXPECT_EQ(recfile_sort(&f.rf, 2), 0);
        EXPECT_EQ(f.status(0), 0u) << "a refused sort does not compact";
        EXPECT_EQ(recfile_sort(&f.rf, 1), 1);
        EXPECT_EQ(f.status(0), 10u);
    }
    {
        OpenFile f({12});
        f.fill({10});
        /* Cut the table to two slots: too small to sort. */
        recfile_close(&f.rf);
        std::vector<uint8_t> b = readFileBytes(f.path);
        b[1360] = 2;
        writeFileBytes(f.path, b);
        f.reopen();
        ASSERT_EQ(f.rf.capacity, 2u);
        EXPECT_EQ(recfile_sort(&f.rf, 1), 0);
        EXPECT_TRUE(f.bytes() == b);
    }
    {
        OpenFile f({12});
        EXPECT_EQ(recfile_sort(&f.rf, 1), 0); /* no used record */
    }
    {
        OpenFile f({12});
        f.fill({5, 5, 5, 10});
        f.setText(3, 1, "one");
        EXPECT_EQ(recfile_sort(&f.rf, 1), 1);
        EXPECT_EQ(f.status(0), 10u);
        EXPECT_EQ(f.text(0, 1), "one");
    }
}

} // namespace

/* A sort moves records through a journal beside the file; an open that finds
** one finishes the move. Here the journal is written by hand as a killed
** sort of [c, a, b] would leave it: before any move, and after one move of
** the cycle 0 <- 1 <- 2 <- 0, when slot 0 already holds a copy of a. */
TEST(RecfileSort, OpenFinishesAMoveLeftHalfDone)
{
    for (uint32_t movesDone : {0u, 1u, 2u}) {
        OpenFile f({12});
        f.fill({10, 10, 10});
        const char *before[] = {"c", "a", "b"};
        for (uint32_t s = 0; s < 3; s++)
            f.setText(s, 1, movesDone >= 1 && s == 0 ? "a" : before[s]);
        if (movesDone >= 2) f.setText(1, 1, "b");
        std::vector<uint8_t> scratch(f.rf.recordSize, 0);
        scratch[0] = 10;
        scratch[4] = 'c';

        uint32_t perm[] = {1, 2, 0};
        std::vector<uint8_t> journal(40 + scratch.size() + sizeof perm);
        memcpy(journal.data(), "LUSORT01", 8);
        uint32_t words[] = {f.rf.recordSize, f.rf.capacity, f.rf.firstSlotOffset, 3, 3, 1};
        memcpy(&journal[8], words, sizeof words);
        uint64_t progress = movesDone ? 1 + movesDone : 0;
        memcpy(&journal[32], &progress, 8);
        memcpy(&journal[40], scratch.data(), scratch.size());
        memcpy(&journal[40 + scratch.size()], perm, sizeof perm);
        recfile_close(&f.rf);
        writeFileBytes(f.path + " Sort", journal);

        f.reopen();
        EXPECT_EQ(column(f, 1), (std::vector<std::string>{"a", "b", "c"})) << movesDone;
        EXPECT_FALSE(os_file_exists((f.path + " Sort").c_str()));
    }
}

/* A journal that does not belong to the table, or was cut short before it
** was complete, is dropped without touching a record. */
TEST(RecfileSort, ForeignOrUnfinishedJournalIsDropped)
{
    std::vector<std::vector<uint8_t>> journals = {
        {},
        std::vector<uint8_t>(40, 0xAB),
        std::vector<uint8_t>{'L', 'U', 'S', 'O', 'R', 'T', '0', '1', 99, 0, 0, 0},
    };
    for (size_t i = 0; i < journals.size(); i++) {
        OpenFile f({12});
        f.fill({10, 10});
        f.setText(0, 1, "b");
        f.setText(1, 1, "a");
        std::vector<uint8_t> before = f.bytes();
        recfile_close(&f.rf);
        writeFileBytes(f.path + " Sort", journals[i]);
        f.reopen();
        EXPECT_EQ(f.bytes(), before) << i;
        EXPECT_FALSE(os_file_exists((f.path + " Sort").c_str())) << i;
    }
}

TEST(RecfileSort, LeavesNoJournalBehind)
{
    OpenFile f({12});
    f.fill({10, 5, 10, 10});
    f.setText(0, 1, "c");
    f.setText(2, 1, "a");
    f.setText(3, 1, "b");
    ASSERT_EQ(recfile_sort(&f.rf, 1), 1);
    EXPECT_EQ(column(f, 1), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(os_file_exists((f.path + " Sort").c_str()));
}
