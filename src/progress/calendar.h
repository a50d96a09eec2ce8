/* calendar.h -- days, weeks and dates for the progress figures.
**
** Times are UTC seconds since 1970. Days and weeks are the learner's local
** ones, taken through a fixed offset from UTC in minutes (east positive)
** that the caller passes, usually the offset at the moment of the report:
** a day boundary can then sit an hour off for answers given on the other
** side of a daylight-saving change, which moves no answer by more than that
** hour. Weeks start on Monday at local midnight. Dates are the proleptic
** Gregorian calendar; month names are English, as is the program.
*/
#ifndef LUMORA_PROGRESS_CALENDAR_H
#define LUMORA_PROGRESS_CALENDAR_H

#include <cstdint>
#include <string>

enum {
    CALENDAR_DAY = 86400,
    CALENDAR_WEEK = 7 * 86400,
};

/* The latest time the figures handle: the end of the year 9999. Times
** outside 0 .. CALENDAR_LAST come from broken clocks and are clamped to it
** where they are read, so no figure overflows. */
#define CALENDAR_LAST ((int64_t)253402300799)

/* utc clamped to 0 .. CALENDAR_LAST. Every function below that reads a
** moment reads it clamped, so a broken clock or a damaged record gives a
** date at an end of the range, never an overflow. */
int64_t calendar_clamp(int64_t utc);

/* A moment and the local offset to read it in. Tests pass a fixed one. */
struct ProgressClock {
    int64_t now;              /* UTC seconds */
    int32_t utcOffsetMinutes; /* local time minus UTC, in minutes */
};

/* The clock of this moment from the C library: time() and the local
** offset that localtime() applies now. */
ProgressClock calendar_now();

/* Days from 1970-01-01 to the given date (negative before it). */
int64_t calendar_days_from_civil(int64_t year, uint32_t month, uint32_t day);

/* The date of a day number. */
void calendar_civil_from_days(int64_t days, int64_t *year, uint32_t *month, uint32_t *day);

/* The local day number (days since 1970-01-01, local) of a UTC time. */
int64_t calendar_local_day(int64_t utc, int32_t offsetMinutes);

/* The UTC time at which the local week (Monday 00:00) holding utc began. */
int64_t calendar_week_start(int64_t utc, int32_t offsetMinutes);

/* Local dates of a UTC time: "2026-12-12", "12 December 2026", "12 Dec 2026"
** and "12 Dec". */
std::string calendar_iso_date(int64_t utc, int32_t offsetMinutes);
std::string calendar_long_date(int64_t utc, int32_t offsetMinutes);
std::string calendar_medium_date(int64_t utc, int32_t offsetMinutes);
std::string calendar_short_date(int64_t utc, int32_t offsetMinutes);

#endif
