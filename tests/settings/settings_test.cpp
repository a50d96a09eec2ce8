/*
 * Tests the settings module, which saves the global g_settings as an 8-byte "WORD1100" header
 * followed by the raw AppSettings record, loads it back from the data directory or else the
 * install directory, and clamps values read from disk before they are applied. The tests build
 * files byte by byte with settingsFile and inspect saved files with wordAt at fixed offsets, so
 * the file layout is checked apart from the struct. The fixture resets g_settings before each test
 * and clears the OS write hook after it, so a hook that fails one save step cannot leak into later
 * tests. A missing file makes load return 0, while a found but invalid file returns 1 with
 * defaults.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "testutil.h"

namespace
{

/* The record putDefaultSettings makes from an all-zero one. */
AppSettings defaultRecord()
{
    // Starting from zeros matters because putDefaultSettings leaves the bytes it does not set
    // alone, so only a zeroed start gives a fixed record that memcmp can compare.
    AppSettings s{};
    putDefaultSettings(&s);
    return s;
}

/* A settings file: the 8 header bytes given, then the record, cut to size. */
std::vector<uint8_t> settingsFile(const char header[8], const AppSettings &rec,
                                  size_t size = SETTINGS_FILE_SIZE)
{
    // The buffer is always a whole file first so both memcpy calls stay in bounds; the resize then
    // cuts it, e.g. size SETTINGS_FILE_SIZE - 1 drops the last reserved byte.
    std::vector<uint8_t> bytes(SETTINGS_FILE_SIZE);
    memcpy(bytes.data(), header, SETTINGS_HEADER_SIZE);
    memcpy(bytes.data() + SETTINGS_HEADER_SIZE, &rec, SETTINGS_RECORD_SIZE);
    bytes.resize(size);
    return bytes;
}

/* A record that differs from the defaults in every field. */
AppSettings customRecord()
{
    AppSettings s{};
    s.confirmExit = 1;
    s.onTop = 1;
    s.transparent = 1;
    s.alpha = 200;
    s.randomSeed = 0x12345678u;
    s.level = 5;
    s.userSlot = 2;
    // The placement words in saved order; -1 and -2 reach the file as 0xFFFFFFFF and 0xFFFFFFFE at
    // offsets 68 and 72.
    s.placement = {44, 2, 1, -1, -2, 3, 4, 100, 120, 720, 475};
    for (int u = 0; u < USER_COUNT; ++u)
        snprintf(s.userNames[u], USER_NAME_SIZE, "learner %d", u);
    // Distinct bytes per position, so a reserved area that is shifted, dropped or zeroed by the
    // save shows up as a mismatch.
    for (size_t i = 0; i < sizeof s.reserved1; ++i)
        s.reserved1[i] = (uint8_t)(0xA0 + i);
    for (size_t i = 0; i < sizeof s.reserved2; ++i)
        s.reserved2[i] = (uint8_t)(i * 7 + 1);
    return s;
}

class SettingsFile : public ::testing::Test
{
  protected:
    // g_settings is global, so each test starts from zeros whatever the previous test left there.
    void SetUp() override { g_settings = AppSettings{}; }
    // Runs even when an assertion ends the test early, so a failing write hook never outlives its
    // test.
    void TearDown() override { os_set_write_hook(nullptr); }

    std::string dataFile() const { return data.file("dLumora.dat"); }
    // The data directory is searched before the install directory.
    int load() { return loadSettings(data.path().c_str(), install.path().c_str()); }

    TempDir data;
    TempDir install;
};

