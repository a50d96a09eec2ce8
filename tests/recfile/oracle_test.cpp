/* oracle_test.cpp -- the library against the straightforward algorithms of
** oracle.h on many random tables: every slot's status and bytes must agree,
** stale bytes of free slots included. */
#include "fixture.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{

// Words that differ only in case, punctuation, spacing or length, plus an empty one, give the
// locale comparison ties and near ties.
const char *const kWords[] = {
    "apple",      "Apple",      "APPLE",
    "apples",     "co-op",      "coop",
    "can't",      "cant",       "a",
    "A",          "b",          "",
    "zebra",      "Zebra",      "10",
    "9",          "1st",        "-5",
    "\351clair", /* e acute, Latin-1 */
    "a b",        "ab",         "aB",
    "the",        "The",        "then",
    "understand", "understood", "understanding",
    "underst",    "UNDERSTAND", "understandable",
};
// Values past the range of one or two bytes are cut to their low bytes in narrow columns;
// INT32_MIN and the two neighbours near -123456789 exercise the sign and close values.
const int32_t kNumbers[] = {-5,        0,  2,  9,     10,  100,        -1,
                            INT32_MIN, 12, 49, 65535, 300, -123456789, -123456788};
// 0 and 5 are free and reusable, 7 and 9 are free but never reused by allocation, 10 is used, and
// 12 is occupied without being used.
const uint32_t kStatuses[] = {0, 5, 7, 9, 10, 12};

/* A random file image of the given columns: every slot is filled with noise,
** then gets a status and proper values; a few spare slots may follow. */
std::vector<uint8_t> randomImage(std::mt19937 &rng, const std::vector<FieldType> &codes,
                                 const std::vector<uint8_t> &header, uint32_t capacity)
{
    uint32_t first = 1444 + 8 * (uint32_t)codes.size(), record = 4;
    for (FieldType c : codes)
        record += recfile_type_size(c);
    // One image in three gets up to 5 spare slots of status 0 beyond the capacity, which the table
    // ignores but the byte comparison still covers.
    uint32_t spare = rng() % 3 == 0 ? rng() % 6 : 0;
    // The column table comes from a file the library created; only the capacity word is changed
    // afterwards.
    std::vector<uint8_t> b(header.begin(), header.begin() + first);
    b.resize(first + (size_t)(capacity + spare) * record);
    // Noise goes in first, so the bytes after a short text or a narrow number stay random and must
    // match too.
    for (size_t i = first; i < b.size(); i++)
        b[i] = (uint8_t)rng();
    for (int i = 0; i < 4; i++)
        b[1360 + i] = (uint8_t)(capacity >> (8 * i));
    for (uint32_t s = 0; s < capacity + spare; s++) {
        uint8_t *slot = &b[first + (size_t)s * record];
        uint32_t status = s < capacity ? kStatuses[rng() % 6] : 0;
        memcpy(slot, &status, 4); /* the test machines are little-endian */
        uint8_t *field = slot + 4;
        for (FieldType c : codes) {
            uint32_t size = recfile_type_size(c);
            if (c < 10) {
                int32_t v = kNumbers[rng() % (sizeof kNumbers / sizeof *kNumbers)];
                memcpy(field, &v, size < 4 ? size : 4);
            } else {
                const char *w = kWords[rng() % (sizeof kWords / sizeof *kWords)];
                size_t n = std::min(strlen(w), (size_t)size - 1);
                memcpy(field, w, n);
                field[n] = 0;
            }
            field += size;
        }
    }
    return b;
}

std::vector<uint8_t> viewBytes(const RecordFile &rf)
{
    // The whole mapping, which can run past the last slot within the capacity, for instance over
    // spare slots.
    return std::vector<uint8_t>(rf.base, rf.base + rf.mappingHandle.size);
}

