/* oracle.cpp -- the straightforward record file algorithms of oracle.h. */
#include "oracle.h"

#include <cstring>
#include <string>

#include "os/os.h"
#include "recfile/recfile.h"
#include "util/text.h"

static uint32_t getWord(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
           (uint32_t)b[at + 3] << 24;
}

static void putWord(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

static size_t slotOffset(const OracleFile &o, uint32_t slot)
{
    return o.firstSlot + (size_t)slot * o.recordSize;
}

// Derives the layout from the words at 1356 (column count) and 1360 (capacity) and from the column
// codes from 1444 on; it also runs after every resize in oracle_apply_capacity_policy, so a growth
// or a shrink clears keepCapacity just as an open would.
static void reload(OracleFile &o)
{
    o.columnCount = getWord(o.bytes, 1356);
    o.capacity = getWord(o.bytes, 1360);
    o.firstSlot = 1444 + 8 * o.columnCount;
    o.recordSize = 4;
    for (uint32_t k = 0; k < o.columnCount; k++)
        o.recordSize += recfile_type_size(getWord(o.bytes, 1444 + 8 * k));
    o.keepCapacity = 0;
    oracle_count_used(o);
}

void oracle_load(OracleFile &o, const std::vector<uint8_t> &bytes)
{
    o.bytes = bytes;
    reload(o);
}

uint32_t oracle_status(const OracleFile &o, uint32_t slot)
{
    return getWord(o.bytes, slotOffset(o, slot));
}

void oracle_set_status(OracleFile &o, uint32_t slot, uint32_t status)
{
    putWord(o.bytes, slotOffset(o, slot), status);
    if (!o.batchMode) oracle_count_used(o);
}

uint32_t oracle_count_used(OracleFile &o)
{
    o.usedCount = 0;
    for (uint32_t s = 0; s < o.capacity; s++)
        o.usedCount += oracle_status(o, s) == 10;
    return o.usedCount;
}

uint32_t oracle_count_occupied(const OracleFile &o)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < o.capacity; s++)
        n += oracle_status(o, s) > 9;
    return n;
}

static void copySlot(OracleFile &o, uint32_t from, uint32_t to)
{
    memmove(&o.bytes[slotOffset(o, to)], &o.bytes[slotOffset(o, from)], o.recordSize);
}

// Each pass moves the first occupied slot that follows a free one back by one slot, marks its old
// place 5 and starts again from slot 0: statuses 5, 5, 10 become 5, 10, 5 and then 10, 5, 5.
// Records keep their order, and batch mode spares a recount on every move.
int32_t oracle_compact(OracleFile &o)
{
    if (o.usedCount == 0) return 0;
    int32_t saved = o.batchMode;
    o.batchMode = 1;
    uint32_t i = 0;
    int64_t lastFree = -1;
    while (i != o.capacity) {
        uint32_t st = oracle_status(o, i);
        if (st <= 9) {
            lastFree = i;
            i++;
        } else if (lastFree == -1) {
            i++;
        } else {
            copySlot(o, i, (uint32_t)lastFree);
            oracle_set_status(o, (uint32_t)lastFree, st);
            oracle_set_status(o, i, 5);
            i = 0;
            lastFree = -1;
        }
    }
    o.batchMode = saved;
    oracle_count_used(o);
    return 1;
}

int32_t oracle_apply_capacity_policy(OracleFile &o)
{
    if (o.usedCount == 0) return 0;
    uint32_t occupied = oracle_count_occupied(o);
    uint32_t freeSlots = o.capacity - occupied;
    uint32_t percent = (uint32_t)((uint64_t)occupied * 100 / o.capacity);
    // Growth adds max(occupied / 16, 10) zeroed slots: 200 occupied of 210 is 95% and grows by 12
    // to 222. Otherwise a table of more than 50 slots that is under 70% occupied, unless
    // keepCapacity is set, is compacted and loses its last 10 slots: 30 of 60 becomes 50.
    if (percent > 90 || freeSlots < 10) {
        uint32_t n = occupied / 16 > 10 ? occupied / 16 : 10;
        o.bytes.resize(o.bytes.size() + (size_t)n * o.recordSize, 0);
        putWord(o.bytes, 1360, o.capacity + n);
        reload(o);
    } else if (percent < 70 && o.capacity > 50 && !o.keepCapacity) {
        oracle_compact(o);
        uint32_t capacity = o.capacity - 10;
        // The file is cut right after the new last slot, so any bytes past the old capacity go
        // too.
        o.bytes.resize(slotOffset(o, capacity));
        putWord(o.bytes, 1360, capacity);
        reload(o);
    }
    return 1;
}

int32_t oracle_allocate(OracleFile &o)
{
    oracle_apply_capacity_policy(o);
    int32_t taken = -1;
    for (uint32_t s = 0; s < o.capacity; s++) {
        uint32_t st = oracle_status(o, s);
        // Only statuses 0 and 5 are reused; 7 and 9 count as free for compaction but are never
        // handed out.
        if (st == 0 || st == 5) {
            putWord(o.bytes, slotOffset(o, s), 10);
            taken = (int32_t)s;
            break;
        }
    }
    if (!o.batchMode) oracle_count_used(o);
    return taken;
}

/* Column k of slot as the sort compares it: integers as decimal text. */
static std::string render(const OracleFile &o, uint32_t slot, uint32_t k)
{
    // Column k is numbered from 1; code 0 reads one unsigned byte, code 1 two, and other codes
    // under 10 a signed 32-bit word.
    uint32_t code = getWord(o.bytes, 1444 + 8 * (k - 1));
    size_t at = getWord(o.bytes, 1448 + 8 * (k - 1)) + (size_t)slot * o.recordSize;
    if (code < 10) {
        int32_t v = code == 0   ? o.bytes[at]
                    : code == 1 ? (int32_t)(o.bytes[at] | o.bytes[at + 1] << 8)
                                : (int32_t)getWord(o.bytes, at);
        char text[12];
        format_decimal(v, text);
        return text;
    }
    uint32_t size = recfile_type_size(code);
    std::string text((const char *)&o.bytes[at], size - 1);
    return std::string(text.c_str());
}

int32_t oracle_sort(OracleFile &o, uint32_t k)
{
    if (o.capacity <= 2 || k == 0 || k > o.columnCount || o.usedCount == 0) return 0;
    oracle_compact(o);
    std::vector<uint8_t> scratch(o.recordSize);
    int32_t saved = o.batchMode;
    o.batchMode = 1;
    // A bubble sort over the compacted table that swaps whole records whenever os_compare_locale
    // puts the left one after the right, so integers order as their decimal text; each pass ends
    // at the last swap of the pass before.
    uint32_t limit = o.capacity - 1, lastSwap = 0;
    for (;;) {
        for (uint32_t i = 1; i <= limit; i++) {
            if (oracle_status(o, i - 1) <= 9 || oracle_status(o, i) <= 9) continue;
            std::string a = render(o, i - 1, k), b = render(o, i, k);
            if (os_compare_locale(a.c_str(), b.c_str()) > 0) {
                memcpy(scratch.data(), &o.bytes[slotOffset(o, i - 1)], o.recordSize);
                copySlot(o, i, i - 1);
                memcpy(&o.bytes[slotOffset(o, i)], scratch.data(), o.recordSize);
                lastSwap = i;
            }
        }
        if (!lastSwap) break;
        limit = lastSwap;
        lastSwap = 0;
    }
    o.batchMode = saved;
    return 1;
}
