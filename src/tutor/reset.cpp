/* reset.cpp -- clearing one learner's results, a whole copy of the store first.
**
** The copy "LUDB.lbf Before reset" is written from the mapped view under the
** store lock, so it is the store exactly as it stood; the open store is not
** read through a second handle, which Windows would refuse while the store
** is open for writing. It goes to a temporary name and is renamed over an
** older copy only once whole.
*/
#include <cstring>

#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

static const char BEFORE_RESET_SUFFIX[] = " Before reset";
static const char TEMP_SUFFIX[] = " New";

enum { RESET_PATH_SIZE = sizeof(RecordFile::fileName) + 32 };

uint32_t learnerAnswerCount(uint32_t user)
{
    if (user >= USER_COUNT) return 0;
    return sumColumn(attemptsColumn(user));
}

/* Writes n bytes to path + " New", pushes them to the disk and renames the
** file over path. Returns 1, or 0 with path untouched and no file left. */
static int writeWholeFile(const char *path, const uint8_t *bytes, uint64_t n)
{
    char temp[RESET_PATH_SIZE];
    if (text_copy(temp, sizeof temp, path) + sizeof TEMP_SUFFIX > sizeof temp) return 0;
    text_append(temp, sizeof temp, TEMP_SUFFIX);
    if (n > (uint64_t)SIZE_MAX) return 0;

    OsFile f = os_file_create(temp);
    if (f == OS_NO_FILE) return 0;
    int ok = os_file_write(f, bytes, (size_t)n) && os_file_flush(f);
    os_file_close(f);
    if (ok && os_replace_file(temp, path)) return 1;
    os_delete_file(temp);
    return 0;
}

/* Zeroes the learner's two columns on every used slot. Attempts and correct
** are adjacent columns, cleared together by one store: a kill leaves every
** word with both old counts or both zero. */
static void clearLearnerColumns(RecordFile *rf, uint32_t user)
{
    static_assert(WORD_COLUMN_COUNT >= 12, "the learners' columns");
    for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s)) {
        uint32_t a = 0, c = 0;
        if (recfile_read_field(rf, (uint32_t)s, attemptsColumn(user)) >= 0)
            a = (uint32_t)rf->intValue;
        if (recfile_read_field(rf, (uint32_t)s, correctColumn(user)) >= 0)
            c = (uint32_t)rf->intValue;
        if (a || c) recfile_write_int_pair(rf, (uint32_t)s, attemptsColumn(user), 0, 0);
    }
}

int32_t resetLearnerResults(uint32_t user)
{
    if (user >= USER_COUNT) return 0;
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    if (!rf->base || !rf->writeAccess) return 0;

    char copy[RESET_PATH_SIZE];
    if (text_copy(copy, sizeof copy, rf->fileName) + sizeof BEFORE_RESET_SUFFIX > sizeof copy)
        return 0;
    text_append(copy, sizeof copy, BEFORE_RESET_SUFFIX);
    if (!writeWholeFile(copy, rf->base, rf->mappingHandle.size)) return 0;

    journalEvent(user, HISTORY_RESET, 0, "");
    clearLearnerColumns(rf, user);
    forgetUndoOf(user);
    if (user == currentUserSlot()) {
        refreshUserStats();
    } else {
        if (g_engine.currentWord != -1) refreshWordStats();
        if (g_engine.window.invalidate) g_engine.window.invalidate(g_engine.window.ctx);
    }
    return 1;
}
