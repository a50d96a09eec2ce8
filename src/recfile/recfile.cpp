/* recfile.cpp -- the record file library declared in recfile.h.
**
** Layout of this file: helpers for the header and the slots; creation,
** opening and closing; slot allocation, the capacity policy and compaction;
** field access, navigation and search; the sort.
**
** Every slot and column number that comes from a caller is checked against
** the table before it is used, and every open checks that the file really
** holds its header, column table and capacity slots, so no operation ever
** reaches past the end of the mapping.
*/
#include "recfile/recfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "util/text.h"

enum {
    HEADER_SIZE = RECFILE_TABLE_OFFSET,
    NEW_CAPACITY = 10,
    NEW_SLOTS = 15, /* slots written by finalise; the table owns NEW_CAPACITY of them */
    CHUNK = 65536,  /* bytes per write when zero-filling */
};

static const uint8_t g_zeros[CHUNK] = {0};

static uint32_t getWord(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void putWord(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static int isMapped(const RecordFile *rf)
{
    return rf->base != nullptr;
}

static int canWrite(const RecordFile *rf)
{
    return rf->base != nullptr && rf->viewWritable;
}

static uint8_t *slotAt(const RecordFile *rf, uint32_t slot)
{
    return rf->base + rf->firstSlotOffset + (uint64_t)slot * rf->recordSize;
}

static uint32_t statusOf(const RecordFile *rf, uint32_t slot)
{
    return getWord(slotAt(rf, slot));
}

/* Taken by allocation. */
static int isFree(uint32_t status)
{
    return status == SLOT_EMPTY || status == SLOT_DELETED;
}

/* Counted by the capacity policy and moved by compaction and the sort: used
** and any status above it. Statuses 1 to 4 and 6 to 9 are neither free nor
** occupied. */
static int isOccupied(uint32_t status)
{
    return status > 9;
}

/* Column k's type code and its offset in slot 0, from the mapped table. The
** open has checked that every offset is the one the layout gives. */
static FieldType columnType(const RecordFile *rf, uint32_t k)
{
    return getWord(rf->base + RECFILE_TABLE_OFFSET + 8 * (k - 1));
}

static uint32_t columnOffset(const RecordFile *rf, uint32_t k)
{
    return getWord(rf->base + RECFILE_TABLE_OFFSET + 8 * (k - 1) + 4);
}

static int validColumn(const RecordFile *rf, uint32_t k)
{
    return k >= 1 && k <= rf->columnCount;
}

uint32_t recfile_type_size(FieldType code)
{
    static const uint32_t sizes[16] = {1,  2,  4, 8,  16, 64,  64,   64,
                                       64, 64, 4, 16, 64, 300, 1000, 5000};
    return code < 16 ? sizes[code] : 64;
}

/* Checks a header and column table against the file's length and fills the
** layout fields of rf. header holds HEADER_SIZE bytes, table 8 bytes for each
** column. Returns 0 for anything that is not a well-formed record file. */
static int readLayout(RecordFile *rf, const uint8_t *header, const uint8_t *table,
                      uint64_t fileSize)
{
    uint32_t count = getWord(header + RECFILE_COUNT_OFFSET);
    uint32_t capacity = getWord(header + RECFILE_CAPACITY_OFFSET);
    if (count == 0 || count > RECFILE_MAX_COLUMNS) return 0;
    if (capacity == 0 || capacity > (uint32_t)INT32_MAX) return 0;
    uint64_t first = RECFILE_TABLE_OFFSET + 8ull * count;
    if (fileSize < first) return 0;
    uint64_t size = 4;
    for (uint32_t k = 0; k < count; k++) {
        if (getWord(table + 8 * k + 4) != first + size) return 0;
        size += recfile_type_size(getWord(table + 8 * k));
    }
    if (first + (uint64_t)capacity * size > fileSize) return 0;
    rf->columnCount = count;
    rf->capacity = capacity;
    rf->tableOffset = RECFILE_TABLE_OFFSET;
    rf->firstSlotOffset = (uint32_t)first;
    rf->recordSize = (uint32_t)size;
    return 1;
}

static int goodMagic(const uint8_t *header)
{
    return memcmp(header, "DATA", 4) == 0 && memcmp(header + 4, "1000", 4) == 0;
}

/* Walks the table once and sets every count kept in the handle. */
static void recount(RecordFile *rf)
{
    uint32_t used = 0, occupied = 0, hint = rf->capacity, packed = rf->capacity;
    for (uint32_t s = 0; s < rf->capacity; s++) {
        uint32_t st = statusOf(rf, s);
        used += st == SLOT_USED;
        occupied += isOccupied(st);
        if (hint == rf->capacity && isFree(st)) hint = s;
        if (packed == rf->capacity && !isOccupied(st)) packed = s;
    }
    rf->liveUsedCount = used;
    rf->occupiedCount = occupied;
    rf->firstFreeHint = hint;
    rf->packedHint = packed;
}

/* Keeps the counts right when one slot's status changes from old to now. */
static void noteStatus(RecordFile *rf, uint32_t slot, uint32_t old, uint32_t now)
{
    rf->liveUsedCount += (now == SLOT_USED) - (old == SLOT_USED);
    rf->occupiedCount += isOccupied(now) - isOccupied(old);
    if (isFree(now) && slot < rf->firstFreeHint) rf->firstFreeHint = slot;
    if (!isOccupied(now) && slot < rf->packedHint) rf->packedHint = slot;
}

static void setStatusWord(RecordFile *rf, uint32_t slot, uint32_t status)
{
    uint8_t *p = slotAt(rf, slot);
    noteStatus(rf, slot, getWord(p), status);
    putWord(p, status);
}

/* -- creation, opening, closing -------------------------------------------- */

static void resetHandle(RecordFile *rf)
{
    rf->base = nullptr;
    rf->fileHandle = OS_NO_FILE;
    rf->mappingHandle = OsMap{nullptr, 0, 0};
    rf->plainMode = 0;
    rf->viewWritable = 0;
}

int32_t recfile_create(RecordFile *rf)
{
    recfile_close(rf);
    if (rf->columnCount == 0 || rf->columnCount > RECFILE_MAX_COLUMNS) return 0;
    OsFile f = os_file_create(rf->fileName);
    if (f == OS_NO_FILE) return 0;

    std::vector<uint8_t> head(HEADER_SIZE + RECFILE_CREATE_ZERO_RUN, 0);
    memcpy(head.data(), "DATA1000", 8);
    putWord(&head[RECFILE_HEADER_VALUE_OFFSET], 1);
    putWord(&head[RECFILE_RESERVED1_OFFSET], RECFILE_RESERVED_VALUE);
    putWord(&head[RECFILE_COUNT_OFFSET], rf->columnCount);
    putWord(&head[RECFILE_CAPACITY_OFFSET], NEW_CAPACITY);
    putWord(&head[RECFILE_RESERVED2_OFFSET], RECFILE_RESERVED_VALUE);
    if (!os_file_write(f, head.data(), head.size())) {
        os_file_close(f);
        return 0;
    }
    resetHandle(rf);
    rf->fileHandle = f;
    rf->plainMode = 1;
    rf->writeAccess = 1;
    rf->capacity = NEW_CAPACITY;
    rf->usedCount = 0;
    rf->tableOffset = RECFILE_TABLE_OFFSET;
    rf->firstSlotOffset = RECFILE_TABLE_OFFSET + 8 * rf->columnCount;
    rf->recordSize = 0;
    return 1;
}

int32_t recfile_define_column(RecordFile *rf, uint32_t k, FieldType code)
{
    if (!rf->plainMode || !validColumn(rf, k)) return 0;
    uint8_t entry[8];
    putWord(entry, code);
    putWord(entry + 4, 0);
    if (os_file_seek(rf->fileHandle, RECFILE_TABLE_OFFSET + 8 * (k - 1), 0) < 0) return 0;
    return os_file_write(rf->fileHandle, entry, 8);
}

int32_t recfile_finalise_layout(RecordFile *rf)
{
    if (!rf->plainMode) return 0;
    std::vector<uint8_t> table(8 * (size_t)rf->columnCount);
    if (os_file_seek(rf->fileHandle, RECFILE_TABLE_OFFSET, 0) < 0) return 0;
    if (os_file_read(rf->fileHandle, table.data(), table.size()) != (int64_t)table.size()) return 0;
    uint32_t size = 4;
    for (uint32_t k = 0; k < rf->columnCount; k++) {
        putWord(&table[8 * k + 4], rf->firstSlotOffset + size);
        size += recfile_type_size(getWord(&table[8 * k]));
    }
    rf->recordSize = size;
    if (os_file_seek(rf->fileHandle, RECFILE_TABLE_OFFSET, 0) < 0) return 0;
    if (!os_file_write(rf->fileHandle, table.data(), table.size())) return 0;
    return recfile_write_zero_slots(rf, NEW_SLOTS);
}

/* Writes bytes zero bytes at the file's position in large blocks. */
static int writeZeros(OsFile f, uint64_t bytes)
{
    while (bytes) {
        size_t block = bytes < CHUNK ? (size_t)bytes : (size_t)CHUNK;
        if (!os_file_write(f, g_zeros, block)) return 0;
        bytes -= block;
    }
    return 1;
}

int32_t recfile_write_zero_slots(RecordFile *rf, uint32_t n)
{
    if (!rf->plainMode) return 0;
    return writeZeros(rf->fileHandle, (uint64_t)n * rf->recordSize);
}

static void recoverJournal(RecordFile *rf);

/* Maps the open file and checks it. Returns 1, or 0 with the view released. */
static int mapAndCheck(RecordFile *rf, int writable)
{
    OsMap m{nullptr, 0, 0};
    if (!os_map(rf->fileHandle, writable, &m)) return 0;
    if (m.size < HEADER_SIZE || !goodMagic(m.view) ||
        !readLayout(rf, m.view, m.view + RECFILE_TABLE_OFFSET, m.size)) {
        os_unmap(&m);
        return 0;
    }
    rf->mappingHandle = m;
    rf->base = m.view;
    rf->viewWritable = writable;
    return 1;
}

uint8_t *recfile_open(RecordFile *rf)
{
    /* Closing clears writeAccess; the caller's choice for this open stands. */
    int32_t writeAccess = rf->writeAccess;
    recfile_close(rf);
    rf->writeAccess = writeAccess;
    rf->keepCapacity = 0;
    OsFile f = os_file_open(rf->fileName, rf->writeAccess != 0, OS_SHARE_READ);
    if (f == OS_NO_FILE) return nullptr;
    rf->fileHandle = f;
    if (!mapAndCheck(rf, rf->writeAccess != 0)) {
        os_file_close(f);
        resetHandle(rf);
        return nullptr;
    }
    /* A sort that a killed process left half done is finished first. */
    if (rf->viewWritable) recoverJournal(rf);
    recount(rf);
    rf->usedCount = rf->liveUsedCount;
    return rf->base;
}

/* Reads the header and column table through plain file I/O and checks them. */
static int readPlainLayout(RecordFile *rf)
{
    int64_t size = os_file_size(rf->fileHandle);
    if (size < HEADER_SIZE) return 0;
    std::vector<uint8_t> head(HEADER_SIZE);
    if (os_file_seek(rf->fileHandle, 0, 0) != 0) return 0;
    if (os_file_read(rf->fileHandle, head.data(), HEADER_SIZE) != HEADER_SIZE) return 0;
    if (!goodMagic(head.data())) return 0;
    uint32_t count = getWord(&head[RECFILE_COUNT_OFFSET]);
    if (count == 0 || count > RECFILE_MAX_COLUMNS) return 0;
    std::vector<uint8_t> table(8 * (size_t)count);
    if (os_file_read(rf->fileHandle, table.data(), table.size()) != (int64_t)table.size()) return 0;
    return readLayout(rf, head.data(), table.data(), (uint64_t)size);
}

int32_t recfile_open_plain(RecordFile *rf)
{
    int32_t writeAccess = rf->writeAccess;
    recfile_close(rf);
    rf->writeAccess = writeAccess;
    rf->keepCapacity = 0;
    OsFile f = os_file_open(rf->fileName, rf->writeAccess != 0, OS_SHARE_READ);
    if (f == OS_NO_FILE) return 0;
    rf->fileHandle = f;
    if (!readPlainLayout(rf)) {
        os_file_close(f);
        resetHandle(rf);
        return 0;
    }
    rf->plainMode = 1;
    return 1;
}

void recfile_close(RecordFile *rf)
{
    if (rf->base) {
        os_unmap(&rf->mappingHandle);
        os_file_close(rf->fileHandle);
    } else if (rf->plainMode) {
        os_file_close(rf->fileHandle);
    } else {
        return;
    }
    resetHandle(rf);
    rf->writeAccess = 0;
}

int32_t recfile_set_title(RecordFile *rf, const char *text)
{
    if (!canWrite(rf)) return 0;
    /* Copy up to the text's terminator only: callers pass literals too. */
    size_t n = strnlen(text, RECFILE_TITLE_SIZE);
    memcpy(rf->base + RECFILE_TITLE_OFFSET, text, n);
    memset(rf->base + RECFILE_TITLE_OFFSET + n, 0, RECFILE_TITLE_SIZE - n);
    return 1;
}

int32_t recfile_get_title(RecordFile *rf)
{
    if (!isMapped(rf)) return 0;
    memcpy(rf->textValue, rf->base + RECFILE_TITLE_OFFSET, RECFILE_TITLE_SIZE);
    rf->textValue[RECFILE_TITLE_SIZE] = 0;
    return 1;
}

int32_t recfile_set_header_value(RecordFile *rf, int32_t value)
{
    if (!canWrite(rf)) return 0;
    putWord(rf->base + RECFILE_HEADER_VALUE_OFFSET, (uint32_t)value);
    return 1;
}

/* -- slots, capacity, compaction ------------------------------------------- */

uint32_t recfile_count_used(RecordFile *rf)
{
    rf->usedCount = 0;
    if (!isMapped(rf)) return 0;
    recount(rf);
    rf->usedCount = rf->liveUsedCount;
    return rf->usedCount;
}

uint32_t recfile_count_occupied(RecordFile *rf)
{
    if (!isMapped(rf)) return 0;
    recount(rf);
    return rf->occupiedCount;
}

int32_t recfile_set_status(RecordFile *rf, uint32_t slot, uint32_t status)
{
    if (!canWrite(rf) || slot >= rf->capacity) return 0;
    setStatusWord(rf, slot, status);
    if (!rf->batchMode) rf->usedCount = rf->liveUsedCount;
    return 1;
}

int32_t recfile_copy_record(RecordFile *rf, uint32_t from, uint32_t to)
{
    if (!canWrite(rf) || from >= rf->capacity || to >= rf->capacity) return 0;
    if (from == to) return 1;
    uint8_t *dst = slotAt(rf, to);
    noteStatus(rf, to, getWord(dst), statusOf(rf, from));
    memcpy(dst, slotAt(rf, from), rf->recordSize);
    return 1;
}

int32_t recfile_clear_record(RecordFile *rf, uint32_t slot)
{
    if (!canWrite(rf) || slot >= rf->capacity) return 0;
    memset(slotAt(rf, slot) + 4, 0, rf->recordSize - 4);
    return 1;
}

int32_t recfile_compact(RecordFile *rf)
{
    if (!canWrite(rf) || rf->usedCount == 0) return 0;
    /* The result is the one that moving each record down one free slot at a
    ** time gives: records at the front in their order, and every slot that a
    ** record passed through left with status 5 and a copy of the last record
    ** that passed, which is the last occupied record of the table. */
    uint32_t start = rf->packedHint;
    while (start < rf->capacity && isOccupied(statusOf(rf, start)))
        start++;
    uint32_t to = start, last = 0;
    int any = 0;
    for (uint32_t s = start; start < rf->occupiedCount && s < rf->capacity; s++) {
        if (!isOccupied(statusOf(rf, s))) continue;
        if (s != to) memcpy(slotAt(rf, to), slotAt(rf, s), rf->recordSize);
        to++;
        last = s;
        any = 1;
    }
    if (any && last >= to) {
        const uint8_t *rec = slotAt(rf, last);
        for (uint32_t s = to; s < last; s++)
            memcpy(slotAt(rf, s), rec, rf->recordSize);
        for (uint32_t s = to; s <= last; s++)
            putWord(slotAt(rf, s), SLOT_DELETED);
    }
    /* Statuses only moved: the used and occupied counts stand. */
    rf->firstFreeHint = to;
    rf->packedHint = to;
    rf->usedCount = rf->liveUsedCount;
    return 1;
}

/* Remaps the file after plain I/O on it and brings the counts up to date
** for slots that entered the table. Returns 1, or 0 with the handle closed. */
static int remap(RecordFile *rf, uint32_t oldCapacity, uint32_t droppedUsed,
                 uint32_t droppedOccupied)
{
    if (!mapAndCheck(rf, 1)) {
        os_file_close(rf->fileHandle);
        resetHandle(rf);
        rf->writeAccess = 0;
        return 0;
    }
    if (rf->capacity > oldCapacity) {
        for (uint32_t s = oldCapacity; s < rf->capacity; s++) {
            uint32_t st = statusOf(rf, s);
            rf->liveUsedCount += st == SLOT_USED;
            rf->occupiedCount += isOccupied(st);
            if (isFree(st) && s < rf->firstFreeHint) rf->firstFreeHint = s;
        }
    } else if (rf->capacity < oldCapacity) {
        rf->liveUsedCount -= droppedUsed;
        rf->occupiedCount -= droppedOccupied;
    }
    if (rf->firstFreeHint > rf->capacity) rf->firstFreeHint = rf->capacity;
    if (rf->packedHint > rf->capacity) rf->packedHint = rf->capacity;
    rf->usedCount = rf->liveUsedCount;
    return 1;
}

/* Gives up the view and leaves the file open for plain writing. */
static void unmapForWriting(RecordFile *rf)
{
    os_unmap(&rf->mappingHandle);
    rf->base = nullptr;
    rf->writeAccess = 1;
    rf->keepCapacity = 0;
}

/* Reopens a file that was opened read only for reading and writing, as the
** capacity policy leaves it. Returns 1, or 0 with the handle closed. */
static int makeWritable(RecordFile *rf)
{
    uint32_t capacity = rf->capacity;
    os_unmap(&rf->mappingHandle);
    rf->base = nullptr;
    os_file_close(rf->fileHandle);
    rf->fileHandle = os_file_open(rf->fileName, 1, OS_SHARE_READ);
    if (rf->fileHandle == OS_NO_FILE) {
        resetHandle(rf);
        rf->writeAccess = 0;
        return 0;
    }
    rf->writeAccess = 1;
    if (!mapAndCheck(rf, 1)) {
        os_file_close(rf->fileHandle);
        resetHandle(rf);
        rf->writeAccess = 0;
        return 0;
    }
    if (rf->capacity != capacity) recount(rf);
    return 1;
}

static int writeCapacity(RecordFile *rf, uint32_t capacity)
{
    uint8_t word[4];
    putWord(word, capacity);
    return os_file_seek(rf->fileHandle, RECFILE_CAPACITY_OFFSET, 0) == RECFILE_CAPACITY_OFFSET &&
           os_file_write(rf->fileHandle, word, 4);
}

static int growTable(RecordFile *rf, uint32_t n)
{
    uint32_t oldCapacity = rf->capacity;
    unmapForWriting(rf);
    /* Append after whatever the file holds, and raise the capacity only once
    ** every new slot is there. */
    if (os_file_seek(rf->fileHandle, 0, 2) >= 0 &&
        writeZeros(rf->fileHandle, (uint64_t)n * rf->recordSize))
        writeCapacity(rf, oldCapacity + n);
    return remap(rf, oldCapacity, 0, 0);
}

static int shrinkTable(RecordFile *rf)
{
    recfile_compact(rf);
    uint32_t oldCapacity = rf->capacity;
    uint32_t capacity = oldCapacity - 10;
    uint32_t droppedUsed = 0, droppedOccupied = 0;
    for (uint32_t s = capacity; s < oldCapacity; s++) {
        uint32_t st = statusOf(rf, s);
        droppedUsed += st == SLOT_USED;
        droppedOccupied += isOccupied(st);
    }
    unmapForWriting(rf);
    /* Write the smaller capacity before truncating: a crash between the two
    ** then leaves spare bytes, never a table longer than its file. */
    if (writeCapacity(rf, capacity)) {
        uint64_t cut = rf->firstSlotOffset + (uint64_t)capacity * rf->recordSize;
        if (os_file_seek(rf->fileHandle, (int64_t)cut, 0) == (int64_t)cut)
            os_file_truncate(rf->fileHandle);
    }
    return remap(rf, oldCapacity, droppedUsed, droppedOccupied);
}

int32_t recfile_apply_capacity_policy(RecordFile *rf)
{
    if (!isMapped(rf) || rf->usedCount == 0) return 0;
    uint64_t occupied = rf->occupiedCount;
    uint64_t capacity = rf->capacity;
    uint64_t freeSlots = capacity - occupied;
    uint64_t percent = occupied * 100 / capacity;
    if (percent > 90 || freeSlots < 10) {
        uint64_t n = occupied / 16 > 10 ? occupied / 16 : 10;
        if (capacity + n > (uint64_t)INT32_MAX) return 1;
        if (rf->viewWritable || makeWritable(rf)) growTable(rf, (uint32_t)n);
    } else if (percent < 70 && capacity > 50 && !rf->keepCapacity) {
        if (rf->viewWritable || makeWritable(rf)) shrinkTable(rf);
    }
    return isMapped(rf);
}

int32_t recfile_allocate(RecordFile *rf)
{
    if (!canWrite(rf) || !rf->writeAccess) return -1;
    recfile_apply_capacity_policy(rf);
    int32_t found = recfile_first_free(rf);
    if (found < 0) return -1;
    uint32_t s = (uint32_t)found;
    setStatusWord(rf, s, SLOT_USED);
    rf->firstFreeHint = s + 1;
    if (rf->packedHint == s) rf->packedHint = s + 1;
    if (!rf->batchMode) rf->usedCount = rf->liveUsedCount;
    return (int32_t)s;
}

int32_t recfile_first_free(RecordFile *rf)
{
    if (!canWrite(rf)) return -1;
    uint32_t s = rf->firstFreeHint;
    while (s < rf->capacity && !isFree(statusOf(rf, s)))
        s++;
    rf->firstFreeHint = s;
    return s < rf->capacity ? (int32_t)s : -1;
}

int32_t recfile_allocate_cleared(RecordFile *rf, int32_t flag)
{
    int32_t s = recfile_allocate(rf);
    if (s >= 0 && flag == 1) recfile_clear_record(rf, (uint32_t)s);
    return s;
}

/* -- fields, navigation, search -------------------------------------------- */

/* Field bytes of column k in slot; the caller has checked both. */
static const uint8_t *fieldAt(const RecordFile *rf, uint32_t slot, uint32_t k)
{
    return rf->base + columnOffset(rf, k) + (uint64_t)slot * rf->recordSize;
}

static int32_t readInt(FieldType code, const uint8_t *p)
{
    if (code == 0) return p[0];
    if (code == 1) return (int32_t)(p[0] | p[1] << 8);
    return (int32_t)getWord(p);
}

static int fieldReady(const RecordFile *rf, uint32_t slot, uint32_t k)
{
    return isMapped(rf) && rf->usedCount != 0 && slot < rf->capacity && validColumn(rf, k);
}

int32_t recfile_read_field(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (!fieldReady(rf, slot, k)) return -1;
    FieldType code = columnType(rf, k);
    const uint8_t *p = fieldAt(rf, slot, k);
    if (code < 10) {
        rf->intValue = readInt(code, p);
    } else {
        uint32_t size = recfile_type_size(code);
        memcpy(rf->textValue, p, size - 1);
        rf->textValue[size - 1] = 0;
    }
    return (int32_t)code;
}

int32_t recfile_write_field(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (!fieldReady(rf, slot, k) || !rf->viewWritable) return -1;
    FieldType code = columnType(rf, k);
    uint8_t *p = (uint8_t *)fieldAt(rf, slot, k);
    if (code < 10) {
        uint32_t v = (uint32_t)rf->intValue;
        if (code == 0) {
            p[0] = (uint8_t)v;
        } else if (code == 1) {
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
        } else {
            putWord(p, v);
        }
    } else {
        uint32_t size = recfile_type_size(code);
        memcpy(p, rf->textValue, size - 1);
        p[size - 1] = 0;
        rf->textValue[0] = 0;
    }
    return (int32_t)code;
}

static int navReady(const RecordFile *rf)
{
    return isMapped(rf) && rf->usedCount != 0;
}

int32_t recfile_get_status(RecordFile *rf, uint32_t slot)
{
    if (!navReady(rf) || slot >= rf->capacity) return -1;
    return (int32_t)statusOf(rf, slot);
}

int32_t recfile_raw_status(RecordFile *rf, uint32_t slot)
{
    if (!isMapped(rf) || slot >= rf->capacity) return -1;
    return (int32_t)statusOf(rf, slot);
}

int32_t recfile_find_status(RecordFile *rf, uint32_t status, uint32_t start)
{
    if (!navReady(rf)) return -1;
    for (uint32_t s = start; s < rf->capacity; s++)
        if (statusOf(rf, s) == status) return (int32_t)s;
    return -1;
}

/* First slot of a forward walk after slot, where -1 means before slot 0;
** capacity when there is nothing after it. */
static uint32_t walkStart(const RecordFile *rf, int32_t slot)
{
    if (slot == -1) return 0;
    if ((uint32_t)slot >= rf->capacity - 1) return rf->capacity;
    return (uint32_t)slot + 1;
}

int32_t recfile_next_used(RecordFile *rf, int32_t slot)
{
    if (!navReady(rf)) return slot;
    for (uint32_t s = walkStart(rf, slot); s < rf->capacity; s++)
        if (statusOf(rf, s) == SLOT_USED) return (int32_t)s;
    return slot;
}

int32_t recfile_used_after(RecordFile *rf, int32_t slot)
{
    int32_t next = recfile_next_used(rf, slot);
    return next == slot ? -1 : next;
}

int32_t recfile_prev_used(RecordFile *rf, int32_t slot)
{
    if (!navReady(rf) || slot == 0 || (uint32_t)slot > rf->capacity) return slot;
    for (uint32_t s = (uint32_t)slot; s-- > 0;)
        if (statusOf(rf, s) == SLOT_USED) return (int32_t)s;
    return slot;
}

int32_t recfile_last_used(RecordFile *rf)
{
    if (!navReady(rf)) return -1;
    for (uint32_t s = rf->capacity; s-- > 0;)
        if (statusOf(rf, s) == SLOT_USED) return (int32_t)s;
    return -1;
}

int32_t recfile_ordinal(RecordFile *rf, int32_t slot)
{
    if (!navReady(rf) || (uint32_t)slot >= rf->capacity) return -1;
    if (statusOf(rf, (uint32_t)slot) != SLOT_USED) return -1;
    int32_t n = 0;
    for (uint32_t s = 0; s <= (uint32_t)slot; s++)
        n += statusOf(rf, s) == SLOT_USED;
    return n;
}

int32_t recfile_nth_used(RecordFile *rf, uint32_t n)
{
    if (!navReady(rf) || n == 0) return -1;
    uint32_t seen = 0;
    for (uint32_t s = 0; s < rf->capacity; s++)
        if (statusOf(rf, s) == SLOT_USED && ++seen == n) return (int32_t)s;
    return -1;
}

/* parse_decimal of searchKey, never reading past the buffer. */
static uint32_t keyNumber(const RecordFile *rf)
{
    uint32_t value = 0;
    for (size_t i = 0; i < RECFILE_TEXT_SIZE && rf->searchKey[i]; i++)
        value = value * 10u + (uint8_t)((uint8_t)rf->searchKey[i] - 48u);
    return value;
}

static uint8_t flipCase(uint8_t t)
{
    if (t >= 97 && t <= 122) return (uint8_t)(t - 32);
    if (t >= 65 && t <= 90) return (uint8_t)(t + 32);
    return t;
}

/* The key inside a text field of size bytes (its last byte read as the
** terminator), ignoring ASCII case; after a mismatch the scan goes on at the
** next text byte with the whole key again. */
static int textContains(const uint8_t *text, uint32_t size, const uint8_t *key)
{
    uint32_t i = 0, j = 0;
    for (;;) {
        uint8_t kb = key[j];
        if (kb == 0) return 1;
        uint8_t t = i < size - 1 ? text[i] : 0;
        if (t == kb) {
            i++, j++;
            continue;
        }
        if (t >= 123) {
            i++, j = 0;
            continue;
        }
        t = flipCase(t);
        if (t == 0) return 0;
        if (t == kb) {
            i++, j++;
        } else {
            i++, j = 0;
        }
    }
}

/* The whole text field equal to the key, ignoring the case of text letters. */
static int textEquals(const uint8_t *text, uint32_t size, const uint8_t *key)
{
    for (uint32_t i = 0;; i++) {
        uint8_t t = i < size - 1 ? text[i] : 0;
        uint8_t kb = i < RECFILE_TEXT_SIZE ? key[i] : 0;
        if (t == kb) {
            if (t == 0) return 1;
            continue;
        }
        if (t >= 123 || flipCase(t) != kb) return 0;
    }
}

static int slotMatches(const RecordFile *rf, uint32_t slot, uint32_t number)
{
    const uint8_t *key = (const uint8_t *)rf->searchKey;
    for (uint32_t k = rf->columnCount; k >= 1; k--) {
        FieldType code = columnType(rf, k);
        const uint8_t *p = fieldAt(rf, slot, k);
        if (code < 10) {
            if (number != 0xFFFFFFFFu && (uint32_t)readInt(code, p) == number) return 1;
        } else if (textContains(p, recfile_type_size(code), key)) {
            return 1;
        }
    }
    return 0;
}

/* The number an integer column must hold to match searchKey; 0 counts as -1,
** which no column matches. */
static uint32_t matchNumber(const RecordFile *rf)
{
    uint32_t n = keyNumber(rf);
    return n == 0 ? 0xFFFFFFFFu : n;
}

int32_t recfile_record_matches(RecordFile *rf, uint32_t slot)
{
    if (!navReady(rf) || slot >= rf->capacity) return -1;
    return slotMatches(rf, slot, matchNumber(rf)) ? (int32_t)slot : -1;
}

int32_t recfile_find_next_match(RecordFile *rf, int32_t slot)
{
    if (!navReady(rf)) return -1;
    uint32_t number = matchNumber(rf);
    for (uint32_t s = walkStart(rf, slot); s < rf->capacity; s++)
        if (statusOf(rf, s) == SLOT_USED && slotMatches(rf, s, number)) return (int32_t)s;
    return -1;
}

int32_t recfile_find_prev_match(RecordFile *rf, int32_t slot)
{
    if (!navReady(rf) || slot == 0 || (uint32_t)slot > rf->capacity) return -1;
    uint32_t number = matchNumber(rf);
    for (uint32_t s = (uint32_t)slot; s-- > 0;)
        if (statusOf(rf, s) == SLOT_USED && slotMatches(rf, s, number)) return (int32_t)s;
    return -1;
}

static int valueEquals(const RecordFile *rf, uint32_t slot, uint32_t k, FieldType code,
                       uint32_t number)
{
    const uint8_t *p = fieldAt(rf, slot, k);
    if (code < 10) return (uint32_t)readInt(code, p) == number;
    return textEquals(p, recfile_type_size(code), (const uint8_t *)rf->searchKey);
}

int32_t recfile_find_value_forward(RecordFile *rf, uint32_t start, uint32_t k)
{
    if (!navReady(rf) || !validColumn(rf, k)) return -1;
    FieldType code = columnType(rf, k);
    uint32_t number = keyNumber(rf);
    for (uint32_t s = start; s < rf->capacity; s++)
        if (valueEquals(rf, s, k, code, number)) return (int32_t)s;
    return -1;
}

int32_t recfile_find_value_backward(RecordFile *rf, uint32_t k)
{
    if (!navReady(rf) || !validColumn(rf, k)) return -1;
    FieldType code = columnType(rf, k);
    uint32_t number = keyNumber(rf);
    for (uint32_t s = rf->capacity; s-- > 0;)
        if (valueEquals(rf, s, k, code, number)) return (int32_t)s;
    return -1;
}

/* -- sort ------------------------------------------------------------------ */

/* One record's place in the sort: the first 8 bytes of its collation key,
** big-endian, and the slot it comes from, which also finds the whole key and
** breaks ties, so that records with equal keys keep their order. */
struct SortEntry {
    uint64_t prefix;
    uint32_t slot;
};

static uint64_t keyPrefix(const char *key)
{
    uint64_t v = 0;
    int i = 0;
    for (; i < 8 && key[i]; i++)
        v = v << 8 | (uint8_t)key[i];
    for (; i < 8; i++)
        v <<= 8;
    return v;
}

/* The collation keys of all records, end to end. */
struct KeyArena {
    std::vector<char> bytes;
    size_t used = 0;

    size_t add(const char *text)
    {
        size_t room = strlen(text) * 2 + 16;
        for (;;) {
            if (bytes.size() < used + room) bytes.resize((used + room) * 2);
            size_t len = os_collate_key(text, &bytes[used], room);
            if (len < room) {
                size_t at = used;
                used += len + 1;
                return at;
            }
            room = len + 1;
        }
    }
};

/* Brings a record into the cache ahead of its use. */
static void prefetchRecord(const uint8_t *p, uint32_t size)
{
    for (uint32_t off = 0; off < size; off += 64)
        __builtin_prefetch(p + off);
}

/* Moves the records of slots 0 .. n - 1 so that slot s receives the record
** now in source[s]. Each cycle of the permutation is followed once with one
** record parked in scratch; the records further along the cycle are fetched
** ahead, as they lie anywhere in the table. source ends as the identity. */
static void permuteRecords(RecordFile *rf, std::vector<uint32_t> &source, uint8_t *scratch)
{
    const uint32_t size = rf->recordSize, lookahead = 8;
    for (uint32_t start = 0; start < source.size(); start++) {
        if (source[start] == start) continue;
        memcpy(scratch, slotAt(rf, start), size);
        uint32_t ahead = source[start];
        for (uint32_t i = 0; i < lookahead; i++) {
            prefetchRecord(slotAt(rf, ahead), size);
            ahead = source[ahead];
        }
        uint32_t to = start;
        for (;;) {
            uint32_t from = source[to];
            source[to] = to;
            if (from == start) {
                memcpy(slotAt(rf, to), scratch, size);
                break;
            }
            prefetchRecord(slotAt(rf, ahead), size);
            ahead = source[ahead];
            memcpy(slotAt(rf, to), slotAt(rf, from), size);
            to = from;
        }
    }
}

/* Sorts entries by whole key, then by slot: a stable radix sort on the
** prefixes (8 bits a pass; passes whose digit is the same in every entry are
** skipped), then each run of equal prefixes by the rest of its keys. */
static void sortEntries(std::vector<SortEntry> &entries, const char *keys, const size_t *at)
{
    size_t n = entries.size();
    std::vector<SortEntry> spare(n);
    std::vector<uint32_t> counts(8 * 256, 0);
    for (const SortEntry &e : entries)
        for (int d = 0; d < 8; d++)
            counts[d * 256 + ((e.prefix >> (8 * d)) & 0xFF)]++;
    for (int d = 0; d < 8; d++) {
        uint32_t *count = &counts[d * 256];
        if (std::count(count, count + 256, 0u) == 255) continue;
        uint32_t sum = 0;
        for (int b = 0; b < 256; b++) {
            uint32_t c = count[b];
            count[b] = sum;
            sum += c;
        }
        for (const SortEntry &e : entries)
            spare[count[(e.prefix >> (8 * d)) & 0xFF]++] = e;
        entries.swap(spare);
    }
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && entries[j].prefix == entries[i].prefix)
            j++;
        /* Equal prefixes that end in a zero byte are equal keys: the run
        ** stays in slot order. */
        if (j - i > 1 && (entries[i].prefix & 0xFF) != 0) {
            std::sort(entries.begin() + (ptrdiff_t)i, entries.begin() + (ptrdiff_t)j,
                      [keys, at](const SortEntry &a, const SortEntry &b) {
                          int c = strcmp(keys + at[a.slot] + 8, keys + at[b.slot] + 8);
                          return c != 0 ? c < 0 : a.slot < b.slot;
                      });
        }
        i = j;
    }
}

