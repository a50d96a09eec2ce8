/* os_win32.cpp -- Windows implementation of the interface in os.h. */
#include "os/os.h"
#if defined(_WIN32)

#include <cstdio>
#include <cstring>
#include <windows.h>
#include <wincrypt.h>

static HANDLE toHandle(OsFile f)
{
    return (HANDLE)f;
}

OsFile os_file_create(const char *path)
{
    // Share mode 0 gives this handle exclusive access while it stays open, and CREATE_ALWAYS
    // empties a file that already exists.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? OS_NO_FILE : (OsFile)h;
}

OsFile os_file_open(const char *path, int writable, OsShare share)
{
    DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    DWORD shareMode = 0;
    if (share & OS_SHARE_READ) shareMode |= FILE_SHARE_READ;
    // Other processes get write sharing only when every bit of OS_SHARE_READ_WRITE is set, so a
    // value holding just the read bit lets others read but never write.
    if ((share & OS_SHARE_READ_WRITE) == OS_SHARE_READ_WRITE) shareMode |= FILE_SHARE_WRITE;
    HANDLE h = CreateFileA(path, access, shareMode, nullptr, OPEN_EXISTING,
                           FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? OS_NO_FILE : (OsFile)h;
}

int64_t os_file_read(OsFile f, void *buf, size_t n)
{
    if (f == OS_NO_FILE) return -1;
    size_t done = 0;
    while (done < n) {
        // One ReadFile call takes a DWORD count, so a request is read in pieces of at most
        // 0x40000000 bytes (1 GiB); a 3 GiB request takes three calls.
        DWORD chunk = n - done > 0x40000000u ? 0x40000000u : (DWORD)(n - done);
        DWORD got = 0;
        // A failure after some bytes arrived returns that partial count, so the caller keeps what
        // was read; only a failure on the first piece gives -1.
        if (!ReadFile(toHandle(f), (char *)buf + done, chunk, &got, nullptr))
            return done ? (int64_t)done : -1;
        // Success with zero bytes is end of file; the short count returned lets callers compare it
        // with n.
        if (got == 0) break;
        done += got;
    }
    return (int64_t)done;
}

int os_file_write(OsFile f, const void *buf, size_t n)
{
    // The result is all or nothing: 1 only when every byte went out, 0 when os_write_allowed
    // refuses or a call fails part way, in which case the bytes already written stay and the
    // position has moved past them.
    if (f == OS_NO_FILE || !os_write_allowed("write")) return 0;
    size_t done = 0;
    while (done < n) {
        DWORD chunk = n - done > 0x40000000u ? 0x40000000u : (DWORD)(n - done);
        DWORD put = 0;
        // A call that accepts zero bytes counts as failure, so the loop cannot spin without
        // progress.
        if (!WriteFile(toHandle(f), (const char *)buf + done, chunk, &put, nullptr) || put == 0)
            return 0;
        done += put;
    }
    return 1;
}

int64_t os_file_seek(OsFile f, int64_t offset, int whence)
{
    if (f == OS_NO_FILE) return -1;
    LARGE_INTEGER dist, pos;
    dist.QuadPart = offset;
    // whence follows the C convention 0, 1, 2; any other value seeks from the end.
    DWORD how = whence == 0 ? FILE_BEGIN : whence == 1 ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(toHandle(f), dist, &pos, how)) return -1;
    // The new absolute position is returned, so callers confirm a seek by comparing it with the
    // offset they asked for.
    return pos.QuadPart;
}

int64_t os_file_size(OsFile f)
{
    LARGE_INTEGER size;
    if (f == OS_NO_FILE || !GetFileSizeEx(toHandle(f), &size)) return -1;
    return size.QuadPart;
}

int os_file_truncate(OsFile f)
{
    if (f == OS_NO_FILE || !os_write_allowed("truncate")) return 0;
    // SetEndOfFile cuts the file at the current position, so the caller seeks to the cut point
    // first.
    return SetEndOfFile(toHandle(f)) != 0;
}

int os_file_flush(OsFile f)
{
    return f != OS_NO_FILE && FlushFileBuffers(toHandle(f));
}

void os_file_close(OsFile f)
{
    if (f != OS_NO_FILE) CloseHandle(toHandle(f));
}

int os_map(OsFile f, int writable, OsMap *m)
{
    // The map is cleared first, so every failure return leaves it unmapped and os_unmap on it does
    // nothing.
    m->view = nullptr;
    m->size = 0;
    m->mapping = 0;
    int64_t size = os_file_size(f);
    // Sizes of zero or above SIZE_MAX are refused before any mapping object is made, since the
    // view is addressed through size_t.
    if (size <= 0 || (uint64_t)size > (uint64_t)SIZE_MAX) return 0;
    HANDLE mapping = CreateFileMappingA(toHandle(f), nullptr,
                                        writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return 0;
    // A length of 0 maps the whole file as it is now.
    void *view = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        // m->mapping is still 0 here, so os_unmap would not close this handle; it is closed now.
        CloseHandle(mapping);
        return 0;
    }
    m->view = (uint8_t *)view;
    m->size = (uint64_t)size;
    m->mapping = (intptr_t)mapping;
    return 1;
}

