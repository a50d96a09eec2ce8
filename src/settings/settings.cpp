/* settings.cpp -- the settings record and its file, declared in settings.h. */
#include "settings/settings.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "os/os.h"
#include "util/text.h"

AppSettings g_settings;

static const char SETTINGS_FILE_NAME[] = "dLumora.dat";
static const char SETTINGS_BACKUP_SUFFIX[] = " Bak";
static const char SETTINGS_TEMP_SUFFIX[] = " New";
static const char SETTINGS_HEADER[] = "WORD1100";

/* A directory fits a PATH_SIZE buffer; the longest name appended to it is
** the temporary one. */
enum {
    SETTINGS_PATH_SIZE = PATH_SIZE + 40,
    SETTINGS_OPEN_TRIES = 20, /* a second in all */
    SETTINGS_RETRY_MS = 50,
};

const char *const LEVEL_NAMES[LEVEL_COUNT] = {"Easiest", "Easier", "Easy",   "Normal",
                                              "Hard",    "Harder", "Hardest"};

static const char *const DEFAULT_USER_NAMES[USER_COUNT] = {"Tib", "Lorn", "Pelka", "Ruvane",
                                                           "Wessa"};

/* Builds dir + name (+ suffix) in out. Returns 0 when it does not fit, so that
** no operation ever runs on a cut path. */
static int buildPath(char out[SETTINGS_PATH_SIZE], const char *dir, const char *suffix)
{
    size_t dirLen = strlen(dir);
    size_t nameLen = sizeof SETTINGS_FILE_NAME - 1;
    size_t suffixLen = suffix ? strlen(suffix) : 0;
    if (dirLen + nameLen + suffixLen >= SETTINGS_PATH_SIZE) return 0;
    memcpy(out, dir, dirLen);
    memcpy(out + dirLen, SETTINGS_FILE_NAME, nameLen);
    if (suffixLen) memcpy(out + dirLen + nameLen, suffix, suffixLen);
    out[dirLen + nameLen + suffixLen] = 0;
    return 1;
}

SettingsHeaderCheck checkSettingsHeader(const uint8_t *bytes, size_t n, uint32_t *version)
{
    *version = 0;
    if (n < SETTINGS_HEADER_SIZE || memcmp(bytes, SETTINGS_HEADER, 5) != 0)
        return SETTINGS_HEADER_INVALID;
    if (memcmp(bytes + 5, SETTINGS_HEADER + 5, 3) == 0) {
        *version = 100;
        return SETTINGS_HEADER_CURRENT;
    }
    char digits[4];
    memcpy(digits, bytes + 5, 3);
    digits[3] = 0;
    *version = parse_decimal(digits);
    return SETTINGS_HEADER_VERSION;
}

void putDefaultSettings(AppSettings *s)
{
    s->placement.minX = PLACEMENT_UNSET;
    s->confirmExit = 0;
    s->level = 3;
    s->alpha = 75;
    s->userSlot = 0;
    s->transparent = 0;
    s->onTop = 0;
    for (int u = 0; u < USER_COUNT; ++u)
        text_copy(s->userNames[u], USER_NAME_SIZE, DEFAULT_USER_NAMES[u]);
}

void migrateSettings(AppSettings *s)
{
    switch (s->level) {
    case 1: s->level = 2; break;
    case 3: s->level = 4; break;
    case 4: s->level = 6; break;
    default: break;
    }
}

void sanitizeSettings(AppSettings *s)
{
    s->userSlot = (int32_t)safeUserSlot(s->userSlot);
    for (int u = 0; u < USER_COUNT; ++u)
        s->userNames[u][USER_NAME_SIZE - 1] = 0;
}

uint32_t safeUserSlot(int32_t stored)
{
    return (uint32_t)stored < USER_COUNT ? (uint32_t)stored : 0;
}

int32_t knownLevel(int32_t stored)
{
    return (uint32_t)stored < LEVEL_COUNT ? stored : LEVEL_UNKNOWN;
}

int32_t transparencyAlpha(int32_t stored)
{
    if (stored < ALPHA_MIN) return ALPHA_MIN;
    if (stored > 255) return 255;
    return stored;
}

