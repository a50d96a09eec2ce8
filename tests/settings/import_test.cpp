#include "settings/import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "os/os.h"
#include "recfile/recfile.h"
#include "record_file_util.h"
#include "testutil.h"
#include "util/text.h"

namespace
{

enum { WORD_COLUMNS = 14, NOTES_COLUMN = 14 };

/* Makes rf a new, empty word store at path, open mapped for writing: 14
** columns (word text, twelve integers, notes) and slot 0 deleted. */
void makeWordStore(RecordFile *rf, const std::string &path)
{
    memset(rf, 0, sizeof *rf);
    rf->fileHandle = OS_NO_FILE;
    text_copy(rf->fileName, sizeof rf->fileName, path.c_str());
    rf->columnCount = WORD_COLUMNS;
    ASSERT_EQ(recfile_create(rf), 1);
    recfile_define_column(rf, 1, 12);
    for (uint32_t k = 2; k <= 13; ++k)
        recfile_define_column(rf, k, 2);
    recfile_define_column(rf, NOTES_COLUMN, 13);
    ASSERT_EQ(recfile_finalise_layout(rf), 1);
    recfile_close(rf);
    rf->writeAccess = 1;
    ASSERT_NE(recfile_open(rf), nullptr);
    int32_t slot = recfile_allocate(rf);
    ASSERT_EQ(slot, 0);
    recfile_set_status(rf, (uint32_t)slot, SLOT_DELETED);
}

/* Stores a word as the program would, with notes and every counter set to
** number, and returns its slot. */
int32_t putWord(RecordFile *rf, const std::string &word, const std::string &notes = "",
                int32_t number = 0)
{
    int32_t slot = recfile_allocate(rf);
    EXPECT_GE(slot, 0);
    text_copy(rf->textValue, sizeof rf->textValue, word.c_str());
    recfile_write_field(rf, (uint32_t)slot, 1);
    rf->intValue = number;
    for (uint32_t k = 2; k <= 13; ++k)
        recfile_write_field(rf, (uint32_t)slot, k);
    text_copy(rf->textValue, sizeof rf->textValue, notes.c_str());
    recfile_write_field(rf, (uint32_t)slot, NOTES_COLUMN);
    return slot;
}

/* The writer these tests hand to the import: one allocation, then the word,
** with zeros after it whatever a read left in the value buffer. */
int32_t plainWriter(RecordFile *rf, const char *word)
{
    int32_t slot = recfile_allocate(rf);
    if (slot < 0) return -1;
    memset(rf->textValue, 0, sizeof rf->textValue);
    text_copy(rf->textValue, sizeof rf->textValue, word);
    recfile_write_field(rf, (uint32_t)slot, 1);
    return slot;
}

/* Column 1 of every used slot, in slot order. */
std::vector<std::string> storedWords(RecordFile *rf)
{
    std::vector<std::string> words;
    for (uint32_t s = 0; s < rf->capacity; ++s) {
        if (recfile_get_status(rf, s) != SLOT_USED) continue;
        recfile_read_field(rf, s, 1);
        words.push_back(rf->textValue);
    }
    return words;
}

/* The duplicate check done the plain way: walk the matches of the word as a search
** key from before slot 0 and confirm each with the collation. */
int isStoredByScan(RecordFile *rf, const std::string &word)
{
    text_copy(rf->searchKey, sizeof rf->searchKey, word.c_str());
    for (int32_t s = recfile_find_next_match(rf, -1); s != -1; s = recfile_find_next_match(rf, s)) {
        recfile_read_field(rf, (uint32_t)s, 1);
        if (os_compare_locale(rf->textValue, word.c_str()) == 0) return 1;
    }
    return 0;
}

/* The import done the straightforward way: split the bytes into lines, cut
** each word, check it with the scan and store it through one allocation. */
int32_t importByScan(RecordFile *rf, const std::string &bytes)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char b = bytes[i];
        if (b == '\r' || b == '\n') {
            lines.emplace_back();
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            lines.back() += b;
        }
    }
    int32_t added = 0;
    for (const std::string &line : lines) {
        std::string word = line.substr(0, IMPORT_WORD_MAX).c_str();
        if (word.empty() || isStoredByScan(rf, word)) continue;
        added += plainWriter(rf, word.c_str()) >= 0;
    }
    return added;
}

class WordImport : public ::testing::Test
{
  protected:
    void SetUp() override { makeWordStore(&rf, dir.file("LUDB.lbf")); }
    void TearDown() override { recfile_close(&rf); }

    int32_t importText(const std::string &text)
    {
        writeFileText(dir.file("words.txt"), text);
        return importWordsFromFile(&rf, dir.file("words.txt").c_str(), plainWriter);
    }

    TempDir dir;
    std::unique_ptr<RecordFile> store{new RecordFile()};
    RecordFile &rf = *store;
};

