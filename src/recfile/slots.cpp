/* slots.cpp -- slot statuses, allocation, the capacity policy and
** compaction.
**
** Layout of this file: the counts the handle keeps of the statuses (the used
** and occupied slots, where the first free and the first gap may be); status
** changes and whole-record copies; compaction; the capacity policy with its
** growth and shrink; allocation.
*/
#include "recfile/internal.h"

#include <cstring>
#include <new>
#include <vector>

enum { SHRINK_STEP = 10 }; /* slots a shrink takes off the table */

void recountTable(RecordFile *rf)
{
    uint32_t used = 0, occupied = 0, hint = rf->capacity, packed = rf->capacity;
    for (uint32_t s = 0; s < rf->capacity; s++) {
        uint32_t st = statusOf(rf, s);
        used += st == SLOT_USED;
        occupied += recfile_is_occupied(st);
        if (hint == rf->capacity && isFree(st)) hint = s;
        if (packed == rf->capacity && !recfile_is_occupied(st)) packed = s;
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
    rf->occupiedCount += recfile_is_occupied(now) - recfile_is_occupied(old);
    if (isFree(now) && slot < rf->firstFreeHint) rf->firstFreeHint = slot;
    if (!recfile_is_occupied(now) && slot < rf->packedHint) rf->packedHint = slot;
}

static void setStatusWord(RecordFile *rf, uint32_t slot, uint32_t status)
{
    uint8_t *p = slotAt(rf, slot);
    noteStatus(rf, slot, getWord(p), status);
    putWord(p, status);
}

uint32_t recfile_count_used(RecordFile *rf)
{
    rf->usedCount = 0;
    if (!isMapped(rf)) return 0;
    recountTable(rf);
    rf->usedCount = rf->liveUsedCount;
    return rf->usedCount;
}

uint32_t recfile_count_occupied(RecordFile *rf)
{
    if (!isMapped(rf)) return 0;
    recountTable(rf);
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

/* The first slot that is not occupied (capacity when there is none); moves
** packedHint up to it. */
static uint32_t firstGap(RecordFile *rf)
{
    uint32_t s = rf->packedHint;
    while (s < rf->capacity && recfile_is_occupied(statusOf(rf, s)))
        s++;
    rf->packedHint = s;
    return s;
}

int32_t recfile_is_compact(RecordFile *rf)
{
    if (!isMapped(rf)) return 1;
    return firstGap(rf) >= rf->occupiedCount;
}

/* Compaction by plain copies in the mapped table, for when no journal can
** be written. The result is the one that moving each record down one free
** slot at a time gives: records at the front in their order, and every slot
** that a record passed through left with status 5 and a copy of the last
** record that passed, which is the last occupied record of the table.
** Returns the number of occupied slots. */
static uint32_t compactInPlace(RecordFile *rf, uint32_t start)
{
    uint32_t to = start, last = 0;
    int any = 0;
    for (uint32_t s = start; s < rf->capacity; s++) {
        if (!recfile_is_occupied(statusOf(rf, s))) continue;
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
    return to;
}

/* The same compaction through the journal, which a kill at any moment leaves
** for the next open to finish: the move is the permutation that takes each
** occupied slot to its rank among them, the free slots after. Returns the
** number of occupied slots, or 0 when no journal could be written or memory
** is short (the table is then untouched). */
static uint32_t compactJournaled(RecordFile *rf, uint32_t start)
{
    try {
        /* One walk of the statuses: each lies on a cache line of its own. */
        std::vector<uint32_t> perm, freeSlots;
        perm.reserve(rf->occupiedCount);
        for (uint32_t s = 0; s < start; s++)
            perm.push_back(s);
        uint32_t freeBeforeLast = 0;
        for (uint32_t s = start; s < rf->capacity; s++) {
            if (recfile_is_occupied(statusOf(rf, s))) {
                perm.push_back(s);
                freeBeforeLast = (uint32_t)freeSlots.size();
            } else {
                freeSlots.push_back(s);
            }
        }
        if (perm.size() == start) return 0; /* nothing to move */
        /* The move ends at the last record: the free slots after it stay. */
        freeSlots.resize(freeBeforeLast);
        uint32_t n = (uint32_t)(perm.size());
        perm.insert(perm.end(), freeSlots.begin(), freeSlots.end());
        return moveThroughJournal(rf, perm, n, n - 1) ? n : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int32_t recfile_compact(RecordFile *rf)
{
    if (!canWrite(rf) || rf->usedCount == 0) return 0;
    uint32_t n = firstGap(rf);
    if (n < rf->occupiedCount) {
        uint32_t start = n;
        n = compactJournaled(rf, start);
        if (n == 0) n = compactInPlace(rf, start);
    }
    /* Statuses only moved: the used and occupied counts stand. */
    rf->firstFreeHint = n;
    rf->packedHint = n;
    rf->usedCount = rf->liveUsedCount;
    return 1;
}

/* Brings the counts up to date after the capacity changed from oldCapacity:
** slots that entered the table are counted, those that left it (holding
** droppedUsed used and droppedOccupied occupied ones) no longer. */
static void settleCounts(RecordFile *rf, uint32_t oldCapacity, uint32_t droppedUsed,
                         uint32_t droppedOccupied)
{
    if (rf->capacity > oldCapacity) {
        for (uint32_t s = oldCapacity; s < rf->capacity; s++) {
            uint32_t st = statusOf(rf, s);
            rf->liveUsedCount += st == SLOT_USED;
            rf->occupiedCount += recfile_is_occupied(st);
            if (isFree(st) && s < rf->firstFreeHint) rf->firstFreeHint = s;
        }
    } else if (rf->capacity < oldCapacity) {
        rf->liveUsedCount -= droppedUsed;
        rf->occupiedCount -= droppedOccupied;
    }
    if (rf->firstFreeHint > rf->capacity) rf->firstFreeHint = rf->capacity;
    if (rf->packedHint > rf->capacity) rf->packedHint = rf->capacity;
    rf->usedCount = rf->liveUsedCount;
}

/* Remaps the file after plain I/O on it and brings the counts up to date.
** Returns 1, or 0 with the handle closed. */
static int remap(RecordFile *rf, uint32_t oldCapacity, uint32_t droppedUsed,
                 uint32_t droppedOccupied)
{
    if (!mapAndCheck(rf, 1)) {
        os_file_close(rf->fileHandle);
        resetHandle(rf);
        rf->writeAccess = 0;
        return 0;
    }
    settleCounts(rf, oldCapacity, droppedUsed, droppedOccupied);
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
    if (rf->capacity != capacity) recountTable(rf);
    return 1;
}

static int writeCapacity(RecordFile *rf, uint32_t capacity)
{
    uint8_t word[4];
    putWord(word, capacity);
    return os_file_seek(rf->fileHandle, RECFILE_CAPACITY_OFFSET, 0) == RECFILE_CAPACITY_OFFSET &&
           os_file_write(rf->fileHandle, word, 4);
}

/* Cuts the file at firstSlotOffset + capacity slots. */
static void cutFile(RecordFile *rf, uint32_t capacity)
{
    uint64_t cut = rf->firstSlotOffset + (uint64_t)capacity * rf->recordSize;
    if (os_file_seek(rf->fileHandle, (int64_t)cut, 0) == (int64_t)cut)
        os_file_truncate(rf->fileHandle);
}

int applyPendingCut(RecordFile *rf)
{
    if (!rf->cutPending) return 1;
    rf->cutPending = 0;
    /* Nothing but the length changes: the shrinks that left these slots
    ** did the rest, and what the caller has set since stands. */
    int32_t keep = rf->keepCapacity;
    uint32_t used = rf->usedCount; /* stale in batch mode, and left so */
    unmapForWriting(rf);
    rf->keepCapacity = keep;
    cutFile(rf, rf->capacity);
    if (!remap(rf, rf->capacity, 0, 0)) return 0;
    rf->usedCount = used;
    return 1;
}

int32_t recfile_defer_cut(RecordFile *rf, int32_t on)
{
    rf->deferCut = on != 0;
    if (!on && isMapped(rf)) applyPendingCut(rf);
    return isMapped(rf);
}

static int growTable(RecordFile *rf, uint32_t n)
{
    /* Growth appends at the end of the file: slots waiting to be cut off
    ** must be gone first, or they would come back into the table. */
    if (!applyPendingCut(rf)) return 0;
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
    uint32_t capacity = oldCapacity - SHRINK_STEP;
    uint32_t droppedUsed = 0, droppedOccupied = 0;
    for (uint32_t s = capacity; s < oldCapacity; s++) {
        uint32_t st = statusOf(rf, s);
        droppedUsed += st == SLOT_USED;
        droppedOccupied += recfile_is_occupied(st);
    }
    if (rf->deferCut) {
        /* The smaller capacity goes into the header now, as the reopen after
        ** a shrink would leave the handle; the file is cut later. */
        putWord(rf->base + RECFILE_CAPACITY_OFFSET, capacity);
        rf->capacity = capacity;
        rf->keepCapacity = 0;
        rf->cutPending = 1;
        settleCounts(rf, oldCapacity, droppedUsed, droppedOccupied);
        return 1;
    }
    unmapForWriting(rf);
    /* Write the smaller capacity before truncating: a crash between the two
    ** then leaves spare bytes, never a table longer than its file. */
    if (writeCapacity(rf, capacity)) cutFile(rf, capacity);
    return remap(rf, oldCapacity, droppedUsed, droppedOccupied);
}

int32_t recfile_capacity_change(RecordFile *rf)
{
    if (!isMapped(rf) || rf->usedCount == 0) return 0;
    uint64_t occupied = rf->occupiedCount;
    uint64_t capacity = rf->capacity;
    uint64_t freeSlots = capacity - occupied;
    uint64_t percent = occupied * 100 / capacity;
    if (percent > 90 || freeSlots < 10) {
        uint64_t n = occupied / 16 > 10 ? occupied / 16 : 10;
        return capacity + n > (uint64_t)INT32_MAX ? 0 : (int32_t)n;
    }
    if (percent < 70 && capacity > 50 && !rf->keepCapacity) return -SHRINK_STEP;
    return 0;
}

int32_t recfile_apply_capacity_policy(RecordFile *rf)
{
    if (!isMapped(rf) || rf->usedCount == 0) return 0;
    int32_t change = recfile_capacity_change(rf);
    if (change != 0 && (rf->viewWritable || makeWritable(rf))) {
        if (change > 0)
            growTable(rf, (uint32_t)change);
        else
            shrinkTable(rf);
    }
    return isMapped(rf);
}

/* The first slot with status 0 or 5, or -1. */
static int32_t firstFree(RecordFile *rf)
{
    if (!canWrite(rf)) return -1;
    uint32_t s = rf->firstFreeHint;
    while (s < rf->capacity && !isFree(statusOf(rf, s)))
        s++;
    rf->firstFreeHint = s;
    return s < rf->capacity ? (int32_t)s : -1;
}

int32_t recfile_reserve_slot(RecordFile *rf)
{
    if (!canWrite(rf) || !rf->writeAccess) return -1;
    recfile_apply_capacity_policy(rf);
    return firstFree(rf);
}

int32_t recfile_allocate(RecordFile *rf)
{
    int32_t found = recfile_reserve_slot(rf);
    if (found < 0) return -1;
    uint32_t s = (uint32_t)found;
    setStatusWord(rf, s, SLOT_USED);
    rf->firstFreeHint = s + 1;
    if (rf->packedHint == s) rf->packedHint = s + 1;
    if (!rf->batchMode) rf->usedCount = rf->liveUsedCount;
    return (int32_t)s;
}

int32_t recfile_allocate_cleared(RecordFile *rf, int32_t flag)
{
    int32_t s = recfile_allocate(rf);
    if (s >= 0 && flag == 1) recfile_clear_record(rf, (uint32_t)s);
    return s;
}
