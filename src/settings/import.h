/* import.h -- adding words to the word store from plain text files.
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
** matches the word as a search key (recfile_record_matches). A new word takes
** the first free slot, with its integer columns zero and its notes empty.
*/
#ifndef LUMORA_IMPORT_H
#define LUMORA_IMPORT_H

#include <cstdint>

#include "recfile/recfile.h"

enum {
    IMPORT_WORD_MAX = 63, /* characters the word column holds */
    SEED_MINIMUM = 10,    /* a store with fewer used words is seeded at start-up */
};

/* Imports the words of the file at path into rf, a word store open mapped for
** writing. The file is opened read only and shared, so a read-only file or one
** an editor holds open imports. Neither sorts the store nor takes any lock.
** A file that cannot be opened adds nothing; a word for which no slot can be
** had is skipped and reading goes on. Returns the number of words added. */
int32_t importWordsFromFile(RecordFile *rf, const char *path);

/* Imports a file into the program's word store under g_engine.storeLock.
** Returns the number of words added. */
int32_t importWordFile(const char *path);

/* Start-up seeding, under g_engine.storeLock: when the open word store holds
** fewer than SEED_MINIMUM words, imports installDir + "dImport.txt" and sorts
** the store by column 1; a store with enough words is left alone and the file
** is not read. installDir ends with the platform's separator. Returns the
** store's used-record count afterwards (0 when the store is not open). */
int32_t seedWordStore(const char *installDir);

#endif
