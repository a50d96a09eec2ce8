/* history_test.cpp -- the answer journal: its layout, appends and reads, and
** what an open makes of a torn tail, a damaged record and a damaged file. */
#include "progress/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"
#include "testutil.h"

namespace
{

/* Record i of a test journal: every field derived from i. */
HistoryEntry entryOf(uint32_t i)
{
    HistoryEntry e;
    std::string word = "word" + std::to_string(i);
    std::string name = i % 2 ? "Ann" : "Bo\xe9";
    // Each record steps the time by 60 seconds, takes its learner slot as i modulo
    // HISTORY_LEARNERS, cycles through five verdicts from HISTORY_CORRECT and gets a response of
    // 1000 + i ms; for i = 7 that is time 1760000420, verdict HISTORY_CORRECT + 2 and 1007 ms. Odd
    // i gives a plain ASCII name and even i a name ending in a byte above 127, so both kinds of
    // text go through the encoder.
    history_entry(&e, 1760000000 + (int64_t)i * 60, i % HISTORY_LEARNERS,
                  (HistoryVerdict)(HISTORY_CORRECT + i % 5), 1000 + i, word.c_str(), name.c_str());
    return e;
}

// Compares every field a record carries; word and name are compared as C strings, so bytes after
// their terminators do not matter here.
void expectSame(const HistoryEntry &a, const HistoryEntry &b)
{
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.responseMs, b.responseMs);
    EXPECT_EQ(a.learner, b.learner);
    EXPECT_EQ(a.verdict, b.verdict);
    EXPECT_STREQ(a.word, b.word);
    EXPECT_STREQ(a.name, b.name);
}

/* A journal file of n records made through the library. */
void makeJournal(const std::string &path, uint32_t n)
{
    // An ASSERT failing in this void helper returns only from the helper, so the calling test
    // carries on with a short or missing journal and fails on its own checks.
    HistoryFile h;
    ASSERT_EQ(history_create(&h, path.c_str()), HISTORY_OK);
    for (uint32_t i = 0; i < n; i++) {
        HistoryEntry e = entryOf(i);
        ASSERT_EQ(history_append(&h, &e), 1);
    }
    history_close(&h);
}

// Uses EXPECT rather than ASSERT so that a caller can name the result it wants, such as
// HISTORY_MISSING, and still get back the vector, which is empty then.
std::vector<HistoryEntry> readAll(const std::string &path, HistoryScan *scan = nullptr,
                                  int expect = HISTORY_OK)
{
    std::vector<HistoryEntry> out;
    EXPECT_EQ(history_read_all(path.c_str(), &out, scan), expect);
    return out;
}

// The file is the header followed by fixed-size records with no padding, so record i starts at
// HISTORY_HEADER_SIZE + i * HISTORY_RECORD_SIZE and recordOffset(n) is also the size of a sound
// file of n records.
size_t recordOffset(size_t i)
{
    return HISTORY_HEADER_SIZE + i * HISTORY_RECORD_SIZE;
}

} // namespace

// Pins the byte layout. The header is an 8-byte magic, then words for the version (1) and the
// record size (184) at 8 and 12, a title text from 16, and the CRC-32 of its first 60 bytes at 60.
// A record is the time as a low and a high word, the response at 8, learner and verdict bytes at
// 12 and 13, a word field from 16 to 80, a name field from 80 to 180 and the CRC of those 180
// bytes at 180.
TEST(History, LayoutOfHeaderAndRecord)
{
    uint8_t header[HISTORY_HEADER_SIZE];
    history_encode_header(header);
    std::vector<uint8_t> h(header, header + sizeof header);
    EXPECT_EQ(std::string((const char *)header, 8), "LHISTORY");
    EXPECT_EQ(wordAt(h, 8), 1u);
    EXPECT_EQ(wordAt(h, 12), 184u);
    EXPECT_STREQ((const char *)header + 16, "Lumora answer journal");
    EXPECT_EQ(wordAt(h, 60), history_crc32(header, 60));

    HistoryEntry e;
    // A time with a nonzero high word shows that the 64-bit time is split into its low word at 0
    // and its high word at 4.
    history_entry(&e, 0x0000000123456789LL, 4, HISTORY_UNDO, 2999, "said", "Zo\xeb");
    uint8_t record[HISTORY_RECORD_SIZE];
    history_encode_record(&e, record);
    std::vector<uint8_t> r(record, record + sizeof record);
    EXPECT_EQ(wordAt(r, 0), 0x23456789u);
    EXPECT_EQ(wordAt(r, 4), 0x1u);
    EXPECT_EQ(wordAt(r, 8), 2999u);
    EXPECT_EQ(record[12], 4);
    EXPECT_EQ(record[13], HISTORY_UNDO);
    EXPECT_STREQ((const char *)record + 16, "said");
    EXPECT_STREQ((const char *)record + 80, "Zo\xeb");
    EXPECT_EQ(wordAt(r, 180), history_crc32(record, 180));
    /* Nothing of an earlier text stays behind the terminator. */
    for (size_t i = 16 + 5; i < 80; i++)
        ASSERT_EQ(record[i], 0) << i;
    for (size_t i = 80 + 4; i < 180; i++)
        ASSERT_EQ(record[i], 0) << i;
}

