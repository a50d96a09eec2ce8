/* import.cpp -- the word import declared in import.h.
**
** The duplicate check must not walk the store for every word: a store of a
** million words would take hours. Instead one import builds an index of the
** collation keys of every used word (equal keys exactly when the collation
** reports the texts equal) and adds each new word's key as it is stored. A
** word whose key is found is confirmed against the records holding that key
** with the record-match test, so the result is the one a walk with
** recfile_find_next_match would give.
**
** Each new word's slot is had by one allocation, as if the words were added
** one at a time: the capacity policy may grow the store, or compact it and
** shrink it. The index remembers slot numbers, and compaction moves records
** to lower slots, keeping their order; so before an allocation that will
** compact, the import compacts the store itself and gives every indexed word
** its new slot (the allocation's own compaction then has nothing to move).
** A sparse store shrinks with every word; the file is cut once, when the
** import ends (recfile_defer_cut), and not for every word.
*/
#include "settings/import.h"

#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "util/text.h"

enum {
    IMPORT_READ_SIZE = 65536,
    COLLATE_KEY_SIZE = 1024, /* keys of 63-byte words fit; longer ones go to the heap */
};

/* One stored word in the index, in the arena: this header, then the word's
** collation key, then its text, padded to a multiple of 8 bytes. */
struct IndexRecord {
    uint64_t hash;       /* of the collation key */
    int32_t slot;        /* the record holding the word */
    uint16_t keyLength;  /* bytes of the key */
    uint16_t textLength; /* bytes of the text */
};

/* A cell of the hash table: the upper half of the key's hash, to pass over
** other keys without visiting their records, and the record's offset in the
** arena in units of 8 bytes, plus one (0 marks an empty cell). A lookup thus
** touches the table once and the arena once. */
struct IndexCell {
    uint32_t tag;
    uint32_t record;
};

/* The collation keys of the store's used words: open addressing with linear
** probing, kept at most half full, over records in one growing arena. */
struct WordIndex {
    uint8_t *arena;
    size_t arenaUsed, arenaSize;
    IndexCell *table;
    size_t tableSize; /* a power of two */
    size_t count;     /* records in the arena */
};

static void freeIndex(WordIndex *ix)
{
    free(ix->arena);
    free(ix->table);
    memset(ix, 0, sizeof *ix);
}

/* FNV-1a with a final mix: the table takes the low bits, which plain FNV-1a
** leaves depending on the low bits of each byte only. */
static uint64_t hashKey(const char *key, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (uint8_t)key[i]) * 1099511628211ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

static size_t recordBytes(size_t keyLength, size_t textLength)
{
    return (sizeof(IndexRecord) + keyLength + textLength + 7) & ~(size_t)7;
}

static void placeRecord(IndexCell *table, size_t size, uint64_t hash, size_t offset)
{
    size_t cell = (size_t)hash & (size - 1);
    while (table[cell].record)
        cell = (cell + 1) & (size - 1);
    table[cell].tag = (uint32_t)(hash >> 32);
    table[cell].record = (uint32_t)(offset / 8 + 1);
}

/* Makes room in the table for at least n words. Returns 0 when memory is short. */
static int sizeTable(WordIndex *ix, size_t n)
{
    size_t size = ix->tableSize ? ix->tableSize : 4096;
    while (size < n * 2)
        size *= 2;
    if (size == ix->tableSize) return 1;
    IndexCell *table = (IndexCell *)calloc(size, sizeof *table);
    if (!table) return 0;
    for (size_t at = 0; at < ix->arenaUsed;) {
        const IndexRecord *r = (const IndexRecord *)(ix->arena + at);
        placeRecord(table, size, r->hash, at);
        at += recordBytes(r->keyLength, r->textLength);
    }
    free(ix->table);
    ix->table = table;
    ix->tableSize = size;
    return 1;
}

