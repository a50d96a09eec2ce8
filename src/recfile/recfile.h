/* recfile.h -- a self-describing file of fixed-size records.
**
** File layout (all integers 32-bit little-endian, offsets absolute):
**     0     "DATA"              magic
**     4     "1000"              format version
**     8     title (300 bytes)   recfile_set_title / recfile_get_title
**   608     header value        recfile_set_header_value, never interpreted
**  1352     2                   reserved: written at creation, never read
**  1356     column count
**  1360     capacity            slots owned by the table
**  1364     2                   reserved: written at creation, never read
**  1444     column table        8 bytes a column: type code, offset in slot 0
**     F     slots               F = 1444 + 8 * columnCount, recordSize each
** A slot is a 4-byte status word (0 empty, 5 deleted, 10 used) followed by
** the columns in table order, packed. The file may hold more slots than its
** capacity; those lie outside the table.
**
** While open for normal work the whole file is mapped and records change in
** place. Restructuring (create, growth, shrink) goes through plain file I/O,
** which closes and reopens the mapping: no pointer into the view survives an
** operation that can resize (allocation, the capacity policy).
**
** Values pass through the handle's buffers: a read leaves its result in
** intValue or textValue, a write takes its value from there, and the search
** operations take their key from searchKey (the searches and the sort leave
** intValue and textValue as they were). One handle must be used by one
** thread at a time.
**
** Every operation that changes the view refuses a file opened read only, and
** every slot and column number is checked against the table: out of range,
** the operation does nothing and returns its "did not run" result.
*/
#ifndef LUMORA_RECFILE_H
#define LUMORA_RECFILE_H

#include <cstdint>

#include "os/os.h"

enum SlotStatus : uint32_t {
    SLOT_EMPTY = 0,
    SLOT_DELETED = 5,
    SLOT_USED = 10,
};

enum {
    RECFILE_TABLE_OFFSET = 1444,
    RECFILE_COUNT_OFFSET = 1356,
    RECFILE_CAPACITY_OFFSET = 1360,
    RECFILE_RESERVED1_OFFSET = 1352,
    RECFILE_RESERVED2_OFFSET = 1364,
    RECFILE_RESERVED_VALUE = 2, /* what creation writes into both reserved words */
    RECFILE_HEADER_VALUE_OFFSET = 608,
    RECFILE_TITLE_OFFSET = 8,
    RECFILE_TITLE_SIZE = 300,
    RECFILE_CREATE_ZERO_RUN = 5000, /* zero bytes written after the header */
    RECFILE_MAX_COLUMNS = 1000,     /* larger counts are treated as corrupt */
    RECFILE_TEXT_SIZE = 5000,       /* the widest text column (code 15) */
};

/* Whether a slot of this status is occupied: counted by the capacity policy,
** kept and moved by compaction and the sort. Used (10) and every status
** above it; 0 and 5 are free, and 1 to 4 and 6 to 9 are neither. */
inline int recfile_is_occupied(uint32_t status)
{
    return status > 9;
}

/* Type codes below 10 are integers, 10 and above (unsigned) text. */
typedef uint32_t FieldType;

/* The handle of one record file. The caller owns the record, sets fileName
** (and columnCount before create, writeAccess before open) and passes it by
** address to every operation. */
struct RecordFile {
    char fileName[600];       /* full path; set by the caller */
    uint8_t *base;            /* mapped view (file offset 0); null unless open mapped */
    OsFile fileHandle;        /* the open file in either mode; OS_NO_FILE when closed */
    OsMap mappingHandle;      /* the mapping while open mapped */
    uint32_t columnCount;     /* set by the caller before create, read on open */
    uint32_t capacity;        /* slots owned by the table */
    uint32_t usedCount;       /* slots with status 10 among 0 .. capacity - 1 */
    uint32_t tableOffset;     /* always 1444 */
    uint32_t firstSlotOffset; /* 1444 + 8 * columnCount */
    uint32_t recordSize;      /* 4 + the sum of the column sizes */
    int32_t keepCapacity;     /* non-zero: the capacity policy never shrinks; cleared by open */
    int32_t intValue;         /* integer value buffer */
    char textValue[RECFILE_TEXT_SIZE]; /* text value buffer, zero-terminated */
    char searchKey[RECFILE_TEXT_SIZE]; /* key for the searches; written by the caller */
    int32_t writeAccess; /* non-zero: open for reading and writing; cleared by close */
    int32_t batchMode;   /* non-zero: status changes leave usedCount to the caller */

