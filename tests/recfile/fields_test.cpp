/* fields_test.cpp -- field access, navigation and search. */
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "util/text.h"

namespace
{

TEST(RecfileFields, IntegerWidths)
{
    /* codes 0, 1, 2, 7 (64 bytes, low 4 used) */
    OpenFile f({0, 1, 2, 7});
    // One slot with status 10 makes slot 0 a used slot; until a slot is used, reads and writes are
    // refused (see RefusedAccessLeavesTheBuffers).
    f.fill({10});
    // One width check per case: what goes into column k and what comes back out of it.
    struct Case {
        uint32_t k;
        int32_t written, read;
    } cases[] = {
        {1, 300, 44},
        {1, -1, 255},
        {2, -1, 65535},
        {2, 70000, 4464},
        {3, -5, -5},
        {4, -7, -7},
        {4, INT32_MIN, INT32_MIN},
    };
    for (const Case &c : cases) {
        f.rf.intValue = c.written;
        // A write returns the column's type code: columns 1 to 3 have codes 0, 1 and 2, and column
        // 4 has code 7.
        EXPECT_EQ(recfile_write_field(&f.rf, 0, c.k), (int32_t)(c.k == 4 ? 7 : c.k - 1));
        // The buffer is spoiled before each read, so the check below passes only if the read
        // overwrote it.
        f.rf.intValue = 12345;
        EXPECT_GE(recfile_read_field(&f.rf, 0, c.k), 0);
        // The narrow columns keep only the low bytes and read them back unsigned: 300 - 256 = 44,
        // 70000 - 65536 = 4464, and -1 becomes 255 or 65535. The 4-byte and 64-byte columns keep
        // the sign.
        EXPECT_EQ(f.rf.intValue, c.read) << c.k << " " << c.written;
    }
    /* The wide column's bytes past the first 4 stay untouched. */
    uint8_t *wide = f.rf.base + f.rf.firstSlotOffset + 4 + 1 + 2 + 4;
    // The wide column starts past the 4-byte slot head and the 1-, 2- and 4-byte columns; its
    // bytes 4 .. 63 are marked so any write past the low 4 bytes shows.
    memset(wide + 4, 0xAB, 60);
    f.rf.intValue = 1;
    recfile_write_field(&f.rf, 0, 4);
    EXPECT_EQ(wide[4], 0xAB);
    EXPECT_EQ(wide[63], 0xAB);
    // The low byte comes first, so writing 1 puts 1 in byte 0.
    EXPECT_EQ(wide[0], 1);
}

/* The pair lands in its two columns, little-endian, and nowhere else; a
** pair that is not two 4-byte integer columns, or lies outside the table,
** is refused with the file untouched. */
TEST(RecfileFields, IntegerPairInOneStore)
{
    // Column 1 is 64 bytes of text, columns 2, 3, 4 and 6 are 4-byte integers, and column 5 is a
    // 2-byte integer, so pairs that start at 4, 5 or 6 must fail.
    OpenFile f({12, 2, 2, 2, 1, 2});
    f.fill({10, 10});
    std::vector<uint8_t> before = f.bytes();
    ASSERT_EQ(recfile_write_int_pair(&f.rf, 1, 2, -2, 0x01020304), 1);
    std::vector<uint8_t> after = f.bytes();
    // Column 2 of slot 1 lies one record, the 4-byte slot head and the 64-byte text past the first
    // slot.
    size_t at = f.rf.firstSlotOffset + f.rf.recordSize + 4 + 64;
    ASSERT_EQ(after.size(), before.size());
    // The pair's 8 bytes are copied into the old image, so any remaining difference lies outside
    // the pair.
    std::copy(after.begin() + at, after.begin() + at + 8, before.begin() + at);
    EXPECT_TRUE(after == before) << "bytes outside the pair changed";
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.begin() + at + 8),
              std::vector<uint8_t>({0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    f.rf.intValue = 77;
    ASSERT_EQ(recfile_write_int_pair(&f.rf, 0, 3, 5, 6), 1);
    // A pair write takes its values as arguments and leaves intValue alone.
    EXPECT_EQ(f.rf.intValue, 77);
    recfile_read_field(&f.rf, 0, 3);
    EXPECT_EQ(f.rf.intValue, 5);
    recfile_read_field(&f.rf, 0, 4);
    EXPECT_EQ(f.rf.intValue, 6);

    before = f.bytes();
    uint32_t cap = f.rf.capacity;
    struct Case {
        uint32_t slot, k;
    } refused[] = {{0, 1}, {0, 4}, {0, 5}, {0, 6}, {0, 0}, {cap, 2}, {0xFFFFFFFFu, 2},
                   {0, 0xFFFFFFFFu}};
    for (const Case &c : refused)
        EXPECT_EQ(recfile_write_int_pair(&f.rf, c.slot, c.k, 1, 1), 0) << c.slot << " " << c.k;
    EXPECT_TRUE(f.bytes() == before);
    recfile_close(&f.rf);
    // The file is reopened read-only, so even a valid pair is refused.
    f.rf.writeAccess = 0;
    ASSERT_NE(recfile_open(&f.rf), nullptr);
    EXPECT_EQ(recfile_write_int_pair(&f.rf, 0, 2, 1, 1), 0);
}

TEST(RecfileFields, TextIsCutAndTerminated)
{
    // Code 12 and code 200 columns keep 63 characters, the code 15 column keeps 4999 and the code
    // 10 column keeps 3, each leaving one byte for the terminator.
    OpenFile f({12, 200, 15, 10});
    f.fill({10});
    struct Case {
        uint32_t k;
        size_t length, kept;
    } cases[] = {
        {1, 100, 63},    {1, 63, 63},     {1, 0, 0}, {2, 100, 63},
        {3, 4999, 4999}, {3, 6000, 4999}, {4, 3, 3}, {4, 4, 3},
    };
    for (const Case &c : cases) {
        std::string text(c.length, 'w');
        // A repeating a..z text, so a cut at the wrong length gives a different string.
        for (size_t i = 0; i < c.length; i++)
            text[i] = (char)('a' + i % 26);
        text_copy(f.rf.textValue, sizeof f.rf.textValue, text.c_str());
        // Every text column's code is 10 or more, and the write returns that code.
        EXPECT_GE(recfile_write_field(&f.rf, 0, c.k), 10);
        EXPECT_EQ(f.rf.textValue[0], 0) << "a text write empties textValue";
        EXPECT_EQ(f.text(0, c.k), text.substr(0, c.kept)) << c.k << " " << c.length;
    }
    /* The field's last byte is a terminator even when the file says otherwise. */
    uint8_t *field = f.rf.base + f.rf.firstSlotOffset + 4;
    // The field at slot 0 starts past the 4-byte slot head; it is filled without a terminator, yet
    // it reads back as 63 characters.
    memset(field, 'z', 64);
    EXPECT_EQ(f.text(0, 1), std::string(63, 'z'));
}

TEST(RecfileFields, RefusedAccessLeavesTheBuffers)
{
    OpenFile f(kWordSchema);
    f.rf.intValue = 9;
    strcpy(f.rf.textValue, "keep");
    // The table has no used slot yet, so access is refused.
    EXPECT_EQ(recfile_read_field(&f.rf, 0, 1), -1); /* usedCount 0 */
    EXPECT_EQ(recfile_write_field(&f.rf, 0, 2), -1);
    f.fill({10});
    uint32_t cap = f.rf.capacity;
    struct Case {
        uint32_t slot, k;
    } cases[] = {{0, 0}, {0, 15}, {cap, 1}, {0xFFFFFFFFu, 2}, {0, 0xFFFFFFFFu}};
    std::vector<uint8_t> before = f.bytes();
    for (const Case &c : cases) {
        EXPECT_EQ(recfile_read_field(&f.rf, c.slot, c.k), -1);
        EXPECT_EQ(recfile_write_field(&f.rf, c.slot, c.k), -1);
    }
    EXPECT_EQ(f.rf.intValue, 9);
    EXPECT_STREQ(f.rf.textValue, "keep");
    EXPECT_TRUE(f.bytes() == before);
}

TEST(RecfileFields, StatusAndNavigation)
{
    OpenFile f({2});
    // On an empty table the lookups return -1, except prev_used, which hands back its start.
    EXPECT_EQ(recfile_get_status(&f.rf, 0), -1); /* usedCount 0 */
    EXPECT_EQ(recfile_next_used(&f.rf, -1), -1);
    EXPECT_EQ(recfile_used_after(&f.rf, -1), -1);
    EXPECT_EQ(recfile_prev_used(&f.rf, 3), 3);
    EXPECT_EQ(recfile_last_used(&f.rf), -1);
    EXPECT_EQ(recfile_find_status(&f.rf, 0, 0), -1);
    /* The raw status is there without a used slot too. */
    f.fill({5});
    EXPECT_EQ(recfile_get_status(&f.rf, 0), -1);
    // raw_status reads the stored byte even while get_status refuses.
    EXPECT_EQ(recfile_raw_status(&f.rf, 0), 5);

    // Only status 10 counts as used, so slots 1, 3 and 5 are used; slots 4 and 6 hold other codes,
    // and slots past 6 stay free with status 0.
    f.fill({5, 10, 0, 10, 12, 10, 7});
    uint32_t cap = f.rf.capacity;
    EXPECT_EQ(recfile_get_status(&f.rf, 4), 12);
    EXPECT_EQ(recfile_raw_status(&f.rf, 4), 12);
    EXPECT_EQ(recfile_raw_status(&f.rf, cap), -1);
    EXPECT_EQ(recfile_get_status(&f.rf, cap), -1);
    EXPECT_EQ(recfile_get_status(&f.rf, cap - 1), 0);

    struct Case {
        const char *what;
        int32_t got, want;
    } cases[] = {
        {"next from -1", recfile_next_used(&f.rf, -1), 1},
        {"next from 1", recfile_next_used(&f.rf, 1), 3},
        {"next from last used", recfile_next_used(&f.rf, 5), 5},
        {"next from cap - 1", recfile_next_used(&f.rf, (int32_t)cap - 1), (int32_t)cap - 1},
        {"next from -2", recfile_next_used(&f.rf, -2), -2},
        {"used after 3", recfile_used_after(&f.rf, 3), 5},
        {"used after the last used", recfile_used_after(&f.rf, 5), -1},
        {"used after cap - 1", recfile_used_after(&f.rf, (int32_t)cap - 1), -1},
        {"prev from 5", recfile_prev_used(&f.rf, 5), 3},
        {"prev from first used", recfile_prev_used(&f.rf, 1), 1},
        {"prev from 0", recfile_prev_used(&f.rf, 0), 0},
        {"prev from capacity", recfile_prev_used(&f.rf, (int32_t)cap), 5},
        {"prev beyond capacity", recfile_prev_used(&f.rf, (int32_t)cap + 1), (int32_t)cap + 1},
        {"last used", recfile_last_used(&f.rf), 5},
        {"find status 0", recfile_find_status(&f.rf, 0, 0), 2},
        {"find status 10 from 4", recfile_find_status(&f.rf, 10, 4), 5},
        {"find status 7", recfile_find_status(&f.rf, 7, 0), 6},
        {"find status past table", recfile_find_status(&f.rf, 0, cap), -1},
        {"ordinal of 1", recfile_ordinal(&f.rf, 1), 1},
        {"ordinal of 5", recfile_ordinal(&f.rf, 5), 3},
        {"ordinal of a 12", recfile_ordinal(&f.rf, 4), -1},
        {"ordinal of -1", recfile_ordinal(&f.rf, -1), -1},
        {"ordinal past table", recfile_ordinal(&f.rf, (int32_t)cap), -1},
        {"nth 0", recfile_nth_used(&f.rf, 0), -1},
        {"nth 2", recfile_nth_used(&f.rf, 2), 3},
        {"nth 4", recfile_nth_used(&f.rf, 4), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    /* The walk visits exactly the used slots. */
    std::vector<int32_t> seen;
    // used_after(-1) yields the first used slot, and -1 ends the walk.
    for (int32_t s = recfile_used_after(&f.rf, -1); s != -1; s = recfile_used_after(&f.rf, s)) {
        seen.push_back(s);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5}));
    // ordinal and nth_used undo each other on every used slot.
    for (int32_t s : seen)
        EXPECT_EQ(recfile_nth_used(&f.rf, (uint32_t)recfile_ordinal(&f.rf, s)), s);
}

TEST(RecfileFields, LastUsedAtSlotZero)
{
    OpenFile f({2});
    f.fill({10});
    // Slot 0 is a real answer here, distinct from the -1 of an empty table.
    EXPECT_EQ(recfile_last_used(&f.rf), 0);
    EXPECT_EQ(recfile_prev_used(&f.rf, 0), 0);
}

/* A record per row, columns: text (code 12), integer (code 2), integer
** (code 0). */
struct Row {
    const char *text;
    int32_t number;
    int32_t small;
};

// Each row becomes a used slot (status 10) at its own index, in columns 1, 2 and 3.
void fillRows(OpenFile &f, const std::vector<Row> &rows)
{
    std::vector<uint32_t> statuses(rows.size(), 10);
    f.fill(statuses);
    for (uint32_t s = 0; s < rows.size(); s++) {
        f.setText(s, 1, rows[s].text);
        f.setInt(s, 2, rows[s].number);
        f.setInt(s, 3, rows[s].small);
    }
}

TEST(RecfileFields, RecordMatches)
{
    // Column 3 has code 0, a 1-byte integer, so 200 fits in it.
    OpenFile f({12, 2, 0});
    fillRows(f, {{"The", 0, 0},
                 {"other", 1, 0},
                 {"xab", 2, 0},
                 {"aab", 3, 0},
                 {"xy", 49, 0},
                 {"x12y", 5, 0},
                 {"", 12, 0},
                 {"caf\xe9", 6, 0},
                 {"\xc9T\xc9", 7, 0},
                 {"", 0, 200},
                 {"a{b", 8, 0}});
    struct Case {
        const char *key;
        std::vector<int32_t> matching;
    } cases[] = {
        {"the", {0, 1}},
        {"THE", {0, 1}},
        {"ab", {2}},             /* aab: the scan never looks back into a partial match */
        {"a", {2, 3, 4, 7, 10}}, /* slot 4 by its 49: "a" in decimal arithmetic */
        {"12", {5, 6}},
        {"0", {}}, /* parses to 0: no integer column; no text holds "0" */
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, /* the empty key finds every text */
        {"\xe9", {7}},
        {"\xc9t\xc9", {8}},
        {"{B", {10}},
        {"200", {9}},
        {"zz", {}},
    };
    for (const Case &c : cases) {
        text_copy(f.rf.searchKey, sizeof f.rf.searchKey, c.key);
        std::vector<int32_t> got;
        // record_matches returns the slot itself on a match, and a different value otherwise.
        for (uint32_t s = 0; s < 11; s++)
            if (recfile_record_matches(&f.rf, s) == (int32_t)s) got.push_back((int32_t)s);
        EXPECT_EQ(got, c.matching) << "key " << c.key;
        /* Forwards and backwards over the used slots give the same set. */
        std::vector<int32_t> fwd;
        for (int32_t s = recfile_find_next_match(&f.rf, -1); s != -1;
             s = recfile_find_next_match(&f.rf, s))
            fwd.push_back(s);
        EXPECT_EQ(fwd, c.matching) << "key " << c.key;
        std::vector<int32_t> back;
        // The backward walk starts at capacity, and inserting at the front restores ascending
        // order for the comparison.
        for (int32_t s = recfile_find_prev_match(&f.rf, (int32_t)f.rf.capacity); s != -1;
             s = recfile_find_prev_match(&f.rf, s))
            back.insert(back.begin(), s);
        EXPECT_EQ(back, c.matching) << "key " << c.key;
    }
    // A slot at capacity is out of range.
    EXPECT_EQ(recfile_record_matches(&f.rf, f.rf.capacity), -1);
}

TEST(RecfileFields, MatchWalkBoundaries)
{
    OpenFile f({12});
    f.fill({10, 10, 5});
    f.setText(0, 1, "only");
    f.setText(1, 1, "none");
    f.setText(2, 1, "only"); /* deleted: never found by the walks */
    strcpy(f.rf.searchKey, "only");
    // The start slot is excluded and slot 2 (status 5) is skipped, so nothing follows slot 0.
    EXPECT_EQ(recfile_find_next_match(&f.rf, 0), -1);
    EXPECT_EQ(recfile_find_next_match(&f.rf, -1), 0);
    EXPECT_EQ(recfile_find_prev_match(&f.rf, 0), -1);
    EXPECT_EQ(recfile_find_prev_match(&f.rf, 2), 0);
    // Unlike prev_used, a start past capacity gives -1.
    EXPECT_EQ(recfile_find_prev_match(&f.rf, (int32_t)f.rf.capacity + 1), -1);
    /* ...but the find-by-value operations compare every slot. */
    EXPECT_EQ(recfile_find_value_forward(&f.rf, 1, 1), 2);
    EXPECT_EQ(recfile_find_value_backward(&f.rf, 1), 2);
}

TEST(RecfileFields, FindValue)
{
    OpenFile f({12, 2, 0});
    fillRows(
        f,
        {{"Apple", 0, 0}, {"apple", 49, 1}, {"applesauce", 12, 2}, {"APPLE", 0, 3}, {"{x", 7, 4}});
    // Free slots read as empty text and 0, so empty or zero keys find the last slot going
    // backward.
    const int32_t lastSlot = (int32_t)f.rf.capacity - 1; /* free slots hold zeros */
    struct Case {
        const char *key;
        uint32_t k, start;
        int32_t forward, backward;
    } cases[] = {
        {"apple", 1, 0, 0, 3}, /* ASCII letters match in either case */
        {"APPLE", 1, 0, 0, 3},
        {"apple", 1, 1, 1, 3},
        {"apple", 1, 2, 3, 3},
        {"appl", 1, 0, -1, -1},
        {"applesauce", 1, 0, 2, 2},
        {"{X", 1, 0, 4, 4},
        {"[x", 1, 0, -1, -1},
        {"", 1, 1, 5, lastSlot},
        {"0", 2, 0, 0, lastSlot}, /* 0 is a value here, unlike in a match */
        {"", 2, 1, 3, lastSlot},
        {"a", 2, 0, 1, 1},
        {"12", 2, 0, 2, 2},
        {"3", 3, 0, 3, 3},
        {"apple", 1, f.rf.capacity, -1, 3},
    };
    for (const Case &c : cases) {
        text_copy(f.rf.searchKey, sizeof f.rf.searchKey, c.key);
        EXPECT_EQ(recfile_find_value_forward(&f.rf, c.start, c.k), c.forward)
            << c.key << " " << c.k;
        EXPECT_EQ(recfile_find_value_backward(&f.rf, c.k), c.backward) << c.key << " " << c.k;
    }
    // Column 0 and column 4, past the three columns, are refused.
    EXPECT_EQ(recfile_find_value_forward(&f.rf, 0, 0), -1);
    EXPECT_EQ(recfile_find_value_forward(&f.rf, 0, 4), -1);
    EXPECT_EQ(recfile_find_value_backward(&f.rf, 4), -1);
}

TEST(RecfileFields, ClosedFileFindsNothing)
{
    OpenFile f({12});
    f.fill({10});
    recfile_close(&f.rf);
    // After close every lookup fails with -1 and sort with 0, except next_used and prev_used,
    // which return their start.
    EXPECT_EQ(recfile_read_field(&f.rf, 0, 1), -1);
    EXPECT_EQ(recfile_get_status(&f.rf, 0), -1);
    EXPECT_EQ(recfile_find_status(&f.rf, 10, 0), -1);
    EXPECT_EQ(recfile_next_used(&f.rf, 0), 0);
    EXPECT_EQ(recfile_prev_used(&f.rf, 1), 1);
    EXPECT_EQ(recfile_last_used(&f.rf), -1);
    EXPECT_EQ(recfile_ordinal(&f.rf, 0), -1);
    EXPECT_EQ(recfile_nth_used(&f.rf, 1), -1);
    EXPECT_EQ(recfile_record_matches(&f.rf, 0), -1);
    EXPECT_EQ(recfile_find_next_match(&f.rf, -1), -1);
    EXPECT_EQ(recfile_find_prev_match(&f.rf, 1), -1);
    EXPECT_EQ(recfile_find_value_forward(&f.rf, 0, 1), -1);
    EXPECT_EQ(recfile_find_value_backward(&f.rf, 1), -1);
    EXPECT_EQ(recfile_sort(&f.rf, 1), 0);
    f.reopen();
}

} // namespace