TEST_F(SettingsFile, SavedFileHasEveryFieldAtItsOffset)
{
    g_settings = customRecord();
    ASSERT_EQ(saveSettings(data.path().c_str()), 1);
    std::vector<uint8_t> bytes = readFileBytes(dataFile());
    ASSERT_EQ(bytes.size(), (size_t)SETTINGS_FILE_SIZE);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "WORD1100");

    // File offsets are the header's 8 bytes plus the field's offset in the record, e.g. alpha 200
    // at 20 and level 5 at 28.
    struct Field {
        size_t fileOffset;
        uint32_t value;
    } fields[] = {
        {8, 1},  {12, 1},  {16, 1},   {20, 200}, {24, 0x12345678},  {28, 5},
        {32, 2}, {56, 44}, {60, 2},   {64, 1},   {68, 0xFFFFFFFFu}, {72, 0xFFFFFFFEu},
        {76, 3}, {80, 4},  {84, 100}, {88, 120}, {92, 720},         {96, 475},
    };
    for (const Field &f : fields)
        EXPECT_EQ(wordAt(bytes, f.fileOffset), f.value) << f.fileOffset;
    // The names start at 100, one per 100 bytes, and reserved2 follows them at 600.
    for (int u = 0; u < USER_COUNT; ++u)
        EXPECT_STREQ((const char *)&bytes[100 + 100 * u], g_settings.userNames[u]);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[36 + i], 0xA0 + i);
    // ASSERT stops at the first bad byte instead of reporting up to 408 failures.
    for (size_t i = 0; i < 408; ++i)
        ASSERT_EQ(bytes[600 + i], (uint8_t)(i * 7 + 1)) << i;
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndAsksForWelcome)
{
    EXPECT_EQ(load(), 0);
    // With no file found, the placement keeps the unset marker, so no saved window position is
    // applied.
    EXPECT_EQ(g_settings.placement.minX, PLACEMENT_UNSET);
    EXPECT_EQ(g_settings.confirmExit, 0);
    EXPECT_EQ(g_settings.onTop, 0);
    EXPECT_EQ(g_settings.transparent, 0);
    EXPECT_EQ(g_settings.alpha, 75);
    EXPECT_EQ(g_settings.level, 3);
    EXPECT_EQ(g_settings.userSlot, 0);
    const char *names[] = {"Tib", "Lorn", "Pelka", "Ruvane", "Wessa"};
    for (int u = 0; u < USER_COUNT; ++u)
        EXPECT_STREQ(g_settings.userNames[u], names[u]);
}

TEST(SettingsDefaults, LeaveEveryOtherByteAlone)
{
    AppSettings s;
    // The 0xAB fill shows exactly which bytes putDefaultSettings writes: every byte still 0xAB was
    // left alone.
    memset(&s, 0xAB, sizeof s);
    putDefaultSettings(&s);
    EXPECT_EQ(s.randomSeed, 0xABABABABu);
    EXPECT_EQ(s.placement.length, (int32_t)0xABABABAB);
    EXPECT_EQ(s.placement.minY, (int32_t)0xABABABAB);
    // "Tib" fills bytes 0 to 2 and its terminator byte 3, so byte 4 is untouched.
    EXPECT_EQ(s.userNames[0][4], (char)0xAB); /* after "Tib" and its terminator */
    for (uint8_t b : s.reserved1)
        ASSERT_EQ(b, 0xAB);
    for (uint8_t b : s.reserved2)
        ASSERT_EQ(b, 0xAB);
}

TEST_F(SettingsFile, OlderVersionsHaveTheirLevelMapped)
{
    struct Case {
        const char *header;
        int32_t stored, loaded;
    } cases[] = {
        {"WORD1099", 1, 2},    {"WORD1099", 3, 4}, {"WORD1099", 4, 6},   {"WORD1099", 0, 0},
        {"WORD1099", 2, 2},    {"WORD1099", 5, 5}, {"WORD1099", 6, 6},   {"WORD1099", 99, 99},
        {"WORD1100", 1, 1},    {"WORD1100", 4, 4}, {"WORD1100", -7, -7}, {"WORD1101", 3, 3},
        {"WORD1010", 1, 2},    /* "010" reads 10, below 100 */
        {"WORD1\0\0\0", 3, 4}, /* no digits: version 0 */
        {"WORD1abc", 3, 3},    /* 'a' - 48 = 49...: a version far above 100 */
    };
    // A header version below 100 maps stored levels 1, 3 and 4 to 2, 4 and 6 and passes every
    // other level through; versions of 100 or more load the level unchanged.
    for (const Case &c : cases) {
        AppSettings rec = customRecord();
        rec.level = c.stored;
        writeFileBytes(dataFile(), settingsFile(c.header, rec));
        g_settings = AppSettings{};
        EXPECT_EQ(load(), 1);
        EXPECT_EQ(g_settings.level, c.loaded) << std::string(c.header, 8) << " level " << c.stored;
        EXPECT_EQ(g_settings.alpha, 200) << "the rest of the record is loaded";
    }
}

TEST_F(SettingsFile, InvalidOrShortFilesGiveDefaultsWithoutWelcome)
{
    AppSettings rec = customRecord();
    const std::vector<uint8_t> good = settingsFile("WORD1100", rec);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"record one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"first byte differs", settingsFile("XORD1100", rec)},
        {"fifth byte differs", settingsFile("WORD2100", rec)},
        {"lower case", settingsFile("word1100", rec)},
    };
    const AppSettings expected = defaultRecord();
    for (const Case &c : cases) {
        writeFileBytes(dataFile(), c.bytes);
        // Zeroed before each load, so matching defaultRecord proves the load put in the defaults
        // and nothing else.
        g_settings = AppSettings{};
        EXPECT_EQ(load(), 1) << c.what;
        EXPECT_EQ(memcmp(&g_settings, &expected, sizeof expected), 0) << c.what;
    }
}

