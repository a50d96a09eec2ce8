/* crash_fault_test.cpp -- a record file survives its process being killed in
** the middle of a sort or a compaction, and a disk that fills up while the
** table grows.
** Both need a second process (fork) and POSIX resource limits, so they run
** only in the native builds. */
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "os/os.h"
#include "recfile/recfile.h"
#include "util/text.h"

namespace
{

/* When not 0, the number of records of a store whose two sort orders differ
** by one long cycle (below); else the orders are unrelated. */
uint32_t g_rotated;

std::string sevenDigits(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "%07u", v);
    return b;
}

/* Record i holds a word and notes derived from i, and i itself in column 3,
** so that every record can be told apart and checked whole. In a rotated
** store record 0 comes first in both orders and the others, sorted by notes,
** follow in their word order turned by one place: every sort then moves
** records 1 .. n - 1 along one cycle that does not start at slot 0, as a word
** deleted or added near the front does. */
std::string wordOf(uint32_t i)
{
    if (g_rotated) return "r" + sevenDigits(i);
    return "w" + std::to_string((i * 7919u) % 100003u) + "-" + std::to_string(i);
}
std::string notesOf(uint32_t i)
{
    if (g_rotated) return "n" + sevenDigits(i == 0 ? 0 : (i + g_rotated - 3) % (g_rotated - 1) + 1);
    return "n" + std::to_string((i * 104729u) % 99991u) + "-" + std::to_string(i);
}

/* Writes records 0 .. n - 1 into a new store at path, with a deleted slot
** after every fifth record so that a sort must also compact. With kept
** above 1, only every kept-th record stays: the others are deleted at the
** end, leaving the table that sparse. */
void makeStore(const std::string &path, uint32_t n, uint32_t kept = 1)
{
    std::unique_ptr<RecordFile> h = newHandle();
    RecordFile &rf = *h;
    ASSERT_EQ(createFile(rf, path, kWordSchema), 1);
    rf.writeAccess = 1;
    ASSERT_NE(recfile_open(&rf), nullptr);
    for (uint32_t i = 0; i < n; i++) {
        int32_t s = recfile_allocate(&rf);
        ASSERT_GE(s, 0);
        text_copy(rf.textValue, sizeof rf.textValue, wordOf(i).c_str());
        recfile_write_field(&rf, (uint32_t)s, 1);
        rf.intValue = (int32_t)i;
        recfile_write_field(&rf, (uint32_t)s, 3);
        text_copy(rf.textValue, sizeof rf.textValue, notesOf(i).c_str());
        recfile_write_field(&rf, (uint32_t)s, 14);
        if (i % 5 == 4) recfile_set_status(&rf, (uint32_t)recfile_allocate(&rf), SLOT_DELETED);
    }
    for (uint32_t s = 0; kept > 1 && s < rf.capacity; s++) {
        if (recfile_get_status(&rf, s) != SLOT_USED) continue;
        recfile_read_field(&rf, s, 3);
        if (rf.intValue % kept != 0) recfile_set_status(&rf, s, SLOT_DELETED);
    }
    recfile_close(&rf);
}

/* Opens the store and checks that it holds records 0 .. n - 1 (every
** kept-th of them) exactly once each, every one whole. Returns an empty text
** or what is wrong. */
std::string checkStore(const std::string &path, uint32_t n, uint32_t kept = 1)
{
    std::unique_ptr<RecordFile> h = newHandle();
    RecordFile &rf = *h;
    text_copy(rf.fileName, sizeof rf.fileName, path.c_str());
    rf.writeAccess = 1;
    if (!recfile_open(&rf)) return "the store does not open";
    std::vector<int> seen(n, 0);
    std::string problem;
    for (uint32_t s = 0; s < rf.capacity && problem.empty(); s++) {
        if (recfile_get_status(&rf, s) != SLOT_USED) continue;
        recfile_read_field(&rf, s, 3);
        uint32_t i = (uint32_t)rf.intValue;
        if (i >= n) {
            problem = "slot " + std::to_string(s) + " holds an unknown record";
            break;
        }
        seen[i]++;
        recfile_read_field(&rf, s, 1);
        std::string word = rf.textValue;
        recfile_read_field(&rf, s, 14);
        if (word != wordOf(i) || rf.textValue != notesOf(i))
            problem = "record " + std::to_string(i) + " is torn";
    }
    recfile_close(&rf);
    for (uint32_t i = 0; i < n && problem.empty(); i++)
        if (seen[i] != (i % kept == 0))
            problem =
                "record " + std::to_string(i) + " is there " + std::to_string(seen[i]) + " times";
    return problem;
}

