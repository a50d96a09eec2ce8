/* journal.cpp -- the journal that lets the moves of a sort or a compaction
** survive a kill.
**
** Layout of this file: the journal's layout; running it, in either of its
** two kinds; checking one found on open and resuming it; writing one.
**
** A sort moves every record, and a compaction moves every record that
** stands behind a free slot. A process killed between two moves would leave
** one record twice (and, in a sort, another gone). So both first write a
** journal beside the file (its name + " Sort") holding the whole move as a
** permutation of slots 0 .. L - 1: slot s receives the record now in
** perm[s], the n records go to slots 0 .. n - 1, and slots n .. L - 1 end
** as what compaction leaves behind, status 5 over a copy of the last
** occupied record. The moves follow, in the mapped table, noting after
** every record moved how far they got. Each step can be done again without
** harm, so an open that finds a journal finishes the move before anything
** else reads the table. The moves are made in place: the journal costs 4
** bytes a slot plus one record, and no second copy of the table is written.
**
** Journal layout (32-bit little-endian words, then the 64-bit progress):
**     0   magic               "LUSORT01" or "LUCOMP01" (the kind, below);
**                             written last when the journal is made
**     8   recordSize, capacity, firstSlotOffset, L, n (records moved)
**    28   lastRecord          slot, after the move, of the record whose copy
**                             fills slots n .. L - 1 (they get status 5)
**    32   progress            see below
**    40   scratch record      the record parked while its cycle turns
**    40 + recordSize          perm[0 .. L - 1], or perm[0 .. n - 1] in order
**
** The two kinds:
**   LUSORT01  any permutation, followed cycle by cycle. progress =
**             leader << 32 | step: the cycles of leaders below leader are
**             done; step 0: nothing of this cycle moved yet; step j > 0:
**             scratch holds the leader's record and j - 1 records of its
**             cycle have moved.
**   LUCOMP01  records that keep their order, as compaction moves them:
**             perm[0 .. n - 1] rises, so perm[s] >= s, and the moves go up
**             from slot 0, each copying perm[s] over s. A move overwrites
**             no record that a later move (or this one, done again) still
**             reads, and the records read from stream through the table.
**             progress = s << 32: the moves into slots below s are done.
** progress JOURNAL_TRAILING: every record is in place, slots n .. L - 1 are
** being filled.
*/
#include "recfile/internal.h"

#include <cstring>
#include <vector>

#include "util/text.h"

enum {
    JOURNAL_RECORD_SIZE = 8,  /* the table's, as checked on resuming */
    JOURNAL_CAPACITY = 12,    /* likewise */
    JOURNAL_FIRST_SLOT = 16,  /* likewise */
    JOURNAL_COUNT = 20,       /* L: the permutation's length */
    JOURNAL_SORTED = 24,      /* n: the records moved */
    JOURNAL_LAST_RECORD = 28, /* lastRecord */
    JOURNAL_PROGRESS = 32,    /* 64-bit */
    JOURNAL_HEAD = 40,        /* the scratch record, then the permutation */
};
static const char CYCLES_MAGIC[8] = {'L', 'U', 'S', 'O', 'R', 'T', '0', '1'};
static const char IN_ORDER_MAGIC[8] = {'L', 'U', 'C', 'O', 'M', 'P', '0', '1'};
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

static int isInOrder(const Journal *j)
{
    return memcmp(j->map.view, IN_ORDER_MAGIC, 8) == 0;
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

/* Follows the cycles of a LUSORT01 journal from its progress on. Slots n and
** above are filled afterwards, so no record is written into them. */
static void runCycles(RecordFile *rf, const Journal *j)
{
    const uint8_t *head = j->map.view;
    const uint32_t size = rf->recordSize, count = getWord(head + JOURNAL_COUNT),
                   n = getWord(head + JOURNAL_SORTED);
    const uint8_t *permBytes = head + JOURNAL_HEAD + size;
    auto perm = [permBytes](uint32_t s) { return permAt(permBytes, s); };
    uint8_t *scratch = j->map.view + JOURNAL_HEAD;
    uint64_t progress = *journalProgress(j);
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
            if (to < n) memcpy(slotAt(rf, to), slotAt(rf, from), size);
            noteProgress(j, (uint64_t)leader << 32 | ++step);
        }
        visited[to] = 1;
        if (to < n) memcpy(slotAt(rf, to), scratch, size);
        noteProgress(j, (uint64_t)(leader + 1) << 32);
    }
}

/* Makes the moves of a LUCOMP01 journal from its progress on. */
static void runInOrder(RecordFile *rf, const Journal *j)
{
    const uint8_t *head = j->map.view;
    const uint32_t size = rf->recordSize, n = getWord(head + JOURNAL_SORTED);
    const uint8_t *permBytes = head + JOURNAL_HEAD + size;
    for (uint32_t s = (uint32_t)(*journalProgress(j) >> 32); s < n; s++) {
        uint32_t from = permAt(permBytes, s);
        if (from == s) continue;
        memcpy(slotAt(rf, s), slotAt(rf, from), size);
        noteProgress(j, (uint64_t)(s + 1) << 32);
    }
}