void makePlacementSafe(SavedPlacement *p, int32_t maxWidth, int32_t maxHeight)
{
    if (p->showCmd != 1 && p->showCmd != 2) p->showCmd = 1;
    /* Widths are taken in 64 bits: the corners may be any 32-bit values. */
    int64_t w = (int64_t)p->normalRight - p->normalLeft;
    int64_t h = (int64_t)p->normalBottom - p->normalTop;
    if (w <= 0 || w > maxWidth) {
        if (p->normalLeft > INT32_MAX - maxWidth) p->normalLeft = INT32_MAX - maxWidth;
        p->normalRight = p->normalLeft + maxWidth;
    }
    if (h <= 0 || h > maxHeight) {
        if (p->normalTop > INT32_MAX - maxHeight) p->normalTop = INT32_MAX - maxHeight;
        p->normalBottom = p->normalTop + maxHeight;
    }
}

/* Opens the settings file at path for reading. Others may have it open at
** the same moment (a virus scanner, a backup or sync agent): reading shares
** with them, and a file that exists but is held exclusively is tried again
** for a while. Taking defaults instead would have them saved over the
** learners' names and choices at the next exit. */
static OsFile openSettingsFile(const char *path)
{
    OsFile f = os_file_open(path, 0, OS_SHARE_READ_WRITE);
    for (int i = 0; f == OS_NO_FILE && i < SETTINGS_OPEN_TRIES && os_file_exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(SETTINGS_RETRY_MS));
        f = os_file_open(path, 0, OS_SHARE_READ_WRITE);
    }
    return f;
}

int32_t loadSettings(const char *dataDir, const char *installDir)
{
    char path[SETTINGS_PATH_SIZE];
    OsFile f = OS_NO_FILE;
    if (buildPath(path, dataDir, nullptr)) f = openSettingsFile(path);
    if (f == OS_NO_FILE && buildPath(path, installDir, nullptr)) f = openSettingsFile(path);
    if (f == OS_NO_FILE) {
        putDefaultSettings(&g_settings);
        sanitizeSettings(&g_settings);
        return 0;
    }

    uint8_t bytes[SETTINGS_FILE_SIZE];
    int64_t got = os_file_read(f, bytes, sizeof bytes);
    os_file_close(f);
    if (got < 0) got = 0;

    uint32_t version;
    SettingsHeaderCheck check = checkSettingsHeader(bytes, (size_t)got, &version);
    /* A record cut short would leave a zero window placement that the window
    ** would then be given; such a file is treated as not being a settings file. */
    if (check == SETTINGS_HEADER_INVALID || got < SETTINGS_FILE_SIZE) {
        putDefaultSettings(&g_settings);
    } else {
        memcpy(&g_settings, bytes + SETTINGS_HEADER_SIZE, SETTINGS_RECORD_SIZE);
        if (check == SETTINGS_HEADER_VERSION && version < 100) migrateSettings(&g_settings);
    }
    sanitizeSettings(&g_settings);
    return 1;
}

int32_t saveSettings(const char *dataDir)
{
    char path[SETTINGS_PATH_SIZE], backup[SETTINGS_PATH_SIZE], temp[SETTINGS_PATH_SIZE];
    if (!buildPath(path, dataDir, nullptr) || !buildPath(backup, dataDir, SETTINGS_BACKUP_SUFFIX) ||
        !buildPath(temp, dataDir, SETTINGS_TEMP_SUFFIX))
        return 0;

    if (os_file_exists(path)) os_copy_file(path, backup);

    uint8_t bytes[SETTINGS_FILE_SIZE];
    memcpy(bytes, SETTINGS_HEADER, SETTINGS_HEADER_SIZE);
    memcpy(bytes + SETTINGS_HEADER_SIZE, &g_settings, SETTINGS_RECORD_SIZE);

    OsFile f = os_file_create(temp);
    if (f == OS_NO_FILE) return 0;
    /* The bytes must be on disk before the rename makes them the settings
    ** file, or a crash could leave an empty file in place of the old one. */
    int ok = os_file_write(f, bytes, sizeof bytes) && os_file_flush(f);
    os_file_close(f);
    if (ok) ok = os_replace_file(temp, path);
    if (!ok) os_delete_file(temp);
    return ok;
}