/* Sorts the store at path by words and by notes in turn, for ever. */
[[noreturn]] void sortForever(const std::string &path)
{
    static RecordFile rf;
    text_copy(rf.fileName, sizeof rf.fileName, path.c_str());
    rf.writeAccess = 1;
    if (!recfile_open(&rf)) _exit(3);
    for (uint32_t k = 1;; k = k == 1 ? 14 : 1)
        recfile_sort(&rf, k);
}

/* Starts a process sorting the store at path for ever and kills it after a
** random time of up to maxSeconds. Returns whether the kill ended it. */
bool killSorter(const std::string &path, std::mt19937 &rng, double maxSeconds)
{
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) sortForever(path);
    std::uniform_int_distribution<int> at(1, (int)(maxSeconds * 1e6) + 2000);
    usleep((useconds_t)at(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

/* Makes the stores of one test rotated ones (see wordOf). */
struct Rotated {
    explicit Rotated(uint32_t n) { g_rotated = n; }
    ~Rotated() { g_rotated = 0; }
};

double sortSeconds(const std::string &path)
{
    std::unique_ptr<RecordFile> h = newHandle();
    text_copy(h->fileName, sizeof h->fileName, path.c_str());
    h->writeAccess = 1;
    if (!recfile_open(h.get())) return 0;
    auto t0 = std::chrono::steady_clock::now();
    recfile_sort(h.get(), 14);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    recfile_close(h.get());
    return s;
}

} // namespace

/* A process sorting a large store is killed at random moments, over and over
** on the same file: after every kill the store opens with each record once. */
TEST(RecfileCrash, KillDuringSortLosesAndDuplicatesNothing)
{
    TempDir dir;
    const std::string path = dir.file("LUDB.lbf");
    const uint32_t n = 20000;
    makeStore(path, n);
    double oneSort = sortSeconds(path);
    ASSERT_TRUE(checkStore(path, n).empty());
    makeStore(path, n);

    std::mt19937 rng(20261212);
    const int kills = 30;
    for (int round = 0; round < kills; round++) {
        /* Open, map and one or two sorts, then the kill somewhere in them. */
        ASSERT_TRUE(killSorter(path, rng, oneSort * 2.5))
            << "kill " << round << ": the sorter stopped by itself";
        std::string problem = checkStore(path, n);
        ASSERT_TRUE(problem.empty()) << "kill " << round << ": " << problem;
    }
}

/* Kills in the middle of moves along one long cycle that starts past slot 0:
** the restart finishes each move (in one walk of the cycle, not one walk from
** each of its slots) and every record is there once. */
TEST(RecfileCrash, KillDuringLongCycleMoveResumesIt)
{
    TempDir dir;
    const std::string path = dir.file("LUDB.lbf");
    const uint32_t n = 20000;
    Rotated rotated(n);
    makeStore(path, n);
    double oneSort = sortSeconds(path) + sortSeconds(path);
    ASSERT_TRUE(checkStore(path, n).empty());

    std::mt19937 rng(20261213);
    int inMove = 0;
    for (int round = 0; round < 30; round++) {
        ASSERT_TRUE(killSorter(path, rng, oneSort * 1.5))
            << "kill " << round << ": the sorter stopped by itself";
        inMove += os_file_exists((path + " Sort").c_str());
        std::string problem = checkStore(path, n);
        ASSERT_TRUE(problem.empty()) << "kill " << round << ": " << problem;
        ASSERT_FALSE(os_file_exists((path + " Sort").c_str())) << "kill " << round;
    }
    printf("%d of 30 kills fell inside a move\n", inMove);
}

/* The table a store's file holds, read through a fresh open for writing. */
std::vector<uint8_t> storeAfter(const std::string &path, const std::vector<uint8_t> &bytes,
                                int32_t (*operation)(RecordFile *))
{
    writeFileBytes(path, bytes);
    std::unique_ptr<RecordFile> h = newHandle();
    text_copy(h->fileName, sizeof h->fileName, path.c_str());
    h->writeAccess = 1;
    if (recfile_open(h.get())) operation(h.get());
    recfile_close(h.get());
    return readFileBytes(path);
}

/* Opens the store at path in a child process that tells the pipe when it
** starts an allocation (which compacts the table and shrinks it) and, when
** that is done, how long it took, then waits. The child is killed delayUs
** after it started, or, when delayUs is negative, once it is done. Returns
** the microseconds the allocation took, or -1 when it was killed first. The
** child times itself: on a busy machine the parent may read both messages
** long after they were written. */
long killAllocator(const std::string &path, int deferCut, long delayUs)
{
    int ends[2];
    if (pipe(ends) != 0) return -2;
    pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) {
        close(ends[0]);
        static RecordFile rf;
        text_copy(rf.fileName, sizeof rf.fileName, path.c_str());
        rf.writeAccess = 1;
        if (!recfile_open(&rf)) _exit(3);
        recfile_defer_cut(&rf, deferCut);
        char mark = 's';
        if (write(ends[1], &mark, 1) != 1) _exit(4);
        auto t0 = std::chrono::steady_clock::now();
        recfile_reserve_slot(&rf);
        long us = (long)std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - t0)
                      .count();
        if (write(ends[1], &us, sizeof us) != (ssize_t)sizeof us) _exit(4);
        for (;;)
            pause();
    }
    close(ends[1]);
    char mark;
    long took = -1;
    if (read(ends[0], &mark, 1) == 1) {
        if (delayUs >= 0)
            usleep((useconds_t)delayUs);
        else if (read(ends[0], &took, sizeof took) != (ssize_t)sizeof took)
            took = -1;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ends[0]);
    return took;
}

