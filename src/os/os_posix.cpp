/* os_posix.cpp -- POSIX implementation of the interface in os.h. */
#include "os/os.h"
#if !defined(_WIN32)

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <string>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

OsFile os_file_create(const char *path)
{
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? OS_NO_FILE : (OsFile)fd;
}

OsFile os_file_open(const char *path, int writable, OsShare)
{
    int fd = open(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return OS_NO_FILE;
    struct stat st;
    /* A directory opens read-only on POSIX; it is not a file for our callers. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return OS_NO_FILE;
    }
    return (OsFile)fd;
}

int64_t os_file_read(OsFile f, void *buf, size_t n)
{
    if (f == OS_NO_FILE) return -1;
    size_t done = 0;
    while (done < n) {
        ssize_t r = read((int)f, (char *)buf + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return done ? (int64_t)done : -1;
        }
        if (r == 0) break;
        done += (size_t)r;
    }
    return (int64_t)done;
}

int os_file_write(OsFile f, const void *buf, size_t n)
{
    if (f == OS_NO_FILE || !os_write_allowed("write")) return 0;
    size_t done = 0;
    while (done < n) {
        ssize_t w = write((int)f, (const char *)buf + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        done += (size_t)w;
    }
    return 1;
}

int64_t os_file_seek(OsFile f, int64_t offset, int whence)
{
    if (f == OS_NO_FILE) return -1;
    int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t r = lseek((int)f, (off_t)offset, how);
    return r < 0 ? -1 : (int64_t)r;
}

int64_t os_file_size(OsFile f)
{
    struct stat st;
    if (f == OS_NO_FILE || fstat((int)f, &st) != 0) return -1;
    return (int64_t)st.st_size;
}

int os_file_truncate(OsFile f)
{
    if (f == OS_NO_FILE || !os_write_allowed("truncate")) return 0;
    off_t here = lseek((int)f, 0, SEEK_CUR);
    return here >= 0 && ftruncate((int)f, here) == 0;
}

int os_file_flush(OsFile f)
{
    return f != OS_NO_FILE && fsync((int)f) == 0;
}

void os_file_close(OsFile f)
{
    if (f != OS_NO_FILE) close((int)f);
}

int os_map(OsFile f, int writable, OsMap *m)
{
    m->view = nullptr;
    m->size = 0;
    m->mapping = 0;
    int64_t size = os_file_size(f);
    if (size <= 0 || (uint64_t)size > (uint64_t)SIZE_MAX) return 0;
    void *view = mmap(nullptr, (size_t)size, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                      MAP_SHARED, (int)f, 0);
    if (view == MAP_FAILED) return 0;
    m->view = (uint8_t *)view;
    m->size = (uint64_t)size;
    return 1;
}

int os_map_flush(OsMap *m)
{
    return m->view && msync(m->view, (size_t)m->size, MS_ASYNC) == 0;
}

void os_unmap(OsMap *m)
{
    if (m->view) munmap(m->view, (size_t)m->size);
    m->view = nullptr;
    m->size = 0;
    m->mapping = 0;
}

int os_copy_file(const char *from, const char *to)
{
    if (!os_write_allowed("copy")) return 0;
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return 0;
    struct stat src, dst;
    /* Opening the target truncates it: when it is the source itself (same
    ** name, or another link to it) that would destroy the only copy. */
    if (fstat(in, &src) != 0 || !S_ISREG(src.st_mode) ||
        (stat(to, &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
        close(in);
        return 0;
    }
    /* The copy goes to a new file that replaces the target only once it is
    ** whole: a disk that fills up halfway leaves the old target as it was. */
    char temp[4096];
    if ((size_t)snprintf(temp, sizeof temp, "%s New", to) >= sizeof temp) {
        close(in);
        return 0;
    }
    int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return 0;
    }
    char buf[65536];
    int ok = 1;
    for (;;) {
        ssize_t r = read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        /* Plain writes, not os_file_write: the hook was asked once for the
        ** whole copy, as CopyFileA on Windows asks it once. */
        for (ssize_t done = 0; ok && done < r;) {
            ssize_t w = write(out, buf + done, (size_t)(r - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = 0;
            else
                done += w;
        }
        if (!ok) break;
    }
    close(in);
    if (ok && fsync(out) != 0) ok = 0;
    if (close(out) != 0) ok = 0;
    if (ok && rename(temp, to) != 0) ok = 0;
    if (!ok) unlink(temp);
    return ok;
}

int os_replace_file(const char *from, const char *to)
{
    if (!os_write_allowed("replace")) return 0;
    return rename(from, to) == 0;
}

int os_delete_file(const char *path)
{
    return unlink(path) == 0 || errno == ENOENT;
}

int os_file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int os_make_dir(const char *path)
{
    if (!os_write_allowed("mkdir")) return 0;
    if (mkdir(path, 0777) == 0) return 1;
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int os_list_dir(const char *dir, OsListEach each, void *ctx)
{
    DIR *d = opendir(dir);
    if (!d) return 0;
    std::string path;
    while (struct dirent *e = readdir(d)) {
        /* d_type is unknown on some file systems, and a link may lead to a
        ** file: ask stat then, as os_file_exists would. */
        bool file = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            path.assign(dir);
            if (!path.empty() && path.back() != '/') path += '/';
            path += e->d_name;
            file = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (file) each(ctx, e->d_name);
    }
    closedir(d);
    return 1;
}

/* The collation of the environment (LC_ALL, LC_COLLATE, LANG), made once and
** used through the _l functions so that the process-wide locale is left alone. */
static locale_t collationLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_COLLATE_MASK, "", (locale_t)0);
        return l ? l : newlocale(LC_COLLATE_MASK, "C", (locale_t)0);
    }();
    return loc;
}

int os_compare_locale(const char *a, const char *b)
{
    int r = strcoll_l(a, b, collationLocale());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

size_t os_collate_key(const char *text, char *out, size_t outSize)
{
    return strxfrm_l(out, text, outSize, collationLocale());
}

int os_random_bytes(uint8_t out[4])
{
    size_t done = 0;
    while (done < 4) {
        ssize_t r = getrandom(out + done, 4 - done, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        done += (size_t)r;
    }
    return 1;
}

uint32_t os_tick_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void os_local_date(int32_t *year, int32_t *month, int32_t *day)
{
    time_t now = time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) {
        std::memset(&t, 0, sizeof t);
        t.tm_year = 70;
        t.tm_mday = 1;
    }
    *year = t.tm_year + 1900;
    *month = t.tm_mon + 1;
    *day = t.tm_mday;
}

#endif