TEST(History, Crc32MatchesTheZipCheckValue)
{
    // "123456789" is the standard check input; a different polynomial, starting value or final
    // inversion would give a value other than 0xCBF43926.
    EXPECT_EQ(history_crc32((const uint8_t *)"123456789", 9), 0xCBF43926u);
}

TEST(History, AppendsAndReadsBackEveryField)
{
    TempDir dir;
    HistoryFile h;
    // In an empty folder history_start creates the journal and reports HISTORY_CREATED; the second
    // start further down finds it and reports HISTORY_OK.
    ASSERT_EQ(history_start(&h, dir.path().c_str()), HISTORY_CREATED);
    std::vector<HistoryEntry> written;
    for (uint32_t i = 0; i < 7; i++) {
        written.push_back(entryOf(i));
        ASSERT_EQ(history_append(&h, &written.back()), 1);
    }
    /* Texts longer than their fields are cut, never run over. */
    HistoryEntry longest;
    std::string word(200, 'w'), name(300, 'n');
    // A negative time and the largest 32-bit response check the sign and range of those fields;
    // the 200- and 300-character texts are cut to 63 and 99 characters, which with their
    // terminators fill the 64- and 100-byte fields.
    history_entry(&longest, -5, 2, HISTORY_RESET, 0xFFFFFFFFu, word.c_str(), name.c_str());
    ASSERT_EQ(history_append(&h, &longest), 1);
    written.push_back(longest);
    EXPECT_EQ(strlen(longest.word), 63u);
    EXPECT_EQ(strlen(longest.name), 99u);

    /* The reader sees what is appended while the journal is held open. */
    const std::string path = dir.file(HISTORY_FILE_NAME);
    // Counts the records while the handle is still open, before any flush, so every append must
    // already have reached the file.
    EXPECT_EQ(readAll(path).size(), written.size());
    history_close(&h);

    ASSERT_EQ(history_start(&h, dir.path().c_str()), HISTORY_OK);
    written.push_back(entryOf(99));
    ASSERT_EQ(history_append(&h, &written.back()), 1);
    ASSERT_EQ(history_flush(&h), 1);
    history_close(&h);

    HistoryScan scan;
    std::vector<HistoryEntry> got = readAll(path, &scan);
    ASSERT_EQ(got.size(), written.size());
    for (size_t i = 0; i < got.size(); i++)
        expectSame(got[i], written[i]);
    EXPECT_EQ(scan.records, written.size());
    EXPECT_EQ(scan.damaged, 0u);
    EXPECT_EQ(scan.tailBytes, 0u);
    // The file holds exactly the header and the nine records, nothing more.
    EXPECT_EQ(readFileBytes(path).size(), recordOffset(written.size()));
    // The append path leaves no file with the " New" suffix beside the journal.
    EXPECT_FALSE(os_file_exists((path + " New").c_str()));
}

TEST(History, ReadsMoreRecordsThanOneChunk)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    makeJournal(path, 2500);
    std::vector<HistoryEntry> got = readAll(path);
    ASSERT_EQ(got.size(), 2500u);
    // Checks records on both sides of index 1024 and the last one, so a record lost or repeated
    // where the reader moves from one chunk to the next would show.
    expectSame(got[1023], entryOf(1023));
    expectSame(got[1024], entryOf(1024));
    expectSame(got[2499], entryOf(2499));
}

