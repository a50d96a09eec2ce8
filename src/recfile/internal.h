/* internal.h -- what the files of the record file library share. Nothing
** outside src/recfile/ includes it: recfile.h is the library's one face.
**
** The library's files, one concern each:
**     recfile.cpp  the file format: creation, the two opens, closing, the
**                  header's title and value
**     slots.cpp    statuses and the counts kept of them, allocation, the
**                  capacity policy and compaction
**     fields.cpp   field access, navigation and the searches
**     sort.cpp     the sort
**     journal.cpp  the journal that lets the moves of the sort and of
**                  compaction survive a kill
**
** Every slot and column number that comes from a caller is checked against
** the table before it is used, and every open checks that the file really
** holds its header, column table and capacity slots, so no operation ever
** reaches past the end of the mapping.
*/
#ifndef LUMORA_RECFILE_INTERNAL_H
#define LUMORA_RECFILE_INTERNAL_H

#include <cstdint>
#include <vector>

#include "recfile/recfile.h"

static inline uint32_t getWord(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline void putWord(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static inline int isMapped(const RecordFile *rf)
{
    return rf->base != nullptr;
}

static inline int canWrite(const RecordFile *rf)
{
    return rf->base != nullptr && rf->viewWritable;
}

static inline uint8_t *slotAt(const RecordFile *rf, uint32_t slot)
{
    return rf->base + rf->firstSlotOffset + (uint64_t)slot * rf->recordSize;
}

static inline uint32_t statusOf(const RecordFile *rf, uint32_t slot)
{
    return getWord(slotAt(rf, slot));
}

/* Taken by allocation (recfile_is_occupied says what the others count as). */
static inline int isFree(uint32_t status)
{
    return status == SLOT_EMPTY || status == SLOT_DELETED;
}

/* Column k's type code and its offset in slot 0, from the mapped table. The
** open has checked that every offset is the one the layout gives. */
static inline FieldType columnType(const RecordFile *rf, uint32_t k)
{
    return getWord(rf->base + RECFILE_TABLE_OFFSET + 8 * (k - 1));
}

static inline uint32_t columnOffset(const RecordFile *rf, uint32_t k)
{
    return getWord(rf->base + RECFILE_TABLE_OFFSET + 8 * (k - 1) + 4);
}

static inline int validColumn(const RecordFile *rf, uint32_t k)
{
    return k >= 1 && k <= rf->columnCount;
}

/* Field bytes of column k in slot; the caller has checked both. */
static inline const uint8_t *fieldAt(const RecordFile *rf, uint32_t slot, uint32_t k)
{
    return rf->base + columnOffset(rf, k) + (uint64_t)slot * rf->recordSize;
}

/* Brings a record into the cache ahead of its use. */
static inline void prefetchRecord(const uint8_t *p, uint32_t size)
{
    for (uint32_t off = 0; off < size; off += 64)
        __builtin_prefetch(p + off);
}

static inline int32_t readInt(FieldType code, const uint8_t *p)
{
    if (code == 0) return p[0];
    if (code == 1) return (int32_t)(p[0] | p[1] << 8);
    return (int32_t)getWord(p);
}

/* -- recfile.cpp ----------------------------------------------------------- */

/* Marks the handle closed: no view, no file, neither mode. */
void resetHandle(RecordFile *rf);

/* Writes bytes zero bytes at the file's position in large blocks. Returns 1
** when every byte was written. */
int writeZeros(OsFile f, uint64_t bytes);

/* Maps the open file and checks it. Returns 1, or 0 with the view released. */
int mapAndCheck(RecordFile *rf, int writable);

/* -- slots.cpp ------------------------------------------------------------- */

/* Walks the table once and sets every count kept in the handle. */
void recountTable(RecordFile *rf);

/* Cuts the file at the capacity when shrinks under recfile_defer_cut left
** slots beyond it; nothing otherwise. Returns 1, or 0 with the handle closed. */
int applyPendingCut(RecordFile *rf);

/* -- journal.cpp ----------------------------------------------------------- */

/* Finishes a move that a killed process left half done. Called by the open
** once the table is mapped writable; a journal that does not belong to this
** table, or was never completed (the table was not touched yet), is dropped. */
void recoverJournal(RecordFile *rf);

/* Moves the records of slots 0 .. L - 1 (L = perm.size()) so that slot s < n
** receives the record now in perm[s], and fills slots n .. L - 1 with status
** 5 over a copy of the record then in slot lastRecord (below n), through a
** journal that a kill at any moment leaves for the next open to finish. perm
** holds every slot below L once; the free slots come after the n records.
** Returns 1 when the move is done (no journal is written when nothing
** moves), 0 when no journal could be written: the table is then untouched. */
int moveThroughJournal(RecordFile *rf, const std::vector<uint32_t> &perm, uint32_t n,
                       uint32_t lastRecord);

#endif