/* Adds a stored word. Returns 0 when memory is short. */
static int addToIndex(WordIndex *ix, const char *key, size_t keyLength, uint64_t hash,
                      const char *text, int32_t slot)
{
    size_t textLength = strlen(text);
    size_t bytes = recordBytes(keyLength, textLength);
    /* Offsets are kept in 32 bits of 8-byte units. */
    if (keyLength > UINT16_MAX || textLength > UINT16_MAX ||
        (ix->arenaUsed + bytes) / 8 >= UINT32_MAX || !sizeTable(ix, ix->count + 1))
        return 0;
    if (ix->arenaUsed + bytes > ix->arenaSize) {
        size_t size = ix->arenaSize ? ix->arenaSize * 2 : 65536;
        while (size < ix->arenaUsed + bytes)
            size *= 2;
        uint8_t *arena = (uint8_t *)realloc(ix->arena, size);
        if (!arena) return 0;
        ix->arena = arena;
        ix->arenaSize = size;
    }
    uint8_t *at = ix->arena + ix->arenaUsed;
    IndexRecord header = {hash, slot, (uint16_t)keyLength, (uint16_t)textLength};
    memcpy(at, &header, sizeof header);
    memcpy(at + sizeof header, key, keyLength);
    memcpy(at + sizeof header + keyLength, text, textLength);
    placeRecord(ix->table, ix->tableSize, hash, ix->arenaUsed);
    ix->arenaUsed += bytes;
    ix->count++;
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

/* A word on its way into the index, with its collation key. Words are taken
** in batches whose keys are all computed first, so that the table cells of
** the whole batch are fetched from memory together rather than one by one. */
struct PendingWord {
    char text[RECFILE_TEXT_SIZE]; /* the word; stored texts may be longer than new ones */
    char keyBuffer[COLLATE_KEY_SIZE];
    char *heapKey; /* the key when it did not fit keyBuffer */
    const char *key;
    size_t keyLength;
    uint64_t hash;
    int32_t slot; /* index build: the record holding the word */
};

enum { IMPORT_BATCH = 16 };

struct ImportBatch {
    PendingWord words[IMPORT_BATCH];
    int count;
};

/* Computes the keys of the batch and asks for their table cells. Returns 0
** when memory is short. */
static int prepareBatch(const WordIndex *ix, ImportBatch *b)
{
    for (int i = 0; i < b->count; ++i) {
        PendingWord *w = &b->words[i];
        w->key = collationKey(w->text, w->keyBuffer, &w->heapKey, &w->keyLength);
        if (!w->key) return 0;
        w->hash = hashKey(w->key, w->keyLength);
        __builtin_prefetch(&ix->table[(size_t)w->hash & (ix->tableSize - 1)]);
    }
    return 1;
}

static void releaseBatch(ImportBatch *b)
{
    for (int i = 0; i < b->count; ++i) {
        free(b->words[i].heapKey);
        b->words[i].heapKey = nullptr;
    }
    b->count = 0;
}

static int indexBatch(WordIndex *ix, ImportBatch *b)
{
    int ok = prepareBatch(ix, b);
    for (int i = 0; ok && i < b->count; ++i) {
        const PendingWord *w = &b->words[i];
        ok = addToIndex(ix, w->key, w->keyLength, w->hash, w->text, w->slot);
    }
    releaseBatch(b);
    return ok;
}

/* Indexes the used words, walking them as recfile_next_used does. Returns 0
** when memory is short. */
static int buildIndex(RecordFile *rf, WordIndex *ix, ImportBatch *b)
{
    if (!sizeTable(ix, rf->usedCount)) return 0;
    for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s)) {
        if (recfile_read_field(rf, (uint32_t)s, 1) >= 10) {
            PendingWord *w = &b->words[b->count++];
            text_copy(w->text, sizeof w->text, rf->textValue);
            w->slot = s;
            if (b->count == IMPORT_BATCH && !indexBatch(ix, b)) return 0;
        }
    }
    return indexBatch(ix, b);
}

/* Whether a record with this key holds the word under the duplicate rule. A
** record whose text is the word itself matches it as a search key, so only
** the records whose text differs need the record-match test. */
static int isStored(RecordFile *rf, const WordIndex *ix, const PendingWord *w)
{
    size_t wordLength = strlen(w->text);
    uint32_t tag = (uint32_t)(w->hash >> 32);
    int keyLoaded = 0;
    for (size_t cell = (size_t)w->hash & (ix->tableSize - 1); ix->table[cell].record;
         cell = (cell + 1) & (ix->tableSize - 1)) {
        if (ix->table[cell].tag != tag) continue;
        const uint8_t *at = ix->arena + (size_t)(ix->table[cell].record - 1) * 8;
        IndexRecord r;
        memcpy(&r, at, sizeof r);
        const char *storedKey = (const char *)at + sizeof r;
        if (r.hash != w->hash || r.keyLength != w->keyLength ||
            memcmp(storedKey, w->key, w->keyLength) != 0)
            continue;
        if (r.textLength == wordLength &&
            memcmp(storedKey + w->keyLength, w->text, wordLength) == 0)
            return 1;
        if (!keyLoaded) {
            text_copy(rf->searchKey, sizeof rf->searchKey, w->text);
            keyLoaded = 1;
        }
        if (recfile_record_matches(rf, (uint32_t)r.slot) == r.slot) return 1;
    }
    return 0;
}

