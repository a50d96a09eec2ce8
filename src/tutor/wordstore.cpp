/* wordstore.cpp -- the word store's schema and the figures derived from it.
**
** Also defines g_engine, the one engine record, and the session log.
*/
#include <cstdlib>
#include <cstring>

#include "settings/import.h"
#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

Engine g_engine;

/* Gives the draw its default sources before anything can draw. */
static struct EngineDefaults {
    EngineDefaults()
    {
        g_engine.currentWord = -1;
        g_engine.randomBytes = os_random_bytes;
        g_engine.tickMs = os_tick_ms;
        g_engine.store.fileHandle = OS_NO_FILE;
    }
} s_engineDefaults;

uint32_t currentUserSlot()
{
    return safeUserSlot(g_settings.userSlot);
}

uint8_t *createWordStore()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;

    rf->columnCount = WORD_COLUMN_COUNT;
    if (!recfile_create(rf)) return nullptr;
    recfile_define_column(rf, WORD_COLUMN_TEXT, WORD_TEXT_TYPE);
    for (uint32_t k = 2; k <= 13; k++)
        recfile_define_column(rf, k, 2);
    recfile_define_column(rf, WORD_COLUMN_NOTES, WORD_NOTES_TYPE);
    recfile_finalise_layout(rf);
    recfile_close(rf);

    rf->writeAccess = 1;
    recfile_open(rf);
    /* The new store's slot 0 carries the deleted status rather than empty;
    ** the first word still lands there. */
    int32_t s = recfile_allocate(rf);
    if (s >= 0) recfile_set_status(rf, (uint32_t)s, SLOT_DELETED);
    return rf->base;
}

int32_t initWordRecord(int32_t slot, int32_t full)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;

    if (slot < 0 || recfile_get_status(rf, (uint32_t)slot) != SLOT_USED) return 0;
    if (full) {
        text_copy(rf->textValue, sizeof rf->textValue, NEW_WORD_TEXT);
        recfile_write_field(rf, (uint32_t)slot, WORD_COLUMN_TEXT);
        rf->textValue[0] = 0;
        recfile_write_field(rf, (uint32_t)slot, WORD_COLUMN_NOTES);
    }
    for (uint32_t k = 2; k <= 13; k++) {
        rf->intValue = 0;
        recfile_write_field(rf, (uint32_t)slot, k);
    }
    return 1;
}

/* Writes text whole into text column k of slot, zeros after it, so that
** nothing an earlier read left in the value buffer reaches the file. */
static void putText(RecordFile *rf, uint32_t slot, uint32_t k, FieldType code, const char *text)
{
    uint32_t size = recfile_type_size(code);
    memset(rf->textValue, 0, size);
    text_copy(rf->textValue, size, text);
    recfile_write_field(rf, slot, k);
}

static void putRecord(RecordFile *rf, uint32_t slot, const char *text, const char *notes)
{
    recfile_clear_record(rf, slot);
    putText(rf, slot, WORD_COLUMN_TEXT, WORD_TEXT_TYPE, text);
    if (notes[0]) putText(rf, slot, WORD_COLUMN_NOTES, WORD_NOTES_TYPE, notes);
}

int32_t addWordRecord(RecordFile *rf, const char *text, const char *notes)
{
    int32_t slot = recfile_reserve_slot(rf);
    if (slot < 0) return -1;
    /* The word goes in before the slot is marked used, so that a kill
    ** between the two leaves a free slot, never a used one without its word.
    ** A store without a used slot takes no field writes: there it follows. */
    int before = rf->usedCount != 0;
    if (before) putRecord(rf, (uint32_t)slot, text, notes);
    recfile_set_status(rf, (uint32_t)slot, SLOT_USED);
    if (!before) putRecord(rf, (uint32_t)slot, text, notes);
    return slot;
}

int32_t addImportedWord(RecordFile *rf, const char *word)
{
    return addWordRecord(rf, word, "");
}

int32_t importWordFile(const char *path)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    return importWordsFromFile(&g_engine.store, path, addImportedWord);
}

int32_t seedWordStore(const char *installDir)
{
    static const char SEED_FILE_NAME[] = "dImport.txt";
    enum { SEED_PATH_SIZE = 640 };
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    if (!rf->base) return 0;
    if (rf->usedCount < SEED_MINIMUM) {
        char path[SEED_PATH_SIZE];
        size_t dirLen = strlen(installDir);
        if (dirLen + sizeof SEED_FILE_NAME <= sizeof path) {
            memcpy(path, installDir, dirLen);
            memcpy(path + dirLen, SEED_FILE_NAME, sizeof SEED_FILE_NAME);
            importWordsFromFile(rf, path, addImportedWord);
        }
        recfile_sort(rf, 1);
    }
    return (int32_t)rf->usedCount;
}

uint32_t sumColumn(uint32_t c)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    uint32_t sum = 0;

    for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s)) {
        if (recfile_read_field(rf, (uint32_t)s, c) >= 0) sum += (uint32_t)rf->intValue;
    }
    return sum;
}

void refreshUserStats()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    uint32_t u = currentUserSlot();

    text_copy(g_engine.currentUserName, sizeof g_engine.currentUserName, g_settings.userNames[u]);
    g_engine.stats.userAttempts = sumColumn(attemptsColumn(u));
    g_engine.stats.userCorrect = sumColumn(correctColumn(u));
    g_engine.stats.sessionAnswers = 0;
    g_engine.stats.sessionCorrect = 0;
    g_engine.statsEpoch++;
    if (g_engine.currentWord != -1) refreshWordStats();
    if (g_engine.window.invalidate) g_engine.window.invalidate(g_engine.window.ctx);
}

void refreshWordStats()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t w = g_engine.currentWord;
    uint32_t u = currentUserSlot();

    /* A word deleted or lost since it was chosen is no longer shown: its slot
    ** may hold stale bytes or nothing at all. */
    if (w < 0 || recfile_get_status(rf, (uint32_t)w) != SLOT_USED) {
        g_engine.currentWord = -1;
        g_engine.currentWordText[0] = 0;
        g_engine.stats.wordAttempts = 0;
        g_engine.stats.wordCorrect = 0;
        return;
    }
    if (recfile_read_field(rf, (uint32_t)w, WORD_COLUMN_TEXT) >= 0)
        text_copy(g_engine.currentWordText, sizeof g_engine.currentWordText, rf->textValue);
    if (recfile_read_field(rf, (uint32_t)w, attemptsColumn(u)) >= 0)
        g_engine.stats.wordAttempts = (uint32_t)rf->intValue;
    if (recfile_read_field(rf, (uint32_t)w, correctColumn(u)) >= 0)
        g_engine.stats.wordCorrect = (uint32_t)rf->intValue;
}

int32_t initSessionLog()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    SessionLog *log = &g_engine.log;

    if (!log->text) log->text = (char *)std::malloc(SESSION_LOG_SIZE);
    log->length = 0;
    clearUndo();
    if (!log->text) return 0;
    log->text[0] = 0;
    return 1;
}