/* -- the reorganisation journal -------------------------------------------
**
** A sort moves every record, and a process killed between two moves would
** leave one record twice and another gone. So the sort first writes a journal
** beside the file (its name + " Sort") holding the whole move as a
** permutation of slots 0 .. L - 1 (slot s receives the record now in
** perm[s]), then follows the permutation's cycles in the mapped table, noting
** after every record moved how far it got. Each step can be done again
** without harm, so an open that finds a journal finishes the move before
** anything else reads the table. The moves are the in-place permutation's
** own, and the journal costs 4 bytes a slot plus one record: no second copy
** of the table is written.
**
** Journal layout (32-bit little-endian words, then the 64-bit progress):
**     0   "LUSORT01"          magic; written last when the journal is made
**     8   recordSize, capacity, firstSlotOffset, L, n (records sorted)
**    28   lastRecord          slot, after the move, of the record whose copy
**                             fills slots n .. L - 1 (they get status 5)
**    32   progress            see below
**    40   scratch record      the record parked while its cycle turns
**    40 + recordSize          perm[0 .. L - 1]
** progress = leader << 32 | step: the cycles of leaders below leader are
** done; step 0: nothing of this cycle moved yet; step j > 0: scratch holds
** the leader's record and j - 1 records of its cycle have moved.
** JOURNAL_TRAILING: every cycle is done, the slots n .. L - 1 are filled.
*/