    /* Kept incrementally so that allocation costs no walk of the table. They
    ** are recomputed by every open and every recount, and are only hints:
    ** the results are always those a full walk would give. */
    uint32_t occupiedCount; /* slots 0 .. capacity - 1 with status above 9 */
    uint32_t liveUsedCount; /* slots 0 .. capacity - 1 with status 10, even in batch mode */
    uint32_t firstFreeHint; /* no slot below this has status 0 or 5 */
    uint32_t packedHint;    /* no slot below this has status 9 or less */
    int32_t plainMode;      /* non-zero while open through plain file I/O */
    int32_t viewWritable;   /* non-zero when the view was mapped writable */
    int32_t deferCut;       /* non-zero: shrinks leave the file's length (recfile_defer_cut) */
    int32_t cutPending;     /* non-zero while slots beyond the capacity wait to be cut off */
};

/* -- creation, opening, closing -------------------------------------------- */

/* Creates fileName (replacing any file of that name) with columnCount columns
** and leaves it open in plain mode with writeAccess set. Returns 1, or 0 when
** the file cannot be created or columnCount is 0 or above 1000. */
int32_t recfile_create(RecordFile *rf);

/* Writes column k's type code into the column table (plain mode). Returns 1;
** 0 when not open in plain mode or k is 0 or above columnCount. */
int32_t recfile_define_column(RecordFile *rf, uint32_t k, FieldType code);

/* Computes the column offsets and the record size, writes them and 15 zero
** slots (plain mode). Returns 1; 0 when not open in plain mode or a write
** failed (the file is then too short to open). */
int32_t recfile_finalise_layout(RecordFile *rf);

/* Opens fileName mapped, read-write when writeAccess is set. Closes the handle
** first if it is open. Rejects (returns null, file untouched) a file that is
** not a well-formed record file: wrong magic or version, too short for its
** header, column table and capacity, a column count of 0 or above 1000, a
** capacity of 0 or above 2^31 - 1, column offsets other than the layout
** gives. writeAccess keeps the caller's value even when an open handle is
** closed first. Returns the view address or null. */
uint8_t *recfile_open(RecordFile *rf);

/* Opens fileName for plain file I/O with the same checks as recfile_open.
** usedCount is not recounted. Returns 1, or 0. */
int32_t recfile_open_plain(RecordFile *rf);

/* Releases the view, the mapping and the file; clears writeAccess. A closed
** handle is left as it is. */
void recfile_close(RecordFile *rf);

/* Size in bytes of a column of the given type code (64 for unknown codes). */
uint32_t recfile_type_size(FieldType code);

/* Copies text up to its terminator (at most 300 bytes) into the title area
** and zeroes the rest of it. Returns 1; 0 when not open for writing. */
int32_t recfile_set_title(RecordFile *rf, const char *text);

/* Copies the title area into textValue, terminated. Returns 1; 0 when not open. */
int32_t recfile_get_title(RecordFile *rf);

/* Stores value at offset 608. Returns 1; 0 when not open for writing. */
int32_t recfile_set_header_value(RecordFile *rf, int32_t value);

/* Writes n zero slots at the current file position (plain mode). Returns 1 when
** every byte was written; 0 when not open in plain mode or a write failed. */
int32_t recfile_write_zero_slots(RecordFile *rf, uint32_t n);

/* -- slots, capacity, compaction ------------------------------------------- */

/* Takes the first slot with status 0 or 5 and marks it used, after running the
** capacity policy (which may move the view and, when shrinking, move records
** to lower slots). Returns the slot, or -1 when not open, read only, or no
** slot is free. */
int32_t recfile_allocate(RecordFile *rf);

/* The first half of recfile_allocate: runs the capacity policy and returns
** the slot with status 0 or 5 that the allocation takes, without marking it.
** A caller that fills the slot before marking it used (recfile_set_status)
** never leaves a used record without its data, whenever it is stopped; one
** reserve and one mark give exactly what one allocation gives. Returns -1
** when not open, read only, or no slot is free. */
int32_t recfile_reserve_slot(RecordFile *rf);

/* As recfile_allocate; when flag is exactly 1 the new slot's fields are zeroed. */
int32_t recfile_allocate_cleared(RecordFile *rf, int32_t flag);

/* Writes a slot's status word and, unless batchMode is set, recounts
** usedCount. Returns 1; 0 when not open or slot >= capacity. */
int32_t recfile_set_status(RecordFile *rf, uint32_t slot, uint32_t status);

/* Recounts usedCount and returns it (0 when not open). */
uint32_t recfile_count_used(RecordFile *rf);

/* Number of slots 0 .. capacity - 1 with status above 9 (0 when not open). */
uint32_t recfile_count_occupied(RecordFile *rf);

/* Grows the table when it is over 90 % occupied or has fewer than 10 free
** slots; shrinks it by 10 slots after compacting when it is under 70 %
** occupied, above 50 slots and keepCapacity is 0. Returns 1 when the file is
** open afterwards; 0 when it was not open or had no used record. */
int32_t recfile_apply_capacity_policy(RecordFile *rf);

/* Starts (on non-zero) or ends a run of allocations in which a shrink writes
** the smaller capacity but leaves the file's length: the slots beyond the
** capacity wait, outside the table, to be cut off when the run ends, before
** a growth or at close. A run of allocations then truncates the file once,
** not once for every allocation, and ends with the file that the same
** allocations leave one at a time. Every open ends a run. Returns 1 when
** the file is open afterwards. */
int32_t recfile_defer_cut(RecordFile *rf, int32_t on);

