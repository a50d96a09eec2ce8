/* record_file_util.cpp -- record files made for the tests of any module. */
#include "record_file_util.h"

#include "util/text.h"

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
