/* slots_test.cpp -- allocation, statuses, the capacity policy, compaction. */
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

/* Writes a distinct integer into every slot of the table so that moves show. */
void markSlots(OpenFile &f)
{
    for (uint32_t s = 0; s < f.rf.capacity; s++)
        f.setInt(s, 1, (int32_t)(1000 + s));
}

/* Rewrites f's one-column (code 2) file as a table of exactly these statuses,
** with the slot number in each record, and leaves it closed. */
void writeTable(OpenFile &f, const std::vector<uint32_t> &statuses)
{
    recfile_close(&f.rf);
    const uint32_t first = 1452, record = 8, capacity = (uint32_t)statuses.size();
    std::vector<uint8_t> b = readFileBytes(f.path);
    b.resize(first);
    b.resize(first + (size_t)capacity * record, 0);
    auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(v >> (8 * i));
    };
    put(1360, capacity);
    for (uint32_t s = 0; s < capacity; s++) {
        put(first + s * record, statuses[s]);
        put(first + s * record + 4, s);
    }
    writeFileBytes(f.path, b);
}

int32_t intAt(OpenFile &f, uint32_t slot)
{
    EXPECT_EQ(recfile_read_field(&f.rf, slot, 1), 2);
    return f.rf.intValue;
}

TEST(RecfileSlots, FirstAllocationsAndGrowth)
{
    OpenFile f({2});
    EXPECT_EQ(recfile_allocate(&f.rf), 0); /* no used record yet: no policy */
    EXPECT_EQ(f.rf.capacity, 10u);
    EXPECT_EQ(f.rf.usedCount, 1u);
    EXPECT_EQ(recfile_allocate(&f.rf), 1); /* 9 free: grows by 10 first */
    EXPECT_EQ(f.rf.capacity, 20u);
    EXPECT_EQ(f.rf.usedCount, 2u);
    std::vector<uint8_t> b = f.bytes();
    EXPECT_EQ(wordAt(b, 1360), 20u);
    /* Growth appends after the 5 spare slots of a new file, which joined the
    ** table: 15 + 10 slots are now in the file. */
    EXPECT_EQ(b.size(), 6444u + 10 * 8);
}

TEST(RecfileSlots, CapacityPolicyTable)
{
    /* Each case builds a table of `capacity` slots with `occupied` of them
    ** holding status 10 (or 12 where noted), then allocates once. */
    struct Case {
        uint32_t capacity, occupied, status;
        int32_t keep;
        uint32_t wantCapacity;
    } cases[] = {
        {190, 176, 10, 0, 201}, /* 92 %: grows by 176 / 16 = 11 */
        {300, 180, 10, 0, 290}, /* 60 %: shrinks by 10 */
        {60, 41, 10, 0, 50},    /* 68 %: shrinks to 50 */
        {60, 41, 10, 1, 60},    /* keepCapacity holds it */
        {50, 20, 10, 0, 50},    /* 50 slots or fewer never shrink */
        {60, 41, 12, 0, 50},    /* status 12 counts as occupied */
        {100, 80, 10, 0, 100},  /* 80 %, 20 free: nothing */
        {100, 91, 10, 0, 110},  /* 91 %: grows by 10 */
    };
    for (const Case &c : cases) {
        OpenFile f({2});
        std::vector<uint32_t> statuses(c.capacity, 0);
        for (uint32_t s = 0; s < c.occupied; s++) /* spread out: a shrink must compact */
            statuses[s * c.capacity / c.occupied] = c.status;
        if (c.status != 10) statuses[0] = 10; /* one used record */
        writeTable(f, statuses);
        f.reopen();
        f.rf.keepCapacity = c.keep;
        uint32_t occupiedBefore = recfile_count_occupied(&f.rf);
        EXPECT_EQ(recfile_capacity_change(&f.rf), (int32_t)c.wantCapacity - (int32_t)c.capacity)
            << c.capacity << "/" << c.occupied;
        EXPECT_EQ(f.rf.capacity, c.capacity) << "asking changes nothing";
        int32_t slot = recfile_allocate(&f.rf);
        EXPECT_EQ(f.rf.capacity, c.wantCapacity) << c.capacity << "/" << c.occupied;
        ASSERT_GE(slot, 0);
        EXPECT_EQ(f.status((uint32_t)slot), 10u);
        EXPECT_EQ(recfile_count_occupied(&f.rf), occupiedBefore + 1);
        std::vector<uint8_t> b = f.bytes();
        EXPECT_EQ(wordAt(b, 1360), c.wantCapacity);
        if (c.wantCapacity < c.capacity) {
            EXPECT_EQ(b.size(), 1452u + c.wantCapacity * 8) << "a shrunk file has no spare slot";
        }
    }
}

