/* history.h -- the answer journal "LHistory.lbf": one record for every
** judgement, undo and reset, appended and never changed.
**
** Why not a record file: a record file changes records in place through a
** mapping and grows by rewriting its table, with nothing that tells a record
** cut short from a whole one. The journal only ever appends, so it is a plain
** file of fixed-size records, each with its own checksum: one write per
** answer, and a record that a kill or a power cut left half written is seen
** for what it is.
**
** File layout (integers little-endian):
**     0    "LHISTORY"           magic
**     8    version              32-bit, 1
**    12    record size          32-bit, 184
**    16    title (44 bytes)     "Lumora answer journal", zero-padded
**    60    header checksum      CRC-32 of bytes 0 .. 59
**    64    records              184 bytes each, oldest first
** A record:
**     0    time                 signed 64-bit, UTC seconds since 1970
**     8    response time        32-bit milliseconds from the word's first
**                               paint to the judgement; 0 for undo and reset
**    12    learner slot         1 byte, 0 .. 4
**    13    verdict              1 byte, a HistoryVerdict
**    14    reserved             2 zero bytes
**    16    word                 64 bytes: the word's text (up to 63 bytes,
**                               Windows-1252), zero-padded; empty for a reset
**    80    learner's name       100 bytes: the name at that time (up to 99
**                               bytes), zero-padded
**   180    checksum             CRC-32 of bytes 0 .. 179
** Records name the word by its text and the learner by slot, never by the
** word's slot in the store, which moves on every sort.
**
** Crash rules. The header is written whole under a temporary name and
** renamed into place, so a journal never has half a header. A record is one
** write at the end of the file; a killed process loses at most the record
** being written (the operating system keeps what was written), a power cut
** what the disk had not yet been given. What is left of a record cut short
** is a tail of fewer than 184 bytes, or whole-sized bytes whose checksum
** fails: readers ignore both, and history_open cuts them off before the next
** append. A record whose checksum fails with sound records after it was
** damaged where it lies; readers skip it and count it. Only a header that is
** not this one (a file shorter than it, another magic, version or record
** size, a failed checksum) makes the file damaged: the caller sets it aside
** and starts a new one (history_start does exactly that).
**
** Size. A record is 184 bytes: a year of 200 answers a day (73,000 records)
** is 13 MB, 10 million records 1.8 GB. There is no rotation and no limit
** below the file system's: appending and opening stay O(1) at any size
** (history_open looks at the header and the last records only); reading is
** one linear pass, about half a second per million records from the cache,
** mostly the checksums. Beyond 10 million records that pass takes seconds
** and the report's analysis holds 16 bytes a standing answer; on a FAT32
** stick appends fail at 4 GB (23 million records), and a failed append is
** reported, never fatal.
**
** One handle must be used by one thread at a time.
*/
#ifndef LUMORA_PROGRESS_HISTORY_H
#define LUMORA_PROGRESS_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/os.h"

enum {
    HISTORY_HEADER_SIZE = 64,
    HISTORY_RECORD_SIZE = 184,
    HISTORY_VERSION = 1,
    HISTORY_WORD_SIZE = 64,  /* the word's text, terminator included */
    HISTORY_NAME_SIZE = 100, /* the learner's name, terminator included */
    HISTORY_LEARNERS = 5,    /* learner slots 0 .. 4 */
};

#define HISTORY_FILE_NAME "LHistory.lbf"

/* What a record says happened. Undo takes back the newest answer still
** standing for the same word and learner (a skip included); Reset clears
** everything the learner answered before it. */
enum HistoryVerdict : uint8_t {
    HISTORY_CORRECT = 1,
    HISTORY_INCORRECT = 2,
    HISTORY_SKIP = 3,
    HISTORY_UNDO = 4,
    HISTORY_RESET = 5,
};

/* One record as held in memory. Texts are always terminated. */
struct HistoryEntry {
    int64_t time;                 /* UTC seconds since 1970 */
    uint32_t responseMs;          /* milliseconds to the judgement */
    uint8_t learner;              /* 0 .. 4 */
    uint8_t verdict;              /* HistoryVerdict */
    char word[HISTORY_WORD_SIZE]; /* the word's text */
    char name[HISTORY_NAME_SIZE]; /* the learner's name at that time */
};

