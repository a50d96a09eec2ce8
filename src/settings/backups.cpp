/* backups.cpp -- the dated copies of the data files, declared in backups.h.
**
** A copy goes through os_copy_file, which writes it under the name + " New"
** and renames it only once whole, so a full disk or a kill leaves at worst a
** temporary file, which the next exit removes, and never a short copy under
** a dated name. Pruning looks only at names it could have written itself.
*/
#include "settings/backups.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "os/os.h"
#include "util/text.h"

enum { BACKUP_PATH_SIZE = 1024, BACKUP_DATE_LENGTH = 10 };

static const char TEMP_SUFFIX[] = " New";

int32_t isBackupDate(const char *t)
{
    for (int i = 0; i < BACKUP_DATE_LENGTH; i++) {
        bool dash = i == 4 || i == 7;
        if (dash ? t[i] != '-' : t[i] < '0' || t[i] > '9') return 0;
    }
    if (t[BACKUP_DATE_LENGTH] != 0) return 0;
    int month = (t[5] - '0') * 10 + (t[6] - '0');
    int day = (t[8] - '0') * 10 + (t[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void backupToday(char out[BACKUP_DATE_SIZE])
{
    const char *faked = std::getenv(BACKUP_TODAY_VARIABLE);
    if (faked && isBackupDate(faked)) {
        text_copy(out, BACKUP_DATE_SIZE, faked);
        return;
    }
    int32_t year, month, day;
    os_local_date(&year, &month, &day);
    std::snprintf(out, BACKUP_DATE_SIZE, "%04d-%02d-%02d", (int)year, (int)month, (int)day);
}

/* Joins the parts into out. Returns 0 when they do not fit, so that no file
** operation ever runs on a cut path. */
static int joinPath(char out[BACKUP_PATH_SIZE], std::initializer_list<const char *> parts)
{
    out[0] = 0;
    size_t length = 0;
    for (const char *p : parts) {
        size_t n = std::strlen(p);
        if (length + n >= BACKUP_PATH_SIZE) return 0;
        std::memcpy(out + length, p, n + 1);
        length += n;
    }
    return 1;
}

/* A file in the folder that a dated copy of one of the names could be. */
struct DatedFile {
    std::string file;
    std::string date;
    bool temporary; /* a copy still under its temporary name */
};

struct Listing {
    const char *const *names;
    size_t count;
    std::vector<DatedFile> files;
};

/* Keeps the file when it is name + " " + date, or that + " New", for one of
** the names. */
static void noteFile(void *ctx, const char *file)
{
    Listing *l = static_cast<Listing *>(ctx);
    for (size_t i = 0; i < l->count; i++) {
        size_t n = std::strlen(l->names[i]);
        if (std::strncmp(file, l->names[i], n) != 0 || file[n] != ' ') continue;
        const char *rest = file + n + 1;
        char date[BACKUP_DATE_SIZE];
        text_copy(date, sizeof date, rest);
        if (!isBackupDate(date)) continue;
        const char *after = rest + BACKUP_DATE_LENGTH;
        bool temporary = std::strcmp(after, TEMP_SUFFIX) == 0;
        if (*after && !temporary) continue;
        l->files.push_back(DatedFile{file, date, temporary});
        return;
    }
}

/* Removes the copies of all but the keepDays newest days (today's first)
** and any temporary copy. */
static void pruneBackups(const char *folder, const char *separator, const char *const names[],
                         size_t count, const char *today, uint32_t keepDays)
{
    Listing listing{names, count, {}};
    if (!os_list_dir(folder, noteFile, &listing)) return;

    std::vector<std::string> days;
    bool hasToday = false;
    for (const DatedFile &f : listing.files) {
        if (f.temporary) continue;
        if (f.date == today)
            hasToday = true;
        else
            days.push_back(f.date);
    }
    std::sort(days.begin(), days.end(),
              [](const std::string &a, const std::string &b) { return a > b; });
    days.erase(std::unique(days.begin(), days.end()), days.end());
    size_t others = keepDays > (uint32_t)hasToday ? keepDays - (uint32_t)hasToday : 0;
    if (days.size() > others) days.resize(others);

    for (const DatedFile &f : listing.files) {
        bool kept = !f.temporary &&
                    (f.date == today || std::find(days.begin(), days.end(), f.date) != days.end());
        char path[BACKUP_PATH_SIZE];
        if (!kept && joinPath(path, {folder, separator, f.file.c_str()})) os_delete_file(path);
    }
}

int32_t keepDatedBackups(const char *dataDir, const char *const names[], size_t count,
                         const char *today, uint32_t keepDays)
{
    if (!isBackupDate(today)) return 0;
    /* The data folder's path ends with the platform's separator. */
    size_t n = std::strlen(dataDir);
    const char *separator = n && dataDir[n - 1] == '\\' ? "\\" : "/";
    char folder[BACKUP_PATH_SIZE];
    if (!joinPath(folder, {dataDir, BACKUP_FOLDER}) || !os_make_dir(folder)) return 0;

    int32_t ok = 1;
    for (size_t i = 0; i < count; i++) {
        char from[BACKUP_PATH_SIZE], to[BACKUP_PATH_SIZE];
        if (!joinPath(from, {dataDir, names[i]}) || !os_file_exists(from)) continue;
        if (!joinPath(to, {folder, separator, names[i], " ", today}) || !os_copy_file(from, to))
            ok = 0;
    }
    /* Pruning only frees space; short of memory for its list, it waits for
    ** the next exit. */
    try {
        pruneBackups(folder, separator, names, count, today, keepDays);
    } catch (const std::bad_alloc &) {
    }
    return ok;
}
