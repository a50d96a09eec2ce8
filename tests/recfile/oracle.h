/* oracle.h -- the straightforward record file algorithms, on a file image in
** memory: allocation with the capacity policy walking the whole table, the
** compaction that restarts after every move, and the bubble sort. The tests
** run them beside the library and compare the files byte for byte. */
#ifndef LUMORA_TEST_RECFILE_ORACLE_H
#define LUMORA_TEST_RECFILE_ORACLE_H

#include <cstdint>
#include <vector>

struct OracleFile {
    std::vector<uint8_t> bytes; /* the whole file */
    uint32_t columnCount = 0, capacity = 0, firstSlot = 0, recordSize = 0;
    uint32_t usedCount = 0; /* recounted after status changes unless batchMode */
    int32_t keepCapacity = 0, batchMode = 0;
};

/* Takes a file image as a fresh open would: layout read, usedCount counted,
** keepCapacity cleared. */
void oracle_load(OracleFile &o, const std::vector<uint8_t> &bytes);

uint32_t oracle_status(const OracleFile &o, uint32_t slot);
void oracle_set_status(OracleFile &o, uint32_t slot, uint32_t status);
uint32_t oracle_count_used(OracleFile &o);
uint32_t oracle_count_occupied(const OracleFile &o);
int32_t oracle_allocate(OracleFile &o);
int32_t oracle_apply_capacity_policy(OracleFile &o);
int32_t oracle_compact(OracleFile &o);
int32_t oracle_sort(OracleFile &o, uint32_t k);

#endif
