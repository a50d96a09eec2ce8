/* report.h -- the progress report: an HTML page and a CSV table.
**
** The page is one self-contained file: inline CSS and inline SVG charts, no
** script, no link to anything outside it, so it opens offline in any
** browser, prints as it shows and can be mailed as it is. It is UTF-8
** (declared in a meta tag); every text from the data is converted from
** Windows-1252 and HTML-escaped. Per learner: name and date, the count of
** words of each status with a bar of their shares, this week's and the
** overall answers and accuracy, a line chart of words known per week, a bar
** chart of accuracy per week, the words to practise and the full word table.
** Several learners follow one another, each on a new page when printed.
** Printing keeps the colours (print-color-adjust) and sets a word table of
** more than 30 words in three narrow columns, so a learner of 300 words fits
** on two A4 or Letter pages; on a phone the cards and charts stack and each
** word's row wraps into two lines.
**
** The CSV holds the same word table: UTF-8 with a byte-order mark (without
** it, spreadsheets that guess the code page show non-ASCII letters wrongly),
** a header row, CRLF line ends and RFC 4180 quoting (a field holding a
** comma, a quote, a CR or an LF is quoted, its quotes doubled). Words are
** written as they are: a word that begins with "=" or "-" may be taken for
** a formula by some spreadsheets. Dates are ISO (2026-12-12) and times whole
** milliseconds, so that no locale misreads them.
*/
#ifndef LUMORA_PROGRESS_REPORT_H
#define LUMORA_PROGRESS_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "progress/calendar.h"
#include "progress/status.h"

/* Appends n bytes of Windows-1252 text as UTF-8. Bytes that name no
** character (0x81, 0x8D, 0x8F, 0x90, 0x9D, and control bytes other than tab,
** line feed and carriage return) become U+FFFD; a zero byte ends the text. */
void progress_append_utf8(std::string *out, const char *text, size_t n);
std::string progress_utf8(const std::string &cp1252);

/* Appends UTF-8 text with &, <, >, " and ' escaped, safe in element content
** and in quoted attribute values. */
void progress_append_escaped(std::string *out, const std::string &utf8);

/* Appends one CSV field, quoted when it holds a comma, quote, CR or LF. */
void progress_append_csv_field(std::string *out, const std::string &utf8);

/* Status names as shown: "New", "Learning", "Known", "Review". */
const char *progress_status_name(WordStatus status);

/* A link at the top of a page to another report beside it (the one
** learner's page and the all-learners page link to each other). It is for
** the screen only: printing leaves it out. */
struct ReportLink {
    std::string fileName; /* the other page's file name, Windows-1252, no folder */
    std::string text;     /* what the link says, UTF-8 */
};

/* A file name as a relative link: converted to UTF-8 and every byte but
** letters, digits and "-._~" percent-encoded ("Progress Ann 2026-12-12.htm"
** -> "Progress%20Ann%202026-12-12.htm"). */
std::string progress_link_target(const std::string &fileName);

/* The page for these learners (one or more), dated at clock.now, with a link
** to another page when link is given. */
std::string progress_report_html(const std::vector<LearnerProgress> &learners,
                                 const ProgressClock &clock, const ReportLink *link = nullptr);

/* The word table of these learners, one row per learner and word:
** Learner, Word, Status, Attempts, Correct, Last seen, Median time (ms). */
std::string progress_report_csv(const std::vector<LearnerProgress> &learners,
                                const ProgressClock &clock);

/* The report's file name, "Progress <name> 2026-12-12" + extension (with its
** dot), the date local at clock.now; a null name gives "Progress all
** learners ...", an empty one "Progress Learner <slot + 1> ...". Bytes that
** Windows refuses in a file name (< > : " / \ | ? * and control bytes)
** become "_". The name stays Windows-1252, as the program's paths are. */
std::string progress_report_file_name(const char *learnerName, uint32_t slot,
                                      const ProgressClock &clock, const char *extension);

/* One learner for the report: the slot, the name now, and the store's words
** with this learner's counters, in the store's order. */
struct ReportLearner {
    uint32_t slot;
    std::string name; /* Windows-1252 */
    std::vector<StoreWord> words;
};

/* The report command's work in one call: reads the journal at journalPath
** (a missing or damaged journal reads as empty: the page then shows the
** store's counters alone), computes every learner's figures at clock and
** writes the page and the CSV into folder (which must exist; its path ends
** with a separator), each named by progress_report_file_name: after the
** learner for one, "all learners" for several. Fills *htmlPath with the
** page's path, for opening it, and *scan (may be null) with what the read
** found. Returns 1 when both files were written, else 0. */
int progress_write_report(const char *journalPath, const std::vector<ReportLearner> &learners,
                          const ProgressClock &clock, const char *folder, std::string *htmlPath,
                          HistoryScan *scan);

/* The progress report command's files: reads the journal once and writes
** into folder (which must exist; its path ends with a separator) the page
** and the CSV of learner `current` (a slot among learners) and those of all
** learners, named by progress_report_file_name ("Progress Ann 2026-12-12",
** "Progress all learners 2026-12-12"), the two pages linked to each other.
** The all-learners files hold every learner who has answered (by the
** store's counters or the journal) and the current one. Fills *htmlPath
** with the current learner's page, for opening, and *scan (may be null) as
** progress_write_report does. Returns 1 when all four files were written,
** else 0 (also when current is none of the learners). */
int progress_write_reports(const char *journalPath, const std::vector<ReportLearner> &learners,
                           uint32_t current, const ProgressClock &clock, const char *folder,
                           std::string *htmlPath, HistoryScan *scan);

/* Writes content to path whole: into path + " New", then renamed over path,
** so a failed write never leaves a cut-short report. Returns 1 or 0. */
int progress_write_file(const char *path, const std::string &content);

#endif