/* Reserving is an allocation that marks nothing: the policy runs (here it
** compacts and shrinks), the slot is the one allocation takes, and it stays
** free until the caller marks it. */
TEST(RecfileSlots, ReserveRunsThePolicyAndLeavesTheSlotFree)
{
    OpenFile f({2});
    std::vector<uint32_t> statuses(60, 0);
    for (uint32_t s = 0; s < 41; s++)
        statuses[s * 60 / 41] = 10;
    writeTable(f, statuses);
    f.reopen();
    EXPECT_EQ(recfile_reserve_slot(&f.rf), 41);
    EXPECT_EQ(f.rf.capacity, 50u);
    EXPECT_EQ(f.status(41), 5u);
    EXPECT_EQ(f.rf.usedCount, 41u);
    EXPECT_EQ(recfile_reserve_slot(&f.rf), 41) << "asked again: nothing more happens";
    ASSERT_EQ(recfile_set_status(&f.rf, 41, 10), 1);
    EXPECT_EQ(recfile_allocate(&f.rf), 42);

    std::vector<uint8_t> before = f.bytes();
    recfile_close(&f.rf);
    ASSERT_NE(recfile_open(&f.rf), nullptr); /* read only */
    EXPECT_EQ(recfile_reserve_slot(&f.rf), -1);
    recfile_close(&f.rf);
    EXPECT_EQ(recfile_reserve_slot(&f.rf), -1);
    EXPECT_TRUE(readFileBytes(f.path) == before);
    f.reopen();
}

/* Allocations with the cut deferred shrink the table as they would one by
** one, keep the file's length while they run, and leave the same file when
** the run ends; a growth cuts first, and so does closing. */
TEST(RecfileSlots, DeferredCutsLeaveTheSameFile)
{
    for (int closeToEnd : {0, 1}) {
        OpenFile f({2}), twin({2});
        writeTable(f, spreadStatuses(200, 40));
        writeTable(twin, spreadStatuses(200, 40));
        f.reopen();
        twin.reopen();
        const uint64_t length = 1452 + 200 * 8;
        ASSERT_EQ(recfile_defer_cut(&f.rf, 1), 1);
        uint32_t least = 200;
        for (int i = 0; i < 30; i++) {
            int32_t slot = recfile_allocate(&f.rf);
            ASSERT_EQ(slot, recfile_allocate(&twin.rf)) << i;
            ASSERT_EQ(f.rf.capacity, twin.rf.capacity) << i;
            if (i < 12) {
                ASSERT_EQ(f.rf.capacity, 190u - 10 * i) << "shrinks with every allocation";
                EXPECT_EQ(f.rf.mappingHandle.size, length) << "the file keeps its length";
            }
            least = std::min(least, f.rf.capacity);
            f.setInt((uint32_t)slot, 1, 500 + i);
            twin.setInt((uint32_t)slot, 1, 500 + i);
        }
        EXPECT_GT(f.rf.capacity, least) << "grew again after the shrinks";
        /* Shrinks again, and the run ends with a cut pending. */
        for (uint32_t s = 0; s < 30; s++) {
            recfile_set_status(&f.rf, s, 5);
            recfile_set_status(&twin.rf, s, 5);
        }
        uint32_t capacity = f.rf.capacity;
        recfile_allocate(&f.rf);
        recfile_allocate(&twin.rf);
        ASSERT_EQ(f.rf.capacity, capacity - 10);
        if (closeToEnd) {
            recfile_close(&f.rf);
        } else {
            EXPECT_EQ(recfile_defer_cut(&f.rf, 0), 1);
            EXPECT_EQ(f.rf.mappingHandle.size, 1452u + f.rf.capacity * 8);
            recfile_close(&f.rf);
        }
        recfile_close(&twin.rf);
        EXPECT_TRUE(readFileBytes(f.path) == readFileBytes(twin.path)) << closeToEnd;
        f.reopen();
        EXPECT_EQ(f.rf.deferCut, 0) << "an open ends the run";
    }
}

TEST(RecfileSlots, CompactTablesAreToldApart)
{
    struct Case {
        std::vector<uint32_t> statuses;
        int32_t want;
    } cases[] = {
        {{10, 10, 0, 5}, 1}, {{10, 12, 7, 0}, 1}, /* 7 is not occupied */
        {{10, 5, 10}, 0},    {{7, 10}, 0},        {{0, 12, 10}, 0},
    };
    for (const Case &c : cases) {
        OpenFile f({2});
        f.fill(c.statuses);
        EXPECT_EQ(recfile_is_compact(&f.rf), c.want) << ::testing::PrintToString(c.statuses);
        if (f.rf.usedCount == 0) continue;
        ASSERT_EQ(recfile_compact(&f.rf), 1);
        EXPECT_EQ(recfile_is_compact(&f.rf), 1) << ::testing::PrintToString(c.statuses);
    }
}

