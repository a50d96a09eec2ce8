/* fuzz_recfile.cpp -- libFuzzer target for the record file library.
**
** An input is a script and a file: byte 0 gives the script's length L, bytes
** 1 .. L are the script and the rest is written to a file, which is opened as
** a record file; the script then drives navigation, search, field access,
** allocation, deletion, compaction, the capacity policy and the sort. With
** bit 0x40 of the script's first byte the script first lays a move journal
** (a sort's or a compaction's) beside the file, which the open resumes or
** drops.
**
** With LUMORA_FUZZ_SEEDS=<folder> in the environment the target writes its
** seed inputs, files made by the library itself, into that folder and exits.
*/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "recfile/recfile.h"
#include "util/text.h"

namespace fs = std::filesystem;

static std::string g_path;                       /* the scratch record file of this process */
static RecordFile g_rf;                          /* the handle every input works through */
static const uint64_t kMaxFileBytes = 32u << 20; /* growth beyond this is skipped */

/* Hands out script bytes; zeros once the script is used up. */
struct Script {
    const uint8_t *p;
    size_t n;
    uint8_t byte() { return n ? (n--, *p++) : 0; }
    uint32_t word() { return byte() | (uint32_t)byte() << 8; }
};

static void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)data, (std::streamsize)size);
}

static uint32_t pickSlot(Script &s)
{
    uint8_t how = s.byte();
    if (how == 0xFF) return 0xFFFFFFFFu - s.byte(); /* -1 and other huge numbers */
    return s.word() % (g_rf.capacity + 3);
}

static uint32_t pickColumn(Script &s)
{
    return s.byte() % (g_rf.columnCount + 2);
}

static uint32_t pickStatus(Script &s)
{
    static const uint32_t statuses[] = {0, 5, 7, 9, 10, 11, 12, 0xFFFFFFFFu};
    uint8_t b = s.byte();
    return b < 200 ? statuses[b % 8] : b;
}

static void pickText(Script &s, char *out, size_t size)
{
    size_t n = s.byte() % 12;
    if (n >= size) n = size - 1;
    for (size_t i = 0; i < n; i++)
        out[i] = (char)s.byte();
    out[n] = 0;
}

static int growthFits()
{
    uint64_t slots = (uint64_t)g_rf.capacity + g_rf.capacity / 16 + 10;
    return (uint64_t)g_rf.recordSize * slots < kMaxFileBytes;
}

static void walkAll()
{
    for (int32_t s = recfile_used_after(&g_rf, -1); s != -1; s = recfile_used_after(&g_rf, s)) {
        for (uint32_t k = 1; k <= g_rf.columnCount; k++)
            recfile_read_field(&g_rf, (uint32_t)s, k);
    }
    for (int32_t s = recfile_find_next_match(&g_rf, -1); s != -1;)
        s = recfile_find_next_match(&g_rf, s);
}

static void reopen(int writable)
{
    recfile_close(&g_rf);
    g_rf.writeAccess = writable;
    recfile_open(&g_rf);
}

