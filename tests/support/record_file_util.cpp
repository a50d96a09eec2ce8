/* record_file_util.cpp -- record files made for the tests of any module. */
#include "record_file_util.h"

#include <algorithm>
#include <cstring>

#include "testutil.h"
#include "util/text.h"

// Copies path into rf, then creates the file, numbers the columns from 1 in the order of codes and
// fixes the layout. The &= lets a failed column still run the remaining steps and close rf, yet
// makes the result 0; a failed create returns 0 at once.
int createFile(RecordFile &rf, const std::string &path, const std::vector<FieldType> &codes)
{
    text_copy(rf.fileName, sizeof rf.fileName, path.c_str());
    rf.columnCount = (uint32_t)codes.size();
    if (!recfile_create(&rf)) return 0;
    int ok = 1;
    for (size_t k = 0; k < codes.size(); k++)
        ok &= recfile_define_column(&rf, (uint32_t)k + 1, codes[k]);
    ok &= recfile_finalise_layout(&rf);
    recfile_close(&rf);
    return ok;
}

int rewriteTable(const std::string &path, const std::vector<uint32_t> &statuses,
                 const std::vector<std::string> &texts)
{
    // Stores v low byte first, so 10 becomes the bytes 0A 00 00 00, the order wordAt reads back.
    auto put = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(v >> (8 * i));
    };
    std::vector<uint8_t> b = readFileBytes(path);
    if (b.size() < RECFILE_TABLE_OFFSET) return 0;
    uint32_t columns = wordAt(b, RECFILE_COUNT_OFFSET);
    // Each column has an 8-byte table entry and the slots begin right after the table; a record is
    // a 4-byte status plus every column's size.
    size_t first = RECFILE_TABLE_OFFSET + 8 * (size_t)columns, record = 4;
    if (b.size() < first) return 0;
    for (uint32_t k = 0; k < columns; k++)
        record += recfile_type_size(wordAt(b, RECFILE_TABLE_OFFSET + 8 * k));
    // Column 1's size caps each copied text at textSize - 1 bytes, so the zero fill leaves at
    // least one terminating zero.
    uint32_t textSize = recfile_type_size(wordAt(b, RECFILE_TABLE_OFFSET));
    // Cutting back to first drops every old slot; the next resize then appends exactly
    // statuses.size() zeroed records.
    b.resize(first);
    b.resize(first + statuses.size() * record, 0);
    put(b, RECFILE_CAPACITY_OFFSET, (uint32_t)statuses.size());
    for (size_t s = 0; s < statuses.size(); s++) {
        put(b, first + s * record, statuses[s]);
        if (s < texts.size())
            memcpy(&b[first + s * record + 4], texts[s].c_str(),
                   std::min<size_t>(texts[s].size(), textSize - 1));
    }
    writeFileBytes(path, b);
    return 1;
}

std::vector<uint32_t> spreadStatuses(uint32_t capacity, uint32_t used)
{
    std::vector<uint32_t> statuses(capacity, 0);
    for (uint32_t i = 0; i < used; i++)
        statuses[(uint64_t)i * capacity / used] = SLOT_USED;
    return statuses;
}