TEST(RecfileSlots, ReuseByPositionOnly)
{
    struct Case {
        std::vector<uint32_t> statuses;
        int32_t want;
    } cases[] = {
        {{10, 5, 0, 10}, 1}, {{10, 0, 5, 10}, 1}, {{10, 7, 12, 5}, 3}, /* 7 and 12 are not free */
    };
    for (const Case &c : cases) {
        OpenFile f({2});
        f.fill(c.statuses);
        f.rf.keepCapacity = 1;
        /* Allocation grows this small table first; the free slot in front wins. */
        EXPECT_EQ(recfile_allocate(&f.rf), c.want);
    }
}

TEST(RecfileSlots, AllocateClearedZeroesOnlyForFlagOne)
{
    for (int32_t flag : {0, 1, 2}) {
        OpenFile f(kWordSchema);
        f.fill({10, 10});
        f.setText(0, 1, "stale");
        f.setInt(0, 13, 77);
        recfile_set_status(&f.rf, 0, 5);
        EXPECT_EQ(recfile_allocate_cleared(&f.rf, flag), 0);
        EXPECT_EQ(f.text(0, 1), flag == 1 ? "" : "stale") << flag;
        EXPECT_EQ(recfile_read_field(&f.rf, 0, 13), 2);
        EXPECT_EQ(f.rf.intValue, flag == 1 ? 0 : 77) << flag;
        EXPECT_EQ(f.status(0), 10u);
    }
}

TEST(RecfileSlots, BatchModeLeavesUsedCountToTheCaller)
{
    OpenFile f({2});
    f.fill({10, 10, 10});
    f.rf.batchMode = 1;
    EXPECT_EQ(recfile_set_status(&f.rf, 0, 5), 1);
    EXPECT_EQ(recfile_set_status(&f.rf, 1, 12), 1);
    EXPECT_EQ(f.rf.usedCount, 3u);
    EXPECT_EQ(recfile_allocate(&f.rf), 0);
    EXPECT_EQ(f.rf.usedCount, 3u);
    EXPECT_EQ(recfile_count_used(&f.rf), 2u);
    f.rf.batchMode = 0;
    EXPECT_EQ(recfile_set_status(&f.rf, 2, 0), 1);
    EXPECT_EQ(f.rf.usedCount, 1u);
    EXPECT_EQ(recfile_count_occupied(&f.rf), 2u); /* 10 and 12 */
}

TEST(RecfileSlots, CompactKeepsOrderAndLeavesStaleCopies)
{
    OpenFile f({2});
    f.fill({10, 5, 10, 0, 10});
    markSlots(f);
    std::vector<uint8_t> before = f.bytes();
    ASSERT_EQ(recfile_compact(&f.rf), 1);
    uint32_t want[] = {10, 10, 10, 5, 5};
    int32_t values[] = {1000, 1002, 1004, 1004, 1004};
    for (uint32_t s = 0; s < 5; s++) {
        EXPECT_EQ(f.status(s), want[s]) << s;
        EXPECT_EQ(intAt(f, s), values[s]) << s;
    }
    EXPECT_EQ(f.rf.usedCount, 3u);
    /* Nothing after the last record moved. */
    std::vector<uint8_t> after = f.bytes();
    size_t tail = 1452 + 5 * 8;
    EXPECT_TRUE(std::equal(after.begin() + tail, after.end(), before.begin() + tail));
}

TEST(RecfileSlots, CompactTreatsLowStatusesAsFree)
{
    OpenFile f({2});
    f.fill({7, 12, 10});
    markSlots(f);
    ASSERT_EQ(recfile_compact(&f.rf), 1);
    EXPECT_EQ(f.status(0), 12u);
    EXPECT_EQ(f.status(1), 10u);
    EXPECT_EQ(f.status(2), 5u);
    EXPECT_EQ(intAt(f, 0), 1001);
    EXPECT_EQ(intAt(f, 2), 1002);
}

TEST(RecfileSlots, SlotChecksAndClosedFile)
{
    OpenFile f({2});
    f.fill({10});
    uint32_t cap = f.rf.capacity;
    std::vector<uint8_t> before = f.bytes();
    EXPECT_EQ(recfile_set_status(&f.rf, cap, 10), 0);
    EXPECT_EQ(recfile_set_status(&f.rf, 0xFFFFFFFFu, 10), 0);
    EXPECT_EQ(recfile_copy_record(&f.rf, 0, cap), 0);
    EXPECT_EQ(recfile_copy_record(&f.rf, cap, 0), 0);
    EXPECT_EQ(recfile_clear_record(&f.rf, cap), 0);
    EXPECT_TRUE(f.bytes() == before);

    recfile_close(&f.rf);
    EXPECT_EQ(recfile_allocate(&f.rf), -1);
    EXPECT_EQ(recfile_capacity_change(&f.rf), 0);
    EXPECT_EQ(recfile_set_status(&f.rf, 0, 5), 0);
    EXPECT_EQ(recfile_count_used(&f.rf), 0u);
    EXPECT_EQ(recfile_count_occupied(&f.rf), 0u);
    EXPECT_EQ(recfile_apply_capacity_policy(&f.rf), 0);
    EXPECT_EQ(recfile_compact(&f.rf), 0);
    EXPECT_EQ(recfile_copy_record(&f.rf, 0, 1), 0);
    EXPECT_EQ(recfile_clear_record(&f.rf, 0), 0);
    f.reopen();
}