static void runStep(Script &s)
{
    switch (s.byte() % 16) {
    case 0:
        if (!growthFits()) break;
        if (s.byte() & 1) {
            recfile_allocate(&g_rf);
        } else {
            int32_t slot = recfile_reserve_slot(&g_rf);
            if (slot >= 0) recfile_set_status(&g_rf, (uint32_t)slot, SLOT_USED);
        }
        break;
    case 1:
        if (growthFits()) recfile_allocate_cleared(&g_rf, s.byte() % 3);
        break;
    case 2: {
        uint32_t slot = pickSlot(s);
        recfile_set_status(&g_rf, slot, pickStatus(s));
        break;
    }
    case 3: recfile_compact(&g_rf); break;
    case 4: recfile_sort(&g_rf, pickColumn(s)); break;
    case 5:
        pickText(s, g_rf.searchKey, sizeof g_rf.searchKey);
        walkAll();
        break;
    case 6: {
        pickText(s, g_rf.searchKey, sizeof g_rf.searchKey);
        int32_t from = (int32_t)pickSlot(s);
        for (int i = 0; i < 64 && from != -1; i++)
            from = recfile_find_prev_match(&g_rf, from);
        recfile_record_matches(&g_rf, pickSlot(s));
        break;
    }
    case 7:
        pickText(s, g_rf.searchKey, sizeof g_rf.searchKey);
        recfile_find_value_forward(&g_rf, pickSlot(s), pickColumn(s));
        recfile_find_value_backward(&g_rf, pickColumn(s));
        break;
    case 8: {
        uint32_t slot = pickSlot(s), k = pickColumn(s);
        if (s.byte() & 1) {
            g_rf.intValue = (int32_t)(s.word() | s.word() << 16);
            memset(g_rf.textValue, 'x', sizeof g_rf.textValue - 1);
            g_rf.textValue[sizeof g_rf.textValue - 1] = 0;
            recfile_write_field(&g_rf, slot, k);
        } else {
            recfile_read_field(&g_rf, slot, k);
        }
        break;
    }
    case 9: {
        int32_t slot = (int32_t)pickSlot(s);
        recfile_next_used(&g_rf, slot);
        recfile_prev_used(&g_rf, slot);
        recfile_ordinal(&g_rf, slot);
        recfile_nth_used(&g_rf, s.byte());
        recfile_last_used(&g_rf);
        recfile_get_status(&g_rf, (uint32_t)slot);
        recfile_raw_status(&g_rf, (uint32_t)slot);
        recfile_used_after(&g_rf, slot);
        recfile_find_status(&g_rf, pickStatus(s), pickSlot(s));
        recfile_capacity_change(&g_rf);
        recfile_is_compact(&g_rf);
        break;
    }
    case 10:
        if (growthFits()) recfile_apply_capacity_policy(&g_rf);
        break;
    case 11:
        recfile_count_used(&g_rf);
        recfile_count_occupied(&g_rf);
        break;
    case 12: g_rf.batchMode = !g_rf.batchMode; break;
    case 13:
        if (s.byte() & 1)
            g_rf.keepCapacity = !g_rf.keepCapacity;
        else
            recfile_defer_cut(&g_rf, !g_rf.deferCut);
        break;
    case 14: reopen(s.byte() & 1); break;
    case 15: {
        char title[RECFILE_TITLE_SIZE + 1];
        pickText(s, title, sizeof title);
        recfile_set_title(&g_rf, title);
        recfile_get_title(&g_rf);
        recfile_set_header_value(&g_rf, (int32_t)s.word());
        uint32_t a = pickSlot(s), b = pickSlot(s);
        recfile_copy_record(&g_rf, a, b);
        recfile_clear_record(&g_rf, pickSlot(s));
        break;
    }
    }
}

/* A move journal beside the file, as a sort or a compaction killed in its
** move leaves it: the file's own layout in its header, the rest from the
** script. The move is mostly a true permutation (for a compaction's kind,
** sources that rise), which the script may then damage, so that both the
** resumed move and the checks of a damaged journal are reached. */
static void writeJournal(Script &s, uint32_t capacity, uint32_t recordSize, uint32_t firstSlot)
{
    if (capacity == 0 || capacity > 4096 || recordSize > 64 * 1024) return;
    uint32_t count = s.word() % (capacity + 1), sorted = count ? s.word() % (count + 1) : 0;
    std::vector<uint32_t> perm(count);
    for (uint32_t i = 0; i < count; i++)
        perm[i] = i;
    for (uint32_t i = count; i > 1; i--)
        std::swap(perm[i - 1], perm[s.word() % i]);
    uint8_t damage = s.byte();
    int inOrder = damage & 32;
    if (inOrder) std::sort(perm.begin(), perm.begin() + sorted);
    if ((damage & 1) && count) perm[s.word() % count] = s.word() % (count + 2);
    uint32_t lastRecord = damage & 2 ? s.word() : (sorted ? s.word() % sorted : 0);
    uint64_t progress = ~(uint64_t)0;
    if (inOrder && !(damage & 4))
        progress = (uint64_t)(s.word() % (sorted + 1)) << 32 | (damage & 64 ? s.byte() : 0);
    else if (!(damage & 4))
        progress = (uint64_t)(s.word() % (count + 1)) << 32 | s.word() % (count + 2);

    std::vector<uint8_t> j(40 + recordSize + 4 * (size_t)count);
    memcpy(j.data(), damage & 8 ? "LUSORT00" : inOrder ? "LUCOMP01" : "LUSORT01", 8);
    uint32_t words[6] = {recordSize, capacity, firstSlot, count, sorted, lastRecord};
    memcpy(&j[8], words, sizeof words);
    memcpy(&j[32], &progress, 8);
    for (uint32_t i = 0; i < recordSize; i++)
        j[40 + i] = s.byte();
    if (count) memcpy(&j[40 + recordSize], perm.data(), 4 * (size_t)count);
    size_t keep = damage & 16 ? j.size() - s.byte() % (j.size() + 1) : j.size();
    writeFile(g_path + " Sort", j.data(), keep);
}

/* Seeds: files made by the library, each behind a short script. */
static std::vector<uint8_t> seedOf(const std::string &path, const std::vector<uint8_t> &script)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::vector<uint8_t> seed;
    seed.push_back((uint8_t)script.size());
    seed.insert(seed.end(), script.begin(), script.end());
    seed.insert(seed.end(), file.begin(), file.end());
    return seed;
}

