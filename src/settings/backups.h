/* backups.h -- a dated copy of the data files for each day the program ran.
**
** Beside the " Bak" copy of each data file, which every exit replaces, the
** folder "Backups" in the data folder keeps one copy a day:
**     Backups/LUDB.lbf 2026-12-12
**     Backups/dLumora.dat 2026-12-12
** for the last days that had a run, so that a bad session can still be
** undone days later. Copying a file back over the data file (program
** closed) restores that day. Nothing here knows the engine: the caller
** names the files and passes the day.
*/
#ifndef LUMORA_BACKUPS_H
#define LUMORA_BACKUPS_H

#include <cstddef>
#include <cstdint>

enum {
    BACKUP_DATE_SIZE = 11, /* "YYYY-MM-DD" and its terminator */
    BACKUP_KEEP_DAYS = 14, /* days whose copies are kept */
};

/* The folder of the dated copies, inside the data folder. */
static const char BACKUP_FOLDER[] = "Backups";

/* The environment variable that fakes today's date ("YYYY-MM-DD"). */
static const char BACKUP_TODAY_VARIABLE[] = "LUMORA_TODAY";

/* Returns 1 when text is a date "YYYY-MM-DD" (month 01..12, day 01..31),
** else 0. */
int32_t isBackupDate(const char *text);

/* Writes today's date into out as "YYYY-MM-DD": the value of LUMORA_TODAY
** when it holds such a date (the end-to-end tests fake their days with it),
** else the local date. */
void backupToday(char out[BACKUP_DATE_SIZE]);

/* For each of the count files dataDir + names[i] that exists, writes a copy
** named names[i] + " " + today into dataDir + "Backups" (made when missing),
** whole under a temporary name and then renamed over a copy of the same
** day. Then removes the copies of the oldest days, so that the copies of at
** most keepDays days stay (today's always): today's, and those of the
** newest other days found among the files of the listed names. Other files in the folder are
** left alone; temporary copies that a killed exit left are removed. dataDir
** ends with the platform's separator. Call with the data files closed.
** Returns 1 when every existing file has today's copy; 0 when today is not
** a date, the folder cannot be made, or a copy failed (a full disk, a
** read-only folder): those cost the dated copy, never the data files. */
int32_t keepDatedBackups(const char *dataDir, const char *const names[], size_t count,
                         const char *today, uint32_t keepDays);

#endif
