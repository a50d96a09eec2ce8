/* disk_fault_test.cpp -- a data directory that is full or read-only: the
** settings save, the backups and the store's growth and sort fail without
** damaging what the directory already holds. The directory is a real small
** tmpfs, or a read-only bind mount, in a mount namespace of this process's
** own, so the test needs the right to mount (root on Linux). */
#ifdef __linux__

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"
#include "recfile/recfile.h"
#include "record_file_util.h"
#include "settings/settings.h"
#include "testutil.h"
#include "util/text.h"

namespace
{

bool g_haveNamespace = false;

/* A private mount namespace, once for the process: mounts made here are
** seen by nobody else and vanish with the process. */
bool ownMountNamespace()
{
    static int tried = 0;
    if (!tried) {
        tried = 1;
        g_haveNamespace = unshare(CLONE_NEWNS) == 0 &&
                          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    return g_haveNamespace;
}

AppSettings recordWithLevel(int32_t level)
{
    AppSettings s{};
    putDefaultSettings(&s);
    s.level = level;
    s.alpha = 100 + level;
    text_copy(s.userNames[1], USER_NAME_SIZE, "Ann");
    return s;
}

/* A store of n records, column 1 "word<i>", column 2 i. */
void makeStore(RecordFile &rf, const std::string &path, uint32_t n)
{
    memset(&rf, 0, sizeof rf);
    rf.fileHandle = OS_NO_FILE;
    ASSERT_EQ(createFile(rf, path, {12, 2}), 1);
    rf.writeAccess = 1;
    ASSERT_NE(recfile_open(&rf), nullptr);
    for (uint32_t i = 0; i < n; i++) {
        int32_t s = recfile_allocate(&rf);
        ASSERT_GE(s, 0);
        text_copy(rf.textValue, sizeof rf.textValue, ("word" + std::to_string(n - i)).c_str());
        recfile_write_field(&rf, (uint32_t)s, 1);
        rf.intValue = (int32_t)(n - i);
        recfile_write_field(&rf, (uint32_t)s, 2);
    }
    recfile_close(&rf);
}

/* Records 1 .. n, each once and whole; "" or what is wrong. */
std::string storeProblem(const std::string &path, uint32_t n)
{
    static RecordFile rf;
    memset(&rf, 0, sizeof rf);
    rf.fileHandle = OS_NO_FILE;
    text_copy(rf.fileName, sizeof rf.fileName, path.c_str());
    if (!recfile_open(&rf)) return "the store does not open";
    std::vector<int> seen(n + 1, 0);
    std::string problem;
    for (uint32_t s = 0; s < rf.capacity; s++) {
        if (recfile_get_status(&rf, s) != SLOT_USED) continue;
        recfile_read_field(&rf, s, 2);
        int32_t i = rf.intValue;
        recfile_read_field(&rf, s, 1);
        if (i < 1 || (uint32_t)i > n || rf.textValue != "word" + std::to_string(i)) {
            problem = "slot " + std::to_string(s) + " is damaged";
            break;
        }
        seen[(size_t)i]++;
    }
    recfile_close(&rf);
    for (uint32_t i = 1; i <= n && problem.empty(); i++)
        if (seen[i] != 1) problem = "record " + std::to_string(i) + " is not there once";
    return problem;
}

/* Fills the file system that holds dir to the last byte. */
void fillUp(const std::string &dir)
{
    FILE *f = fopen((dir + "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<char> block(4096, 'x');
    setvbuf(f, nullptr, _IONBF, 0);
    while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    while (fwrite(block.data(), 1, 1, f) == 1) {
    }
    fclose(f);
}

} // namespace

TEST(DiskFault, FullOrReadOnlyDataDirectoryKeepsThePreviousFiles)
{
    if (!ownMountNamespace()) GTEST_SKIP() << "no right to mount: " << strerror(errno);

    enum How { FULL, READ_ONLY };
    for (How how : {FULL, READ_ONLY}) {
        const char *name = how == FULL ? "full" : "read-only";
        TempDir tmp;
        const std::string dir = tmp.file("data/");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mount("lumora-test", dir.c_str(), "tmpfs", 0, "size=256k"), 0) << name;

        /* What the directory holds from earlier runs: settings and their
        ** backup, a store and its backup. */
        const std::string settings = dir + "dLumora.dat", store = dir + "LUDB.lbf";
        g_settings = recordWithLevel(1);
        ASSERT_EQ(saveSettings(dir.c_str()), 1);
        g_settings = recordWithLevel(2);
        ASSERT_EQ(saveSettings(dir.c_str()), 1);
        /* The store has grown since its backup was made. */
        const uint32_t n = 400;
        static RecordFile rf;
        makeStore(rf, store + " Bak", 100);
        makeStore(rf, store, n);
        const std::vector<uint8_t> oldSettings = readFileBytes(settings),
                                   oldSettingsBak = readFileBytes(settings + " Bak"),
                                   oldStore = readFileBytes(store),
                                   oldStoreBak = readFileBytes(store + " Bak");

        if (how == FULL)
            fillUp(dir);
        else
            ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

        g_settings = recordWithLevel(3);
        EXPECT_EQ(saveSettings(dir.c_str()), 0) << name;
        EXPECT_EQ(readFileBytes(settings), oldSettings) << name << ": settings";
        /* The backup may have been refreshed before the save failed, but
        ** only ever whole. */
        std::vector<uint8_t> bak = readFileBytes(settings + " Bak");
        EXPECT_TRUE(bak == oldSettingsBak || bak == oldSettings) << name << ": settings backup";
        EXPECT_FALSE(os_file_exists((settings + " New").c_str())) << name;

        EXPECT_EQ(os_copy_file(store.c_str(), (store + " Bak").c_str()), 0) << name;
        EXPECT_EQ(readFileBytes(store + " Bak"), oldStoreBak) << name << ": store backup";

        /* The store: grow it until the disk refuses, then sort it. */
        text_copy(rf.fileName, sizeof rf.fileName, store.c_str());
        rf.writeAccess = 1;
        uint32_t added = 0;
        if (recfile_open(&rf)) {
            ASSERT_EQ(how, FULL) << "a read-only file opened for writing";
            for (int32_t s; (s = recfile_allocate(&rf)) >= 0; added++) {
                uint32_t i = n + added + 1;
                text_copy(rf.textValue, sizeof rf.textValue, ("word" + std::to_string(i)).c_str());
                recfile_write_field(&rf, (uint32_t)s, 1);
                rf.intValue = (int32_t)i;
                recfile_write_field(&rf, (uint32_t)s, 2);
            }
            EXPECT_GT(added, 0u) << "the free slots of the table take records";
            EXPECT_EQ(recfile_sort(&rf, 1), 1) << "a full disk still sorts, in place";
            recfile_close(&rf);
            EXPECT_FALSE(os_file_exists((store + " Sort").c_str()));
        } else {
            EXPECT_EQ(readFileBytes(store), oldStore) << name;
        }
        std::string problem = storeProblem(store, n + added);
        EXPECT_TRUE(problem.empty()) << name << ": " << problem;

        umount2(dir.c_str(), MNT_DETACH);
    }
}

#endif