/* An allocation into a sparse store compacts the table and shrinks it; its
** process is killed at moments spread over that work, one kill a round. After
** every kill the next open leaves each record once and whole, and the file
** as it was, compacted with the old capacity, or compacted and shrunk (cut
** to the new capacity, or not yet: the cut comes after the capacity word, and
** a deferred-cut run leaves it for later). */
TEST(RecfileCrash, KillDuringCompactionLeavesEveryRecordOnce)
{
    TempDir dir;
    const std::string path = dir.file("LUDB.lbf"), journal = path + " Sort";
    const uint32_t n = 20000, kept = 2;
    makeStore(path, n, kept);
    const std::vector<uint8_t> before = readFileBytes(path);
    const std::vector<uint8_t> compacted = storeAfter(path, before, recfile_compact);
    uint32_t capacity;
    memcpy(&capacity, &before[RECFILE_CAPACITY_OFFSET], 4);
    std::vector<uint8_t> shrunkUncut = compacted;
    uint32_t smaller = capacity - 10;
    memcpy(&shrunkUncut[RECFILE_CAPACITY_OFFSET], &smaller, 4);
    std::vector<uint8_t> shrunk(shrunkUncut.begin(),
                                shrunkUncut.begin() + 1556 + (ptrdiff_t)smaller * 416);
    ASSERT_NE(compacted, before) << "the store is not sparse";

    for (int deferCut : {0, 1}) {
        SCOPED_TRACE(deferCut ? "deferred cut" : "cut at once");
        writeFileBytes(path, before);
        long whole = killAllocator(path, deferCut, -1);
        ASSERT_GT(whole, 0);
        ASSERT_EQ(readFileBytes(path), deferCut ? shrunkUncut : shrunk)
            << "the allocation compacts and shrinks the store";

        std::mt19937 rng(20261214 + deferCut);
        /* A busy machine can wake the parent too late for every kill of a
        ** round; more rounds then, until one falls inside the move. */
        int inMove = 0, round = 0;
        for (; round < 40 || (inMove == 0 && round < 400); round++) {
            writeFileBytes(path, before);
            long delay = (long)(rng() % (uint32_t)(whole + whole / 4 + 1));
            ASSERT_EQ(killAllocator(path, deferCut, delay), -1);
            inMove += os_file_exists(journal.c_str());
            std::string problem = checkStore(path, n, kept);
            ASSERT_TRUE(problem.empty())
                << "kill " << round << " after " << delay << " us: " << problem;
            std::vector<uint8_t> after = readFileBytes(path);
            EXPECT_TRUE(after == before || after == compacted || after == shrunkUncut ||
                        after == shrunk)
                << "kill " << round << " after " << delay << " us";
            ASSERT_FALSE(os_file_exists(journal.c_str())) << "kill " << round;
        }
        printf("%d of %d kills fell inside a move of %ld us\n", inMove, round, whole);
        EXPECT_GT(inMove, 0) << "no kill fell inside the compaction";
    }
}

