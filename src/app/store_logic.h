/* store_logic.h -- opening the word store at start-up and backing it up at
** exit. Portable: the native tests run it on real files. */
#ifndef LUMORA_STORE_LOGIC_H
#define LUMORA_STORE_LOGIC_H

/* Opens dataDir + "LUDB.lbf" as the word store (g_engine.store), read-write.
** A file that exists but does not open as a store is never overwritten: it is
** renamed to "LUDB.lbf Bad", replacing an older one, and the " Bak" copy is
** copied back and opened when it is a valid store. Only when neither opens is
** a new, empty store created. Returns 1 with the store open; 0 when nothing
** could be opened or created, or the bad file could not be moved aside. */
int openWordStore(const char *dataDir);

/* Copies the closed store file at path to path + " Bak". Returns 1 or 0. */
int backUpWordStore(const char *path);

#endif