TEST_F(WordImport, LinesBecomeWordsOnce)
{
    const std::string long70 = std::string(63, 'w') + "-tail-1";
    const std::string long70b = std::string(63, 'w') + "-tail-2";
    struct Case {
        const char *what;
        std::vector<std::string> stored;
        std::string file;
        std::vector<std::string> after;
    } cases[] = {
        {"CR LF", {}, "cat\r\ndog\r\ncat\r\n", {"cat", "dog"}},
        {"CR alone", {}, "cat\rdog\rcat\r", {"cat", "dog"}},
        {"LF alone", {}, "cat\ndog\ncat\n", {"cat", "dog"}},
        {"no final line end", {}, "cat\r\ndog", {"cat", "dog"}},
        {"empty lines", {}, "\r\n\r\ncat\n\n\r\r\ndog\n\r\r\n", {"cat", "dog"}},
        {"case differs", {"the"}, "The\r\nthe\r\nTHE\r\n", {"the", "The", "THE"}},
        {"spaces kept", {"cat"}, " cat\r\ncat \r\ncat\r\n", {"cat", " cat", "cat "}},
        {"first slot", {"apple", "pear"}, "pear\r\napple", {"apple", "pear"}},
        {"key match alone is no duplicate",
         {"cats", "other"},
         "cat\r\nthe\r\n",
         {"cats", "other", "cat", "the"}},
        {"cut to the column", {}, long70 + "\r\n" + long70b + "\r\n", {long70.substr(0, 63)}},
        {"zero byte ends the word", {}, std::string("ab\0cd\r\nab\r\n\0x\r\n", 15), {"ab"}},
        {"other bytes as they are",
         {},
         "a\tb\r\n\xe9t\xe9\r\n\x01\r\n",
         {"a\tb", "\xe9t\xe9", "\x01"}},
        {"empty file", {"cat"}, "", {"cat"}},
    };
    for (const Case &c : cases) {
        recfile_close(&rf);
        makeWordStore(&rf, dir.file("LUDB.lbf"));
        for (const std::string &w : c.stored)
            putWord(&rf, w);
        int32_t added = importText(c.file);
        EXPECT_EQ(storedWords(&rf), c.after) << c.what;
        EXPECT_EQ(added, (int32_t)(c.after.size() - c.stored.size())) << c.what;
    }
}

TEST_F(WordImport, SameFileTwiceAddsNothing)
{
    std::string text = "cat\r\nCat\n" + std::string(100, 'q') + "\r" + std::string(64, 'q') +
                       "\r\n zebra\r\nzebra";
    EXPECT_EQ(importText(text), 5);
    std::vector<std::string> once = storedWords(&rf);
    EXPECT_EQ(importText(text), 0);
    EXPECT_EQ(storedWords(&rf), once);
}

TEST_F(WordImport, HugeLineIsCutWithoutOverrun)
{
    std::string text(1 << 20, 'x');
    text += "\r\nend";
    EXPECT_EQ(importText(text), 2);
    EXPECT_EQ(storedWords(&rf), (std::vector<std::string>{std::string(63, 'x'), "end"}));
}

TEST_F(WordImport, FilesThatCannotBeReadAddNothing)
{
    putWord(&rf, "cat");
    EXPECT_EQ(importWordsFromFile(&rf, dir.file("missing.txt").c_str(), plainWriter), 0);
    EXPECT_EQ(importWordsFromFile(&rf, dir.path().c_str(), plainWriter), 0) << "a directory";
    EXPECT_EQ(storedWords(&rf), std::vector<std::string>{"cat"});
}