/* A record cut short or written as garbage at the end is a torn tail: the
** reader ignores it and the next open cuts it off, so the next append
** follows the last sound record. */
TEST(History, TornTailIsIgnoredAndCutBeforeTheNextAppend)
{
    const uint32_t n = 5;
    struct Case {
        const char *what;
        size_t cut;     /* bytes removed from the end */
        size_t garbled; /* whole records at the end overwritten afterwards */
        uint32_t sound; /* records left */
    } cases[] = {
        {"one byte of the last record missing", 1, 0, n - 1},
        {"half a record", HISTORY_RECORD_SIZE / 2, 0, n - 1},
        {"only the first byte of a record", HISTORY_RECORD_SIZE - 1, 0, n - 1},
        {"whole but zeroed", 0, 1, n - 1},
        {"two records of garbage", 0, 2, n - 2},
        {"garbage and a part", 100, 2, n - 3},
        {"every record garbage", 0, n, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file(HISTORY_FILE_NAME);
        makeJournal(path, n);
        std::vector<uint8_t> bytes = readFileBytes(path);
        bytes.resize(bytes.size() - c.cut);
        for (size_t g = 0; g < c.garbled; g++) {
            // Garbled records are counted back from the last whole record: when bytes were cut,
            // record n - 1 is the partial one. For "garbage and a part" (cut 100, garbled 2)
            // records 3 and 2 are overwritten and record 4 is partial, leaving 0 and 1 sound.
            size_t at = recordOffset(n - (c.cut ? 1 : 0) - 1 - g);
            // Garbage alternates between all zeros and a repeated 0x5A byte, and both must be
            // taken as tail.
            memset(bytes.data() + at, g % 2 ? 0x5A : 0, HISTORY_RECORD_SIZE);
        }
        writeFileBytes(path, bytes);

        HistoryScan scan;
        std::vector<HistoryEntry> got = readAll(path, &scan);
        ASSERT_EQ(got.size(), c.sound);
        // Bad records at the end are tail, not damage, even when they are whole.
        EXPECT_EQ(scan.damaged, 0u);
        // tailBytes counts every byte after the last sound record, garbled whole records included;
        // for "two records of garbage" it is 2 * HISTORY_RECORD_SIZE.
        EXPECT_EQ(scan.tailBytes, bytes.size() - recordOffset(c.sound));

        HistoryFile h;
        ASSERT_EQ(history_open(&h, path.c_str()), HISTORY_OK);
        // history_open cuts the file back to the end of the last sound record before anything is
        // appended.
        EXPECT_EQ(readFileBytes(path).size(), recordOffset(c.sound));
        HistoryEntry next = entryOf(50);
        ASSERT_EQ(history_append(&h, &next), 1);
        history_close(&h);
        got = readAll(path, &scan);
        ASSERT_EQ(got.size(), c.sound + 1);
        for (uint32_t i = 0; i < c.sound; i++)
            expectSame(got[i], entryOf(i));
        expectSame(got.back(), next);
        EXPECT_EQ(scan.tailBytes, 0u);
    }
}

/* A record damaged where it lies, with sound ones after it, is skipped and
** counted; the file is kept and appends go on after its end. */
TEST(History, DamagedRecordInsideIsSkippedAndTheFileKept)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    makeJournal(path, 6);
    std::vector<uint8_t> bytes = readFileBytes(path);
    // Flipping one bit inside the word field makes record 1 fail its checksum.
    bytes[recordOffset(1) + 20] ^= 0x01; /* a bit of a word */
    // Learner slot 9 is refused even though the checksum below is recomputed to match, so a record
    // is also checked for what it holds, not only for its CRC.
    bytes[recordOffset(3) + 12] = 9;     /* a learner slot, its checksum made right */
    uint32_t crc = history_crc32(bytes.data() + recordOffset(3), 180);
    memcpy(bytes.data() + recordOffset(3) + 180, &crc, 4);
    writeFileBytes(path, bytes);

    HistoryScan scan;
    std::vector<HistoryEntry> got = readAll(path, &scan);
    // Six records less the two damaged ones leave entries 0, 2, 4 and 5.
    ASSERT_EQ(got.size(), 4u);
    expectSame(got[0], entryOf(0));
    expectSame(got[1], entryOf(2));
    expectSame(got[2], entryOf(4));
    EXPECT_EQ(scan.damaged, 2u);
    EXPECT_EQ(scan.tailBytes, 0u);

    HistoryFile h;
    ASSERT_EQ(history_open(&h, path.c_str()), HISTORY_OK);
    HistoryEntry next = entryOf(7);
    ASSERT_EQ(history_append(&h, &next), 1);
    history_close(&h);
    // The file grew by one record, so the damaged records stay where they are and are not removed.
    EXPECT_EQ(readFileBytes(path).size(), recordOffset(7));
    EXPECT_EQ(readAll(path).size(), 5u);
}

