/* recfile.cpp -- the record file's format: creation, the mapped and the
** plain open, closing, and the header's title and value.
**
** Layout of this file: the type sizes and the checks of a header and column
** table; creation (create, define column, finalise, zero slots); the opens
** and closing; the title and the header value. The other concerns of the
** library live beside it (see internal.h).
*/
#include "recfile/internal.h"

#include <cstring>
#include <vector>

enum {
    HEADER_SIZE = RECFILE_TABLE_OFFSET,
    NEW_CAPACITY = 10,
    NEW_SLOTS = 15, /* slots written by finalise; the table owns NEW_CAPACITY of them */
    CHUNK = 65536,  /* bytes per write when zero-filling */
};

static const uint8_t g_zeros[CHUNK] = {0};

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

void resetHandle(RecordFile *rf)
{
    rf->base = nullptr;
    rf->fileHandle = OS_NO_FILE;
    rf->mappingHandle = OsMap{nullptr, 0, 0};
    rf->plainMode = 0;
    rf->viewWritable = 0;
    rf->cutPending = 0;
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

int writeZeros(OsFile f, uint64_t bytes)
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

int mapAndCheck(RecordFile *rf, int writable)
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

/* Closes whatever rf has open and opens its file again, the caller's
** writeAccess kept (closing clears it) and the per-open flags cleared. Then
** layout(rf) reads and checks it; on failure the file is closed again.
** Returns 1 when the file is open and its layout sound. */
static int reopen(RecordFile *rf, int (*layout)(RecordFile *))
{
    int32_t writeAccess = rf->writeAccess;
    recfile_close(rf);
    rf->writeAccess = writeAccess;
    rf->keepCapacity = 0;
    rf->deferCut = 0;
    OsFile f = os_file_open(rf->fileName, rf->writeAccess != 0, OS_SHARE_READ);
    if (f == OS_NO_FILE) return 0;
    rf->fileHandle = f;
    if (layout(rf)) return 1;
    os_file_close(f);
    resetHandle(rf);
    return 0;
}

static int mapLayout(RecordFile *rf)
{
    return mapAndCheck(rf, rf->writeAccess != 0);
}

uint8_t *recfile_open(RecordFile *rf)
{
    if (!reopen(rf, mapLayout)) return nullptr;
    /* A sort that a killed process left half done is finished first. */
    if (rf->viewWritable) recoverJournal(rf);
    recountTable(rf);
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
    if (!reopen(rf, readPlainLayout)) return 0;
    rf->plainMode = 1;
    return 1;
}

void recfile_close(RecordFile *rf)
{
    if (rf->base) applyPendingCut(rf);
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
