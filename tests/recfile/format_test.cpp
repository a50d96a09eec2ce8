/* format_test.cpp -- the file layout, creation, opening and closing. */
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "util/text.h"

namespace
{

// Writes v as four little-endian bytes, the word order the file uses throughout.
void putWord(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

/* The bytes a new file must hold, written out independently of the library. */
std::vector<uint8_t> expectedNewFile(const std::vector<FieldType> &codes, const uint32_t *sizes)
{
    uint32_t count = (uint32_t)codes.size();
    // The column table starts at 1444 with 8 bytes per column, and a record is a 4-byte status
    // plus each column's size: for kWordSchema that gives 1444 + 8 * 14 = 1556 and 4 + 412 = 416.
    uint32_t first = 1444 + 8 * count, record = 4;
    for (uint32_t k = 0; k < count; k++)
        record += sizes[k];
    // A new file holds at least 6444 bytes, or room for 15 records if that is more: one column of
    // code 2 needs only 1452 + 15 * 8 = 1572 and so gets 6444, while kWordSchema needs 1556 + 15 *
    // 416 = 7796.
    size_t length = std::max<size_t>(6444, first + 15 * (size_t)record);
    std::vector<uint8_t> b(length, 0);
    memcpy(b.data(), "DATA1000", 8);
    putWord(b, 608, 1);
    putWord(b, 1352, 2);
    putWord(b, 1356, count);
    putWord(b, 1360, 10);
    putWord(b, 1364, 2);
    // Column offsets are absolute: the first column starts right after slot 0's status word, and
    // each later one starts after the previous column's bytes.
    uint32_t offset = first + 4;
    for (uint32_t k = 0; k < count; k++) {
        putWord(b, 1444 + 8 * k, codes[k]);
        putWord(b, 1448 + 8 * k, offset);
        offset += sizes[k];
    }
    return b;
}

const uint32_t kWordSizes[] = {64, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 300};

TEST(RecfileFormat, NewFilesAreByteExact)
{
    static const uint32_t oneSize[] = {4};
    static const uint32_t mixedSizes[] = {1, 2, 8, 16, 64, 4, 16, 64, 300, 1000, 5000, 64};
    // length is the whole file's size; first and record are what a write open must then report as
    // firstSlotOffset and recordSize.
    struct Case {
        std::vector<FieldType> codes;
        const uint32_t *sizes;
        size_t length;
        uint32_t first, record;
    } cases[] = {
        {kWordSchema, kWordSizes, 7796, 1556, 416},
        {{2}, oneSize, 6444, 1452, 8},
        {{0, 1, 3, 4, 9, 10, 11, 12, 13, 14, 15, 200}, mixedSizes, 1540 + 15 * 6543, 1540, 6543},
    };
    for (const Case &c : cases) {
        TempDir dir;
        auto rf = newHandle();
        std::string path = dir.file("new.lbf");
        ASSERT_EQ(createFile(*rf, path, c.codes), 1);
        std::vector<uint8_t> want = expectedNewFile(c.codes, c.sizes);
        std::vector<uint8_t> got = readFileBytes(path);
        EXPECT_EQ(got.size(), c.length);
        EXPECT_TRUE(got == want) << "columns: " << c.codes.size();

        rf->writeAccess = 1;
        ASSERT_NE(recfile_open(rf.get()), nullptr);
        EXPECT_EQ(rf->firstSlotOffset, c.first);
        EXPECT_EQ(rf->recordSize, c.record);
        EXPECT_EQ(rf->capacity, 10u);
        EXPECT_EQ(rf->usedCount, 0u);
        EXPECT_EQ(rf->columnCount, (uint32_t)c.codes.size());
        recfile_close(rf.get());
    }
}

// Codes without a size of their own, here 5, 9, 16, 200 and 0xFFFFFFFF, all fall back to 64 bytes.
TEST(RecfileFormat, TypeSizes)
{
    struct Case {
        FieldType code;
        uint32_t size;
    } cases[] = {{0, 1},     {1, 2},   {2, 4},    {3, 8},           {4, 16},   {5, 64},
                 {9, 64},    {10, 4},  {11, 16},  {12, 64},         {13, 300}, {14, 1000},
                 {15, 5000}, {16, 64}, {200, 64}, {0xFFFFFFFFu, 64}};
    for (const Case &c : cases)
        EXPECT_EQ(recfile_type_size(c.code), c.size) << c.code;
}

TEST(RecfileFormat, CreateRejectsBadColumnCounts)
{
    TempDir dir;
    auto rf = newHandle();
    text_copy(rf->fileName, sizeof rf->fileName, dir.file("x.lbf").c_str());
    // Counts of 0 or over 1000 fail with nothing mapped and no plain mode set.
    for (uint32_t count : {0u, 1001u}) {
        rf->columnCount = count;
        EXPECT_EQ(recfile_create(rf.get()), 0) << count;
        EXPECT_EQ(rf->base, nullptr);
        EXPECT_EQ(rf->plainMode, 0);
    }
    rf->columnCount = 1;
    text_copy(rf->fileName, sizeof rf->fileName, dir.file("no-such-folder/x.lbf").c_str());
    EXPECT_EQ(recfile_create(rf.get()), 0);
}

TEST(RecfileFormat, LayoutCallsNeedPlainModeAndAColumn)
{
    TempDir dir;
    auto rf = newHandle();
    text_copy(rf->fileName, sizeof rf->fileName, dir.file("x.lbf").c_str());
    rf->columnCount = 2;
    EXPECT_EQ(recfile_define_column(rf.get(), 1, 2), 0); /* closed */
    EXPECT_EQ(recfile_finalise_layout(rf.get()), 0);
    EXPECT_EQ(recfile_write_zero_slots(rf.get(), 1), 0);
    ASSERT_EQ(recfile_create(rf.get()), 1);
    // A successful create leaves the handle with write access in the mode the layout calls need.
    EXPECT_EQ(rf->writeAccess, 1);
    // Column numbers run from 1 to columnCount, so 0 and 3 are refused for two columns.
    EXPECT_EQ(recfile_define_column(rf.get(), 0, 2), 0);
    EXPECT_EQ(recfile_define_column(rf.get(), 3, 2), 0);
    EXPECT_EQ(recfile_define_column(rf.get(), 2, 12), 1);
    EXPECT_EQ(recfile_finalise_layout(rf.get()), 1);
    EXPECT_EQ(rf->recordSize, 4u + 1 + 64); /* column 1 never defined: code 0 */
    recfile_close(rf.get());
    std::vector<uint8_t> b = readFileBytes(dir.file("x.lbf"));
    // Column 1 was never defined and keeps code 0, one byte wide: with the table ending at 1444 +
    // 8 * 2 = 1460, column 1 sits at 1464 and column 2 at 1465.
    EXPECT_EQ(wordAt(b, 1444), 0u);
    EXPECT_EQ(wordAt(b, 1448), 1460u + 4);
    EXPECT_EQ(wordAt(b, 1452), 12u);
    EXPECT_EQ(wordAt(b, 1456), 1460u + 5);
    EXPECT_EQ(rf->writeAccess, 0);
}

/* A valid one-column file (code 2), changed by each case; every one of them
** must be refused by both opens and left as it was. */
TEST(RecfileFormat, OpenRejectsMalformedFiles)
{
    TempDir dir;
    auto rf = newHandle();
    std::string good = dir.file("good.lbf");
    ASSERT_EQ(createFile(*rf, good, {2}), 1);
    const std::vector<uint8_t> valid = readFileBytes(good);
    // A one-column table of capacity 10 ends at 1452 + 10 * 8 = 1532 bytes, far short of the 6444
    // a new file holds.
    const size_t tableEnd = 1452 + 10 * 8; /* capacity 10, record size 8 */

    // Each change breaks one check: 625 slots of 8 bytes end at 1452 + 5000 = 6452, past the
    // 6444-byte file; 0x20000000 times 8 is exactly 2^32, so that column count and that capacity
    // both wrap a 32-bit size to 0; and code 15 makes the record 5004 bytes, so ten of them cannot
    // fit.
    struct Case {
        const char *name;
        void (*change)(std::vector<uint8_t> &);
    } cases[] = {
        {"empty", [](std::vector<uint8_t> &b) { b.clear(); }},
        {"wrong version", [](std::vector<uint8_t> &b) { memcpy(&b[4], "0000", 4); }},
        {"wrong magic", [](std::vector<uint8_t> &b) { b[0] = 'd'; }},
        {"header cut", [](std::vector<uint8_t> &b) { b.resize(1400); }},
        {"table cut", [](std::vector<uint8_t> &b) { b.resize(1450); }},
        {"slots cut", [](std::vector<uint8_t> &b) { b.resize(1452 + 10 * 8 - 1); }},
        {"no columns", [](std::vector<uint8_t> &b) { putWord(b, 1356, 0); }},
        {"1001 columns", [](std::vector<uint8_t> &b) { putWord(b, 1356, 1001); }},
        {"huge column count", [](std::vector<uint8_t> &b) { putWord(b, 1356, 0x20000000); }},
        {"no capacity", [](std::vector<uint8_t> &b) { putWord(b, 1360, 0); }},
        {"capacity past the end", [](std::vector<uint8_t> &b) { putWord(b, 1360, 625); }},
        {"huge capacity", [](std::vector<uint8_t> &b) { putWord(b, 1360, 0xFFFFFFFF); }},
        {"capacity wraps 32 bits", [](std::vector<uint8_t> &b) { putWord(b, 1360, 0x20000000); }},
        {"column offset moved", [](std::vector<uint8_t> &b) { putWord(b, 1448, 1444); }},
        {"wide column past the end", [](std::vector<uint8_t> &b) { putWord(b, 1444, 15); }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = valid;
        c.change(bad);
        std::string path = dir.file("bad.lbf");
        writeFileBytes(path, bad);
        text_copy(rf->fileName, sizeof rf->fileName, path.c_str());
        // Both write modes and both opens are tried; a refused open must leave no mapping, no
        // plain mode and a handle on which allocation fails.
        for (int write = 0; write < 2; write++) {
            rf->writeAccess = write;
            EXPECT_EQ(recfile_open(rf.get()), nullptr) << c.name;
            EXPECT_EQ(rf->base, nullptr) << c.name;
            rf->writeAccess = write;
            EXPECT_EQ(recfile_open_plain(rf.get()), 0) << c.name;
            EXPECT_EQ(rf->plainMode, 0) << c.name;
            EXPECT_EQ(recfile_allocate(rf.get()), -1) << c.name;
        }
        EXPECT_TRUE(readFileBytes(path) == bad) << c.name;
    }

    /* The shortest file that holds its table opens. */
    std::vector<uint8_t> exact = valid;
    // Cutting the file to exactly 1532 bytes keeps all ten slots, so the open succeeds.
    exact.resize(tableEnd);
    writeFileBytes(good, exact);
    text_copy(rf->fileName, sizeof rf->fileName, good.c_str());
    rf->writeAccess = 1;
    EXPECT_NE(recfile_open(rf.get()), nullptr);
    recfile_close(rf.get());
    text_copy(rf->fileName, sizeof rf->fileName, dir.file("missing.lbf").c_str());
    EXPECT_EQ(recfile_open(rf.get()), nullptr) << "a missing file";
}

TEST(RecfileFormat, OpenPlainReadsTheLayout)
{
    OpenFile f(kWordSchema);
    // The first allocation finds usedCount 0 and skips the capacity policy; the second sees 1
    // occupied slot and 9 free, fewer than 10, and grows by max(1 / 16, 10) = 10 slots, as
    // oracle_apply_capacity_policy does.
    f.fill({10, 10});
    recfile_close(&f.rf);
    f.rf.writeAccess = 1;
    // The plain open reads the layout from the header but maps nothing, so base stays null and the
    // calls that need the mapping fail.
    ASSERT_EQ(recfile_open_plain(&f.rf), 1);
    EXPECT_EQ(f.rf.plainMode, 1);
    EXPECT_EQ(f.rf.base, nullptr);
    EXPECT_EQ(f.rf.columnCount, 14u);
    EXPECT_EQ(f.rf.capacity, 20u); /* the second allocation grew the table */
    EXPECT_EQ(f.rf.recordSize, 416u);
    EXPECT_EQ(f.rf.firstSlotOffset, 1556u);
    EXPECT_EQ(recfile_allocate(&f.rf), -1); /* plain mode is no mapped mode */
    EXPECT_EQ(recfile_read_field(&f.rf, 0, 1), -1);
    EXPECT_EQ(recfile_get_title(&f.rf), 0);
    f.reopen();
    EXPECT_EQ(f.rf.usedCount, 2u);
}

TEST(RecfileFormat, CloseClearsWriteAccessAndReopeningClosesFirst)
{
    OpenFile f({2});
    f.fill({10});
    recfile_close(&f.rf);
    EXPECT_EQ(f.rf.writeAccess, 0);
    EXPECT_EQ(f.rf.base, nullptr);
    recfile_close(&f.rf); /* closing twice is harmless */

    ASSERT_NE(recfile_open(&f.rf), nullptr); /* read only now */
    // Every change is refused on a read-only mapping, while reading still works: column 1 has code
    // 2, which the read returns, and its bytes are still zero from creation.
    EXPECT_EQ(recfile_allocate(&f.rf), -1);
    f.rf.intValue = 7;
    EXPECT_EQ(recfile_write_field(&f.rf, 0, 1), -1);
    EXPECT_EQ(recfile_set_status(&f.rf, 0, 5), 0);
    EXPECT_EQ(recfile_set_title(&f.rf, "x"), 0);
    EXPECT_EQ(recfile_read_field(&f.rf, 0, 1), 2);
    EXPECT_EQ(f.rf.intValue, 0);

    /* A second file opened on the open handle: the first is closed, so
    ** Windows lets it go. */
    std::string other = f.dir.file("other.lbf");
    auto tmp = newHandle();
    ASSERT_EQ(createFile(*tmp, other, kWordSchema), 1);
    std::string first = f.path;
    text_copy(f.rf.fileName, sizeof f.rf.fileName, other.c_str());
    f.rf.writeAccess = 1;
    ASSERT_NE(recfile_open(&f.rf), nullptr);
    EXPECT_EQ(f.rf.columnCount, 14u);
    EXPECT_EQ(f.rf.writeAccess, 1);
    EXPECT_EQ(os_delete_file(first.c_str()), 1);
    EXPECT_FALSE(os_file_exists(first.c_str()));
    f.path = other;
}

TEST(RecfileFormat, TitleAndHeaderValue)
{
    OpenFile f({2});
    char title[300];
    memset(title, 'T', sizeof title);
    // The 300-byte title fills offsets 8 to 307 exactly; the byte at 308 stays zero, and the
    // header value -2 is stored as the word 0xFFFFFFFE at 608.
    EXPECT_EQ(recfile_set_title(&f.rf, title), 1);
    EXPECT_EQ(recfile_set_header_value(&f.rf, -2), 1);
    ASSERT_EQ(recfile_get_title(&f.rf), 1);
    EXPECT_EQ(strlen(f.rf.textValue), 300u);
    std::vector<uint8_t> b = f.bytes();
    EXPECT_EQ(b[8], 'T');
    EXPECT_EQ(b[307], 'T');
    EXPECT_EQ(b[308], 0);
    EXPECT_EQ(wordAt(b, 608), 0xFFFFFFFEu);

    /* A short title fills the rest of the area with zeros. */
    EXPECT_EQ(recfile_set_title(&f.rf, "Words"), 1);
    b = f.bytes();
    EXPECT_EQ(memcmp(&b[8], "Words", 6), 0);
    EXPECT_EQ(b[307], 0);
    ASSERT_EQ(recfile_get_title(&f.rf), 1);
    EXPECT_STREQ(f.rf.textValue, "Words");

    recfile_close(&f.rf);
    EXPECT_EQ(recfile_set_title(&f.rf, "x"), 0);
    EXPECT_EQ(recfile_get_title(&f.rf), 0);
    EXPECT_EQ(recfile_set_header_value(&f.rf, 1), 0);
    f.reopen();
}

} // namespace

namespace
{

int g_writeFailAt; /* the write that fails, counting from 1 */
int g_writes;      /* writes seen since the hook was set */

// The write hook: every write except the g_writeFailAt-th, counted from when the hook was set,
// returns nonzero, and that one returns 0.
int failOneWrite(const char *)
{
    return ++g_writes != g_writeFailAt;
}

/* Each write of a creation fails in turn: the step that made it reports
** the failure, and no failure leaves a file that opens as a full table. */
TEST(RecfileFormat, FailedCreationIsReported)
{
    // Fails the first write, then the second, the third and so on, each time in a fresh folder and
    // handle, until a creation no longer reaches the chosen write.
    for (g_writeFailAt = 1;; g_writeFailAt++) {
        TempDir dir;
        auto rf = newHandle();
        std::string path = dir.file("new.lbf");
        g_writes = 0;
        os_set_write_hook(failOneWrite);
        int ok = createFile(*rf, path, kWordSchema);
        os_set_write_hook(nullptr);
        if (g_writes < g_writeFailAt) {
            EXPECT_EQ(ok, 1);
            break;
        }
        EXPECT_EQ(ok, 0) << "write #" << g_writeFailAt;
        rf->writeAccess = 1;
        // A creation that failed part way may still leave a file the open accepts, but never one
        // byte-equal to a complete new file.
        if (recfile_open(rf.get())) {
            /* only a lost column entry leaves a file that opens */
            EXPECT_NE(readFileBytes(path), expectedNewFile(kWordSchema, kWordSizes));
            recfile_close(rf.get());
        }
    }
    // The loop breaks only after each earlier write has been made to fail, so this requires at
    // least 14 writes per creation.
    EXPECT_GT(g_writeFailAt, 14) << "create, 14 columns, finalise";
}

} // namespace
