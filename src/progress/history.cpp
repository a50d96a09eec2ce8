/* history.cpp -- the answer journal: encoding, appending, reading. */
#include "progress/history.h"

#include <cstring>
#include <string>

#include "util/text.h"

static const char HISTORY_MAGIC[8] = {'L', 'H', 'I', 'S', 'T', 'O', 'R', 'Y'};
static const char HISTORY_TITLE[] = "Lumora answer journal";

enum {
    HEADER_CHECKED = 60, /* bytes of the header under its checksum */
    RECORD_CHECKED = 180,
    READ_CHUNK = 1024, /* records read at a time */
};

/* CRC-32 eight bytes at a time ("slicing by 8"): entry[k][b] is the CRC of
** byte b followed by k zero bytes. Reading a journal is mostly this sum. */
struct CrcTable {
    uint32_t entry[8][256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++)
                entry[k][i] = (entry[k - 1][i] >> 8) ^ entry[0][entry[k - 1][i] & 0xFF];
    }
};
static constexpr CrcTable CRC_TABLE;

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t history_crc32(const uint8_t *bytes, size_t n)
{
    const auto &t = CRC_TABLE.entry;
    uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, bytes += 8) {
        uint32_t lo = get32(bytes) ^ c, hi = get32(bytes + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n > 0; n--, bytes++)
        c = t[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

void history_entry(HistoryEntry *entry, int64_t time, uint32_t learner, HistoryVerdict verdict,
                   uint32_t responseMs, const char *word, const char *name)
{
    memset(entry, 0, sizeof *entry);
    entry->time = time;
    entry->responseMs = responseMs;
    entry->learner = (uint8_t)learner;
    entry->verdict = verdict;
    text_copy(entry->word, sizeof entry->word, word ? word : "");
    text_copy(entry->name, sizeof entry->name, name ? name : "");
}

void history_encode_header(uint8_t out[HISTORY_HEADER_SIZE])
{
    memset(out, 0, HISTORY_HEADER_SIZE);
    memcpy(out, HISTORY_MAGIC, 8);
    put32(out + 8, HISTORY_VERSION);
    put32(out + 12, HISTORY_RECORD_SIZE);
    memcpy(out + 16, HISTORY_TITLE, sizeof HISTORY_TITLE - 1);
    put32(out + HEADER_CHECKED, history_crc32(out, HEADER_CHECKED));
}

static int headerIsSound(const uint8_t *p)
{
    return memcmp(p, HISTORY_MAGIC, 8) == 0 && get32(p + 8) == HISTORY_VERSION &&
           get32(p + 12) == HISTORY_RECORD_SIZE &&
           get32(p + HEADER_CHECKED) == history_crc32(p, HEADER_CHECKED);
}

/* A text field: the text, cut to size - 1 bytes, then zeros to its end, so
** that no stale byte follows a text. */
static void putText(uint8_t *field, size_t size, const char *text)
{
    size_t n = strnlen(text, size - 1);
    memcpy(field, text, n);
    memset(field + n, 0, size - n);
}

void history_encode_record(const HistoryEntry *entry, uint8_t out[HISTORY_RECORD_SIZE])
{
    uint64_t t = (uint64_t)entry->time;
    put32(out, (uint32_t)t);
    put32(out + 4, (uint32_t)(t >> 32));
    put32(out + 8, entry->responseMs);
    out[12] = entry->learner;
    out[13] = entry->verdict;
    out[14] = out[15] = 0;
    putText(out + 16, HISTORY_WORD_SIZE, entry->word);
    putText(out + 80, HISTORY_NAME_SIZE, entry->name);
    put32(out + RECORD_CHECKED, history_crc32(out, RECORD_CHECKED));
}

/* Decodes one record. Returns 1 when its checksum holds and its values are
** in range; 0 leaves entry unspecified. */
static int decodeRecord(const uint8_t *p, HistoryEntry *entry)
{
    if (get32(p + RECORD_CHECKED) != history_crc32(p, RECORD_CHECKED)) return 0;
    if (p[12] >= HISTORY_LEARNERS || p[13] < HISTORY_CORRECT || p[13] > HISTORY_RESET) return 0;
    entry->time = (int64_t)((uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32);
    entry->responseMs = get32(p + 8);
    entry->learner = p[12];
    entry->verdict = p[13];
    memcpy(entry->word, p + 16, HISTORY_WORD_SIZE);
    entry->word[HISTORY_WORD_SIZE - 1] = 0;
    memcpy(entry->name, p + 80, HISTORY_NAME_SIZE);
    entry->name[HISTORY_NAME_SIZE - 1] = 0;
    return 1;
}

/* -- appending ------------------------------------------------------------- */

static std::string withSuffix(const char *path, const char *suffix)
{
    return std::string(path) + suffix;
}

int history_create(HistoryFile *h, const char *path)
{
    h->file = OS_NO_FILE;
    std::string fresh = withSuffix(path, " New");
    OsFile f = os_file_create(fresh.c_str());
    if (f == OS_NO_FILE) return HISTORY_FAILED;
    uint8_t header[HISTORY_HEADER_SIZE];
    history_encode_header(header);
    int written = os_file_write(f, header, sizeof header) && os_file_flush(f);
    os_file_close(f);
    if (!written || !os_replace_file(fresh.c_str(), path)) {
        os_delete_file(fresh.c_str());
        return HISTORY_FAILED;
    }
    return history_open(h, path) == HISTORY_OK ? HISTORY_OK : HISTORY_FAILED;
}

/* Reads n bytes at offset. Returns 1 when all of them were read. */
static int readAt(OsFile f, uint64_t offset, void *buf, size_t n)
{
    return os_file_seek(f, (int64_t)offset, 0) == (int64_t)offset &&
           os_file_read(f, buf, n) == (int64_t)n;
}

/* The offset just after the last sound whole record of an open journal of
** size bytes, looking backwards from its end a chunk at a time. Returns
** HISTORY_HEADER_SIZE when no record is sound, or 0 when a read failed. */
static uint64_t soundEnd(OsFile f, uint64_t size)
{
    uint64_t whole = (size - HISTORY_HEADER_SIZE) / HISTORY_RECORD_SIZE;
    std::vector<uint8_t> chunk((size_t)READ_CHUNK * HISTORY_RECORD_SIZE);
    HistoryEntry entry;
    while (whole > 0) {
        uint64_t n = whole < (uint64_t)READ_CHUNK ? whole : (uint64_t)READ_CHUNK;
        uint64_t first = whole - n;
        if (!readAt(f, HISTORY_HEADER_SIZE + first * HISTORY_RECORD_SIZE, chunk.data(),
                    (size_t)(n * HISTORY_RECORD_SIZE)))
            return 0;
        for (uint64_t i = n; i > 0; i--)
            if (decodeRecord(chunk.data() + (i - 1) * HISTORY_RECORD_SIZE, &entry))
                return HISTORY_HEADER_SIZE + (first + i) * HISTORY_RECORD_SIZE;
        whole = first;
    }
    return HISTORY_HEADER_SIZE;
}

/* Puts the file position at h->end and cuts whatever follows it. */
static int cutToEnd(HistoryFile *h)
{
    return os_file_seek(h->file, (int64_t)h->end, 0) == (int64_t)h->end &&
           os_file_truncate(h->file);
}

int history_open(HistoryFile *h, const char *path)
{
    h->file = OS_NO_FILE;
    h->reseek = 0;
    if (!os_file_exists(path)) return HISTORY_MISSING;
    OsFile f = os_file_open(path, 1, OS_SHARE_READ);
    if (f == OS_NO_FILE) return HISTORY_FAILED;
    int64_t size = os_file_size(f);
    uint8_t header[HISTORY_HEADER_SIZE];
    if (size < 0) {
        os_file_close(f);
        return HISTORY_FAILED;
    }
    if (size < HISTORY_HEADER_SIZE || !readAt(f, 0, header, sizeof header) ||
        !headerIsSound(header)) {
        os_file_close(f);
        return HISTORY_DAMAGED;
    }
    uint64_t end = soundEnd(f, (uint64_t)size);
    if (end == 0) {
        os_file_close(f);
        return HISTORY_FAILED;
    }
    h->file = f;
    h->end = end;
    /* A tail that cannot be cut now is cut before the next append; until
    ** then readers ignore it. */
    if (end != (uint64_t)size && !cutToEnd(h)) h->reseek = 1;
    if (!h->reseek && os_file_seek(f, (int64_t)end, 0) != (int64_t)end) h->reseek = 1;
    return HISTORY_OK;
}

int history_start(HistoryFile *h, const char *dataDir)
{
    std::string path = withSuffix(dataDir, HISTORY_FILE_NAME);
    int found = history_open(h, path.c_str());
    if (found == HISTORY_OK || found == HISTORY_FAILED) return found;
    if (found == HISTORY_DAMAGED &&
        !os_replace_file(path.c_str(), withSuffix(path.c_str(), " Bad").c_str()))
        return HISTORY_FAILED;
    if (history_create(h, path.c_str()) != HISTORY_OK) return HISTORY_FAILED;
    return found == HISTORY_DAMAGED ? HISTORY_REPLACED : HISTORY_CREATED;
}

int history_append(HistoryFile *h, const HistoryEntry *entry)
{
    if (h->file == OS_NO_FILE) return 0;
    if (h->reseek) {
        if (!cutToEnd(h)) return 0;
        h->reseek = 0;
    }
    uint8_t record[HISTORY_RECORD_SIZE];
    history_encode_record(entry, record);
    if (!os_file_write(h->file, record, sizeof record)) {
        h->reseek = 1;
        return 0;
    }
    h->end += HISTORY_RECORD_SIZE;
    return 1;
}

int history_flush(HistoryFile *h)
{
    return h->file != OS_NO_FILE && os_file_flush(h->file);
}

void history_close(HistoryFile *h)
{
    os_file_close(h->file);
    h->file = OS_NO_FILE;
}

/* -- reading --------------------------------------------------------------- */

/* Walks whole records handed in by the reader, counting the unsound ones
** until a sound one shows they were damage rather than a torn tail. */
struct RecordWalk {
    HistoryVisitor visit;
    void *ctx;
    HistoryScan scan;
    uint64_t pending; /* unsound records since the last sound one */

    void take(const uint8_t *p, size_t n)
    {
        HistoryEntry entry;
        for (size_t i = 0; i < n; i++, p += HISTORY_RECORD_SIZE) {
            if (!decodeRecord(p, &entry)) {
                pending++;
                continue;
            }
            scan.damaged += pending;
            pending = 0;
            scan.records++;
            visit(ctx, &entry);
        }
    }
    void finish(uint64_t partBytes, HistoryScan *out)
    {
        scan.tailBytes = pending * HISTORY_RECORD_SIZE + partBytes;
        if (out) *out = scan;
    }
};

int history_read_bytes(const uint8_t *bytes, size_t size, HistoryVisitor visit, void *ctx,
                       HistoryScan *scan)
{
    if (scan) *scan = HistoryScan{0, 0, 0};
    if (size < HISTORY_HEADER_SIZE || !headerIsSound(bytes)) return HISTORY_DAMAGED;
    size_t whole = (size - HISTORY_HEADER_SIZE) / HISTORY_RECORD_SIZE;
    RecordWalk walk{visit, ctx, {0, 0, 0}, 0};
    walk.take(bytes + HISTORY_HEADER_SIZE, whole);
    walk.finish(size - HISTORY_HEADER_SIZE - whole * HISTORY_RECORD_SIZE, scan);
    return HISTORY_OK;
}

int history_read(const char *path, HistoryVisitor visit, void *ctx, HistoryScan *scan)
{
    if (scan) *scan = HistoryScan{0, 0, 0};
    if (!os_file_exists(path)) return HISTORY_MISSING;
    /* The program holds the journal open for appending while it reads. */
    OsFile f = os_file_open(path, 0, OS_SHARE_READ_WRITE);
    if (f == OS_NO_FILE) return HISTORY_FAILED;
    uint8_t header[HISTORY_HEADER_SIZE];
    int64_t got = os_file_read(f, header, sizeof header);
    if (got < 0) {
        os_file_close(f);
        return HISTORY_FAILED;
    }
    if (got < HISTORY_HEADER_SIZE || !headerIsSound(header)) {
        os_file_close(f);
        return HISTORY_DAMAGED;
    }
    RecordWalk walk{visit, ctx, {0, 0, 0}, 0};
    std::vector<uint8_t> chunk((size_t)READ_CHUNK * HISTORY_RECORD_SIZE);
    size_t held = 0; /* bytes of a record carried over from the last read */
    int result = HISTORY_OK;
    for (;;) {
        int64_t n = os_file_read(f, chunk.data() + held, chunk.size() - held);
        if (n < 0) {
            result = HISTORY_FAILED;
            break;
        }
        if (n == 0) break;
        held += (size_t)n;
        size_t whole = held / HISTORY_RECORD_SIZE;
        walk.take(chunk.data(), whole);
        size_t rest = held - whole * HISTORY_RECORD_SIZE;
        memmove(chunk.data(), chunk.data() + whole * HISTORY_RECORD_SIZE, rest);
        held = rest;
    }
    os_file_close(f);
    walk.finish(held, scan);
    return result;
}

static void collect(void *ctx, const HistoryEntry *entry)
{
    static_cast<std::vector<HistoryEntry> *>(ctx)->push_back(*entry);
}

int history_read_all(const char *path, std::vector<HistoryEntry> *out, HistoryScan *scan)
{
    return history_read(path, collect, out, scan);
}