/* What the capacity policy would do now, changing nothing: n > 0 to grow by
** n slots, -10 to compact and shrink, 0 to leave the table (also when not
** open or with no used record). */
int32_t recfile_capacity_change(RecordFile *rf);

/* Moves every occupied slot (status above 9) to the front, keeping their
** order; the slots left behind get status 5. Returns 1; 0 when not open or
** usedCount is 0. */
int32_t recfile_compact(RecordFile *rf);

/* Whether compaction would move nothing: every occupied slot stands before
** every other slot. 1 also when not open. */
int32_t recfile_is_compact(RecordFile *rf);

/* Copies a whole slot, status included. Returns 1; 0 when not open or either
** slot >= capacity. */
int32_t recfile_copy_record(RecordFile *rf, uint32_t from, uint32_t to);

/* Zeroes a slot's bytes after its status word. Returns 1; 0 when not open or
** slot >= capacity. */
int32_t recfile_clear_record(RecordFile *rf, uint32_t slot);

/* -- fields, navigation, search, sort -------------------------------------- */

/* Reads column k of slot into intValue (integer column) or textValue (text
** column, terminated). Returns the type code; -1 when not open, usedCount is
** 0, slot >= capacity or k is not a column (the buffers are then untouched). */
int32_t recfile_read_field(RecordFile *rf, uint32_t slot, uint32_t k);

/* Writes intValue or textValue into column k of slot; a text write empties
** textValue afterwards. Results as recfile_read_field. */
int32_t recfile_write_field(RecordFile *rf, uint32_t slot, uint32_t k);

/* Writes first into integer column k of slot and second into column k + 1,
** both of type code 2 (4 bytes, so adjacent in the slot), with one 8-byte
** store into the view: a process stopped at any instant leaves both old
** values or both new ones, never one of each (a power cut is another
** matter: the disk may keep half a page). intValue is left alone. Returns 1;
** 0 when not open for writing, usedCount is 0, slot >= capacity, or k or
** k + 1 is no column of code 2. */
int32_t recfile_write_int_pair(RecordFile *rf, uint32_t slot, uint32_t k, int32_t first,
                               int32_t second);

/* The slot's status; -1 when not open, usedCount is 0 or slot >= capacity. */
int32_t recfile_get_status(RecordFile *rf, uint32_t slot);

/* The slot's status word as it stands, also in a table without a used slot,
** where recfile_get_status reports none. -1 when not open or slot >= capacity
** (a status word of 0xFFFFFFFF reads as -1 too). */
int32_t recfile_raw_status(RecordFile *rf, uint32_t slot);

/* First slot >= start with the given status, or -1. */
int32_t recfile_find_status(RecordFile *rf, uint32_t status, uint32_t start);

/* First used slot after slot (-1 starts at 0); slot itself when none. */
int32_t recfile_next_used(RecordFile *rf, int32_t slot);

/* First used slot after slot (-1 starts at 0), or -1 when none: the walk over
** the used slots in slot order, with an end a loop can test,
**     for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s))
*/
int32_t recfile_used_after(RecordFile *rf, int32_t slot);

/* First used slot below slot; slot itself when none (0 for 0). */
int32_t recfile_prev_used(RecordFile *rf, int32_t slot);

/* Highest used slot, or -1. */
int32_t recfile_last_used(RecordFile *rf);

/* Position of a used slot among the used slots, from 1; -1 when not used. */
int32_t recfile_ordinal(RecordFile *rf, int32_t slot);

/* Slot of the n-th used record (n from 1), or -1. */
int32_t recfile_nth_used(RecordFile *rf, uint32_t n);

/* The slot when any of its columns matches searchKey, else -1. */
int32_t recfile_record_matches(RecordFile *rf, uint32_t slot);

/* First used slot after slot (-1 starts at 0) that matches searchKey, or -1. */
int32_t recfile_find_next_match(RecordFile *rf, int32_t slot);

/* First used slot below slot that matches searchKey, or -1. */
int32_t recfile_find_prev_match(RecordFile *rf, int32_t slot);

/* First slot >= start (any status) whose column k equals searchKey, or -1. */
int32_t recfile_find_value_forward(RecordFile *rf, uint32_t start, uint32_t k);

/* Highest slot (any status) whose column k equals searchKey, or -1. */
int32_t recfile_find_value_backward(RecordFile *rf, uint32_t k);

/* Compacts, then sorts the table stably into ascending order of column k,
** comparing fields rendered as text under the user's collation. Returns 1
** when sorted; 0 when not open, capacity <= 2, k is not a column, usedCount
** is 0 or memory is short (the table is then compacted but unsorted). */
int32_t recfile_sort(RecordFile *rf, uint32_t k);

#endif