/* A file whose header is not the journal's is damaged: nothing reads it,
** the open leaves it as it is, and the start-up sets it aside. */
TEST(History, DamagedHeaderIsSetAsideAndANewJournalStarted)
{
    // A sound two-record file is made once, in its own scope so its folder is gone afterwards;
    // each case below is a copy of it or other bytes.
    std::vector<uint8_t> sound;
    {
        TempDir dir;
        makeJournal(dir.file("j"), 2);
        sound = readFileBytes(dir.file("j"));
    }
    // Returns a copy of the sound file with the single byte at the given offset replaced.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = sound;
        b[at] = value;
        return b;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<uint8_t>(sound.begin(), sound.begin() + 63)},
        {"another magic", with(0, 'X')},
        {"version 2", with(8, 2)},
        {"another record size", with(12, 200)},
        {"header checksum wrong", with(61, (uint8_t)(sound[61] ^ 0xFF))},
        {"a title byte changed", with(20, 'x')},
        {"text", std::vector<uint8_t>(300, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file(HISTORY_FILE_NAME);
        const std::string bad = path + " Bad";
        writeFileBytes(path, c.bytes);
        // A file already under the " Bad" name shows that setting the damaged journal aside
        // replaces it.
        writeFileText(bad, "an older bad file");

        HistoryFile h;
        // A damaged file is neither opened nor changed: the handle stays at OS_NO_FILE and the
        // bytes are the same afterwards.
        EXPECT_EQ(history_open(&h, path.c_str()), HISTORY_DAMAGED);
        EXPECT_EQ(h.file, OS_NO_FILE);
        EXPECT_EQ(readFileBytes(path), c.bytes);
        int visited = 0;
        EXPECT_EQ(history_read(
                      path.c_str(), [](void *ctx, const HistoryEntry *) { ++*(int *)ctx; },
                      &visited, nullptr),
                  HISTORY_DAMAGED);
        EXPECT_EQ(visited, 0);

        // history_start moves the damaged file to the " Bad" name, over the older one, and starts
        // a new journal, which it reports as HISTORY_REPLACED.
        ASSERT_EQ(history_start(&h, dir.path().c_str()), HISTORY_REPLACED);
        EXPECT_EQ(readFileBytes(bad), c.bytes);
        HistoryEntry e = entryOf(1);
        ASSERT_EQ(history_append(&h, &e), 1);
        history_close(&h);
        std::vector<HistoryEntry> got = readAll(path);
        ASSERT_EQ(got.size(), 1u);
        expectSame(got[0], e);
    }
}

TEST(History, MissingJournalIsReportedAndStartedEmpty)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    HistoryFile h;
    EXPECT_EQ(history_open(&h, path.c_str()), HISTORY_MISSING);
    // The scan is filled with nonzero counts first so the check below shows that a missing journal
    // sets each count to zero.
    HistoryScan scan{9, 9, 9};
    readAll(path, &scan, HISTORY_MISSING);
    EXPECT_EQ(scan.records + scan.damaged + scan.tailBytes, 0u);
    ASSERT_EQ(history_start(&h, dir.path().c_str()), HISTORY_CREATED);
    history_close(&h);
    // A new journal holds only the header.
    EXPECT_EQ(readFileBytes(path).size(), (size_t)HISTORY_HEADER_SIZE);
    EXPECT_TRUE(readAll(path).empty());
    EXPECT_FALSE(os_file_exists((path + " Bad").c_str()));
}