/* Moves the records along the journal's permutation, starting at (or
** resuming from) its progress, then fills slots n .. L - 1. */
static void runJournal(RecordFile *rf, const Journal *j)
{
    const uint8_t *head = j->map.view;
    const uint32_t size = rf->recordSize, count = getWord(head + JOURNAL_COUNT),
                   n = getWord(head + JOURNAL_SORTED);
    if (*journalProgress(j) != JOURNAL_TRAILING) {
        if (isInOrder(j))
            runInOrder(rf, j);
        else
            runCycles(rf, j);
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

/* Whether a LUSORT01 journal's permutation of count slots and its progress
** can be followed: every slot once (a damaged one could send a cycle walk
** round for ever), the leader within the table, and a cycle in progress
** turned from its smallest slot and no further than its length. */
static int cyclesAreWhole(const uint8_t *permBytes, uint32_t count, uint64_t progress)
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

/* Whether a LUCOMP01 journal can be followed: its n sources rise and lie
** within the count slots, and its progress is a slot up to n. */
static int inOrderIsWhole(const uint8_t *permBytes, uint32_t count, uint32_t n, uint64_t progress)
{
    for (uint32_t s = 0; s < n; s++) {
        uint32_t from = permAt(permBytes, s);
        if (from >= count || (s > 0 && from <= permAt(permBytes, s - 1))) return 0;
    }
    return progress == JOURNAL_TRAILING || ((uint32_t)progress == 0 && (progress >> 32) <= n);
}

void recoverJournal(RecordFile *rf)
{
    Journal j{OS_NO_FILE, OsMap{nullptr, 0, 0}, {0}};
    if (!journalPath(rf, &j) || !os_file_exists(j.path)) return;
    j.file = os_file_open(j.path, 1, OS_SHARE_NONE);
    if (j.file == OS_NO_FILE) return;
    if (os_map(j.file, 1, &j.map) && j.map.size >= JOURNAL_HEAD) {
        const uint8_t *h = j.map.view;
        uint32_t count = getWord(h + JOURNAL_COUNT), n = getWord(h + JOURNAL_SORTED);
        uint64_t progress = *journalProgress(&j);
        int inOrder = isInOrder(&j);
        uint64_t permLength = inOrder ? n : count;
        int good = (inOrder || memcmp(h, CYCLES_MAGIC, 8) == 0) &&
                   getWord(h + JOURNAL_RECORD_SIZE) == rf->recordSize &&
                   getWord(h + JOURNAL_CAPACITY) == rf->capacity &&
                   getWord(h + JOURNAL_FIRST_SLOT) == rf->firstSlotOffset &&
                   count <= rf->capacity && n <= count &&
                   getWord(h + JOURNAL_LAST_RECORD) < (n ? n : 1) &&
                   j.map.size >= JOURNAL_HEAD + rf->recordSize + 4 * permLength;
        const uint8_t *perm = h + JOURNAL_HEAD + rf->recordSize;
        good = good && (inOrder ? inOrderIsWhole(perm, count, n, progress)
                                : cyclesAreWhole(perm, count, progress));
        if (good && n) runJournal(rf, &j);
    }
    closeJournal(&j, 1);
}

int moveThroughJournal(RecordFile *rf, const std::vector<uint32_t> &perm, uint32_t n,
                       uint32_t lastRecord)
{
    uint32_t count = (uint32_t)perm.size();
    int inOrder = 1, moves = count > n;
    for (uint32_t s = 0; s < n; s++) {
        inOrder = inOrder && (s == 0 || perm[s] > perm[s - 1]);
        moves = moves || perm[s] != s;
    }
    if (!moves) return 1;

    Journal j{OS_NO_FILE, OsMap{nullptr, 0, 0}, {0}};
    if (!journalPath(rf, &j)) return 0;
    j.file = os_file_create(j.path);
    if (j.file == OS_NO_FILE) return 0;
    std::vector<uint8_t> head(JOURNAL_HEAD + rf->recordSize, 0);
    putWord(&head[JOURNAL_RECORD_SIZE], rf->recordSize);
    putWord(&head[JOURNAL_CAPACITY], rf->capacity);
    putWord(&head[JOURNAL_FIRST_SLOT], rf->firstSlotOffset);
    putWord(&head[JOURNAL_COUNT], count);
    putWord(&head[JOURNAL_SORTED], n);
    putWord(&head[JOURNAL_LAST_RECORD], lastRecord);
    /* The magic goes in last, so a journal cut short by a full disk or a
    ** kill is never taken for a move in progress. */
    size_t permLength = inOrder ? n : count;
    int ok = os_file_write(j.file, head.data(), head.size()) &&
             os_file_write(j.file, perm.data(), permLength * sizeof(uint32_t)) &&
             os_file_seek(j.file, 0, 0) == 0 &&
             os_file_write(j.file, inOrder ? IN_ORDER_MAGIC : CYCLES_MAGIC, 8) &&
             os_map(j.file, 1, &j.map);
    if (!ok) {
        closeJournal(&j, 1);
        return 0;
    }
    runJournal(rf, &j);
    closeJournal(&j, 1);
    return 1;
}
