/* fixture.h -- record files for the record file tests. */
#ifndef LUMORA_TEST_RECFILE_FIXTURE_H
#define LUMORA_TEST_RECFILE_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "recfile/recfile.h"
#include "record_file_util.h"
#include "testutil.h"

/* The word store's columns: word, spare, attempts and correct answers of five
** learners, spare, notes. */
extern const std::vector<FieldType> kWordSchema;

/* A fresh handle record, zeroed as a process-wide record would be. */
std::unique_ptr<RecordFile> newHandle();

/* A temporary folder with one record file in it, opened for writing. The
** handle is closed before the folder goes, as Windows needs. */
struct OpenFile {
    TempDir dir;
    std::unique_ptr<RecordFile> handle = newHandle();
    RecordFile &rf = *handle;
    std::string path = dir.file("test.lbf");

    explicit OpenFile(const std::vector<FieldType> &codes);
    ~OpenFile() { recfile_close(&rf); }

    /* Allocates a slot for each status in turn and then sets that status,
    ** so a new table holds exactly these statuses from slot 0 on. */
    void fill(const std::vector<uint32_t> &statuses);
    void reopen();
    std::vector<uint8_t> bytes(); /* the file's bytes, read after a close and reopen */
    uint32_t status(uint32_t slot) const;
    void setText(uint32_t slot, uint32_t k, const std::string &text);
    void setInt(uint32_t slot, uint32_t k, int32_t value);
    std::string text(uint32_t slot, uint32_t k);
};

#endif
