/* sort.cpp -- the sort.
**
** Layout of this file: the collation keys; moving records along a
** permutation; the radix sort of the keys; recfile_sort, which finds the
** order and has the journal (journal.cpp) move the records.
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

        if (!moveThroughJournal(rf, perm, n, lastRecord)) {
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
