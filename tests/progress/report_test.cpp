/* report_test.cpp -- the progress report: text conversion and escaping, CSV
** quoting, file names, and what the page holds. */
#include "progress/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/os.h"
#include "sample_learner.h"
#include "testutil.h"

namespace
{

// The search goes on from one past each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

LearnerProgress learnerWith(const std::vector<StoreWord> &words, const ProgressHistory &h,
                            uint32_t slot, const char *name, const ProgressClock &clock)
{
    return progress_learner(h, slot, name, words, clock);
}

// The clock's second field is minutes east of UTC: 15 hours past the start of day 20799 plus 60
// minutes gives 16:00 local on the date the file names below use.
const ProgressClock CLOCK{20799LL * 86400 + 15 * 3600, 60}; /* 2026-12-12 16:00 local */

} // namespace

TEST(ReportText, Windows1252ToUtf8)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"said", "said"},
        {"caf\xe9", "caf\xc3\xa9"},
        {"\x80", "\xe2\x82\xac"}, /* euro sign */
        {"\x93"
         "a"
         "\x94",
         "\xe2\x80\x9c"
         "a"
         "\xe2\x80\x9d"},                 /* curly quotes */
        {"\x9f", "\xc5\xb8"},             /* Y with diaeresis */
        {"\x8a\x9a", "\xc5\xa0\xc5\xa1"}, /* S and s with caron */
        {"\xa0\xff", "\xc2\xa0\xc3\xbf"},
        {"\x81\x8d\x8f\x90\x9d", std::string(5, 'x')}, /* no character: replaced below */
        {"a\tb\r\n", "a\tb\r\n"},
        {"\x01\x1f\x7f", std::string(3, 'x')},
    };
    // Cases written as all 'x' mean one U+FFFD replacement for each input byte, built in the loop
    // below.
    const std::string replacement = "\xef\xbf\xbd";
    for (const Case &c : cases) {
        std::string want = c.out;
        // Only an expected text made of 'x' alone is expanded, so plain cases pass through
        // unchanged.
        if (want.find_first_not_of('x') == std::string::npos) {
            std::string r;
            for (size_t i = 0; i < want.size(); i++)
                r += replacement;
            want = r;
        }
        EXPECT_EQ(progress_utf8(c.in), want) << c.in;
    }
    std::string out;
    // The length says 5, but the zero byte at index 2 ends the text, so only "ab" is converted.
    progress_append_utf8(&out, "ab\0cd", 5);
    EXPECT_EQ(out, "ab") << "a zero byte ends the text";
}