namespace
{
// Counts down with each write or truncation the hook sees; while it is above zero the operation is
// refused.
int g_refuse; /* the write hook refuses this many more writes or truncations */

// Returns 1 to let the operation through and 0 to refuse it, so Hook(1) refuses exactly the next
// operation and lets all later ones through.
int refuse(const char *)
{
    if (g_refuse == 0) return 1;
    g_refuse--;
    return 0;
}

// Installs the refusing hook for one scope and removes it on leaving, also when an assertion
// leaves the test early, so no later test inherits it.
struct Hook {
    explicit Hook(int n)
    {
        g_refuse = n;
        os_set_write_hook(refuse);
    }
    ~Hook() { os_set_write_hook(nullptr); }
};
} // namespace

/* A refused write reports failure and leaves no trace; a torn tail that
** could not be cut at the open is cut by the next append. */
TEST(History, RefusedWritesLoseOnlyTheirOwnRecord)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    makeJournal(path, 3);
    std::vector<uint8_t> bytes = readFileBytes(path);
    // Dropping the last 10 bytes tears the third record.
    bytes.resize(bytes.size() - 10);
    writeFileBytes(path, bytes);

    HistoryFile h;
    {
        Hook hook(1);
        // The one refused operation is the cut of the torn tail, yet the open still reports
        // HISTORY_OK and the file keeps its torn size.
        ASSERT_EQ(history_open(&h, path.c_str()), HISTORY_OK);
        EXPECT_EQ(readFileBytes(path).size(), bytes.size()) << "the cut was refused";
    }
    HistoryEntry e = entryOf(10);
    // This append succeeds, so it must first cut the tail the open left behind, or the record
    // would land after the torn bytes.
    ASSERT_EQ(history_append(&h, &e), 1);
    {
        Hook hook(1);
        HistoryEntry lost = entryOf(11);
        // The refused write makes the append report 0, and this record is lost.
        EXPECT_EQ(history_append(&h, &lost), 0);
    }
    {
        Hook hook(1); /* the retried cut is refused: the append fails too */
        HistoryEntry lost = entryOf(12);
        EXPECT_EQ(history_append(&h, &lost), 0);
    }
    HistoryEntry last = entryOf(13);
    // With no hook the append cuts whatever is left and writes, so the final file has no trace of
    // records 11 and 12.
    ASSERT_EQ(history_append(&h, &last), 1);
    history_close(&h);

    std::vector<HistoryEntry> got = readAll(path);
    // Entries 0 and 1 survive, entry 2 was the torn one, then the two appends that succeeded.
    ASSERT_EQ(got.size(), 4u);
    expectSame(got[0], entryOf(0));
    expectSame(got[1], entryOf(1));
    expectSame(got[2], e);
    expectSame(got[3], last);

    // A handle with no file makes append and flush return 0 rather than touch the file system.
    HistoryFile closed{OS_NO_FILE, 0, 0};
    EXPECT_EQ(history_append(&closed, &e), 0);
    EXPECT_EQ(history_flush(&closed), 0);
}

TEST(History, ReadFromMemoryMatchesTheFile)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    makeJournal(path, 4);
    std::vector<uint8_t> bytes = readFileBytes(path);
    // One extra byte after the last record becomes a tail of one byte.
    bytes.push_back(7);
    std::vector<HistoryEntry> got;
    HistoryScan scan;
    EXPECT_EQ(history_read_bytes(
                  bytes.data(), bytes.size(),
                  [](void *ctx, const HistoryEntry *e) {
                      static_cast<std::vector<HistoryEntry> *>(ctx)->push_back(*e);
                  },
                  &got, &scan),
              HISTORY_OK);
    ASSERT_EQ(got.size(), 4u);
    expectSame(got[3], entryOf(3));
    EXPECT_EQ(scan.tailBytes, 1u);
    // Ten bytes are shorter than the header, so the buffer is damaged and no callback is needed.
    EXPECT_EQ(history_read_bytes(bytes.data(), 10, nullptr, nullptr, &scan), HISTORY_DAMAGED);
}
