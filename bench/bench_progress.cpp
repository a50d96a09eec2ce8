/* bench_progress.cpp -- the answer journal and the progress report.
**
** An append must cost a few microseconds whatever the journal's size (one
** write, no wait for the disk): it is timed in a fresh journal and in one of
** a million records. The report for 5 learners of 10,000 words each over a
** journal of 100,000 records (a busy year) must take under a second: reading
** the journal, the status of every word, the weekly series, the page and
** the CSV of all five learners, both files written. Its ratio against one
** plain read of the journal shows what the figures cost beyond the reading.
*/
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "progress/history.h"
#include "progress/report.h"
#include "progress/status.h"

enum {
    APPENDS = 100000,
    BIG_JOURNAL = 1000000,
    LEARNERS = 5,
    WORDS = 10000,
    RECORDS = 100000,
};

static const int64_t DAY = CALENDAR_DAY;
static const int64_t START = 20514 * DAY; /* 2026-03-02 */

static std::string us(double s)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f us", s * 1e6);
    return buf;
}

static std::string wordOf(uint32_t i)
{
    return "w" + std::to_string(i);
}

/* Seconds per append over APPENDS appends to the open journal h. */
static double appendTime(HistoryFile *h, std::mt19937 &rng)
{
    return bench::median(3, nullptr,
                         [&] {
                             for (uint32_t i = 0; i < APPENDS; i++) {
                                 HistoryEntry e;
                                 history_entry(&e, START + i, i % LEARNERS,
                                               rng() % 4 ? HISTORY_CORRECT : HISTORY_INCORRECT,
                                               800 + rng() % 3000, wordOf(rng() % WORDS).c_str(),
                                               "Learner");
                                 if (!history_append(h, &e)) abort();
                             }
                         }) /
           APPENDS;
}

/* A journal of n records: a year of answers by five learners to their
** 10,000 words, with a skip, an undo and a reset now and then. */
static void makeJournal(const std::string &path, uint32_t n, std::mt19937 &rng)
{
    HistoryFile h;
    if (history_create(&h, path.c_str()) != HISTORY_OK) abort();
    for (uint32_t i = 0; i < n; i++) {
        uint32_t pick = rng() % 1000;
        HistoryVerdict v = pick < 700   ? HISTORY_CORRECT
                           : pick < 950 ? HISTORY_INCORRECT
                           : pick < 985 ? HISTORY_SKIP
                           : pick < 999 ? HISTORY_UNDO
                                        : HISTORY_RESET;
        if (v == HISTORY_RESET && rng() % 20) v = HISTORY_CORRECT;
        HistoryEntry e;
        history_entry(&e, START + (int64_t)i * 365 * DAY / n, rng() % LEARNERS, v,
                      600 + rng() % 4000, wordOf(rng() % WORDS).c_str(), "Learner");
        if (!history_append(&h, &e)) abort();
    }
    history_close(&h);
}

static void ignore(void *, const HistoryEntry *) {}

int main()
{
    bench::ScratchDir dir("lumora-bench-progress");
    std::mt19937 rng(14);

    printf("Journal append (one record, %d appends, median of 3)\n\n", APPENDS);
    HistoryFile h;
    const std::string fresh = dir.file("fresh.lbf");
    if (history_create(&h, fresh.c_str()) != HISTORY_OK) return 1;
    double small = appendTime(&h, rng);
    history_close(&h);
    const std::string big = dir.file("big.lbf");
    makeJournal(big, BIG_JOURNAL, rng);
    double opened = bench::median(3, nullptr, [&] {
        if (history_open(&h, big.c_str()) != HISTORY_OK) abort();
        history_close(&h);
    });
    if (history_open(&h, big.c_str()) != HISTORY_OK) return 1;
    double large = appendTime(&h, rng);
    history_close(&h);
    printf("%28s %12s\n", "journal", "append");
    printf("%28s %12s\n", "fresh", us(small).c_str());
    printf("%28s %12s\n", "1,000,000 records", us(large).c_str());
    printf("\nTarget <= 5 us: %s. 1,000,000 records against fresh: %s. Opening the "
           "1,000,000-record journal for appending: %s.\n",
           std::max(small, large) <= 5e-6 ? "met" : "MISSED",
           bench::showRatio(large, small).c_str(), bench::showTime(opened).c_str());

    double readBig = bench::median(3, nullptr, [&] {
        if (history_read(big.c_str(), ignore, nullptr, nullptr) != HISTORY_OK) abort();
    });
    printf("Reading 1,000,000 records: %s (10,000,000 would take about %s).\n",
           bench::showTime(readBig).c_str(), bench::showTime(readBig * 10).c_str());

    printf("\nReport: %d learners x %d words, a journal of %d records (median of 3)\n\n", LEARNERS,
           WORDS, RECORDS);
    const std::string journal = dir.file(HISTORY_FILE_NAME);
    makeJournal(journal, RECORDS, rng);
    std::vector<std::vector<StoreWord>> lists(LEARNERS);
    for (uint32_t l = 0; l < LEARNERS; l++)
        for (uint32_t w = 0; w < WORDS; w++)
            lists[l].push_back(
                StoreWord{wordOf(w), (uint32_t)(rng() % 30), (uint32_t)(rng() % 20)});
    const ProgressClock clock{START + 365 * DAY, 60};

    double read = bench::median(3, nullptr, [&] {
        if (history_read(journal.c_str(), ignore, nullptr, nullptr) != HISTORY_OK) abort();
    });
    double history = 0, figures = 0, page = 0, files = 0;
    size_t pageBytes = 0;
    double total = bench::median(3, nullptr, [&] {
        double t0 = bench::now();
        ProgressHistory ph;
        if (progress_history_read(&ph, journal.c_str(), nullptr) != HISTORY_OK) abort();
        double t1 = bench::now();
        std::vector<LearnerProgress> learners;
        for (uint32_t l = 0; l < LEARNERS; l++)
            learners.push_back(progress_learner(ph, l, "Learner", lists[l], clock));
        double t2 = bench::now();
        std::string html = progress_report_html(learners, clock);
        std::string csv = progress_report_csv(learners, clock);
        double t3 = bench::now();
        if (!progress_write_file(dir.file("report.htm").c_str(), html) ||
            !progress_write_file(dir.file("report.csv").c_str(), csv))
            abort();
        double t4 = bench::now();
        history = t1 - t0;
        figures = t2 - t1;
        page = t3 - t2;
        files = t4 - t3;
        pageBytes = html.size();
    });
    printf("%36s %10s\n", "reading the journal once", bench::showTime(read).c_str());
    printf("%36s %10s\n", "journal into standing answers", bench::showTime(history).c_str());
    printf("%36s %10s\n", "statuses and weekly series", bench::showTime(figures).c_str());
    printf("%36s %10s\n", "HTML page and CSV", bench::showTime(page).c_str());
    printf("%36s %10s\n", "writing both files", bench::showTime(files).c_str());
    printf("%36s %10s\n", "whole report", bench::showTime(total).c_str());
    printf("\nTarget < 1 s: %s. Whole report against one read of the journal: %s. Page: %.1f MB.\n",
           total < 1 ? "met" : "MISSED", bench::showRatio(total, read).c_str(),
           (double)pageBytes / 1e6);
    return 0;
}
