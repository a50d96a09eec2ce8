/* os_test.cpp -- the contract of the OS layer, the same on POSIX and under Wine. */
#include "os/os.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Turns text into bytes so file contents can be compared with readFileBytes; passing an explicit
// length to std::string, as the first test does with 14, keeps embedded zeros in the expected
// bytes.
static std::vector<uint8_t> bytesOf(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

/* Closes the handle when the test leaves, whichever way it leaves. */
struct FileGuard {
    // A test that closes the handle by hand sets f to OS_NO_FILE afterwards, so the destructor
    // does not close the same handle a second time.
    OsFile f;
    explicit FileGuard(OsFile file) : f(file) {}
    ~FileGuard() { os_file_close(f); }
};

// Seek origins are 0 for the start, 1 for the current position and 2 for the end; seek returns the
// new position, write returns 1 on success, and read returns the count of bytes it read.
TEST(OsFile, WriteSeekReadSize)
{
    TempDir dir;
    std::string path = dir.file("data.bin");
    writeFileText(path, "stale contents that creation must discard");
    // The file already holds stale text, so the size of 0 shows that creating a file empties an
    // existing one.
    FileGuard g(os_file_create(path.c_str()));
    ASSERT_NE(g.f, OS_NO_FILE);
    EXPECT_EQ(os_file_size(g.f), 0);

    ASSERT_EQ(os_file_write(g.f, "hello world", 11), 1);
    EXPECT_EQ(os_file_size(g.f), 11);
    // Seeking 0 from the current position only reports it: 11 after writing 11 bytes.
    EXPECT_EQ(os_file_seek(g.f, 0, 1), 11);

    char buf[32] = {};
    EXPECT_EQ(os_file_seek(g.f, 6, 0), 6);
    // Only 5 of the 32 requested bytes lie past offset 6, so read returns 5; buf starts zeroed, so
    // the string comparison sees a terminator.
    EXPECT_EQ(os_file_read(g.f, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(os_file_read(g.f, buf, sizeof buf), 0);

    // From the end of an 11-byte file, -5 gives 6; -2 from there gives 4, and three bytes from
    // offset 4 of "hello world" are "o w".
    EXPECT_EQ(os_file_seek(g.f, -5, 2), 6);
    EXPECT_EQ(os_file_seek(g.f, -2, 1), 4);
    EXPECT_EQ(os_file_read(g.f, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "o w");
    // A position before the start is refused with -1 instead of being clamped.
    EXPECT_EQ(os_file_seek(g.f, -1, 0), -1);

    /* Writing past the end leaves a gap of zeros. */
    EXPECT_EQ(os_file_seek(g.f, 13, 0), 13);
    // Writing at 13 of an 11-byte file leaves bytes 11 and 12 as zeros and makes the file 14
    // bytes.
    ASSERT_EQ(os_file_write(g.f, "!", 1), 1);
    EXPECT_EQ(os_file_flush(g.f), 1);
    // Closed before reading the file back, so everything written has reached the file when it is
    // compared.
    os_file_close(g.f);
    g.f = OS_NO_FILE;
    EXPECT_EQ(readFileBytes(path), bytesOf(std::string("hello world\0\0!", 14)));
}

// Truncate makes the current position the new end, both when shrinking 10 bytes to 4 and when
// growing 4 to 6, which appends zeros.
TEST(OsFile, TruncateCutsAndExtendsAtThePosition)
{
    TempDir dir;
    std::string path = dir.file("t.bin");
    writeFileText(path, "0123456789");
    {
        // The inner block lets the guard close the handle before the file is read back below.
        FileGuard g(os_file_open(path.c_str(), 1, OS_SHARE_READ));
        ASSERT_NE(g.f, OS_NO_FILE);
        EXPECT_EQ(os_file_seek(g.f, 4, 0), 4);
        ASSERT_EQ(os_file_truncate(g.f), 1);
        EXPECT_EQ(os_file_size(g.f), 4);
        EXPECT_EQ(os_file_seek(g.f, 6, 0), 6);
        ASSERT_EQ(os_file_truncate(g.f), 1);
        EXPECT_EQ(os_file_size(g.f), 6);
    }
    EXPECT_EQ(readFileBytes(path), bytesOf(std::string("0123\0\0", 6)));
}

// A read-only handle fails every change with 0 and leaves the file as it was, while seek and read
// still work on it.
TEST(OsFile, ReadOnlyHandleRefusesEveryChange)
{
    TempDir dir;
    std::string path = dir.file("ro.bin");
    writeFileText(path, "keep me");
    {
        FileGuard g(os_file_open(path.c_str(), 0, OS_SHARE_READ));
        ASSERT_NE(g.f, OS_NO_FILE);
        EXPECT_EQ(os_file_write(g.f, "X", 1), 0);
        EXPECT_EQ(os_file_seek(g.f, 2, 0), 2);
        EXPECT_EQ(os_file_truncate(g.f), 0);
        OsMap m;
        // A writable map of a read-only handle fails and leaves view null.
        EXPECT_EQ(os_map(g.f, 1, &m), 0);
        EXPECT_EQ(m.view, nullptr);
        char buf[8] = {};
        EXPECT_EQ(os_file_seek(g.f, 0, 0), 0);
        EXPECT_EQ(os_file_read(g.f, buf, 7), 7);
        EXPECT_STREQ(buf, "keep me");
    }
    EXPECT_EQ(readFileBytes(path), bytesOf("keep me"));
}

// Opening a missing file fails whether or not write access is asked for, and the write-access
// attempt must not create the file.
TEST(OsFile, OpenRefusesMissingFilesAndFolders)
{
    TempDir dir;
    EXPECT_EQ(os_file_open(dir.file("absent").c_str(), 0, OS_SHARE_READ), OS_NO_FILE);
    EXPECT_EQ(os_file_open(dir.file("absent").c_str(), 1, OS_SHARE_NONE), OS_NO_FILE);
    /* A failed open must not leave a file behind. */
    EXPECT_FALSE(os_file_exists(dir.file("absent").c_str()));
    std::string folder = dir.path();
    // dir.path() ends with a separator; removing it gives the folder's own name, which open
    // refuses and os_file_exists reports as absent, since that call answers only for files.
    folder.pop_back();
    EXPECT_EQ(os_file_open(folder.c_str(), 0, OS_SHARE_READ), OS_NO_FILE);
    EXPECT_FALSE(os_file_exists(folder.c_str()));
    EXPECT_EQ(os_file_create(dir.file("no-such-folder/x.bin").c_str()), OS_NO_FILE);
}

// A created file shares nothing, so any second open fails; a writer sharing read lets a reader in
// but refuses a second writer; OS_SHARE_NONE refuses every other open.
TEST(OsFile, SharingModes)
{
#if defined(_WIN32)
    TempDir dir;
    std::string path = dir.file("shared.bin");
    {
        FileGuard created(os_file_create(path.c_str()));
        ASSERT_NE(created.f, OS_NO_FILE);
        /* A created file is the creator's alone. */
        EXPECT_EQ(os_file_open(path.c_str(), 0, OS_SHARE_READ_WRITE), OS_NO_FILE);
    }
    {
        FileGuard writer(os_file_open(path.c_str(), 1, OS_SHARE_READ));
        ASSERT_NE(writer.f, OS_NO_FILE);
        FileGuard reader(os_file_open(path.c_str(), 0, OS_SHARE_READ_WRITE));
        EXPECT_NE(reader.f, OS_NO_FILE);
        EXPECT_EQ(os_file_open(path.c_str(), 1, OS_SHARE_READ_WRITE), OS_NO_FILE);
    }
    {
        FileGuard alone(os_file_open(path.c_str(), 0, OS_SHARE_NONE));
        ASSERT_NE(alone.f, OS_NO_FILE);
        EXPECT_EQ(os_file_open(path.c_str(), 0, OS_SHARE_READ_WRITE), OS_NO_FILE);
    }
#else
    GTEST_SKIP() << "POSIX has no mandatory sharing";
#endif
}

// The bytes follow i*7 cut to 8 bits, so an offset or size error in the view shows up in the
// memcmp.
TEST(OsMap, WritableViewReachesTheFile)
{
    TempDir dir;
    std::string path = dir.file("m.bin");
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (uint8_t)(i * 7);
    writeFileBytes(path, bytes);
    {
        FileGuard g(os_file_open(path.c_str(), 1, OS_SHARE_READ));
        ASSERT_NE(g.f, OS_NO_FILE);
        OsMap m;
        ASSERT_EQ(os_map(g.f, 1, &m), 1);
        ASSERT_NE(m.view, nullptr);
        ASSERT_EQ(m.size, bytes.size());
        EXPECT_EQ(std::memcmp(m.view, bytes.data(), bytes.size()), 0);
        m.view[0] = 'A';
        m.view[9999] = 'Z';
        EXPECT_EQ(os_map_flush(&m), 1);
        // Unmapping sets view to null, and the second unmap of that nulled map must be harmless.
        os_unmap(&m);
        EXPECT_EQ(m.view, nullptr);
        os_unmap(&m);

        /* The handle sees the change once the view is gone. */
        uint8_t last = 0;
        EXPECT_EQ(os_file_seek(g.f, 9999, 0), 9999);
        EXPECT_EQ(os_file_read(g.f, &last, 1), 1);
        EXPECT_EQ(last, 'Z');
    }
    bytes[0] = 'A';
    bytes[9999] = 'Z';
    EXPECT_EQ(readFileBytes(path), bytes);
}

// A read-only view covers the whole 6-byte file.
TEST(OsMap, ReadOnlyViewAndEmptyFile)
{
    TempDir dir;
    std::string path = dir.file("r.bin");
    writeFileText(path, "mapped");
    {
        FileGuard g(os_file_open(path.c_str(), 0, OS_SHARE_READ));
        ASSERT_NE(g.f, OS_NO_FILE);
        OsMap m;
        ASSERT_EQ(os_map(g.f, 0, &m), 1);
        ASSERT_EQ(m.size, 6u);
        EXPECT_EQ(std::string((const char *)m.view, 6), "mapped");
        os_unmap(&m);
    }
    std::string empty = dir.file("empty.bin");
    FileGuard e(os_file_create(empty.c_str()));
    ASSERT_NE(e.f, OS_NO_FILE);
    for (int writable = 0; writable <= 1; writable++) {
        OsMap m;
        // view is preset to a non-null address to show that a failed map of an empty file resets
        // it to null itself.
        m.view = (uint8_t *)&m;
        EXPECT_EQ(os_map(e.f, writable, &m), 0);
        EXPECT_EQ(m.view, nullptr);
        os_unmap(&m);
    }
}

// Copy and replace return 1 on success and 0 on failure.
TEST(OsFiles, CopyReplaceDeleteExists)
{
    TempDir dir;
    std::string a = dir.file("a.dat"), b = dir.file("b.dat"), c = dir.file("c.dat");
    writeFileText(a, "short");
    writeFileText(b, "a much longer old file");

    /* A copy replaces the whole target: nothing of the longer old file stays. */
    ASSERT_EQ(os_copy_file(a.c_str(), b.c_str()), 1);
    EXPECT_EQ(readFileBytes(b), bytesOf("short"));
    EXPECT_EQ(readFileBytes(a), bytesOf("short"));

    /* A missing source fails and leaves the target as it was. */
    EXPECT_EQ(os_copy_file(dir.file("absent").c_str(), b.c_str()), 0);
    EXPECT_EQ(readFileBytes(b), bytesOf("short"));
    EXPECT_EQ(os_copy_file(dir.file("absent").c_str(), c.c_str()), 0);
    EXPECT_FALSE(os_file_exists(c.c_str()));

    /* A copy onto itself must not destroy the file. */
    os_copy_file(a.c_str(), a.c_str());
    EXPECT_EQ(readFileBytes(a), bytesOf("short"));

    writeFileText(c, "newer");
    // Replace moves c onto a, so c is gone afterwards; repeating it with c missing fails and
    // leaves a untouched.
    ASSERT_EQ(os_replace_file(c.c_str(), a.c_str()), 1);
    EXPECT_FALSE(os_file_exists(c.c_str()));
    EXPECT_EQ(readFileBytes(a), bytesOf("newer"));
    EXPECT_EQ(os_replace_file(c.c_str(), a.c_str()), 0);
    EXPECT_EQ(readFileBytes(a), bytesOf("newer"));

    EXPECT_TRUE(os_file_exists(b.c_str()));
    EXPECT_EQ(os_delete_file(b.c_str()), 1);
    EXPECT_FALSE(os_file_exists(b.c_str()));
    // Delete reports success when the file is already gone, and even when its folder does not
    // exist.
    EXPECT_EQ(os_delete_file(b.c_str()), 1);
    EXPECT_EQ(os_delete_file(dir.file("no-such-folder/x").c_str()), 1);
}

// Adapts os_list_dir's per-name callback: ctx is the vector that collects the names.
static void collectName(void *ctx, const char *name)
{
    static_cast<std::vector<std::string> *>(ctx)->push_back(name);
}

// Names are sorted so the checks do not depend on the order in which the folder is listed; the
// listing's own result comes back through result.
static std::vector<std::string> listed(const std::string &dir, int *result)
{
    std::vector<std::string> names;
    *result = os_list_dir(dir.c_str(), collectName, &names);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OsFolders, MakeAndList)
{
    TempDir dir;
    std::string sub = dir.file("Backups");
    ASSERT_EQ(os_make_dir(sub.c_str()), 1);
    // Making a folder that already exists succeeds, and os_file_exists stays false for a folder.
    EXPECT_EQ(os_make_dir(sub.c_str()), 1) << "a folder already there is fine";
    EXPECT_FALSE(os_file_exists(sub.c_str()));

    writeFileText(dir.file("LUDB.lbf"), "x");
    writeFileText(dir.file("name with spaces 2026-01-02"), "y");
    ASSERT_EQ(os_make_dir(dir.file("inner").c_str()), 1);
    writeFileText(sub + "/deeper", "z");

    /* Files only, with and without the trailing separator. */
    std::string bare = dir.path().substr(0, dir.path().size() - 1);
    // Only the two files are listed: neither the subfolders nor the file inside Backups appear,
    // with or without the trailing separator.
    for (const std::string &d : {dir.path(), bare}) {
        int ok = 0;
        EXPECT_EQ(listed(d, &ok),
                  (std::vector<std::string>{"LUDB.lbf", "name with spaces 2026-01-02"}))
            << d;
        EXPECT_EQ(ok, 1);
    }
    int ok = 0;
    EXPECT_EQ(listed(sub, &ok), std::vector<std::string>{"deeper"});
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(os_make_dir(dir.file("empty").c_str()), 1);
    EXPECT_TRUE(listed(dir.file("empty"), &ok).empty());
    EXPECT_EQ(ok, 1);

    /* A file in the way, a missing parent, a folder that is not there. */
    EXPECT_EQ(os_make_dir(dir.file("LUDB.lbf").c_str()), 0);
    EXPECT_EQ(readFileBytes(dir.file("LUDB.lbf")), bytesOf("x"));
    EXPECT_EQ(os_make_dir(dir.file("no/such").c_str()), 0);
    // A missing folder, or a file given as the folder, yields no names and a result of 0.
    EXPECT_TRUE(listed(dir.file("absent"), &ok).empty());
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(listed(dir.file("LUDB.lbf"), &ok).empty());
    EXPECT_EQ(ok, 0);
}

static std::vector<std::string> g_hookCalls; /* what the hook was asked, in order */
static int g_hookAllows;                     /* the hook's answer */

// Records each operation the OS layer asks about and answers with g_hookAllows, where 0 refuses
// the change.
static int recordingHook(const char *what)
{
    g_hookCalls.push_back(what);
    return g_hookAllows;
}

TEST(OsWriteHook, RefusedChangesLeaveFilesAlone)
{
    TempDir dir;
    std::string path = dir.file("h.bin"), copy = dir.file("copy.bin"), other = dir.file("o.bin");
    writeFileText(path, "original");
    writeFileText(other, "other");
    FileGuard g(os_file_open(path.c_str(), 1, OS_SHARE_READ));
    ASSERT_NE(g.f, OS_NO_FILE);

    g_hookCalls.clear();
    g_hookAllows = 0;
    os_set_write_hook(recordingHook);
    EXPECT_EQ(os_file_write(g.f, "XX", 2), 0);
    // The refused write leaves the position at 0; seek changes nothing in the file, so it is never
    // passed to the hook, as the expected call list shows.
    EXPECT_EQ(os_file_seek(g.f, 0, 1), 0);
    EXPECT_EQ(os_file_seek(g.f, 3, 0), 3);
    EXPECT_EQ(os_file_truncate(g.f), 0);
    EXPECT_EQ(os_copy_file(path.c_str(), copy.c_str()), 0);
    EXPECT_EQ(os_replace_file(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(os_make_dir(dir.file("sub").c_str()), 0);
    EXPECT_EQ(g_hookCalls,
              (std::vector<std::string>{"write", "truncate", "copy", "replace", "mkdir"}));
    EXPECT_EQ(readFileBytes(path), bytesOf("original"));
    EXPECT_FALSE(os_file_exists(copy.c_str()));
    int listedOk = 0;
    EXPECT_EQ(listed(dir.path(), &listedOk), (std::vector<std::string>{"h.bin", "o.bin"}));
    EXPECT_TRUE(os_file_exists(other.c_str()));

    /* An allowed copy asks once, whatever its size: a hook that counts calls
    ** to fail the n-th must see the same calls on every platform. */
    std::vector<uint8_t> big(300000, 'b');
    writeFileBytes(other, big);
    g_hookCalls.clear();
    g_hookAllows = 1;
    EXPECT_EQ(os_copy_file(other.c_str(), copy.c_str()), 1);
    EXPECT_EQ(g_hookCalls, std::vector<std::string>{"copy"});
    EXPECT_EQ(readFileBytes(copy), big);

    // With the hook removed, the write lands at position 3, left there by the earlier seek, giving
    // "oriXXnal" and position 5; truncate then cuts at 5, leaving "oriXX".
    os_set_write_hook(nullptr);
    EXPECT_EQ(os_file_write(g.f, "XX", 2), 1);
    EXPECT_EQ(os_file_truncate(g.f), 1);
    os_file_close(g.f);
    g.f = OS_NO_FILE;
    EXPECT_EQ(readFileBytes(path), bytesOf("oriXX"));
}

// First asks with a 4-byte buffer; the return is the key's full length, so a key of 4 or more
// bytes (for instance 10) is fetched again into a buffer of length plus one (11), and that call
// must give the same length and a terminator.
static std::string collateKey(const char *text)
{
    char small[4];
    size_t len = os_collate_key(text, small, sizeof small);
    if (len < sizeof small) return std::string(small, len);
    std::vector<char> out(len + 1);
    EXPECT_EQ(os_collate_key(text, out.data(), out.size()), len) << text;
    EXPECT_EQ(out[len], '\0') << text;
    return std::string(out.data(), len);
}

// strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before being
// compared with os_compare_locale.
static int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(OsLocale, CompareIsAnOrderAndKeysAgreeWithIt)
{
    const char *words[] = {"a",    "A",     "b",   "B",     "apple", "Apple",  "APPLE",
                           "coop", "co-op", "cop", "can't", "cant",  "cannot", "10",
                           "1st",  "9",     "2",   "x9",    "x10",   "re-do",  "redo",
                           "it's", "its",   "",    "-",     "'",     "zebra",  "Zebra"};
    std::vector<std::string> keys;
    for (const char *w : words)
        keys.push_back(collateKey(w));
    const size_t n = sizeof words / sizeof words[0];
    for (size_t i = 0; i < n; i++) {
        // Each word must equal itself, each comparison must give exactly -1, 0 or 1 with the
        // opposite sign when the words are swapped, and strcmp on the keys must agree.
        EXPECT_EQ(os_compare_locale(words[i], words[i]), 0) << words[i];
        for (size_t j = 0; j < n; j++) {
            int ij = os_compare_locale(words[i], words[j]);
            EXPECT_TRUE(ij == -1 || ij == 0 || ij == 1);
            EXPECT_EQ(ij, -os_compare_locale(words[j], words[i])) << words[i] << " " << words[j];
            EXPECT_EQ(sign(std::strcmp(keys[i].c_str(), keys[j].c_str())), ij)
                << "keys of '" << words[i] << "' and '" << words[j] << "'";
        }
    }
    /* Sorting by key and sorting by comparison give the same sequence. */
    std::vector<std::string> byCompare(words, words + n), byKey(words, words + n);
    // Stable sorts keep words that compare equal in input order, so both sequences can match
    // element by element.
    std::stable_sort(byCompare.begin(), byCompare.end(),
                     [](const std::string &x, const std::string &y) {
                         return os_compare_locale(x.c_str(), y.c_str()) < 0;
                     });
    std::stable_sort(byKey.begin(), byKey.end(), [](const std::string &x, const std::string &y) {
        return collateKey(x.c_str()) < collateKey(y.c_str());
    });
    EXPECT_EQ(byCompare, byKey);
}

TEST(OsLocale, KnownOrders)
{
    /* Each row ascends. Plain lower-case words keep byte order in every locale. */
    std::vector<std::vector<const char *>> rows = {
        {"", "apple", "banana", "bandana", "cherry"},
        {"a", "ab", "abc", "b"},
#if defined(_WIN32)
        /* The en-US word sort of CompareStringA: lower before upper case,
        ** hyphens and apostrophes nearly ignored, digits compared as text. */
        {"a", "A", "b", "B"},
        {"apple", "Apple", "APPLE", "banana"},
        {"coop", "co-op", "cop"},
        {"cannot", "cant", "can't"},
        {"10", "1st", "9"},
#endif
    };
    // Each neighbouring pair must compare as -1 and have strictly ascending keys.
    for (const auto &row : rows)
        for (size_t i = 0; i + 1 < row.size(); i++) {
            EXPECT_EQ(os_compare_locale(row[i], row[i + 1]), -1) << row[i] << " < " << row[i + 1];
            EXPECT_LT(collateKey(row[i]), collateKey(row[i + 1])) << row[i] << " < " << row[i + 1];
        }
}

TEST(OsRandom, FillsFourBytesThatVary)
{
    std::vector<uint32_t> seen;
    for (int i = 0; i < 8; i++) {
        uint8_t out[4] = {};
        ASSERT_EQ(os_random_bytes(out), 1);
        // The four bytes are combined low byte first; after sorting, unique must leave at least
        // two distinct values among the eight draws.
        seen.push_back((uint32_t)out[0] | (uint32_t)out[1] << 8 | (uint32_t)out[2] << 16 |
                       (uint32_t)out[3] << 24);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1);
}

TEST(OsTick, AdvancesAndNeverRunsBack)
{
    uint32_t first = os_tick_ms(), last = first;
    /* Busy-wait for the clock to move; the tick is coarse on Windows. */
    for (int i = 0; i < 100000000 && last == first; i++) {
        uint32_t now = os_tick_ms();
        // The unsigned difference cast to int32 keeps a wrap of the 32-bit millisecond counter
        // from counting as a step back.
        ASSERT_GE((int32_t)(now - last), 0);
        last = now;
    }
    EXPECT_NE(last, first);
    // The clock must have moved within the loop, and by less than five seconds.
    EXPECT_LT(last - first, 5000u);
}

/* The date is today's in the local zone: compared with the C library's view
** of it, read before and after in case midnight passes in between. */
TEST(OsDate, LocalDateIsToday)
{
    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm *t = std::localtime(&now);
        // Encodes a date as year*10000 + month*100 + day, so a single integer comparison checks
        // all three parts.
        return (t->tm_year + 1900) * 10000 + (t->tm_mon + 1) * 100 + t->tm_mday;
    };
    int before = today();
    int32_t y = 0, m = 0, d = 0;
    os_local_date(&y, &m, &d);
    int after = today();
    int got = y * 10000 + m * 100 + d;
    // Matching either reading tolerates midnight passing between the two calls.
    EXPECT_TRUE(got == before || got == after) << y << "-" << m << "-" << d;
    EXPECT_GE(y, 2024);
    EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31);
}