/* One file, one oracle image and the means to start both from the same bytes. */
struct Pair {
    OpenFile f;
    OracleFile o;
    std::vector<uint8_t> header;
    // The created file serves as the header for every image and is read with the handle closed.
    explicit Pair(const std::vector<FieldType> &codes) : f(codes)
    {
        recfile_close(&f.rf);
        header = readFileBytes(f.path);
    }
    void start(const std::vector<uint8_t> &image)
    {
        // The file is written while closed and then mapped again, and the oracle starts from the
        // same bytes.
        recfile_close(&f.rf);
        writeFileBytes(f.path, image);
        f.reopen();
        oracle_load(o, image);
    }
    void expectSame(const std::string &what)
    {
        /* Slots waiting to be cut off make the view longer than the file
        ** the allocations one by one leave: cut them first. */
        int32_t deferred = f.rf.deferCut;
        recfile_defer_cut(&f.rf, 0);
        // The earlier setting is put back, so the check leaves the run's behaviour as it was.
        recfile_defer_cut(&f.rf, deferred);
        ASSERT_NE(f.rf.base, nullptr) << what;
        EXPECT_EQ(f.rf.capacity, o.capacity) << what;
        EXPECT_EQ(f.rf.usedCount, o.usedCount) << what;
        EXPECT_EQ(f.rf.keepCapacity, o.keepCapacity) << what;
        EXPECT_EQ(recfile_count_occupied(&f.rf), oracle_count_occupied(o)) << what;
        EXPECT_TRUE(viewBytes(f.rf) == o.bytes) << what;
    }
};

const std::vector<FieldType> kMixed = {0, 1, 2, 12, 11, 7, 13};

TEST(RecfileOracle, CompactAndSortMatchOnRandomTables)
{
    // A fixed seed makes every failing round reproducible.
    std::mt19937 rng(20261212);
    for (const std::vector<FieldType> &codes : {kWordSchema, kMixed}) {
        Pair p(codes);
        for (int round = 0; round < 150; round++) {
            // The first 20 rounds use 1 to 6 slots, where sort's refusal below 3 slots and nearly
            // empty tables are likely.
            uint32_t capacity = 1 + rng() % (round < 20 ? 6 : 120);
            p.start(randomImage(rng, codes, p.header, capacity));
            int32_t batch = rng() % 4 == 0;
            // One round in four runs in batch mode, and afterwards the call is checked to have
            // left that setting unchanged.
            p.f.rf.batchMode = p.o.batchMode = batch;
            std::string what = "round " + std::to_string(round);
            if (rng() % 3 == 0) {
                /* Compact exactly when compaction moves nothing. */
                int32_t compact = recfile_is_compact(&p.f.rf);
                std::vector<uint8_t> before = p.o.bytes;
                EXPECT_EQ(recfile_compact(&p.f.rf), oracle_compact(p.o)) << what;
                // With nothing used, compaction returns 0 without moving anything, so
                // recfile_is_compact's answer is compared only otherwise.
                if (p.o.usedCount) {
                    EXPECT_EQ(compact, p.o.bytes == before) << what;
                }
            } else {
                uint32_t k = 1 + rng() % (uint32_t)codes.size();
                EXPECT_EQ(recfile_sort(&p.f.rf, k), oracle_sort(p.o, k)) << what << " k " << k;
            }
            EXPECT_EQ(p.f.rf.batchMode, batch);
            p.expectSame(what);
            // Stops at the first failing round rather than reporting every later one.
            if (HasFailure()) return;
        }
    }
}

TEST(RecfileOracle, SortOfAllTiesAndOfSortedTablesChangesNothingButFreeSlots)
{
    Pair p({12, 2});
    std::mt19937 rng(7);
    // Two columns make 72-byte records starting at 1444 + 8 * 2 = 1460; all 40 slots are set used
    // with the same text, so a sort by column 1 meets only ties and must leave every byte of the
    // image as it was.
    std::vector<uint8_t> image = randomImage(rng, {12, 2}, p.header, 40);
    for (uint32_t s = 0; s < 40; s++) {
        uint8_t *slot = &image[1460 + s * 72];
        slot[0] = 10;
        memcpy(slot + 4, "same", 5);
    }
    p.start(image);
    ASSERT_EQ(recfile_sort(&p.f.rf, 1), 1);
    EXPECT_TRUE(viewBytes(p.f.rf) == image);
    // Column 2 holds random numbers, so this sort does move records and is checked against the
    // oracle.
    ASSERT_EQ(recfile_sort(&p.f.rf, 2), 1);
    ASSERT_EQ(oracle_sort(p.o, 2), 1);
    p.expectSame("by number");
    ASSERT_EQ(recfile_sort(&p.f.rf, 2), 1); /* sorted already */
    p.expectSame("again");
}