TEST_F(SettingsFile, IndexingValuesAreMadeSafe)
{
    struct Case {
        int32_t stored, loaded;
    } slots[] = {{0, 0}, {4, 4}, {5, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const Case &c : slots) {
        AppSettings rec = customRecord();
        rec.userSlot = c.stored;
        // With no terminator stored, the load must end each name itself at USER_NAME_SIZE - 1
        // characters.
        memset(rec.userNames, 'x', sizeof rec.userNames); /* no terminator anywhere */
        writeFileBytes(dataFile(), settingsFile("WORD1100", rec));
        g_settings = AppSettings{};
        load();
        EXPECT_EQ(g_settings.userSlot, c.loaded) << c.stored;
        for (int u = 0; u < USER_COUNT; ++u)
            EXPECT_EQ(strlen(g_settings.userNames[u]), (size_t)USER_NAME_SIZE - 1);
    }
}

/* Another program with the file open for a moment (a virus scanner, a
** backup agent) does not cost the learners their settings: one that shares
** the file is read alongside, an exclusive one is waited for. The sharing
** modes are the Windows build's; elsewhere both load at once. */
TEST_F(SettingsFile, FileHeldOpenElsewhereStillLoads)
{
    writeFileBytes(dataFile(), settingsFile("WORD1100", customRecord()));
    OsFile sharing = os_file_open(dataFile().c_str(), 1, OS_SHARE_READ_WRITE);
    ASSERT_NE(sharing, OS_NO_FILE);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(g_settings.alpha, 200);
    os_file_close(sharing);

    g_settings = AppSettings{};
    OsFile exclusive = os_file_open(dataFile().c_str(), 0, OS_SHARE_NONE);
    ASSERT_NE(exclusive, OS_NO_FILE);
    // The exclusive handle closes after 200 ms, so load must keep trying at least that long;
    // joining before the check ensures the thread has finished.
    std::thread release([exclusive] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        os_file_close(exclusive);
    });
    EXPECT_EQ(load(), 1);
    release.join();
    EXPECT_EQ(g_settings.alpha, 200);
}

TEST_F(SettingsFile, CurrentFileRoundTripsByteForByte)
{
    AppSettings rec = customRecord();
    // A name of 99 characters plus its terminator fills the field, testing that the load neither
    // cuts nor extends it.
    memset(rec.userNames[3], 'n', USER_NAME_SIZE - 1); /* the longest name there is */
    rec.userNames[3][USER_NAME_SIZE - 1] = 0;
    const std::vector<uint8_t> original = settingsFile("WORD1100", rec);
    writeFileBytes(dataFile(), original);
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(strlen(g_settings.userNames[3]), 99u);
    ASSERT_EQ(saveSettings(data.path().c_str()), 1);
    // A current-version file must come back unchanged, so loading alters nothing in a valid
    // record, reserved bytes included.
    EXPECT_EQ(readFileBytes(dataFile()), original);
}

TEST_F(SettingsFile, BackupHoldsThePreviousSave)
{
    g_settings = customRecord();
    g_settings.level = 1;
    ASSERT_EQ(saveSettings(data.path().c_str()), 1);
    const std::vector<uint8_t> first = readFileBytes(dataFile());
    EXPECT_FALSE(os_file_exists(data.file("dLumora.dat Bak").c_str())) << "nothing to back up yet";

    g_settings.level = 2;
    ASSERT_EQ(saveSettings(data.path().c_str()), 1);
    // The second save copies the file already there to " Bak" before writing the new record.
    EXPECT_EQ(readFileBytes(data.file("dLumora.dat Bak")), first);
    EXPECT_EQ(wordAt(readFileBytes(dataFile()), 28), 2u);
}

TEST_F(SettingsFile, InstallDirectoryServesWhenDataDirectoryHasNone)
{
    AppSettings rec = customRecord();
    rec.level = 6;
    writeFileBytes(install.file("dLumora.dat"), settingsFile("WORD1100", rec));
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(g_settings.level, 6);

    rec.level = 0;
    writeFileBytes(dataFile(), settingsFile("WORD1100", rec));
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(g_settings.level, 0) << "the data directory comes first";

    ASSERT_EQ(saveSettings(data.path().c_str()), 1);
    // Loading from the install directory never writes there; the save goes to the data directory
    // and the install copy keeps level 6 at offset 28.
    EXPECT_EQ(wordAt(readFileBytes(install.file("dLumora.dat")), 28), 6u) << "saves go to data";
}