TEST_F(WordImport, ReadOnlyOrOpenElsewhereStillImports)
{
    namespace fs = std::filesystem;
    const std::string path = dir.file("list.txt");
    writeFileText(path, "one\r\ntwo\r\n");
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(importWordsFromFile(&rf, path.c_str(), plainWriter), 2);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);

    /* An editor holding the file open for reading and writing. */
    writeFileText(path, "three\r\n");
    OsFile editor = os_file_open(path.c_str(), 1, OS_SHARE_READ_WRITE);
    ASSERT_NE(editor, OS_NO_FILE);
    EXPECT_EQ(importWordsFromFile(&rf, path.c_str(), plainWriter), 1);
    os_file_close(editor);
    EXPECT_EQ(storedWords(&rf), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(WordImport, StoreOpenReadOnlyIsLeftAlone)
{
    putWord(&rf, "cat");
    recfile_close(&rf);
    rf.writeAccess = 0;
    ASSERT_NE(recfile_open(&rf), nullptr);
    EXPECT_EQ(importText("dog\r\n"), 0);
    EXPECT_EQ(storedWords(&rf), std::vector<std::string>{"cat"});
}

TEST_F(WordImport, CollationEqualWordsCountOnlyWhenTheKeyMatches)
{
    /* Windows collation ignores the soft hyphen and equates "ss" with the
    ** sharp s; elsewhere these texts differ and the case does not arise. */
    if (os_compare_locale("cat", "cat\xad") != 0 || os_compare_locale("ss", "\xdf") != 0)
        GTEST_SKIP() << "this collation tells the texts apart";
    putWord(&rf, "cat\xad");
    putWord(&rf, "\xdf");
    /* "cat" is found inside "cat\xad" as a search key: a duplicate. "ss" is
    ** not found inside the sharp s: a new word, although the collation
    ** calls the two equal. */
    EXPECT_EQ(importText("cat\r\nss\r\n"), 1);
    EXPECT_EQ(storedWords(&rf), (std::vector<std::string>{"cat\xad", "\xdf", "ss"}));
}

/* Random words over a small alphabet, so that duplicates, case variants,
** spaces, words cut to 63 characters, bytes outside ASCII and texts that a
** collation may call equal ("ss" and the sharp s, a soft hyphen) all occur. */
std::string randomWord(std::mt19937 &rng)
{
    static const char *const pieces[] = {"cat", "Cat", "CAT",  " ", "the",  "The",  "a",  "A",
                                         "12",  "49",  "-",    "'", "\xe9", "\xc3", "\t", "\x01",
                                         "co",  "op",  "\xff", "s", "\xdf", "\xad"};
    std::string word;
    int n = (int)(rng() % 4);
    if (rng() % 20 == 0) word += std::string(60 + rng() % 8, 'L');
    for (int p = 0; p < n; ++p)
        word += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    return word;
}

/* A word file of random words under every kind of line ending. */
std::string randomWordList(std::mt19937 &rng, int lines)
{
    static const char *const endings[] = {"\r\n", "\r", "\n", "\n\r", "\r\n\r\n"};
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += randomWord(rng) + endings[rng() % (sizeof endings / sizeof *endings)];
    if (rng() % 2) text += "last";
    return text;
}

/* Statuses of a random store of the given capacity: about `percent` of the
** slots used, the others empty or deleted, now and then one that is neither
** free nor used (7) or occupied without being used (12). */
std::vector<uint32_t> randomStatuses(std::mt19937 &rng, uint32_t capacity, uint32_t percent)
{
    static const uint32_t others[] = {0, 5, 5, 0, 5, 7, 12};
    std::vector<uint32_t> statuses(capacity);
    for (uint32_t &st : statuses)
        st = rng() % 100 < percent ? SLOT_USED : others[rng() % 7];
    return statuses;
}

/* The import against the straightforward one, one allocation per new word,
** from stores of every shape: small ones that grow, sparse ones that shrink
** (compacting first, which moves the records the index points at), and
** those near 50 slots that shrink and grow by turns. Both end with the same
** bytes: the same words in the same slots, the same capacity and length. */
TEST_F(WordImport, IndexedImportAgreesWithOneAllocationAtATime)
{
    std::mt19937 rng(20261212);
    std::unique_ptr<RecordFile> oracle(new RecordFile());
    const std::string path = dir.file("LUDB.lbf"), oraclePath = dir.file("oracle.lbf");
    int grew = 0, shrank = 0;
    for (int round = 0; round < 40; ++round) {
        std::string what = "round " + std::to_string(round);
        uint32_t capacity, percent;
        if (round % 4 == 3) { /* 9 or fewer free slots just above 40: growth, then shrinks */
            capacity = 41 + rng() % 13;
            percent = (capacity - 9 - rng() % 2) * 100 / capacity;
        } else {
            capacity = 1 + rng() % 400;
            percent = rng() % 100;
        }
        std::vector<uint32_t> statuses = randomStatuses(rng, capacity, percent);
        std::vector<std::string> texts;
        for (uint32_t s = 0; s < capacity; ++s)
            texts.push_back(randomWord(rng));
        recfile_close(&rf);
        ASSERT_EQ(rewriteTable(path, statuses, texts), 1);
        writeFileBytes(oraclePath, readFileBytes(path));
        for (RecordFile *r : {&rf, oracle.get()}) {
            r->writeAccess = 1;
            text_copy(r->fileName, sizeof r->fileName,
                      r == &rf ? path.c_str() : oraclePath.c_str());
            ASSERT_NE(recfile_open(r), nullptr) << what;
            /* Notes and counters that the search key can match. */
            for (uint32_t s = 0; s < capacity; s += 3) {
                memset(r->textValue, 0, sizeof r->textValue);
                text_copy(r->textValue, sizeof r->textValue, "the cat a12");
                recfile_write_field(r, s, NOTES_COLUMN);
                r->intValue = 49;
                recfile_write_field(r, s, 5);
            }
        }

        std::string text = round == 0 ? std::string() : randomWordList(rng, 1 + rng() % 300);
        if (round == 1) {
            text.clear();
            for (int i = 0; i < 4096; ++i)
                text += (char)(rng() % 256); /* binary garbage */
        }
        int32_t expected = importByScan(oracle.get(), text);
        EXPECT_EQ(importText(text), expected) << what;
        EXPECT_EQ(rf.capacity, oracle->capacity) << what;
        EXPECT_EQ(rf.usedCount, oracle->usedCount) << what;
        grew += rf.capacity > capacity;
        shrank += rf.capacity < capacity;
        recfile_close(&rf);
        recfile_close(oracle.get());
        EXPECT_TRUE(readFileBytes(path) == readFileBytes(oraclePath)) << what;
        if (HasFailure()) return;
    }
    EXPECT_GT(grew, 0);
    EXPECT_GT(shrank, 0);
}

} // namespace
