/* calendar.cpp -- days, weeks and dates for the progress figures. */
#include "progress/calendar.h"

#include <cstdio>
#include <ctime>

// Indexed by month - 1; the medium and short formats print the first three letters.
static const char *const MONTHS[12] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

static int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // C++ division truncates toward zero; this rounds down instead, so floorDiv(-7, 2) is -4,
    // which keeps days before 1970 in the right era.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/* Howard Hinnant's days-from-civil: eras of 400 years from 0000-03-01. */
int64_t calendar_days_from_civil(int64_t year, uint32_t month, uint32_t day)
{
    // Years are counted from March so that the leap day ends a year; January and February belong
    // to the year before.
    year -= month <= 2;
    int64_t era = floorDiv(year, 400);
    int64_t yoe = year - era * 400;
    // (153 * m + 2) / 5 is the days before month m counting from March: 1 March gives 0, and 1
    // January (m = 10) gives 1532 / 5 = 306.
    int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Each era holds 146097 days; 1970-01-01 traces to era 4, doe 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

void calendar_civil_from_days(int64_t days, int64_t *year, uint32_t *month, uint32_t *day)
{
    days += 719468;
    int64_t era = floorDiv(days, 146097);
    int64_t doe = days - era * 146097;
    // Taking out the cycle-end leap days before dividing by 365 keeps the last day of each 4-,
    // 100- and 400-year cycle in its own year, giving 0..399.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *day = (uint32_t)(doy - (153 * mp + 2) / 5 + 1);
    *month = (uint32_t)(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

int64_t calendar_clamp(int64_t utc)
{
    // Clamping keeps later offset additions and day products far from int64 limits.
    return utc < 0 ? 0 : utc > CALENDAR_LAST ? CALENDAR_LAST : utc;
}

int64_t calendar_local_day(int64_t utc, int32_t offsetMinutes)
{
    // The offset is added before rounding down: 84600 (23:30 UTC) at +60 minutes is 88200, which
    // is local day 1.
    return floorDiv(calendar_clamp(utc) + (int64_t)offsetMinutes * 60, CALENDAR_DAY);
}

int64_t calendar_week_start(int64_t utc, int32_t offsetMinutes)
{
    int64_t day = calendar_local_day(utc, offsetMinutes);
    /* 1970-01-01 was a Thursday: day 4 after it was a Monday. */
    int64_t monday = day - (((day - 4) % 7) + 7) % 7;
    // Local midnight goes back to UTC by subtracting the offset.
    return monday * CALENDAR_DAY - (int64_t)offsetMinutes * 60;
}

struct Date {
    int64_t year;
    uint32_t month, day;
};

static Date localDate(int64_t utc, int32_t offsetMinutes)
{
    Date d;
    calendar_civil_from_days(calendar_local_day(utc, offsetMinutes), &d.year, &d.month, &d.day);
    return d;
}

std::string calendar_iso_date(int64_t utc, int32_t offsetMinutes)
{
    Date d = localDate(utc, offsetMinutes);
    char buf[32];
    snprintf(buf, sizeof buf, "%04lld-%02u-%02u", (long long)d.year, d.month, d.day);
    return buf;
}

std::string calendar_long_date(int64_t utc, int32_t offsetMinutes)
{
    Date d = localDate(utc, offsetMinutes);
    char buf[48];
    snprintf(buf, sizeof buf, "%u %s %lld", d.day, MONTHS[d.month - 1], (long long)d.year);
    return buf;
}

std::string calendar_medium_date(int64_t utc, int32_t offsetMinutes)
{
    Date d = localDate(utc, offsetMinutes);
    char buf[48];
    snprintf(buf, sizeof buf, "%u %.3s %lld", d.day, MONTHS[d.month - 1], (long long)d.year);
    return buf;
}

std::string calendar_short_date(int64_t utc, int32_t offsetMinutes)
{
    Date d = localDate(utc, offsetMinutes);
    char buf[32];
    snprintf(buf, sizeof buf, "%u %.3s", d.day, MONTHS[d.month - 1]);
    return buf;
}

ProgressClock calendar_now()
{
    time_t t = time(nullptr);
    struct tm local;
#if defined(_WIN32)
    int ok = localtime_s(&local, &t) == 0;
#else
    int ok = localtime_r(&t, &local) != nullptr;
#endif
    // When localtime fails the offset stays 0 and dates read as UTC.
    ProgressClock clock{(int64_t)t, 0};
    if (ok) {
        // The local clock reading is counted as if it were UTC, and its difference from t is the
        // offset: local 13:00 at 12:00 UTC gives 3600 seconds, so 60 minutes.
        int64_t asUtc = calendar_days_from_civil(local.tm_year + 1900, (uint32_t)local.tm_mon + 1,
                                                 (uint32_t)local.tm_mday) *
                            CALENDAR_DAY +
                        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        clock.utcOffsetMinutes = (int32_t)floorDiv(asUtc - (int64_t)t, 60);
    }
    return clock;
}