/* An open journal, for appending. */
struct HistoryFile {
    OsFile file;    /* open for reading and writing; OS_NO_FILE when closed */
    uint64_t end;   /* file offset just after the last sound record */
    int32_t reseek; /* non-zero: a failed write may have moved the position */
};

/* What opening or reading found. */
enum HistoryOpen {
    HISTORY_FAILED = 0,   /* the file exists but could not be opened or read */
    HISTORY_OK = 1,       /* opened (or read) */
    HISTORY_MISSING = 2,  /* no such file; nothing opened */
    HISTORY_DAMAGED = 3,  /* not a journal (see the crash rules); nothing opened or changed */
    HISTORY_CREATED = 4,  /* history_start only: the file was missing and a new one was made */
    HISTORY_REPLACED = 5, /* history_start only: a damaged file was set aside and a new one made */
};

/* What a read saw besides the sound records. */
struct HistoryScan {
    uint64_t records;   /* sound records passed to the caller */
    uint64_t damaged;   /* records skipped because their checksum or values are wrong */
    uint64_t tailBytes; /* bytes after the last sound record that belong to no record */
};

/* Fills entry's fields; the texts are cut to fit and terminated. */
void history_entry(HistoryEntry *entry, int64_t time, uint32_t learner, HistoryVerdict verdict,
                   uint32_t responseMs, const char *word, const char *name);

/* Creates path as an empty journal (replacing any file of that name) and
** opens it for appending: the header goes to path + " New" and is renamed
** into place. Returns HISTORY_OK, or HISTORY_FAILED (h stays closed). */
int history_create(HistoryFile *h, const char *path);

/* Opens the journal at path for appending. Cuts off a torn tail (a part
** record, and whole-sized records at the end whose checksum fails) so that
** the next record follows the last sound one. Returns HISTORY_OK,
** HISTORY_MISSING, HISTORY_DAMAGED (file untouched) or HISTORY_FAILED. */
int history_open(HistoryFile *h, const char *path);

/* The program's start-up rule in one call: opens dataDir + "LHistory.lbf";
** a missing journal is created; a damaged one is renamed to
** "LHistory.lbf Bad" (replacing an older one) and a new one created. Never
** touches any other file. Returns HISTORY_OK, HISTORY_CREATED,
** HISTORY_REPLACED, or HISTORY_FAILED when no journal could be opened (the
** program then runs without one; a damaged file that could not be moved
** aside is left where it was). */
int history_start(HistoryFile *h, const char *dataDir);

/* Appends one record with a single write at the end of the file. Costs the
** same at any file size; does not wait for the disk. After a failed write
** the next append first cuts the file back to its last sound record.
** Returns 1, or 0 (closed, disk full, injected fault). */
int history_append(HistoryFile *h, const HistoryEntry *entry);

/* Asks the operating system to put everything appended on the disk (for the
** exit, before the " Bak" copy is made). Returns 1 or 0. */
int history_flush(HistoryFile *h);

/* Closes the handle; a closed one is left as it is. */
void history_close(HistoryFile *h);

/* Called by history_read for each sound record, oldest first. */
typedef void (*HistoryVisitor)(void *ctx, const HistoryEntry *entry);

/* Reads the journal at path from start to end without changing it, calling
** visit for every sound record; fills *scan (may be null). Memory use is a
** fixed buffer whatever the file's size. Returns HISTORY_OK,
** HISTORY_MISSING, HISTORY_DAMAGED (visit never called) or HISTORY_FAILED
** (the file could not be opened, or a read failed part way; the records
** before the failure have been visited). */
int history_read(const char *path, HistoryVisitor visit, void *ctx, HistoryScan *scan);

/* As history_read, collecting the records into out (appended). */
int history_read_all(const char *path, std::vector<HistoryEntry> *out, HistoryScan *scan);

/* The same decoding over a journal held in memory (the fuzz target and the
** tests use it): bytes are a whole file's content. */
int history_read_bytes(const uint8_t *bytes, size_t size, HistoryVisitor visit, void *ctx,
                       HistoryScan *scan);

/* Encodes the header or a record into the file's bytes (for the tests and
** the fuzz target's seeds). */
void history_encode_header(uint8_t out[HISTORY_HEADER_SIZE]);
void history_encode_record(const HistoryEntry *entry, uint8_t out[HISTORY_RECORD_SIZE]);

/* CRC-32 (IEEE, as zip) of n bytes. */
uint32_t history_crc32(const uint8_t *bytes, size_t n);

#endif
