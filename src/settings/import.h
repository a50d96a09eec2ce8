/* import.h -- reading word files into a store, skipping the words it holds.
**
** An import file holds one word per line. CR, LF and CR LF each end a line
** (CR LF counts once) and a last line without an ending is a line too. Text is
** single-byte and taken byte for byte: no trimming, no case folding. Empty
** lines are skipped, and a word ends at a zero byte if it holds one. A word
** longer than the store's word column (63 characters) is cut to that length
** before anything else, so importing the same file twice adds nothing.
**
** A word is skipped as already stored when some used record holds in column 1
** a text that the user's collation reports equal to it and the record also
** matches the word as a search key (recfile_record_matches). The reader knows
** the store only as a record file with the words in column 1: a new word's
** record is made by the caller's writer (the engine's addWordRecord for the
** program, a plain one in the tests).
*/
#ifndef LUMORA_IMPORT_H
#define LUMORA_IMPORT_H

#include <cstdint>

#include "recfile/recfile.h"

enum {
    IMPORT_WORD_MAX = 63, /* characters the word column holds */
};

/* Stores word as a new used record of rf and returns its slot, or -1 when the
** store cannot take it. The slot is had by exactly one allocation, as
** recfile_allocate has it: one run of the capacity policy, then the first
** free slot. The import relies on that to follow the records that the
** policy's compaction moves. */
typedef int32_t (*ImportWriter)(RecordFile *rf, const char *word);

/* Imports the words of the file at path into rf, a word store open mapped for
** writing, handing each new word to writer. The file is opened read only and
** shared, so a read-only file or one an editor holds open imports. Neither
** sorts the store nor takes any lock. A file that cannot be opened adds
** nothing; a word for which no slot can be had is skipped and reading goes
** on. Returns the number of words added. */
int32_t importWordsFromFile(RecordFile *rf, const char *path, ImportWriter writer);

#endif
