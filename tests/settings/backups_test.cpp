/* backups_test.cpp -- the dated copies of the data files. */
#include "settings/backups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/os.h"
#include "testutil.h"

namespace
{

const char *const DATA_FILES[] = {"LUDB.lbf", "dLumora.dat"};

void collect(void *ctx, const char *name)
{
    static_cast<std::vector<std::string> *>(ctx)->push_back(name);
}

std::string textOf(const std::string &path)
{
    std::vector<uint8_t> b = readFileBytes(path);
    return std::string(b.begin(), b.end());
}

/* "2026-12-dd" for day d of December, "2027-01-dd" past 31. */
std::string day(int d)
{
    char text[16];
    if (d <= 31)
        std::snprintf(text, sizeof text, "2026-12-%02d", d);
    else
        std::snprintf(text, sizeof text, "2027-01-%02d", d - 31);
    return text;
}

int s_refuseWhat; /* bit 1: copies, bit 2: folders, bit 4: renames */
int refuse(const char *what)
{
    if (std::strcmp(what, "copy") == 0) return !(s_refuseWhat & 1);
    if (std::strcmp(what, "mkdir") == 0) return !(s_refuseWhat & 2);
    return 1;
}

class BackupsTest : public ::testing::Test
{
  protected:
    /* One exit on the given day, with data files that name it. */
    int32_t exitOn(const std::string &date)
    {
        writeFileText(dir.file("LUDB.lbf"), "store of " + date);
        writeFileText(dir.file("dLumora.dat"), "settings of " + date);
        return keepDatedBackups(dir.path().c_str(), DATA_FILES, 2, date.c_str(), BACKUP_KEEP_DAYS);
    }
    std::string backups() { return dir.file(BACKUP_FOLDER); }
    std::string backup(const std::string &name) { return backups() + "/" + name; }
    std::vector<std::string> listing()
    {
        std::vector<std::string> names;
        os_list_dir(backups().c_str(), collect, &names);
        std::sort(names.begin(), names.end());
        return names;
    }
    /* The names two copies a day make, for the days given. */
    static std::vector<std::string> copiesOf(const std::vector<std::string> &dates)
    {
        std::vector<std::string> names;
        for (const std::string &d : dates)
            for (const char *f : DATA_FILES)
                names.push_back(std::string(f) + " " + d);
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

} // namespace

TEST(BackupDate, Validation)
{
    static const struct {
        const char *text;
        int32_t valid;
    } cases[] = {
        {"2026-12-12", 1},  {"2026-01-31", 1},  {"0000-12-01", 1}, {"2026-13-01", 0},
        {"2026-00-10", 0},  {"2026-12-32", 0},  {"2026-12-00", 0}, {"2026-12-1", 0},
        {"2026-12-120", 0}, {"2026/12/12", 0},  {"20261212", 0},   {"", 0},
        {"2026-1a-12", 0},  {" 2026-12-12", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isBackupDate(c.text), c.valid) << c.text;
}

/* Today's date comes from LUMORA_TODAY when that holds a date, else from
** the clock. */
TEST(BackupDate, TodayCanBeFaked)
{
    auto setToday = [](const char *value) {
#if defined(_WIN32)
        _putenv_s(BACKUP_TODAY_VARIABLE, value ? value : "");
#else
        if (value)
            setenv(BACKUP_TODAY_VARIABLE, value, 1);
        else
            unsetenv(BACKUP_TODAY_VARIABLE);
#endif
    };
    char today[BACKUP_DATE_SIZE];
    setToday("2031-02-03");
    backupToday(today);
    EXPECT_STREQ(today, "2031-02-03");

    int32_t y, m, d;
    os_local_date(&y, &m, &d);
    char clock[BACKUP_DATE_SIZE];
    std::snprintf(clock, sizeof clock, "%04d-%02d-%02d", (int)y, (int)m, (int)d);
    for (const char *value : {(const char *)nullptr, "tomorrow", "2031-02-30x"}) {
        setToday(value);
        backupToday(today);
        EXPECT_STREQ(today, clock) << (value ? value : "unset");
    }
    setToday(nullptr);
}

/* Fifteen days with a run, some days apart: the copies of the newest 14
** stay, each holding its own day's files, and the data files are as the
** last exit left them. */
TEST_F(BackupsTest, FifteenDaysKeepFourteen)
{
    std::vector<std::string> dates;
    for (int i = 0; i < 15; i++)
        dates.push_back(day(1 + i * 2 + (i > 10) * 5));
    for (const std::string &d : dates)
        ASSERT_EQ(exitOn(d), 1) << d;

    std::vector<std::string> kept(dates.begin() + 1, dates.end());
    EXPECT_EQ(listing(), copiesOf(kept));
    for (const std::string &d : kept) {
        EXPECT_EQ(textOf(backup("LUDB.lbf " + d)), "store of " + d);
        EXPECT_EQ(textOf(backup("dLumora.dat " + d)), "settings of " + d);
    }
    EXPECT_EQ(textOf(dir.file("LUDB.lbf")), "store of " + dates.back());
}

/* Two exits on one day keep one copy each, the later one. */
TEST_F(BackupsTest, SameDayTwiceReplacesTheCopy)
{
    ASSERT_EQ(exitOn(day(5)), 1);
    writeFileText(dir.file("LUDB.lbf"), "later that day");
    ASSERT_EQ(keepDatedBackups(dir.path().c_str(), DATA_FILES, 2, day(5).c_str(), BACKUP_KEEP_DAYS),
              1);
    EXPECT_EQ(listing(), copiesOf({day(5)}));
    EXPECT_EQ(textOf(backup("LUDB.lbf " + day(5))), "later that day");
}

/* A clock set back: today's copy stays whatever dates the others carry. */
TEST_F(BackupsTest, TodayStaysWhenOthersAreNewer)
{
    for (int i = 20; i < 34; i++)
        ASSERT_EQ(exitOn(day(i)), 1);
    ASSERT_EQ(exitOn(day(3)), 1);
    std::vector<std::string> kept{day(3)};
    for (int i = 21; i < 34; i++)
        kept.push_back(day(i));
    EXPECT_EQ(listing(), copiesOf(kept));
}

/* Only names the copies could have are pruned; temporary copies that a
** killed exit left go; a missing data file is no failure. */
TEST_F(BackupsTest, LeavesOtherFilesAlone)
{
    ASSERT_EQ(os_make_dir(backups().c_str()), 1);
    const std::vector<std::string> others = {
        "LUDB.lbf 2001-01-01 extra", "LUDB.lbf 2001-13-01", "LUDB.lbf Bak 2001-01-01",
        "LUDBXlbf 2001-01-01",       "notes.txt",           "dLumora.dat 2001-01-0",
    };
    for (const std::string &f : others)
        writeFileText(backup(f), "keep");
    writeFileText(backup("LUDB.lbf 2001-01-01 New"), "half");
    writeFileText(backup("LUDB.lbf 2001-01-01"), "old");

    std::remove(dir.file("dLumora.dat").c_str());
    writeFileText(dir.file("LUDB.lbf"), "store");
    ASSERT_EQ(keepDatedBackups(dir.path().c_str(), DATA_FILES, 2, day(9).c_str(), 1), 1);
    std::vector<std::string> want = others;
    want.push_back("LUDB.lbf " + day(9));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listing(), want);
}

/* A read-only folder, a full disk, a file in the folder's place, a bad date:
** no dated copy, a result of 0, and the data files and older copies as
** they were. */
TEST_F(BackupsTest, FailuresCostOnlyTheDatedCopy)
{
    ASSERT_EQ(exitOn(day(1)), 1);
    static const int refusals[] = {1, 2, 3};
    for (int r : refusals) {
        SCOPED_TRACE(r);
        s_refuseWhat = r;
        os_set_write_hook(refuse);
        EXPECT_EQ(exitOn(day(2)), 0);
        os_set_write_hook(nullptr);
        EXPECT_EQ(listing(), copiesOf({day(1)}));
        EXPECT_EQ(textOf(dir.file("LUDB.lbf")), "store of " + day(2));
        EXPECT_EQ(textOf(backup("LUDB.lbf " + day(1))), "store of " + day(1));
    }
    EXPECT_EQ(exitOn("2026-12-xx"), 0);
    EXPECT_EQ(listing(), copiesOf({day(1)}));

    TempDir other;
    writeFileText(other.file(BACKUP_FOLDER), "a file");
    writeFileText(other.file("LUDB.lbf"), "store");
    EXPECT_EQ(keepDatedBackups(other.path().c_str(), DATA_FILES, 2, day(3).c_str(), 14), 0);
    EXPECT_EQ(textOf(other.file(BACKUP_FOLDER)), "a file");
    EXPECT_EQ(textOf(other.file("LUDB.lbf")), "store");
}
