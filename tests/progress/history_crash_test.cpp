/* history_crash_test.cpp -- the journal survives its process being killed
** while it appends, and a disk that fills up in the middle of a record. Both
** need a second process (fork) and POSIX resource limits, so they run only
** in the native builds. */
#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "progress/history.h"
#include "testutil.h"

namespace
{

HistoryEntry numbered(uint32_t i)
{
    HistoryEntry e;
    std::string word = "w" + std::to_string(i);
    history_entry(&e, 1760000000 + i, i % HISTORY_LEARNERS, HISTORY_CORRECT, i, word.c_str(),
                  "Kim");
    return e;
}

/* The records must be numbered 0, 1, 2, ... without a gap. */
void expectNumbered(const std::vector<HistoryEntry> &got)
{
    for (uint32_t i = 0; i < got.size(); i++) {
        ASSERT_EQ(got[i].responseMs, i);
        ASSERT_EQ(std::string(got[i].word), "w" + std::to_string(i));
    }
}

} // namespace

/* A process appends numbered records and reports each one done through a
** pipe; it is killed at a random moment. After every kill the journal opens,
** holds every record reported (and at most the one being written), and the
** next process goes on from there. */
TEST(HistoryCrash, KilledWhileAppendingLosesAtMostTheRecordBeingWritten)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    HistoryFile made;
    ASSERT_EQ(history_create(&made, path.c_str()), HISTORY_OK);
    history_close(&made);
    std::mt19937 rng(14);
    uint32_t expected = 0;
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ends[0]);
            HistoryFile h;
            if (history_start(&h, dir.path().c_str()) == HISTORY_FAILED) _exit(3);
            std::vector<HistoryEntry> have;
            if (history_read_all(path.c_str(), &have, nullptr) != HISTORY_OK) _exit(4);
            for (uint32_t i = (uint32_t)have.size();; i++) {
                HistoryEntry e = numbered(i);
                if (!history_append(&h, &e)) _exit(5);
                if (write(ends[1], &i, sizeof i) != sizeof i) _exit(6);
            }
        }
        close(ends[1]);
        usleep(std::uniform_int_distribution<useconds_t>(2000, 30000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        uint32_t done, reported = expected;
        while (read(ends[0], &done, sizeof done) == sizeof done)
            reported = done + 1;
        close(ends[0]);

        std::vector<HistoryEntry> got;
        HistoryScan scan;
        ASSERT_EQ(history_read_all(path.c_str(), &got, &scan), HISTORY_OK);
        EXPECT_EQ(scan.damaged, 0u);
        ASSERT_GE(got.size(), reported);
        ASSERT_LE(got.size(), reported + 1);
        expectNumbered(got);
        expected = (uint32_t)got.size();
    }
    EXPECT_GT(expected, 12u);
}

/* A file size limit stands in for a full disk: the record that meets it is
** written in part and refused. The program goes on (the limit lifted, as
** when space is freed): the part is cut off and the next record follows the
** last whole one. */
TEST(HistoryCrash, FullDiskInTheMiddleOfARecordLeavesNoPart)
{
    TempDir dir;
    const std::string path = dir.file(HISTORY_FILE_NAME);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HistoryFile h;
        if (history_create(&h, path.c_str()) != HISTORY_OK) _exit(3);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim;
        if (getrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(4);
        rlim_t was = lim.rlim_cur;
        lim.rlim_cur = HISTORY_HEADER_SIZE + 2 * HISTORY_RECORD_SIZE + 100;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(4);
        HistoryEntry e0 = numbered(0), e1 = numbered(1), e2 = numbered(2);
        if (!history_append(&h, &e0) || !history_append(&h, &e1)) _exit(5);
        if (history_append(&h, &e2)) _exit(6);
        lim.rlim_cur = was;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(4);
        if (!history_append(&h, &e2)) _exit(7);
        history_close(&h);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<HistoryEntry> got;
    HistoryScan scan;
    ASSERT_EQ(history_read_all(path.c_str(), &got, &scan), HISTORY_OK);
    ASSERT_EQ(got.size(), 3u);
    expectNumbered(got);
    EXPECT_EQ(scan.damaged + scan.tailBytes, 0u);
}

#endif