TEST(RecfileSlots, CopyRecordCarriesTheStatus)
{
    OpenFile f({2});
    f.fill({10, 0});
    f.setInt(0, 1, 42);
    EXPECT_EQ(recfile_copy_record(&f.rf, 0, 1), 1);
    EXPECT_EQ(f.status(1), 10u);
    EXPECT_EQ(intAt(f, 1), 42);
    EXPECT_EQ(f.rf.usedCount, 1u); /* not recounted */
    EXPECT_EQ(recfile_count_used(&f.rf), 2u);
    EXPECT_EQ(recfile_clear_record(&f.rf, 1), 1);
    EXPECT_EQ(intAt(f, 1), 0);
    EXPECT_EQ(f.status(1), 10u);
}

} // namespace

namespace
{

int g_failAt;         /* the write or truncate call that fails, counting from 1 */
int g_calls;          /* calls seen since the hook was set */
std::string g_failed; /* what the failing call was */

int failOneCall(const char *what)
{
    if (++g_calls != g_failAt) return 1;
    g_failed = what;
    return 0;
}

/* Every write or truncate of a growth and of a shrink fails in turn: the
** file must then still open with every record, whatever its length. */
TEST(RecfileSlots, FailedRestructuringKeepsEveryRecord)
{
    struct Case {
        const char *name;
        uint32_t capacity, occupied;
    } cases[] = {{"growth", 100, 95}, {"shrink", 100, 40}};
    for (const Case &c : cases) {
        for (g_failAt = 1;; g_failAt++) {
            OpenFile f({2});
            std::vector<uint32_t> statuses(c.capacity, 0);
            for (uint32_t s = 0; s < c.occupied; s++)
                statuses[s * c.capacity / c.occupied] = 10;
            writeTable(f, statuses);
            f.reopen();
            g_calls = 0;
            g_failed.clear();
            os_set_write_hook(failOneCall);
            int32_t slot = recfile_allocate(&f.rf);
            os_set_write_hook(nullptr);
            if (g_failed.empty()) break; /* every call has failed once */

            std::string what =
                std::string(c.name) + ", failed " + g_failed + " #" + std::to_string(g_failAt);
            ASSERT_NE(f.rf.base, nullptr) << what;
            if (slot >= 0) recfile_set_status(&f.rf, (uint32_t)slot, 0);
            f.reopen();
            ASSERT_NE(f.rf.base, nullptr) << what;
            EXPECT_EQ(f.rf.usedCount, c.occupied) << what;
            /* The records still hold their own slot numbers in their order. */
            std::vector<int32_t> values;
            for (int32_t s = recfile_used_after(&f.rf, -1); s != -1;
                 s = recfile_used_after(&f.rf, s)) {
                recfile_read_field(&f.rf, (uint32_t)s, 1);
                values.push_back(f.rf.intValue);
            }
            std::vector<int32_t> want;
            for (uint32_t s = 0; s < c.capacity; s++)
                if (statuses[s] == 10) want.push_back((int32_t)s);
            EXPECT_EQ(values, want) << what;
        }
        EXPECT_GT(g_failAt, 1) << c.name << ": no write was made";
    }
}

} // namespace

namespace
{

/* The policy leaves the file open for writing, as the allocation after it
** needs, even when the handle was opened read only. */
TEST(RecfileSlots, PolicyOnAReadOnlyHandleReopensItForWriting)
{
    OpenFile f({2});
    f.fill({10});
    f.setInt(0, 1, 31);
    recfile_close(&f.rf);
    ASSERT_NE(recfile_open(&f.rf), nullptr);
    f.rf.keepCapacity = 1;
    EXPECT_EQ(recfile_apply_capacity_policy(&f.rf), 1);
    EXPECT_EQ(f.rf.capacity, 20u);
    EXPECT_EQ(f.rf.writeAccess, 1);
    EXPECT_EQ(f.rf.keepCapacity, 0);
    EXPECT_EQ(recfile_allocate(&f.rf), 1);
    EXPECT_EQ(recfile_read_field(&f.rf, 0, 1), 2);
    EXPECT_EQ(f.rf.intValue, 31);
}

} // namespace
