/* store_logic.cpp -- opening, recovering and backing up the word store. */
#include "app/store_logic.h"

#include "os/os.h"
#include "recfile/recfile.h"
#include "tutor/engine.h"
#include "util/text.h"

static_assert(sizeof(RecordFile::fileName) >= PATH_SIZE, "a store path fits the file's name");

/* Opens path as the store when it is one the program could have written:
** the word store's 14 columns, and slots that are empty, deleted or used. A
** table of other statuses (random bytes behind a sound header) would take
** no word and no seed, and keep the program from starting for ever. */
static int openExisting(const char *path)
{
    RecordFile *rf = &g_engine.store;
    text_copy(rf->fileName, sizeof rf->fileName, path);
    rf->writeAccess = 1;
    if (!recfile_open(rf)) return 0;
    int sound = rf->columnCount == 14;
    for (uint32_t s = 0; sound && s < rf->capacity; s++) {
        /* The raw status: a store with every word deleted has no used slot,
        ** for which recfile_get_status reports none, and is sound all the
        ** same (set aside, the backup would bring the deleted words back). */
        int32_t st = recfile_raw_status(rf, s);
        sound = st == SLOT_EMPTY || st == SLOT_DELETED || st == SLOT_USED;
    }
    if (!sound) recfile_close(rf);
    return sound;
}

int openWordStore(const char *dataDir)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    char path[PATH_SIZE], bad[PATH_SIZE], backup[PATH_SIZE];
    text_copy(path, sizeof path, dataDir);
    text_append(path, sizeof path, "LUDB.lbf");
    if (openExisting(path)) return 1;

    if (os_file_exists(path)) {
        text_copy(bad, sizeof bad, path);
        text_append(bad, sizeof bad, " Bad");
        if (!os_replace_file(path, bad)) return 0;
        text_copy(backup, sizeof backup, path);
        text_append(backup, sizeof backup, " Bak");
        if (os_file_exists(backup) && os_copy_file(backup, path) && openExisting(path)) return 1;
    }

    RecordFile *rf = &g_engine.store;
    text_copy(rf->fileName, sizeof rf->fileName, path);
    createWordStore();
    return rf->base != nullptr;
}

int backUpWordStore(const char *path)
{
    char backup[PATH_SIZE];
    text_copy(backup, sizeof backup, path);
    text_append(backup, sizeof backup, " Bak");
    return os_copy_file(path, backup);
}