/* A journal as a killed sort leaves it beside the store: the move of perm
** over the whole table, at progress. With inOrder, the journal of a
** compaction: perm is then the sources of slots 0 .. perm.size() - 1, moved
** up from slot 0, and the slot after them is filled. */
std::vector<uint8_t> journalBytes(const std::vector<uint8_t> &store,
                                  const std::vector<uint32_t> &perm, uint64_t progress,
                                  bool inOrder = false)
{
    const size_t head = 40, record = 416;
    std::vector<uint8_t> j(head + record + 4 * perm.size(), 0);
    auto put = [&j](size_t at, uint32_t v) { memcpy(&j[at], &v, 4); };
    memcpy(j.data(), inOrder ? "LUCOMP01" : "LUSORT01", 8);
    put(8, (uint32_t)record);
    memcpy(&j[12], &store[1360], 4); /* the capacity */
    put(16, 1556);                   /* the first slot */
    put(20, (uint32_t)perm.size() + inOrder);
    put(24, (uint32_t)perm.size());
    put(28, 0);
    memcpy(&j[32], &progress, 8);
    for (size_t s = 0; s < perm.size(); s++)
        put(head + record + 4 * s, perm[s]);
    return j;
}

/* A journal damaged on disk is dropped, not followed: with a slot twice in
** its permutation a cycle walk would never end, and progress beyond its
** cycle would move records to wrong places; a compaction's sources that do
** not rise would copy over records still to be moved. The same journals
** undamaged are followed. Each open runs in a child process that an alarm stops. */
TEST(RecfileCrash, DamagedJournalIsDroppedNotFollowed)
{
    TempDir dir;
    const std::string path = dir.file("LUDB.lbf"), journal = path + " Sort";
    const uint32_t n = 500;
    makeStore(path, n);
    ASSERT_GT(sortSeconds(path), 0.0);
    const std::vector<uint8_t> store = readFileBytes(path);
    /* Records 1 .. n - 1 turned by one place: one cycle from slot 1. */
    std::vector<uint32_t> turn(n);
    for (uint32_t s = 0; s < n; s++)
        turn[s] = s == 0 ? 0 : s == n - 1 ? 1 : s + 1;
    std::vector<uint32_t> twice = turn;
    twice[5] = twice[6];
    const uint64_t cycleStart = (uint64_t)1 << 32;
    /* Slot 0 taken out, the records behind it moved down. */
    std::vector<uint32_t> down(n - 1);
    for (uint32_t s = 0; s < n - 1; s++)
        down[s] = s + 1;
    std::vector<uint32_t> downTwice = down;
    downTwice[7] = downTwice[6];
    struct Case {
        const char *what;
        std::vector<uint8_t> journal;
        bool followed;
    } cases[] = {
        {"a slot twice in the permutation", journalBytes(store, twice, cycleStart), false},
        {"progress beyond its cycle", journalBytes(store, turn, cycleStart | (n + 5)), false},
        {"sound", journalBytes(store, turn, cycleStart), true},
        {"in order, a source twice", journalBytes(store, downTwice, 0, true), false},
        {"in order, progress inside a cycle", journalBytes(store, down, cycleStart | 1, true),
         false},
        {"in order, half done", journalBytes(store, down, (uint64_t)(n / 2) << 32, true), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(path, store);
        writeFileBytes(journal, c.journal);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(20);
            std::unique_ptr<RecordFile> h = newHandle();
            text_copy(h->fileName, sizeof h->fileName, path.c_str());
            h->writeAccess = 1;
            _exit(recfile_open(h.get()) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the open did not end";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the store opens";
        EXPECT_FALSE(os_file_exists(journal.c_str()));
        EXPECT_EQ(readFileBytes(path) != store, c.followed);
    }
}

/* The disk fills up (a file size limit stands in for it) while records are
** added and the table grows, then while it is sorted: every record added
** before the first refusal is still there, whole, and the file opens. */
TEST(RecfileCrash, FullDiskDuringGrowthAndSortKeepsEveryRecord)
{
    TempDir dir;
    const std::string path = dir.file("LUDB.lbf");
    const uint32_t n = 300;
    makeStore(path, n);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static RecordFile rf;
        text_copy(rf.fileName, sizeof rf.fileName, path.c_str());
        rf.writeAccess = 1;
        if (!recfile_open(&rf)) _exit(3);
        signal(SIGXFSZ, SIG_IGN);
        /* Room for a little growth, not for a second copy of the table. */
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = (rlim_t)rf.mappingHandle.size + 40 * rf.recordSize;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(4);
        uint32_t added = 0;
        for (;;) {
            int32_t s = recfile_allocate(&rf);
            if (s < 0) break;
            uint32_t i = n + added;
            text_copy(rf.textValue, sizeof rf.textValue, wordOf(i).c_str());
            recfile_write_field(&rf, (uint32_t)s, 1);
            rf.intValue = (int32_t)i;
            recfile_write_field(&rf, (uint32_t)s, 3);
            text_copy(rf.textValue, sizeof rf.textValue, notesOf(i).c_str());
            recfile_write_field(&rf, (uint32_t)s, 14);
            added++;
            if (write(pipeEnds[1], &added, sizeof added) != sizeof added) _exit(5);
        }
        int sorted = recfile_sort(&rf, 1);
        recfile_close(&rf);
        _exit(sorted ? 0 : 6);
    }
    close(pipeEnds[1]);
    uint32_t added = 0, last = 0;
    while (read(pipeEnds[0], &last, sizeof last) == sizeof last)
        added = last;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the sort on a full disk";
    EXPECT_GT(added, 0u) << "some growth fitted under the limit";
    std::string problem = checkStore(path, n + added);
    EXPECT_TRUE(problem.empty()) << problem;

    /* The sort did its work, and left no journal behind. */
    std::unique_ptr<RecordFile> h = newHandle();
    text_copy(h->fileName, sizeof h->fileName, path.c_str());
    ASSERT_NE(recfile_open(h.get()), nullptr);
    std::string previous;
    for (int32_t s = recfile_find_status(h.get(), SLOT_USED, 0); s != -1;
         s = recfile_find_status(h.get(), SLOT_USED, (uint32_t)s + 1)) {
        recfile_read_field(h.get(), (uint32_t)s, 1);
        EXPECT_LE(strcmp(previous.c_str(), h->textValue), 0) << "slot " << s;
        previous = h->textValue;
    }
    recfile_close(h.get());
    EXPECT_FALSE(os_file_exists((path + " Sort").c_str()));
}

#endif