enum {
    JOURNAL_RECORD_SIZE = 8,  /* the table's, as checked on resuming */
    JOURNAL_CAPACITY = 12,    /* likewise */
    JOURNAL_FIRST_SLOT = 16,  /* likewise */
    JOURNAL_COUNT = 20,       /* L: the permutation's length */
    JOURNAL_SORTED = 24,      /* n: the records sorted */
    JOURNAL_LAST_RECORD = 28, /* lastRecord */
    JOURNAL_PROGRESS = 32,    /* 64-bit */
    JOURNAL_HEAD = 40,        /* the scratch record, then the permutation */
};
static const char JOURNAL_MAGIC[8] = {'L', 'U', 'S', 'O', 'R', 'T', '0', '1'};
static const uint64_t JOURNAL_TRAILING = ~(uint64_t)0;

struct Journal {
    OsFile file;
    OsMap map;
    char path[sizeof(((RecordFile *)nullptr)->fileName) + 8];
};

static int journalPath(const RecordFile *rf, Journal *j)
{
    text_copy(j->path, sizeof j->path, rf->fileName);
    text_append(j->path, sizeof j->path, " Sort");
    return strlen(j->path) == strlen(rf->fileName) + 5;
}

static uint64_t *journalProgress(const Journal *j)
{
    return (uint64_t *)(j->map.view + JOURNAL_PROGRESS);
}