int os_map_flush(OsMap *m)
{
    // A length of 0 flushes the whole view.
    return m->view && FlushViewOfFile(m->view, 0);
}

void os_unmap(OsMap *m)
{
    if (m->view) UnmapViewOfFile(m->view);
    if (m->mapping) CloseHandle((HANDLE)m->mapping);
    m->view = nullptr;
    m->size = 0;
    m->mapping = 0;
}

int os_copy_file(const char *from, const char *to)
{
    if (!os_write_allowed("copy")) return 0;
    /* The copy goes to a new file that replaces the target only once it is
    ** whole: a disk that fills up halfway leaves the old target as it was. */
    char temp[MAX_PATH + 8];
    // A target name too long for the buffer fails the copy instead of being cut, since a cut name
    // could point at another file.
    if ((size_t)snprintf(temp, sizeof temp, "%s New", to) >= sizeof temp) return 0;
    // FALSE lets the copy overwrite a " New" file left by an earlier attempt;
    // MOVEFILE_WRITE_THROUGH makes the rename return only after it has reached the disk.
    if (CopyFileA(from, temp, FALSE) &&
        MoveFileExA(temp, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 1;
    DeleteFileA(temp);
    return 0;
}

int os_replace_file(const char *from, const char *to)
{
    if (!os_write_allowed("replace")) return 0;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int os_delete_file(const char *path)
{
    // A file that is already gone counts as deleted, so callers can delete without checking first.
    if (DeleteFileA(path)) return 1;
    DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

int os_file_exists(const char *path)
{
    DWORD attrs = GetFileAttributesA(path);
    // A directory with that name does not count as a file.
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

int os_make_dir(const char *path)
{
    if (!os_write_allowed("mkdir")) return 0;
    if (CreateDirectoryA(path, nullptr)) return 1;
    // An existing directory counts as made; a plain file with that name is a failure.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    DWORD attrs = GetFileAttributesA(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

int os_list_dir(const char *dir, OsListEach each, void *ctx)
{
    char pattern[MAX_PATH + 8];
    size_t n = strlen(dir);
    // A backslash is added only when dir does not already end in a separator, so "C:\data" and
    // "C:\data\" both give "C:\data\*".
    const char *tail = n && (dir[n - 1] == '\\' || dir[n - 1] == '/') ? "*" : "\\*";
    if ((size_t)snprintf(pattern, sizeof pattern, "%s%s", dir, tail) >= sizeof pattern) return 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    /* A folder always lists "." and "..", so no match means no folder. */
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        // Only plain files reach the callback, in the order FindNextFileA returns them;
        // subfolders, "." and ".." are skipped.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) each(ctx, found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return 1;
}

int os_compare_locale(const char *a, const char *b)
{
    int r = CompareStringA(LOCALE_USER_DEFAULT, 0, a, -1, b, -1);
    // CSTR_EQUAL and a failed call (0) both give 0.
    return r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
}

size_t os_collate_key(const char *text, char *out, size_t outSize)
{
    /* A sort key compares with memcmp as CompareStringA compares the texts;
    ** its bytes are never zero before its terminator. */
    int need = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, -1, nullptr, 0);
    if (need <= 0) {
        if (outSize) out[0] = 0;
        return 0;
    }
    size_t len = (size_t)need - 1;
    // need counts the terminator and len does not; when out is too small nothing is written and
    // len is still returned, so with need 12 an outSize of 11 writes nothing and 12 succeeds.
    if ((size_t)need > outSize) return len;
    LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, -1, out, need);
    out[len] = 0;
    return len;
}

int os_random_bytes(uint8_t out[4])
{
    HCRYPTPROV prov = 0;
    // The first call opens an existing key container; the second creates it when none exists yet.
    if (!CryptAcquireContextA(&prov, "WORD", nullptr, PROV_RSA_FULL, 0) &&
        !CryptAcquireContextA(&prov, "WORD", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        return 0;
    BOOL ok = CryptGenRandom(prov, 4, out);
    CryptReleaseContext(prov, 0);
    return ok != 0;
}

uint32_t os_tick_ms()
{
    // The count wraps to 0 after 2^32 ms (about 49.7 days); the unsigned difference of two ticks
    // still gives the elapsed time across one wrap.
    return GetTickCount();
}

void os_local_date(int32_t *year, int32_t *month, int32_t *day)
{
    SYSTEMTIME t;
    // Local time, so the date follows the user's time zone and daylight saving.
    GetLocalTime(&t);
    *year = t.wYear;
    *month = t.wMonth;
    *day = t.wDay;
}

#endif