const char *g_failingStep;
int failStep(const char *what)
{
    // The hook gets each save step's name and returns 0 to fail only the step in g_failingStep, so
    // every other step goes ahead.
    return strcmp(what, g_failingStep) != 0;
}

TEST_F(SettingsFile, FailedSaveLeavesThePreviousFileWhole)
{
    g_settings = customRecord();
    ASSERT_EQ(saveSettings(data.path().c_str()), 1);
    const std::vector<uint8_t> previous = readFileBytes(dataFile());

    // Whether writing the temporary file or replacing the real one fails, the save returns 0, the
    // old file stays byte for byte, and no " New" file is left.
    for (const char *step : {"write", "replace"}) {
        g_settings.level = 0;
        g_settings.alpha = 9;
        g_failingStep = step;
        os_set_write_hook(failStep);
        EXPECT_EQ(saveSettings(data.path().c_str()), 0) << step;
        os_set_write_hook(nullptr);
        EXPECT_EQ(readFileBytes(dataFile()), previous) << step;
        EXPECT_FALSE(os_file_exists(data.file("dLumora.dat New").c_str())) << step;
    }

    /* A backup that cannot be refreshed does not cost the user the save. */
    g_failingStep = "copy";
    os_set_write_hook(failStep);
    EXPECT_EQ(saveSettings(data.path().c_str()), 1);
    os_set_write_hook(nullptr);
    // Offset 20 holds alpha, so the 9 set in the loop was saved even though refreshing the backup
    // failed.
    EXPECT_EQ(wordAt(readFileBytes(dataFile()), 20), 9u);
}

TEST_F(SettingsFile, SaveIntoMissingDirectoryFails)
{
    // Appends the data path's last character, its separator, so the result names a directory under
    // data that does not exist.
    std::string missing = data.path() + "absent" + data.path().back();
    EXPECT_EQ(saveSettings(missing.c_str()), 0);
}

/* The main window may be 620 x 355 at most. */
TEST(SettingsReaders, DamagedPlacementIsMadeSafe)
{
    struct Case {
        int32_t show, l, t, r, b;       /* as read */
        int32_t wantShow, wantR, wantB; /* as applied */
    } cases[] = {
        {1, 100, 50, 720, 405, 1, 720, 405},  /* a saved normal window */
        {2, 100, 50, 400, 300, 2, 400, 300},  /* minimised, smaller */
        {0, 100, 50, 720, 405, 1, 720, 405},  /* hidden would stay invisible */
        {3, 100, 50, 720, 405, 1, 720, 405},  /* maximised: not this window */
        {-7, 0, 0, 5000, 4000, 1, 620, 355},  /* larger than the window may be */
        {1, 300, 300, 100, 100, 1, 920, 655}, /* corners swapped */
        {1, INT32_MAX, INT32_MAX, 0, 0, 1, INT32_MAX, INT32_MAX}, /* no overflow */
    };
    for (const Case &c : cases) {
        // Fields in order: length 44, flags, showCmd, four unused words, then the normal rectangle
        // left, top, right, bottom.
        SavedPlacement p = {44, 0, c.show, 0, 0, 0, 0, c.l, c.t, c.r, c.b};
        // Only showCmd 2 is kept and any other becomes 1; a window larger than 620 x 355 keeps its
        // top-left corner, e.g. 300, 300 with swapped corners becomes 920, 655.
        makePlacementSafe(&p, 620, 355);
        EXPECT_EQ(p.showCmd, c.wantShow) << c.show;
        EXPECT_EQ(p.normalRight, c.wantR) << c.show << " " << c.r;
        EXPECT_EQ(p.normalBottom, c.wantB) << c.show << " " << c.b;
        EXPECT_GT(p.normalRight, p.normalLeft);
        EXPECT_GT(p.normalBottom, p.normalTop);
    }
}

TEST(SettingsReaders, AppliedAlphaClampedToTheDialogRange)
{
    struct {
        int32_t stored, applied;
    } cases[] = {
        {0, 5},     {4, 5},    {5, 5},      {75, 75},       {255, 255},       {256, 255},
        {512, 255}, {-256, 5}, {1000, 255}, {INT32_MIN, 5}, {INT32_MAX, 255},
    };
    // Clamps to 5 through 255, e.g. 0 and INT32_MIN give 5, while 256 and INT32_MAX give 255.
    for (const auto &c : cases)
        EXPECT_EQ(transparencyAlpha(c.stored), c.applied) << c.stored;
}

} // namespace
