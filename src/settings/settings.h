/* settings.h -- the persisted settings record and its file "dLumora.dat".
**
** The file is the 8-byte header "WORD1100" followed by the 1000-byte
** AppSettings record exactly as held in memory (integers 32-bit little-endian).
** Reserved bytes are never interpreted and are written back as they were read.
*/
#ifndef LUMORA_SETTINGS_H
#define LUMORA_SETTINGS_H

#include <cstddef>
#include <cstdint>

enum {
    SETTINGS_RECORD_SIZE = 1000,
    SETTINGS_HEADER_SIZE = 8,
    SETTINGS_FILE_SIZE = 1008,
    USER_COUNT = 5,
    USER_NAME_SIZE = 100,
    PLACEMENT_UNSET = 989898, /* ptMinPosition.x of a record with no saved placement */
    LEVEL_COUNT = 7,          /* difficulty levels 0..6, Easiest to Hardest */
    LEVEL_UNKNOWN = -1,       /* knownLevel: a stored level outside 0..6 */
    ALPHA_MIN = 5,            /* the faintest window: what Options stores for 100 % */
};

/* The levels' names, Easiest (0) to Hardest (6), as the menu and the Options
** dialog list them. */
extern const char *const LEVEL_NAMES[LEVEL_COUNT];

/* The platform's WINDOWPLACEMENT, as eleven 32-bit fields. */
struct SavedPlacement {
    int32_t length; /* 44 whenever handed to the platform */
    int32_t flags;
    int32_t showCmd;
    int32_t minX, minY;
    int32_t maxX, maxY;
    int32_t normalLeft, normalTop, normalRight, normalBottom;
};

/* The 1000-byte settings record. Written by the window thread only, except
** randomSeed, which every word draw rewrites on whichever thread draws. */
struct AppSettings {
    int32_t confirmExit; /* non-zero: Exit asks first */
    int32_t onTop;       /* 1: the main window stays on top */
    int32_t transparent; /* 1: the main window is translucent */
    int32_t alpha;       /* opacity while transparent, 0..255; read through transparencyAlpha */
    uint32_t randomSeed; /* last random value; the fallback generator's state */
    int32_t level;       /* DifficultyLevel 0..6; read through knownLevel */
    int32_t userSlot;    /* UserSlot 0..4; made safe at load (safeUserSlot) */
    uint8_t reserved1[20];
    SavedPlacement placement; /* the main window's placement */
    char userNames[USER_COUNT][USER_NAME_SIZE];
    uint8_t reserved2[408];
};
static_assert(sizeof(AppSettings) == SETTINGS_RECORD_SIZE, "settings record is 1000 bytes");
static_assert(offsetof(AppSettings, placement) == 48, "placement at 48");
static_assert(offsetof(AppSettings, userNames) == 92, "names at 92");

extern AppSettings g_settings; /* the one process-wide record */

/* What checkSettingsHeader found. */
enum SettingsHeaderCheck {
    SETTINGS_HEADER_INVALID = 0, /* not "WORD1", or shorter than the header */
    SETTINGS_HEADER_CURRENT = 1, /* "WORD1100" */
    SETTINGS_HEADER_VERSION = 2, /* "WORD1" with other version digits */
};

/* Examines the first n bytes of a settings file. The version digits are read
** as text ending at the first zero byte through parse_decimal, so bytes that
** are not digits still give a number. Stores the version in *version (100 for
** a current header, 0 for an invalid one) and returns what it found. */
SettingsHeaderCheck checkSettingsHeader(const uint8_t *bytes, size_t n, uint32_t *version);

/* Writes the defaults into s: no saved placement (PLACEMENT_UNSET), confirm
** exit 0, level 3, alpha 75, user slot 0, not transparent, not on top, and the
** five names. Every other byte, randomSeed included, is left as it was. */
void putDefaultSettings(AppSettings *s);

/* Maps the level of a record stored by a version below 100 onto the seven
** levels: 1 becomes 2, 3 becomes 4, 4 becomes 6; any other value stays. */
void migrateSettings(AppSettings *s);

/* Makes the values that index arrays safe to use: the user slot becomes
** safeUserSlot's and every name is terminated at its last byte. The level,
** the alpha and the placement are left as read, and saved so: their readers
** take them through the functions below. */
void sanitizeSettings(AppSettings *s);

/* What a reader may rely on, one function for each field that a damaged or
** foreign settings file could hold out of range. */

/* The user slot to use: the stored one when it is 0..4, else 0. */
uint32_t safeUserSlot(int32_t stored);

/* The level to use: the stored one when it is 0..6, else LEVEL_UNKNOWN, for
** which the word choice has its own rule (five candidates, scores inverted)
** and the menu and the Options dialog show no level chosen. */
int32_t knownLevel(int32_t stored);

/* The alpha that a stored transparency setting is shown with: clamped to
** ALPHA_MIN..255, the range the Options dialog produces, so that a damaged
** settings file never makes the window invisible and deaf to the clicks that
** would switch transparency off. */
int32_t transparencyAlpha(int32_t stored);

/* Makes a window placement read from the settings file safe to apply to a
** window of at most maxWidth x maxHeight: a show state other than normal (1)
** or minimised (2) becomes normal, so that a damaged file never leaves the
** window hidden, and the normal rectangle gets a positive size no larger than
** the window may have. The program applies it to g_settings itself, so the
** safe placement is also what the next exit saves. */
void makePlacementSafe(SavedPlacement *p, int32_t maxWidth, int32_t maxHeight);

/* Fills g_settings at start-up from dataDir + "dLumora.dat" when that opens,
** else from installDir + "dLumora.dat". Both directories end with the
** platform's separator. A missing file, a file that is not a settings file
** and one whose record is shorter than 1000 bytes all leave the defaults in
** g_settings. Returns 1 when a settings file existed (valid or not), 0 when
** none could be opened, so that the caller greets a first-time user. */
int32_t loadSettings(const char *dataDir, const char *installDir);

/* Writes g_settings to dataDir + "dLumora.dat" (1008 bytes), first copying the
** previous file to "dLumora.dat Bak". The new file is written under a
** temporary name and then replaces the old one, so a failure at any step
** leaves the previous file whole. Returns 1 when saved, 0 otherwise. */
int32_t saveSettings(const char *dataDir);

#endif
