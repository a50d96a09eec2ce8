/* import.cpp -- the word import declared in import.h.
**
** The duplicate check must not walk the store for every word: a store of a
** million words would take hours. Instead one import builds an index of the
** collation keys of every used word (equal keys exactly when the collation
** reports the texts equal) and adds each new word's key as it is stored. A
** word whose key is found is confirmed against the records holding that key
** with the record-match test, so the result is the one a walk with
** recfile_find_next_match would give. The index remembers slot numbers, so the
** import keeps the store from shrinking, the one step of an allocation that
** moves records.
*/
#include "settings/import.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/os.h"
#include "tutor/engine.h"
#include "util/text.h"

static const char SEED_FILE_NAME[] = "dImport.txt";

enum {
    IMPORT_READ_SIZE = 65536,
    COLLATE_KEY_SIZE = 1024, /* keys of 63-byte words fit; longer ones go to the heap */
    SEED_PATH_SIZE = 640,
};

/* One stored word in the index: its collation key in the arena and its slot. */
struct IndexEntry {
    uint64_t hash;
    size_t keyOffset;
    size_t keyLength;
    int32_t slot;
};

/* The collation keys of the store's used words. table is open addressing over
** entry numbers plus one (0 is an empty cell) and is at most half full. */
struct WordIndex {
    char *keys;
    size_t keysUsed, keysSize;
    IndexEntry *entries;
    size_t entryCount, entrySize;
    uint32_t *table;
    size_t tableSize; /* a power of two */
};

static void freeIndex(WordIndex *ix)
{
    free(ix->keys);
    free(ix->entries);
    free(ix->table);
    memset(ix, 0, sizeof *ix);
}

static uint64_t hashKey(const char *key, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (uint8_t)key[i]) * 1099511628211ull;
    return h;
}

/* Grows a heap array to hold at least need elements. Returns 0 when memory is
** short, leaving the array as it was. */
static int reserve(void **array, size_t *size, size_t need, size_t elementSize)
{
    if (need <= *size) return 1;
    size_t grown = *size ? *size : 1024;
    while (grown < need)
        grown *= 2;
    void *p = realloc(*array, grown * elementSize);
    if (!p) return 0;
    *array = p;
    *size = grown;
    return 1;
}

static int growTable(WordIndex *ix)
{
    size_t size = ix->tableSize ? ix->tableSize * 2 : 4096;
    uint32_t *table = (uint32_t *)calloc(size, sizeof *table);
    if (!table) return 0;
    for (size_t e = 0; e < ix->entryCount; ++e) {
        size_t cell = (size_t)ix->entries[e].hash & (size - 1);
        while (table[cell])
            cell = (cell + 1) & (size - 1);
        table[cell] = (uint32_t)(e + 1);
    }
    free(ix->table);
    ix->table = table;
    ix->tableSize = size;
    return 1;
}

static int addToIndex(WordIndex *ix, const char *key, size_t n, uint64_t hash, int32_t slot)
{
    if ((ix->entryCount + 1) * 2 > ix->tableSize && !growTable(ix)) return 0;
    if (!reserve((void **)&ix->keys, &ix->keysSize, ix->keysUsed + n, 1) ||
        !reserve((void **)&ix->entries, &ix->entrySize, ix->entryCount + 1, sizeof(IndexEntry)))
        return 0;
    memcpy(ix->keys + ix->keysUsed, key, n);
    ix->entries[ix->entryCount] = IndexEntry{hash, ix->keysUsed, n, slot};
    ix->keysUsed += n;
    size_t cell = (size_t)hash & (ix->tableSize - 1);
    while (ix->table[cell])
        cell = (cell + 1) & (ix->tableSize - 1);
    ix->table[cell] = (uint32_t)(++ix->entryCount);
    return 1;
}

/* The collation key of text, in buf when it fits, else in a heap block that
** *heap then owns. Returns the key (null when memory is short). */
static const char *collationKey(const char *text, char buf[COLLATE_KEY_SIZE], char **heap,
                                size_t *length)
{
    *heap = nullptr;
    *length = os_collate_key(text, buf, COLLATE_KEY_SIZE);
    if (*length < COLLATE_KEY_SIZE) return buf;
    *heap = (char *)malloc(*length + 1);
    if (!*heap) return nullptr;
    *length = os_collate_key(text, *heap, *length + 1);
    return *heap;
}

/* The slots of the used words, as the walk of recfile_next_used finds them. */
static int buildIndex(RecordFile *rf, WordIndex *ix)
{
    if (!growTable(ix)) return 0;
    int32_t s = recfile_find_status(rf, SLOT_USED, 0);
    while (s != -1) {
        if (recfile_read_field(rf, (uint32_t)s, 1) >= 10) {
            char buf[COLLATE_KEY_SIZE], *heap;
            size_t n;
            const char *key = collationKey(rf->textValue, buf, &heap, &n);
            int ok = key && addToIndex(ix, key, n, hashKey(key, n), s);
            free(heap);
            if (!ok) return 0;
        }
        int32_t t = recfile_next_used(rf, s);
        if (t == s) break;
        s = t;
    }
    return 1;
}

