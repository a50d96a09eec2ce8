/* fixture.cpp -- record files for the record file tests. */
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "util/text.h"

// Going by recfile_type_size (code 12 is 64 bytes, 2 is 4, 13 is 300), a record is 4 + 64 + 12 * 4
// + 300 = 416 bytes, the size the format tests expect.
const std::vector<FieldType> kWordSchema = {12, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 13};

std::unique_ptr<RecordFile> newHandle()
{
    std::unique_ptr<RecordFile> rf(new RecordFile);
    memset(rf.get(), 0, sizeof *rf);
    return rf;
}

OpenFile::OpenFile(const std::vector<FieldType> &codes)
{
    // reopen closes the handle before opening, so the file ends up mapped for writing whatever
    // state createFile left the handle in.
    EXPECT_EQ(createFile(rf, path, codes), 1);
    reopen();
}

void OpenFile::reopen()
{
    recfile_close(&rf);
    // recfile_close clears writeAccess, so it has to be set again after every close for the open
    // to map the file writable.
    rf.writeAccess = 1;
    EXPECT_NE(recfile_open(&rf), nullptr);
}

void OpenFile::fill(const std::vector<uint32_t> &statuses)
{
    for (size_t s = 0; s < statuses.size(); s++)
        ASSERT_EQ(recfile_allocate(&rf), (int32_t)s);
    for (size_t s = 0; s < statuses.size(); s++)
        ASSERT_EQ(recfile_set_status(&rf, (uint32_t)s, statuses[s]), 1);
}

std::vector<uint8_t> OpenFile::bytes()
{
    recfile_close(&rf);
    // The bytes are read only while the handle is closed, so they are the file as the library left
    // it on disk.
    std::vector<uint8_t> b = readFileBytes(path);
    reopen();
    return b;
}

uint32_t OpenFile::status(uint32_t slot) const
{
    const uint8_t *p = rf.base + rf.firstSlotOffset + (size_t)slot * rf.recordSize;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void OpenFile::setText(uint32_t slot, uint32_t k, const std::string &text)
{
    text_copy(rf.textValue, sizeof rf.textValue, text.c_str());
    EXPECT_GE(recfile_write_field(&rf, slot, k), 10);
}

void OpenFile::setInt(uint32_t slot, uint32_t k, int32_t value)
{
    rf.intValue = value;
    int32_t code = recfile_write_field(&rf, slot, k);
    EXPECT_TRUE(code >= 0 && code < 10);
}

std::string OpenFile::text(uint32_t slot, uint32_t k)
{
    EXPECT_GE(recfile_read_field(&rf, slot, k), 10);
    return rf.textValue;
}
