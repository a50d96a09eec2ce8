/* record_file_util.h -- record files made for the tests of any module. */
#ifndef LUMORA_TEST_RECORD_FILE_UTIL_H
#define LUMORA_TEST_RECORD_FILE_UTIL_H

#include <string>
#include <vector>

#include "recfile/recfile.h"

/* Creates path with the given column codes, the way a new store is made, and
** leaves rf closed. Returns 1 when every step succeeded. */
int createFile(RecordFile &rf, const std::string &path, const std::vector<FieldType> &codes);

/* Rewrites the record file at path (as createFile leaves it) as a table of
** exactly these statuses: capacity statuses.size(), no spare slot, every
** field zero but column 1, which holds texts[s] where slot s has one (column
** 1 is then a text column). Returns 1 when the file was rewritten. */
int rewriteTable(const std::string &path, const std::vector<uint32_t> &statuses,
                 const std::vector<std::string> &texts = {});

/* capacity statuses, `used` of them 10 and spread over the table (the first
** slot among them), the others 0. */
std::vector<uint32_t> spreadStatuses(uint32_t capacity, uint32_t used);

#endif
