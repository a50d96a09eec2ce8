/* record_file_util.h -- record files made for the tests of any module. */
#ifndef LUMORA_TEST_RECORD_FILE_UTIL_H
#define LUMORA_TEST_RECORD_FILE_UTIL_H

#include <string>
#include <vector>

#include "recfile/recfile.h"

/* Creates path with the given column codes, the way a new store is made, and
** leaves rf closed. Returns 1 when every step succeeded. */
int createFile(RecordFile &rf, const std::string &path, const std::vector<FieldType> &codes);

#endif
