/* fuzz_history.cpp -- libFuzzer target for the answer journal.
**
** An input is the content of "LHistory.lbf". It is read from memory and
** from a file, which must agree; every record handed out must be in range
** with terminated texts. A journal that reads is opened for appending (its
** torn tail cut off) and given one more record: reading it again must give
** the same records plus that one, and nothing left over. A damaged one must
** be left untouched by the open. Checksums keep the fuzzer from making new
** records, so the input is also read as a run of 180-byte record bodies,
** each sealed with its checksum behind a sound header: those records go
** through the status rule and the report, which must hold whatever texts,
** times and verdicts come.
*/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "progress/history.h"
#include "progress/report.h"
#include "progress/status.h"

namespace fs = std::filesystem;

static std::string g_path; /* the scratch journal of this process */

static void collect(void *ctx, const HistoryEntry *e)
{
    if (e->learner >= HISTORY_LEARNERS || e->verdict < HISTORY_CORRECT ||
        e->verdict > HISTORY_RESET || memchr(e->word, 0, sizeof e->word) == nullptr ||
        memchr(e->name, 0, sizeof e->name) == nullptr)
        abort();
    static_cast<std::vector<HistoryEntry> *>(ctx)->push_back(*e);
}

static bool same(const HistoryEntry &a, const HistoryEntry &b)
{
    return a.time == b.time && a.responseMs == b.responseMs && a.learner == b.learner &&
           a.verdict == b.verdict && strcmp(a.word, b.word) == 0 && strcmp(a.name, b.name) == 0;
}

static std::vector<uint8_t> fileBytes()
{
    std::ifstream in(g_path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

/* The status rule and the report over the records, with a word list made
** of their words and a clock from their first and last records. */
static void analyse(const std::vector<HistoryEntry> &records)
{
    ProgressHistory progress;
    std::vector<StoreWord> words;
    for (const HistoryEntry &e : records) {
        progress_history_add(&progress, &e);
        if (words.size() < 40) words.push_back(StoreWord{e.word, e.responseMs % 7, 0});
    }
    int64_t now = records.empty() ? 0 : records.back().time;
    int32_t offset = records.empty() ? 0 : (int32_t)(records[0].responseMs % 1681) - 840;
    ProgressClock clock{now, offset};
    std::vector<LearnerProgress> learners;
    for (uint32_t l = 0; l < HISTORY_LEARNERS; l++) {
        learners.push_back(
            progress_learner(progress, l, records.empty() ? "" : records[0].name, words, clock));
        const LearnerProgress &p = learners.back();
        uint32_t counted = 0;
        for (uint32_t c : p.statusCount)
            counted += c;
        if (counted != words.size() || p.weeks.size() > PROGRESS_WEEKS ||
            p.practise.size() > PRACTISE_WORDS)
            abort();
    }
    std::string page = progress_report_html(learners, clock);
    std::string csv = progress_report_csv(learners, clock);
    if (page.find("<script") != std::string::npos) abort();
}

/* The journal's own checks on the input as it is. Returns its records. */
static std::vector<HistoryEntry> checkJournal(const uint8_t *data, size_t size)
{
    std::vector<HistoryEntry> fromMemory, fromFile;
    HistoryScan memoryScan, fileScan;
    int read = history_read_bytes(data, size, collect, &fromMemory, &memoryScan);
    {
        std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }
    if (history_read(g_path.c_str(), collect, &fromFile, &fileScan) != read) abort();
    if (fromFile.size() != fromMemory.size() || memoryScan.records != fromMemory.size() ||
        fileScan.records != memoryScan.records || fileScan.damaged != memoryScan.damaged ||
        fileScan.tailBytes != memoryScan.tailBytes)
        abort();
    for (size_t i = 0; i < fromFile.size(); i++)
        if (!same(fromFile[i], fromMemory[i])) abort();

    HistoryFile h;
    int opened = history_open(&h, g_path.c_str());
    if (read == HISTORY_DAMAGED) {
        if (opened != HISTORY_DAMAGED) abort();
        std::vector<uint8_t> after = fileBytes();
        if (after.size() != size || (size && memcmp(after.data(), data, size) != 0)) abort();
        return fromMemory;
    }
    if (opened != HISTORY_OK) abort();
    HistoryEntry extra;
    history_entry(&extra, 1760000000, 2, HISTORY_SKIP, 42, "extra", "Fuzz");
    if (!history_append(&h, &extra)) abort();
    history_close(&h);
    std::vector<HistoryEntry> again;
    HistoryScan scan;
    if (history_read(g_path.c_str(), collect, &again, &scan) != HISTORY_OK) abort();
    if (again.size() != fromFile.size() + 1 || scan.damaged != fileScan.damaged ||
        scan.tailBytes != 0 || !same(again.back(), extra))
        abort();
    for (size_t i = 0; i < fromFile.size(); i++)
        if (!same(again[i], fromFile[i])) abort();
    return fromMemory;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / ("lumora-fuzz-history-" + std::to_string(rd()));
    fs::create_directories(dir);
    g_path = (dir / HISTORY_FILE_NAME).string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<HistoryEntry> records = checkJournal(data, size);

    const size_t body = HISTORY_RECORD_SIZE - 4;
    std::vector<uint8_t> sealed(HISTORY_HEADER_SIZE);
    history_encode_header(sealed.data());
    for (size_t at = 0; at + body <= size; at += body) {
        sealed.insert(sealed.end(), data + at, data + at + body);
        uint32_t crc = history_crc32(data + at, body);
        for (int i = 0; i < 4; i++)
            sealed.push_back((uint8_t)(crc >> (8 * i)));
    }
    if (history_read_bytes(sealed.data(), sealed.size(), collect, &records, nullptr) != HISTORY_OK)
        abort();
    analyse(records);
    return 0;
}
