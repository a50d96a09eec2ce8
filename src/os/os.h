/* os.h -- everything the portable core needs from the operating system.
**
** The record file library, the engine, the settings and the import reach the
** OS only through this header. os_win32.cpp implements it with the Windows
** kernel, os_posix.cpp with POSIX; the build compiles exactly one of them.
** Paths are single-byte ANSI (Windows) or the native bytes (POSIX).
**
** Contract shared by all calls: results report success as 1 and failure as 0
** unless stated otherwise; nothing here throws or aborts.
*/
#ifndef LUMORA_OS_H
#define LUMORA_OS_H

#include <cstddef>
#include <cstdint>

/* An open file. OS_NO_FILE is never a valid handle on either platform. */
typedef intptr_t OsFile;
#define OS_NO_FILE ((OsFile)-1)

/* How an existing file is opened. The share mode says what other openers may
** do meanwhile: OS_SHARE_NONE excludes everyone, OS_SHARE_READ lets others read,
** OS_SHARE_READ_WRITE lets others read and write (needed to read a file that an
** editor holds open). POSIX has no mandatory sharing; there the share mode is
** accepted and ignored. */
enum OsShare { OS_SHARE_NONE = 0, OS_SHARE_READ = 1, OS_SHARE_READ_WRITE = 3 };

/* Creates a file for reading and writing, truncating an existing one, with no
** sharing and the random-access hint. Returns the handle or OS_NO_FILE. */
OsFile os_file_create(const char *path);

/* Opens an existing file, for reading and writing when writable is non-zero,
** else read only. Returns the handle or OS_NO_FILE. */
OsFile os_file_open(const char *path, int writable, OsShare share);

/* Reads up to n bytes at the current position. Returns the count read (0 at the
** end of the file), or -1 on an error. */
int64_t os_file_read(OsFile f, void *buf, size_t n);

/* Writes all n bytes at the current position. Returns 1 when every byte was
** written, 0 otherwise (disk full, read-only handle, injected fault). */
int os_file_write(OsFile f, const void *buf, size_t n);

/* Moves the file position. whence: 0 from the start, 1 from the current
** position, 2 from the end. Returns the new position, or -1. */
int64_t os_file_seek(OsFile f, int64_t offset, int whence);

/* Returns the file's length in bytes, or -1. */
int64_t os_file_size(OsFile f);

/* Cuts the file (or extends it with zeros) at the current position. */
int os_file_truncate(OsFile f);

/* Pushes written data to the disk. */
int os_file_flush(OsFile f);

/* Closes the handle; OS_NO_FILE is ignored. */
void os_file_close(OsFile f);

/* A whole-file shared mapping. view is null when nothing is mapped. */
struct OsMap {
    uint8_t *view;    /* first byte of the file in memory */
    uint64_t size;    /* bytes mapped: the file's length when it was mapped */
    intptr_t mapping; /* the mapping object (Windows); unused on POSIX */
};

/* Maps the whole open file, shared, writable when writable is non-zero (the
** handle must then be open for writing). An empty file cannot be mapped.
** Returns 1 and fills m, or 0 and leaves m->view null. */
int os_map(OsFile f, int writable, OsMap *m);

/* Writes the mapping's dirty pages back to the file (not waiting for the disk). */
int os_map_flush(OsMap *m);

/* Releases the view and the mapping object; a null view is ignored. */
void os_unmap(OsMap *m);

/* Copies a file over another, replacing it. The copy is made as to + " New"
** and renamed over to once whole, so a failed copy leaves to unchanged. */
int os_copy_file(const char *from, const char *to);

/* Renames from to to, replacing to atomically where the platform allows. */
int os_replace_file(const char *from, const char *to);

/* Deletes a file. Returns 1 when it is gone (or was never there). */
int os_delete_file(const char *path);

/* Returns 1 when path names an existing regular file. */
int os_file_exists(const char *path);

/* Creates the folder path; its parent must exist. Returns 1 when the folder
** was made or was there already, 0 otherwise (a file of that name, a
** read-only parent, a refusal of the write hook). */
int os_make_dir(const char *path);

/* Calls each(ctx, name) for every regular file directly inside the folder
** dir (given with or without its trailing separator), in no set order, with
** the bare file name; folders and the "." and ".." entries are left out.
** Returns 1 when the folder was read, 0 when it could not be opened. */
typedef void (*OsListEach)(void *ctx, const char *name);
int os_list_dir(const char *dir, OsListEach each, void *ctx);

/* Compares two zero-terminated texts with the user's collation: Windows
** CompareStringA(LOCALE_USER_DEFAULT, 0, ...); POSIX strcoll under the
** LC_COLLATE of the environment. Returns -1, 0 or 1. */
int os_compare_locale(const char *a, const char *b);

/* Writes into out a key for text such that comparing two keys with strcmp
** orders them exactly as os_compare_locale orders the texts. Returns the
** key's length without its terminator; when that is outSize or more, out is
** not usable and the caller retries with a larger buffer. */
size_t os_collate_key(const char *text, char *out, size_t outSize);

/* Fills out with 4 bytes from the system's cryptographic source. Windows:
** CryptAcquireContextA on container "WORD", again with CRYPT_NEWKEYSET when
** that fails, CryptGenRandom, CryptReleaseContext. POSIX: getrandom. */
int os_random_bytes(uint8_t out[4]);

/* Milliseconds since some fixed moment (system start); wraps after 49 days. */
uint32_t os_tick_ms();

/* Today's date in the user's time zone: year (four digits), month 1..12,
** day 1..31. */
void os_local_date(int32_t *year, int32_t *month, int32_t *day);

/* Fault injection for tests: when hook is set, every os_file_write,
** os_file_truncate, os_copy_file, os_replace_file and os_make_dir first asks
** it ("write", "truncate", "copy", "replace", "mkdir") and fails without
** touching the disk when it returns 0. Pass null to remove it. */
typedef int (*OsWriteHook)(const char *what);
void os_set_write_hook(OsWriteHook hook);

/* For the platform files: 1 when the write named by what ("write",
** "truncate", "copy", "replace") may go ahead, 0 when the hook fails it. */
int os_write_allowed(const char *what);

#endif