/* Whether a record with this key holds the word under the duplicate rule. */
static int isStored(RecordFile *rf, const WordIndex *ix, const char *word, const char *key,
                    size_t n, uint64_t hash)
{
    int keyLoaded = 0;
    size_t cell = (size_t)hash & (ix->tableSize - 1);
    for (; ix->table[cell]; cell = (cell + 1) & (ix->tableSize - 1)) {
        const IndexEntry *e = &ix->entries[ix->table[cell] - 1];
        if (e->hash != hash || e->keyLength != n || memcmp(ix->keys + e->keyOffset, key, n) != 0)
            continue;
        if (!keyLoaded) {
            text_copy(rf->searchKey, sizeof rf->searchKey, word);
            keyLoaded = 1;
        }
        if (recfile_record_matches(rf, (uint32_t)e->slot) == e->slot) return 1;
    }
    return 0;
}

/* Stores one word unless it is empty or already stored. Returns 1 when added,
** 0 when skipped, -1 when memory ran short (the import then stops). */
static int addWord(RecordFile *rf, WordIndex *ix, const char *word)
{
    if (!word[0]) return 0;
    char buf[COLLATE_KEY_SIZE], *heap;
    size_t n;
    const char *key = collationKey(word, buf, &heap, &n);
    if (!key) return -1;
    uint64_t hash = hashKey(key, n);
    int result = 0;
    if (!isStored(rf, ix, word, key, n, hash)) {
        /* Opening the store again (as growth does) clears the flag, so it is
        ** set before every allocation. */
        rf->keepCapacity = 1;
        int32_t slot = recfile_allocate_cleared(rf, 1);
        if (slot >= 0) {
            /* The whole column is copied from textValue, so clear what earlier
            ** reads left behind the word. */
            memset(rf->textValue, 0, IMPORT_WORD_MAX + 1);
            text_copy(rf->textValue, IMPORT_WORD_MAX + 1, word);
            recfile_write_field(rf, (uint32_t)slot, 1);
            result = addToIndex(ix, key, n, hash, slot) ? 1 : -1;
        }
    }
    free(heap);
    return result;
}

int32_t importWordsFromFile(RecordFile *rf, const char *path)
{
    if (!rf->base || !rf->writeAccess) return 0;
    OsFile f = os_file_open(path, 0, OS_SHARE_READ_WRITE);
    if (f == OS_NO_FILE) return 0;
    uint8_t *chunk = (uint8_t *)malloc(IMPORT_READ_SIZE);
    WordIndex ix;
    memset(&ix, 0, sizeof ix);
    int32_t savedKeepCapacity = rf->keepCapacity;
    int32_t added = 0;
    if (chunk && buildIndex(rf, &ix)) {
        char word[IMPORT_WORD_MAX + 1];
        size_t len = 0;
        int afterCR = 0, failed = 0;
        int64_t got;
        while (!failed && (got = os_file_read(f, chunk, IMPORT_READ_SIZE)) > 0) {
            for (int64_t i = 0; i < got && !failed; ++i) {
                uint8_t b = chunk[i];
                if (b == '\n' && afterCR) {
                    afterCR = 0;
                    continue;
                }
                afterCR = b == '\r';
                if (b == '\r' || b == '\n') {
                    word[len] = 0;
                    len = 0;
                    int r = addWord(rf, &ix, word);
                    if (r < 0)
                        failed = 1;
                    else
                        added += r;
                } else if (len < IMPORT_WORD_MAX) {
                    word[len++] = (char)b;
                }
            }
        }
        if (!failed) {
            word[len] = 0;
            int r = addWord(rf, &ix, word);
            if (r > 0) added += r;
        }
    }
    rf->keepCapacity = savedKeepCapacity;
    freeIndex(&ix);
    free(chunk);
    os_file_close(f);
    return added;
}

int32_t importWordFile(const char *path)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    return importWordsFromFile(&g_engine.store, path);
}

int32_t seedWordStore(const char *installDir)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    if (!rf->base) return 0;
    if (rf->usedCount < SEED_MINIMUM) {
        char path[SEED_PATH_SIZE];
        size_t dirLen = strlen(installDir);
        if (dirLen + sizeof SEED_FILE_NAME <= sizeof path) {
            memcpy(path, installDir, dirLen);
            memcpy(path + dirLen, SEED_FILE_NAME, sizeof SEED_FILE_NAME);
            importWordsFromFile(rf, path);
        }
        recfile_sort(rf, 1);
    }
    return (int32_t)rf->usedCount;
}