TEST(ReportText, HtmlEscaping)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"<b>&", "&lt;b&gt;&amp;"}, {"\"it's\"", "&quot;it&#39;s&quot;"},
        {"&amp;", "&amp;amp;"},     {"</table><script>", "&lt;/table&gt;&lt;script&gt;"},
        {"plain", "plain"},
    };
    for (const Case &c : cases) {
        std::string out;
        progress_append_escaped(&out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ReportText, CsvQuoting)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"said", "said"},
        {"one, two", "\"one, two\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" spaced ", " spaced "},
        {"", ""},
    };
    for (const Case &c : cases) {
        std::string out;
        progress_append_csv_field(&out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ReportText, FileNames)
{
    struct Case {
        const char *name;
        uint32_t slot;
        const char *ext;
        std::string file;
    } cases[] = {
        {"Ann", 0, ".htm", "Progress Ann 2026-12-12.htm"},
        {"Ann", 0, ".csv", "Progress Ann 2026-12-12.csv"},
        {"a<b>:c\"d/e\\f|g?h*i", 0, ".htm", "Progress a_b__c_d_e_f_g_h_i 2026-12-12.htm"},
        {"tab\there", 0, ".htm", "Progress tab_here 2026-12-12.htm"},
        {"Ren\xe9", 0, ".htm", "Progress Ren\xe9 2026-12-12.htm"},
        {"", 2, ".htm", "Progress Learner 3 2026-12-12.htm"},
        {nullptr, 0, ".htm", "Progress all learners 2026-12-12.htm"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(progress_report_file_name(c.name, c.slot, CLOCK, c.ext), c.file);
    /* Local midnight has passed two hours east of UTC. */
    ProgressClock late{20799LL * 86400 + 23 * 3600, 120};
    EXPECT_EQ(progress_report_file_name("A", 0, late, ".csv"), "Progress A 2026-12-13.csv");
}

TEST(ReportCsv, HeaderRowsAndQuoting)
{
    ProgressHistory h;
    HistoryEntry e;
    history_entry(&e, CLOCK.now - 3600, 1, HISTORY_CORRECT, 1234, "one, two", "Zo\xeb");
    progress_history_add(&h, &e);
    std::vector<LearnerProgress> learners = {learnerWith(
        {{"one, two", 1, 1}, {"say \"hi\"", 0, 0}, {"caf\xe9", 3, 1}}, h, 1, "Zo\xeb", CLOCK)};
    std::string csv = progress_report_csv(learners, CLOCK);
    // The CSV starts with a UTF-8 byte order mark and ends every row with CRLF. Last seen and
    // median time come from the journal, so only the word answered there has them; "say" has no
    // attempts and shows New, while the third word has store counts but no journal answer and
    // shows Learning with both columns empty.
    EXPECT_EQ(csv, "\xef\xbb\xbf"
                   "Learner,Word,Status,Attempts,Correct,Last seen,Median time (ms)\r\n"
                   "Zo\xc3\xab,\"one, two\",Learning,1,1,2026-12-12,1234\r\n"
                   "Zo\xc3\xab,\"say \"\"hi\"\"\",New,0,0,,\r\n"
                   "Zo\xc3\xab,caf\xc3\xa9,Learning,3,1,,\r\n");
}

TEST(ReportHtml, SelfContainedEscapedAndComplete)
{
    SampleLearner s = makeSampleLearner(0, "Ann <& Bo>", 6, 120, 7);
    ProgressHistory h;
    for (const HistoryEntry &e : s.records)
        progress_history_add(&h, &e);
    std::vector<LearnerProgress> learners = {progress_learner(h, 0, "Ann <& Bo>", s.words, s.clock),
                                             progress_learner(h, 3, "", {{"said", 0, 0}}, s.clock)};
    std::string page = progress_report_html(learners, s.clock);

    // None of these may appear: the page must not fetch a script, style, image or frame from
    // elsewhere.
    for (const char *outside : {"<script", "http:", "https:", "src=", "href=", "url(", "@import",
                                "<link", "<img", "<iframe"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
    EXPECT_NE(page.find("@media print"), std::string::npos);
    EXPECT_NE(page.find("print-color-adjust:exact"), std::string::npos);
    EXPECT_NE(page.find(".learner+.learner{break-before:page}"), std::string::npos);

    /* Every word of the list is a row, and the text from the data is escaped
    ** and converted wherever it appears. */
    EXPECT_EQ(occurrences(page, "<tr><td class=\"w\">"), 121u);
    EXPECT_NE(page.find("<td class=\"w\">&lt;b&gt;&amp;</td>"), std::string::npos);
    EXPECT_EQ(page.find("<b>&"), std::string::npos);
    EXPECT_NE(page.find("<h1>Ann &lt;&amp; Bo&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find("caf\xc3\xa9"), std::string::npos);
    EXPECT_EQ(page.find("caf\xe9"), std::string::npos);
    // Slot 3 with an empty name is shown as "Learner 4", slot + 1.
    EXPECT_NE(page.find("<h1>Learner 4</h1>"), std::string::npos);

    /* The first learner has two charts with a point or bar a week; the
    ** second has no answers and says so. */
    EXPECT_EQ(occurrences(page, "<section class=\"learner\">"), 2u);
    EXPECT_EQ(occurrences(page, "<svg "), 2u);
    EXPECT_EQ(occurrences(page, "<circle class=\"dot\""), learners[0].weeks.size());
    EXPECT_EQ(occurrences(page, "<rect class=\"bar\"") + occurrences(page, "<rect class=\"none\""),
              learners[0].weeks.size());
    EXPECT_EQ(occurrences(page, "No answers yet."), 2u);
    // Only one learner gets a practise list; the learner with no answers has none.
    EXPECT_EQ(occurrences(page, "<ul class=\"practise\">"), 1u);

    /* The summary repeats the figures. */
    const LearnerProgress &p = learners[0];
    EXPECT_NE(page.find("<b>" + std::to_string(p.statusCount[WORD_KNOWN]) +
                        "</b><span>words known</span>"),
              std::string::npos);
    EXPECT_NE(page.find("This week: <b>" + std::to_string(p.weekAnswers) + "</b> answers"),
              std::string::npos);
    EXPECT_NE(page.find("<div class=\"date\">15 October 2026</div>"), std::string::npos);
}

/* The picture of the page: a learner of 300 words after ten weeks. Written
** to $LUMORA_REPORT_SAMPLE when that is set (tools/progress-render.sh shows
** it in a browser and prints it), else to a folder that goes at the end. */
TEST(ReportHtml, SampleOfThreeHundredWords)
{
    SampleLearner s = makeSampleLearner(0, "Maya", 10, 300, 2005);
    TempDir dir;
    const char *wanted = getenv("LUMORA_REPORT_SAMPLE");
    // An empty environment value is treated as unset.
    std::string path = wanted && *wanted ? wanted : dir.file("sample.htm");

    /* Through the journal on disk, as the program does it. */
    const std::string journal = dir.file(HISTORY_FILE_NAME);
    HistoryFile f;
    ASSERT_EQ(history_create(&f, journal.c_str()), HISTORY_OK);
    for (const HistoryEntry &e : s.records)
        ASSERT_EQ(history_append(&f, &e), 1);
    history_close(&f);
    ProgressHistory h;
    ASSERT_EQ(progress_history_read(&h, journal.c_str(), nullptr), HISTORY_OK);
    std::vector<LearnerProgress> learners = {progress_learner(h, 0, "Maya", s.words, s.clock)};
    const LearnerProgress &p = learners[0];
    ASSERT_EQ(p.words.size(), 300u);
    EXPECT_EQ(p.weeks.size(), 10u);
    EXPECT_GT(p.statusCount[WORD_KNOWN], 50u);
    EXPECT_GT(p.statusCount[WORD_NEW], 0u);
    // The practise list is filled up to PRACTISE_WORDS, which 300 words are more than enough for.
    EXPECT_EQ(p.practise.size(), (size_t)PRACTISE_WORDS);

    std::string page = progress_report_html(learners, s.clock);
    ASSERT_EQ(progress_write_file(path.c_str(), page), 1);
    std::vector<uint8_t> written = readFileBytes(path);
    // The file holds exactly the page's bytes, with no conversion of line ends.
    EXPECT_EQ(std::string(written.begin(), written.end()), page);
    EXPECT_FALSE(os_file_exists((path + " New").c_str()));
    // The CSV path replaces everything from the last dot of the page's path.
    std::string csvPath = path.substr(0, path.rfind('.')) + ".csv";
    ASSERT_EQ(progress_write_file(csvPath.c_str(), progress_report_csv(learners, s.clock)), 1);
    // 301 rows are the header and one row for each of the 300 words.
    EXPECT_EQ(occurrences(progress_report_csv(learners, s.clock), "\r\n"), 301u);
}

/* The command's one call: the page and the CSV land in the folder under
** the learner's name (or "all learners"), from the journal, or from the
** store's counters alone when there is no journal. */
TEST(ReportFiles, WrittenByLearnerAndDate)
{
    TempDir dir;
    const std::string journal = dir.file(HISTORY_FILE_NAME);
    HistoryFile f;
    ASSERT_EQ(history_create(&f, journal.c_str()), HISTORY_OK);
    HistoryEntry e;
    history_entry(&e, CLOCK.now - 60, 1, HISTORY_INCORRECT, 2000, "said", "Zo\xeb");
    ASSERT_EQ(history_append(&f, &e), 1);
    history_close(&f);
    // Each word is given with its attempts and correct counts from the store, in that order, as
    // the CSV test's Attempts and Correct columns show.
    std::vector<ReportLearner> both = {{0, "Ann", {{"said", 2, 2}}},
                                       {1, "Zo\xeb", {{"said", 1, 0}, {"the", 0, 0}}}};

    std::string page;
    HistoryScan scan;
    // For one learner the files take that learner's name, and the path of the page is handed back
    // through page.
    ASSERT_EQ(
        progress_write_report(journal.c_str(), {both[1]}, CLOCK, dir.path().c_str(), &page, &scan),
        1);
    EXPECT_EQ(page, dir.file("Progress Zo\xeb 2026-12-12.htm"));
    EXPECT_EQ(scan.records, 1u);
    std::vector<uint8_t> html = readFileBytes(page);
    std::string text(html.begin(), html.end());
    EXPECT_NE(text.find("<h1>Zo\xc3\xab</h1>"), std::string::npos);
    // The one incorrect answer in the journal gives "missed 1 time".
    EXPECT_NE(text.find("<b>said</b><span>missed 1 time</span>"), std::string::npos);
    std::vector<uint8_t> csv = readFileBytes(dir.file("Progress Zo\xeb 2026-12-12.csv"));
    // Three rows: the header and the learner's two words.
    EXPECT_EQ(occurrences(std::string(csv.begin(), csv.end()), "\r\n"), 3u);

    // A journal that does not exist still gives a report, built from the store's counters, and the
    // scan may be null.
    ASSERT_EQ(progress_write_report(dir.file("missing").c_str(), both, CLOCK, dir.path().c_str(),
                                    &page, nullptr),
              1);
    EXPECT_EQ(page, dir.file("Progress all learners 2026-12-12.htm"));
    html = readFileBytes(page);
    text.assign(html.begin(), html.end());
    EXPECT_EQ(occurrences(text, "<section class=\"learner\">"), 2u);
    // With no journal, these figures can only come from the counters in the learner list.
    EXPECT_NE(text.find("Overall: <b>2</b> answers, <b>100%</b> correct"), std::string::npos);

    // A folder that does not exist makes the call return 0.
    EXPECT_EQ(progress_write_report(journal.c_str(), both, CLOCK, dir.file("no folder/").c_str(),
                                    &page, nullptr),
              0);
}

TEST(ReportFiles, LinkTargets)
{
    static const struct {
        const char *name, *target;
    } CASES[] = {
        {"Progress Ann 2026-12-12.htm", "Progress%20Ann%202026-12-12.htm"},
        {"Progress Zo\xeb.htm", "Progress%20Zo%C3%AB.htm"},
        {"a#b%c&d'e\"f.htm", "a%23b%25c%26d%27e%22f.htm"},
        {"x_~-.htm", "x_~-.htm"},
        {"", ""},
    };
    for (const auto &c : CASES)
        EXPECT_EQ(progress_link_target(c.name), c.target) << c.name;
}

/* The command's files: the current learner's page and CSV, and those of
** every learner who answered, the two pages linked to each other for the
** screen, not for print. */
TEST(ReportFiles, OneLearnerAndAllLinked)
{
    TempDir dir;
    const std::string journal = dir.file(HISTORY_FILE_NAME);
    HistoryFile f;
    ASSERT_EQ(history_create(&f, journal.c_str()), HISTORY_OK);
    HistoryEntry e;
    history_entry(&e, CLOCK.now - 60, 3, HISTORY_CORRECT, 900, "the", "Dee");
    ASSERT_EQ(history_append(&f, &e), 1);
    history_close(&f);
    /* Ann answered before the journal began, Bo never, Dee in the journal
    ** only; Cy, the current learner, never either. */
    std::vector<ReportLearner> five = {{0, "Ann", {{"said", 2, 1}, {"the", 0, 0}}},
                                       {1, "Bo", {{"said", 0, 0}, {"the", 0, 0}}},
                                       {2, "Cy & <Co>", {{"said", 0, 0}, {"the", 0, 0}}},
                                       {3, "Dee", {{"said", 0, 0}, {"the", 1, 1}}}};
    std::string page;
    ASSERT_EQ(
        progress_write_reports(journal.c_str(), five, 2, CLOCK, dir.path().c_str(), &page, nullptr),
        1);
    EXPECT_EQ(page, dir.file("Progress Cy & _Co_ 2026-12-12.htm"));
    std::vector<uint8_t> bytes = readFileBytes(page);
    std::string own(bytes.begin(), bytes.end());
    EXPECT_EQ(occurrences(own, "<section class=\"learner\">"), 1u);
    EXPECT_NE(own.find("<h1>Cy &amp; &lt;Co&gt;</h1>"), std::string::npos);
    EXPECT_NE(own.find("<nav class=\"switch\"><a href=\"Progress%20all%20learners%202026-12-12."
                       "htm\">All learners"),
              std::string::npos);
    // The rule that hides the switch link must be in the page's styles, which keeps the link off
    // printed copies.
    EXPECT_NE(own.find(".switch{display:none}"), std::string::npos);

    bytes = readFileBytes(dir.file("Progress all learners 2026-12-12.htm"));
    std::string all(bytes.begin(), bytes.end());
    // Three sections: Ann from store counters, Cy as the current learner, Dee from the journal; Bo
    // never answered and is left out.
    EXPECT_EQ(occurrences(all, "<section class=\"learner\">"), 3u);
    for (const char *name : {"<h1>Ann</h1>", "<h1>Cy &amp; &lt;Co&gt;</h1>", "<h1>Dee</h1>"})
        EXPECT_NE(all.find(name), std::string::npos) << name;
    EXPECT_EQ(all.find("<h1>Bo</h1>"), std::string::npos);
    // The page of all learners links back to the current learner's page through the
    // percent-encoded file name, and its text is HTML-escaped.
    EXPECT_NE(all.find("<a href=\"Progress%20Cy%20%26%20_Co_%202026-12-12.htm\">\xe2\x86\x90 Cy "
                       "&amp; &lt;Co&gt; only</a>"),
              std::string::npos);

    bytes = readFileBytes(dir.file("Progress Cy & _Co_ 2026-12-12.csv"));
    EXPECT_EQ(occurrences(std::string(bytes.begin(), bytes.end()), "\r\n"), 3u);
    bytes = readFileBytes(dir.file("Progress all learners 2026-12-12.csv"));
    std::string csv(bytes.begin(), bytes.end());
    // Seven rows are the header and two words for each of the three learners on the page.
    EXPECT_EQ(occurrences(csv, "\r\n"), 7u);
    EXPECT_NE(csv.find("Dee,the,Learning,1,1,2026-12-12,900\r\n"), std::string::npos);

    // Index 4 is past the end of the four learners, so nothing is written and the call returns 0.
    EXPECT_EQ(
        progress_write_reports(journal.c_str(), five, 4, CLOCK, dir.path().c_str(), &page, nullptr),
        0);
}