/* Random runs of allocations, deletions, status changes, batch, keep and
** deferred-cut switches, compactions and sorts: growth and shrinking
** included. */
TEST(RecfileOracle, AllocationSequencesMatch)
{
    std::mt19937 rng(1203);
    for (int run = 0; run < 12; run++) {
        const std::vector<FieldType> &codes = run % 2 ? kWordSchema : std::vector<FieldType>{2, 12};
        Pair p(codes);
        // The first 8 runs start from a new empty file, the rest from random images of 20 to 219
        // slots.
        p.start(run < 8 ? p.header : randomImage(rng, codes, p.header, 20 + rng() % 200));
        for (int step = 0; step < 600; step++) {
            std::string what = "run " + std::to_string(run) + " step " + std::to_string(step);
            uint32_t op = rng() % 100;
            // The capacity before the step bounds the slots that deletions pick.
            uint32_t cap = p.o.capacity;
            if (op < 40) {
                int32_t got = recfile_allocate(&p.f.rf);
                ASSERT_EQ(got, oracle_allocate(p.o)) << what;
            } else if (op < 45) {
                /* A reserve and a mark are one allocation; the policy would
                ** have done what it was asked about beforehand. */
                int32_t change = recfile_capacity_change(&p.f.rf);
                uint32_t before = p.f.rf.capacity;
                int32_t got = recfile_reserve_slot(&p.f.rf);
                // The reserve must change the capacity by exactly what recfile_capacity_change
                // predicted.
                ASSERT_EQ((int64_t)p.f.rf.capacity - before, change) << what;
                if (got >= 0) recfile_set_status(&p.f.rf, (uint32_t)got, 10);
                ASSERT_EQ(got, oracle_allocate(p.o)) << what;
            } else if (op < 50) {
                int32_t got = recfile_allocate_cleared(&p.f.rf, 1);
                int32_t want = oracle_allocate(p.o);
                ASSERT_EQ(got, want) << what;
                // allocate_cleared with 1 leaves the status word alone but zeroes the rest of the
                // record, which the oracle does by hand.
                if (want >= 0) {
                    size_t at = p.o.firstSlot + (size_t)want * p.o.recordSize;
                    std::fill(p.o.bytes.begin() + at + 4, p.o.bytes.begin() + at + p.o.recordSize,
                              0);
                }
            } else if (op < 75) {
                /* deletions in bursts, so that the table empties and shrinks */
                int burst = rng() % 4 == 0 ? 1 + rng() % 40 : 1;
                for (int i = 0; i < burst; i++) {
                    uint32_t slot = rng() % cap;
                    // Two in three are deletions to status 5; the rest pick any listed status, so
                    // some slots are marked used without an allocation.
                    uint32_t status = rng() % 3 ? 5 : kStatuses[rng() % 6];
                    ASSERT_EQ(recfile_set_status(&p.f.rf, slot, status), 1);
                    oracle_set_status(p.o, slot, status);
                }
            } else if (op < 80) {
                p.f.rf.batchMode = p.o.batchMode = !p.o.batchMode;
            } else if (op < 82) {
                p.f.rf.keepCapacity = p.o.keepCapacity = !p.o.keepCapacity;
            } else if (op < 84) {
                /* Deferred cuts change when the file is cut, not what it holds. */
                recfile_defer_cut(&p.f.rf, !p.f.rf.deferCut);
            } else if (op < 88) {
                ASSERT_EQ(recfile_compact(&p.f.rf), oracle_compact(p.o)) << what;
            } else if (op < 90) {
                uint32_t k = 1 + rng() % (uint32_t)codes.size();
                ASSERT_EQ(recfile_sort(&p.f.rf, k), oracle_sort(p.o, k)) << what;
            } else if (op < 95) {
                ASSERT_EQ(recfile_count_used(&p.f.rf), oracle_count_used(p.o)) << what;
            } else {
                ASSERT_EQ(recfile_apply_capacity_policy(&p.f.rf), oracle_apply_capacity_policy(p.o))
                    << what;
            }
            ASSERT_EQ(p.f.rf.capacity, p.o.capacity) << what;
            ASSERT_EQ(p.f.rf.usedCount, p.o.usedCount) << what;
            // Capacity and usedCount are compared every step, the full bytes only every 50th step.
            if (step % 50 == 49) {
                p.expectSame(what);
                if (HasFailure()) return;
            }
        }
        p.expectSame("run end");
        recfile_close(&p.f.rf);
        // Closing must leave the file on disk equal to the oracle image, so any cut still deferred
        // has to be done by then.
        EXPECT_TRUE(readFileBytes(p.f.path) == p.o.bytes) << "file after close, run " << run;
        p.f.reopen();
    }
}

} // namespace
