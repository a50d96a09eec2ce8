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
};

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
    int32_t confirmExit;        /* non-zero: Exit asks first */
    int32_t onTop;              /* 1: the main window stays on top */
    int32_t transparent;        /* 1: the main window is translucent */
    int32_t alpha;              /* opacity while transparent, 0..255 */
    uint32_t randomSeed;        /* last random value; the fallback generator's state */
    int32_t level;              /* DifficultyLevel 0..6 */
    int32_t userSlot;           /* UserSlot 0..4 */
    uint8_t reserved1[20];
    SavedPlacement placement;   /* the main window's placement */
    char userNames[USER_COUNT][USER_NAME_SIZE];
    uint8_t reserved2[408];
};
static_assert(sizeof(AppSettings) == SETTINGS_RECORD_SIZE, "settings record is 1000 bytes");
static_assert(offsetof(AppSettings, placement) == 48, "placement at 48");
static_assert(offsetof(AppSettings, userNames) == 92, "names at 92");

extern AppSettings g_settings; /* the one process-wide record */

#endif
