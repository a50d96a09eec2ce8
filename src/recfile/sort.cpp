/* sort.cpp -- the sort, and the journal that lets its moves survive a kill.
**
** Layout of this file: the collation keys; moving records along a
** permutation; the radix sort of the keys; the journal (its layout, running
** it, checking it, resuming it on open, writing it); recfile_sort, which
** finds the order and has the journal move the records.
*/
#include "recfile/internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "util/text.h"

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

void recoverJournal(RecordFile *rf)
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
        good = memcmp(h, JOURNAL_MAGIC, 8) == 0 &&
               getWord(h + JOURNAL_RECORD_SIZE) == rf->recordSize &&
               getWord(h + JOURNAL_CAPACITY) == rf->capacity &&
               getWord(h + JOURNAL_FIRST_SLOT) == rf->firstSlotOffset && count <= rf->capacity &&
               n <= count && getWord(h + JOURNAL_LAST_RECORD) < (n ? n : 1) &&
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
            if (!recfile_is_occupied(statusOf(rf, s))) continue;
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
            if (!recfile_is_occupied(statusOf(rf, s))) perm[to++] = s;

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