/* Stores progress so that it reaches the mapped file after every record
** move before it, and before every move after it. */
static void noteProgress(const Journal *j, uint64_t progress)
{
    /* The release store keeps the moves before it in front of it; the fence
    ** keeps the compiler from moving later ones ahead of it (x86 commits
    ** stores in program order, so the file sees them in this order too). */
    __atomic_store_n(journalProgress(j), progress, __ATOMIC_RELEASE);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

/* perm[s] of the permutation at permBytes. It follows the scratch record,
** so it is aligned only when the record size is: read byte by byte. */
static uint32_t permAt(const uint8_t *permBytes, uint32_t s)
{
    return getWord(permBytes + 4 * (size_t)s);
}

static void closeJournal(Journal *j, int remove)
{
    os_unmap(&j->map);
    os_file_close(j->file);
    j->file = OS_NO_FILE;
    if (remove) os_delete_file(j->path);
}

/* Moves the records of slots 0 .. L - 1 along the journal's permutation,
** starting at (or resuming from) its progress, then fills slots n .. L - 1. */
static void runJournal(RecordFile *rf, const Journal *j)
{
    const uint8_t *head = j->map.view;
    const uint32_t size = rf->recordSize, count = getWord(head + JOURNAL_COUNT),
                   n = getWord(head + JOURNAL_SORTED);
    const uint8_t *permBytes = head + JOURNAL_HEAD + size;
    auto perm = [permBytes](uint32_t s) { return permAt(permBytes, s); };
    uint8_t *scratch = j->map.view + JOURNAL_HEAD;
    uint64_t progress = *journalProgress(j);

    if (progress != JOURNAL_TRAILING) {
        uint32_t first = (uint32_t)(progress >> 32), firstStep = (uint32_t)progress;
        std::vector<uint8_t> visited(count, 0);
        /* A cycle is turned from its smallest slot, so walking up from slot 0
        ** meets every cycle first at that slot. After a restart, the cycles
        ** whose smallest slot lies below the first leader are done: set them
        ** aside. Every cycle is walked once (the others are marked walked
        ** and unmarked after), or one long cycle, as a deletion near the
        ** front makes, would be walked from each of its slots. */
        enum { DONE = 1, WALKED = 2 };
        for (uint32_t i = first; first > 0 && i < count; i++) {
            if (visited[i]) continue;
            uint32_t least = i;
            for (uint32_t at = perm(i); at != i; at = perm(at))
                if (at < least) least = at;
            uint8_t mark = least < first ? DONE : WALKED;
            for (uint32_t at = i; !visited[at]; at = perm(at))
                visited[at] = mark;
        }
        for (uint32_t i = first; first > 0 && i < count; i++)
            if (visited[i] == WALKED) visited[i] = 0;
        for (uint32_t leader = first; leader < count; leader++) {
            if (visited[leader] || perm(leader) == leader) continue;
            uint32_t step = leader == first ? firstStep : 0;
            if (step == 0) {
                memcpy(scratch, slotAt(rf, leader), size);
                noteProgress(j, (uint64_t)leader << 32 | 1);
                step = 1;
            }
            uint32_t to = leader;
            for (uint32_t done = 1; done < step; done++) {
                visited[to] = 1;
                to = perm(to);
            }
            /* The records further along the cycle lie anywhere in the table:
            ** fetch them ahead. */
            uint32_t ahead = perm(to);
            for (int i = 0; i < 8; i++, ahead = perm(ahead))
                prefetchRecord(slotAt(rf, ahead), size);
            for (uint32_t from = perm(to); from != leader; to = from, from = perm(from)) {
                prefetchRecord(slotAt(rf, ahead), size);
                ahead = perm(ahead);
                visited[to] = 1;
                memcpy(slotAt(rf, to), slotAt(rf, from), size);
                noteProgress(j, (uint64_t)leader << 32 | ++step);
            }
            visited[to] = 1;
            memcpy(slotAt(rf, to), scratch, size);
            noteProgress(j, (uint64_t)(leader + 1) << 32);
        }
        noteProgress(j, JOURNAL_TRAILING);
    }

    /* What compaction leaves behind: status 5 over a copy of the last
    ** occupied record, in every slot a record passed through. */
    const uint8_t *last = slotAt(rf, getWord(head + JOURNAL_LAST_RECORD));
    for (uint32_t s = n; s < count; s++) {
        memcpy(slotAt(rf, s), last, size);
        putWord(slotAt(rf, s), SLOT_DELETED);
    }
}

/* Whether a journal's permutation of count slots and its progress can be
** followed: every slot once (a damaged one could send a cycle walk round for
** ever), the leader within the table, and a cycle in progress turned from
** its smallest slot and no further than its length. */
static int journalIsWhole(const uint8_t *permBytes, uint32_t count, uint64_t progress)
{
    auto perm = [permBytes](uint32_t s) { return permAt(permBytes, s); };
    std::vector<uint8_t> seen(count, 0);
    for (uint32_t s = 0; s < count; s++) {
        uint32_t to = perm(s);
        if (to >= count || seen[to]) return 0;
        seen[to] = 1;
    }
    if (progress == JOURNAL_TRAILING) return 1;
    if ((progress >> 32) > count) return 0;
    uint32_t leader = (uint32_t)(progress >> 32), step = (uint32_t)progress;
    if (leader == count || step == 0) return 1;
    uint32_t length = 1;
    for (uint32_t at = perm(leader); at != leader; at = perm(at), length++)
        if (at < leader) return 0;
    return step <= length;
}

/* Finishes a move that a killed process left half done. Called by the open
** once the table is mapped writable; a journal that does not belong to this
** table, or was never completed (the table was not touched yet), is dropped. */
static void recoverJournal(RecordFile *rf)
{
    Journal j{OS_NO_FILE, OsMap{nullptr, 0, 0}, {0}};
    if (!journalPath(rf, &j) || !os_file_exists(j.path)) return;
    j.file = os_file_open(j.path, 1, OS_SHARE_NONE);
    if (j.file == OS_NO_FILE) return;
    int good = 0;
    if (os_map(j.file, 1, &j.map) && j.map.size >= JOURNAL_HEAD) {
        const uint8_t *h = j.map.view;
        uint32_t count = getWord(h + JOURNAL_COUNT), n = getWord(h + JOURNAL_SORTED);
        uint64_t progress = *journalProgress(&j);
        good = memcmp(h, JOURNAL_MAGIC, 8) == 0 && getWord(h + JOURNAL_RECORD_SIZE) == rf->recordSize &&
               getWord(h + JOURNAL_CAPACITY) == rf->capacity &&
               getWord(h + JOURNAL_FIRST_SLOT) == rf->firstSlotOffset &&
               count <= rf->capacity && n <= count && getWord(h + JOURNAL_LAST_RECORD) < (n ? n : 1) &&
               j.map.size >= JOURNAL_HEAD + rf->recordSize + 4ull * count;
        const uint8_t *perm = h + JOURNAL_HEAD + rf->recordSize;
        good = good && journalIsWhole(perm, count, progress);
        if (good && n) runJournal(rf, &j);
    }
    closeJournal(&j, 1);
}

/* Writes the journal for moving slot perm[s] to slot s (s < L) and filling
** n .. L - 1, maps it and runs it. Returns 1 when the move is done, 0 when
** no journal could be written (the table is then untouched). */
static int moveJournaled(RecordFile *rf, const std::vector<uint32_t> &perm, uint32_t n,
                         uint32_t lastRecord)
{
    Journal j{OS_NO_FILE, OsMap{nullptr, 0, 0}, {0}};
    if (!journalPath(rf, &j)) return 0;
    j.file = os_file_create(j.path);
    if (j.file == OS_NO_FILE) return 0;
    std::vector<uint8_t> head(JOURNAL_HEAD + rf->recordSize, 0);
    putWord(&head[JOURNAL_RECORD_SIZE], rf->recordSize);
    putWord(&head[JOURNAL_CAPACITY], rf->capacity);
    putWord(&head[JOURNAL_FIRST_SLOT], rf->firstSlotOffset);
    putWord(&head[JOURNAL_COUNT], (uint32_t)perm.size());
    putWord(&head[JOURNAL_SORTED], n);
    putWord(&head[JOURNAL_LAST_RECORD], lastRecord);
    /* The magic goes in last, so a journal cut short by a full disk or a
    ** kill is never taken for a move in progress. */
    int ok = os_file_write(j.file, head.data(), head.size()) &&
             os_file_write(j.file, perm.data(), perm.size() * sizeof(uint32_t)) &&
             os_file_seek(j.file, 0, 0) == 0 && os_file_write(j.file, JOURNAL_MAGIC, 8) &&
             os_map(j.file, 1, &j.map);
    if (!ok) {
        closeJournal(&j, 1);
        return 0;
    }
    runJournal(rf, &j);
    closeJournal(&j, 1);
    return 1;
}

int32_t recfile_sort(RecordFile *rf, uint32_t k)
{
    if (!canWrite(rf) || rf->capacity <= 2 || !validColumn(rf, k) || rf->usedCount == 0) return 0;
    try {
        /* The sort works on the table as compaction would leave it: the
        ** occupied records at the front in their order. Render each one's
        ** field as text once, as its collation key. */
        std::vector<uint32_t> occupied;
        occupied.reserve(rf->occupiedCount);
        KeyArena arena;
        arena.bytes.resize((size_t)rf->occupiedCount * 16 + 64);
        std::vector<size_t> keyAt;
        keyAt.reserve(rf->occupiedCount);
        FieldType code = columnType(rf, k);
        uint32_t size = recfile_type_size(code);
        char text[RECFILE_TEXT_SIZE];
        /* One pass over the table: a slot's status and its field share a
        ** cache line, which is fetched once. */
        for (uint32_t s = 0; s < rf->capacity; s++) {
            if (s + 16 < rf->capacity) __builtin_prefetch(slotAt(rf, s + 16));
            if (!isOccupied(statusOf(rf, s))) continue;
            occupied.push_back(s);
            const uint8_t *p = fieldAt(rf, s, k);
            if (code < 10) {
                format_decimal(readInt(code, p), text);
            } else {
                memcpy(text, p, size - 1);
                text[size - 1] = 0;
            }
            keyAt.push_back(arena.add(text));
        }
        uint32_t n = (uint32_t)occupied.size();
        if (n == 0) return 0;
        std::vector<SortEntry> entries(n);
        const char *keys = arena.bytes.data();
        for (uint32_t i = 0; i < n; i++)
            entries[i] = SortEntry{keyPrefix(keys + keyAt[i]), i};
        sortEntries(entries, keys, keyAt.data());

        /* The whole move as one permutation of slots 0 .. last: the sorted
        ** records to the front, the free slots among them behind. */
        uint32_t last = occupied.back(), count = last + 1;
        std::vector<uint32_t> perm(count);
        for (uint32_t s = 0; s < n; s++)
            perm[s] = occupied[entries[s].slot];
        uint32_t lastRecord = 0;
        for (uint32_t s = 0; s < n; s++)
            if (perm[s] == last) lastRecord = s;
        std::vector<SortEntry>().swap(entries);
        std::vector<size_t>().swap(keyAt);
        std::vector<char>().swap(arena.bytes);
        for (uint32_t s = 0, to = n; s < count; s++)
            if (!isOccupied(statusOf(rf, s))) perm[to++] = s;

        if (!moveJournaled(rf, perm, n, lastRecord)) {
            /* No room for the journal: move the records where they lie,
            ** as any other write into the mapped table. */
            std::vector<uint32_t> source(n);
            for (uint32_t s = 0; s < n; s++)
                source[s] = perm[s];
            recfile_compact(rf);
            if (rf->occupiedCount != n) return 0;
            std::vector<uint32_t> rank(count);
            for (uint32_t i = 0; i < n; i++)
                rank[occupied[i]] = i;
            for (uint32_t s = 0; s < n; s++)
                source[s] = rank[source[s]];
            std::vector<uint8_t> scratch(rf->recordSize);
            permuteRecords(rf, source, scratch.data());
            return 1;
        }
        /* Statuses only moved: the used and occupied counts stand. */
        rf->firstFreeHint = n;
        rf->packedHint = n;
        rf->usedCount = rf->liveUsedCount;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