/* Called before each allocation. When the capacity policy is about to
** shrink a store that is not compact, compacts it now and renumbers the
** index: a record's new slot is the count of occupied slots before its old
** one. Returns 0 when memory is short. */
static int followCompaction(RecordFile *rf, WordIndex *ix)
{
    if (recfile_capacity_change(rf) >= 0 || recfile_is_compact(rf)) return 1;
    int32_t *moved = (int32_t *)malloc(sizeof(int32_t) * rf->capacity);
    if (!moved) return 0;
    int32_t occupied = 0;
    for (uint32_t s = 0; s < rf->capacity; ++s) {
        moved[s] = occupied;
        occupied += recfile_is_occupied((uint32_t)recfile_raw_status(rf, s));
    }
    recfile_compact(rf);
    for (size_t at = 0; at < ix->arenaUsed;) {
        IndexRecord r;
        memcpy(&r, ix->arena + at, sizeof r);
        r.slot = moved[r.slot];
        memcpy(ix->arena + at, &r, sizeof r);
        at += recordBytes(r.keyLength, r.textLength);
    }
    free(moved);
    return 1;
}

/* Stores, in order, the words of the batch that are not stored yet; a word
** stored earlier in the batch counts. Returns 0 when memory ran short. */
static int storeBatch(RecordFile *rf, WordIndex *ix, ImportBatch *b, ImportWriter writer,
                      int32_t *added)
{
    int ok = prepareBatch(ix, b);
    for (int i = 0; ok && i < b->count; ++i) {
        const PendingWord *w = &b->words[i];
        if (isStored(rf, ix, w)) continue;
        if (!followCompaction(rf, ix)) {
            ok = 0;
            break;
        }
        int32_t slot = writer(rf, w->text);
        if (slot < 0) continue;
        ++*added;
        ok = addToIndex(ix, w->key, w->keyLength, w->hash, w->text, slot);
    }
    releaseBatch(b);
    return ok;
}

int32_t importWordsFromFile(RecordFile *rf, const char *path, ImportWriter writer)
{
    if (!rf->base || !rf->writeAccess) return 0;
    OsFile f = os_file_open(path, 0, OS_SHARE_READ_WRITE);
    if (f == OS_NO_FILE) return 0;
    uint8_t *chunk = (uint8_t *)malloc(IMPORT_READ_SIZE);
    ImportBatch *b = (ImportBatch *)calloc(1, sizeof *b);
    WordIndex ix;
    memset(&ix, 0, sizeof ix);
    int32_t deferred = rf->deferCut;
    recfile_defer_cut(rf, 1);
    int32_t added = 0;
    int ok = chunk && b && buildIndex(rf, &ix, b);
    size_t len = 0;
    int afterCR = 0;
    int64_t got;
    while (ok && (got = os_file_read(f, chunk, IMPORT_READ_SIZE)) > 0) {
        for (int64_t i = 0; ok && i < got; ++i) {
            uint8_t c = chunk[i];
            if (c == '\n' && afterCR) {
                afterCR = 0;
                continue;
            }
            afterCR = c == '\r';
            char *word = b->words[b->count].text;
            if (c != '\r' && c != '\n') {
                if (len < IMPORT_WORD_MAX) word[len++] = (char)c;
                continue;
            }
            word[len] = 0;
            len = 0;
            if (word[0] && ++b->count == IMPORT_BATCH) ok = storeBatch(rf, &ix, b, writer, &added);
        }
    }
    if (ok) {
        char *word = b->words[b->count].text;
        word[len] = 0;
        if (word[0]) ++b->count;
        storeBatch(rf, &ix, b, writer, &added);
    }
    if (b) releaseBatch(b);
    recfile_defer_cut(rf, deferred);
    freeIndex(&ix);
    free(b);
    free(chunk);
    os_file_close(f);
    return added;
}