static void makeFile(RecordFile *rf, const std::string &path, const std::vector<FieldType> &codes)
{
    memset(rf, 0, sizeof *rf);
    text_copy(rf->fileName, sizeof rf->fileName, path.c_str());
    rf->columnCount = (uint32_t)codes.size();
    recfile_create(rf);
    for (size_t k = 0; k < codes.size(); k++)
        recfile_define_column(rf, (uint32_t)k + 1, codes[k]);
    recfile_finalise_layout(rf);
    recfile_close(rf);
    rf->writeAccess = 1;
    recfile_open(rf);
}

static void writeSeeds(const char *folder)
{
    static RecordFile rf;
    std::string path = (fs::path(folder) / "scratch.lbf").string();
    struct Seed {
        const char *name;
        std::vector<FieldType> codes;
        int records;
        std::vector<uint8_t> script;
    } seeds[] = {
        {"one-column", {2}, 0, {}},
        {"words",
         {12, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 13},
         6,
         {5, 2, 't', 'h', 4, 1, 2, 0, 1, 5, 3, 0, 0, 2}},
        {"all-types", {0, 1, 2, 3, 4, 7, 10, 11, 12, 13, 14, 200}, 3, {8, 1, 0, 0, 3, 4, 1}},
        {"shrinking", {0}, 60, {2, 0, 3, 5, 2, 0, 9, 5, 0, 10, 0}},
        /* A journal over the six words: a move of six slots resumed at slot
        ** 1, step 2 (the script's 0x40 lays it). */
        {"journal", {12, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 13}, 6, {0x40, 6, 0, 6, 0, 1, 0, 4,
                                                                      0,    2, 0, 3, 0, 1, 0, 0,
                                                                      0,    0, 1, 0, 2, 0}},
        /* A compaction's journal over them: five records moved up from
        ** slot 0, resumed at slot 1 (damage bit 32 picks the kind). */
        {"compaction-journal",
         {12, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 13},
         6,
         {0x40, 6, 0, 5, 0, 1, 0, 4, 0, 2, 0, 3, 0, 1, 0, 32, 0, 0, 1, 0}},
    };
    const char *words[] = {"the", "Then", "other", "apple", "co-op", "12"};
    for (const Seed &s : seeds) {
        makeFile(&rf, path, s.codes);
        for (int i = 0; i < s.records; i++) {
            int32_t slot = recfile_allocate(&rf);
            if (slot < 0) break;
            text_copy(rf.textValue, sizeof rf.textValue, words[i % 6]);
            rf.intValue = i * 7;
            for (uint32_t k = 1; k <= rf.columnCount; k++) {
                recfile_write_field(&rf, (uint32_t)slot, k);
                text_copy(rf.textValue, sizeof rf.textValue, words[(i + k) % 6]);
            }
            if (i % 3 == 2) recfile_set_status(&rf, (uint32_t)slot, SLOT_DELETED);
        }
        recfile_close(&rf);
        std::vector<uint8_t> seed = seedOf(path, s.script);
        writeFile((fs::path(folder) / s.name).string(), seed.data(), seed.size());
    }
    fs::remove(path);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *folder = getenv("LUMORA_FUZZ_SEEDS")) {
        writeSeeds(folder);
        exit(0);
    }
    std::random_device rd;
    g_path =
        (fs::temp_directory_path() / ("lumora-fuzz-" + std::to_string(rd()) + ".lbf")).string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t scriptSize = size ? data[0] : 0;
    if (scriptSize > size - (size ? 1 : 0)) scriptSize = size ? size - 1 : 0;
    Script script{size ? data + 1 : data, scriptSize};
    size_t fileStart = size ? 1 + scriptSize : 0;
    writeFile(g_path, data + fileStart, size - fileStart);

    memset(&g_rf, 0, sizeof g_rf);
    text_copy(g_rf.fileName, sizeof g_rf.fileName, g_path.c_str());
    g_rf.writeAccess = !(scriptSize && (data[1] & 0x80));
    if (recfile_open_plain(&g_rf)) {
        uint32_t capacity = g_rf.capacity, recordSize = g_rf.recordSize;
        uint32_t firstSlot = g_rf.firstSlotOffset;
        recfile_close(&g_rf);
        if (scriptSize && (data[1] & 0x40)) {
            script.byte(); /* the flag itself */
            writeJournal(script, capacity, recordSize, firstSlot);
        }
    }
    g_rf.writeAccess = !(scriptSize && (data[1] & 0x80));
    std::error_code ec;
    if (!recfile_open(&g_rf)) {
        fs::remove(g_path, ec);
        fs::remove(g_path + " Sort", ec);
        return 0;
    }

    for (int steps = 0; script.n && steps < 200; steps++)
        runStep(script);
    strcpy(g_rf.searchKey, "a");
    walkAll();
    recfile_compact(&g_rf);
    recfile_sort(&g_rf, 1);
    walkAll();
    recfile_close(&g_rf);
    /* libFuzzer may end the process without running exit handlers. */
    fs::remove(g_path, ec);
    fs::remove(g_path + " Sort", ec);
    return 0;
}
