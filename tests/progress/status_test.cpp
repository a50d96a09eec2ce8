/* status_test.cpp -- the calendar, the status rule with a fixed clock, and
** the per-learner figures: weekly series, words to practise, totals. */
#include "progress/report.h"
#include "progress/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

const int64_t DAY = CALENDAR_DAY;
const int64_t HOUR = 3600;
const int64_t MONDAY = 20514 * DAY; /* 2026-03-02, a Monday, 00:00 UTC */

// Builds one journal record for learner 0 answering said in 1500 ms unless told otherwise. Every
// record carries the name Ann.
HistoryEntry record(int64_t time, HistoryVerdict verdict, uint32_t ms = 1500,
                    const char *word = "said", uint32_t learner = 0)
{
    HistoryEntry e;
    history_entry(&e, time, learner, verdict, ms, word, "Ann");
    return e;
}

// One-letter verdict names keep each record of the case tables below on one line.
const HistoryVerdict C = HISTORY_CORRECT, I = HISTORY_INCORRECT, S = HISTORY_SKIP, U = HISTORY_UNDO,
                     R = HISTORY_RESET;

/* One record of a rule case: day and hour after MONDAY, verdict, time. */
struct Step {
    // Fractional days give hours: 0.1 is 8640 seconds after MONDAY, cut to whole seconds.
    double day;
    HistoryVerdict verdict;
    uint32_t ms;
};

// Replays the steps as learner 0's journal for the word said and applies the status rule at now
// with the given offset. When said has no entry, it passes a null pointer and a count of zero.
WordStatus statusAfter(const std::vector<Step> &steps, int64_t now, int32_t offset = 0)
{
    ProgressHistory h;
    for (const Step &s : steps) {
        HistoryEntry e = record(MONDAY + (int64_t)(s.day * DAY), s.verdict, s.ms);
        progress_history_add(&h, &e);
    }
    const auto &words = h.words[0];
    auto found = words.find("said");
    ProgressClock clock{now, offset};
    if (found == words.end()) return progress_word_status(nullptr, 0, clock);
    return progress_word_status(found->second.data(), found->second.size(), clock);
}

} // namespace

TEST(Calendar, DaysWeeksAndDates)
{
    struct Case {
        int64_t year;
        uint32_t month, day;
        int64_t days;
    } dates[] = {{1970, 1, 1, 0},       {1969, 12, 31, -1},     {2000, 3, 1, 11017},
                 {2026, 12, 12, 20799}, {1600, 2, 29, -135081}, {9999, 12, 31, 2932896}};
    // Each date is converted both ways, covering negative day counts, a leap day and the last
    // supported year.
    for (const Case &c : dates) {
        EXPECT_EQ(calendar_days_from_civil(c.year, c.month, c.day), c.days) << c.year;
        int64_t y;
        uint32_t m, d;
        calendar_civil_from_days(c.days, &y, &m, &d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
    // Round trip on every seventh day across 1600 days around day 20000. ASSERT stops at the first
    // mismatch.
    for (int64_t days = -800; days < 800; days += 7) {
        int64_t y;
        uint32_t m, d;
        calendar_civil_from_days(20000 + days, &y, &m, &d);
        ASSERT_EQ(calendar_days_from_civil(y, m, d), 20000 + days);
    }

    /* Sunday 23:30 UTC: that week in UTC and west of it, Monday of the next
    ** week an hour east of it. */
    int64_t sundayLate = MONDAY + 6 * DAY + 23 * HOUR + 1800;
    // calendar_week_start gives the UTC moment of the local Monday midnight, which at offset 0 is
    // MONDAY itself.
    EXPECT_EQ(calendar_week_start(sundayLate, 0), MONDAY);
    // At +60 minutes the local time is already Monday 00:30 of the next week. That week's midnight
    // is an hour before MONDAY + 7 days in UTC.
    EXPECT_EQ(calendar_week_start(sundayLate, 60), MONDAY + 7 * DAY - 60 * 60);
    // At -300 minutes the local time is Sunday 18:30 of the same week. Its local Monday midnight
    // is five hours after MONDAY in UTC.
    EXPECT_EQ(calendar_week_start(sundayLate, -300), MONDAY + 300 * 60);
    EXPECT_EQ(calendar_week_start(MONDAY, 0), MONDAY);
    // One second before Monday midnight still belongs to the previous week.
    EXPECT_EQ(calendar_week_start(MONDAY - 1, 0), MONDAY - 7 * DAY);
    EXPECT_EQ(calendar_local_day(MONDAY - 1, 0), 20513);
    // A one-minute offset is enough to move the last second of Sunday into Monday's day number.
    EXPECT_EQ(calendar_local_day(MONDAY - 1, 1), 20514);
    EXPECT_EQ(calendar_local_day(MONDAY, -1), 20513);
    EXPECT_EQ(calendar_week_start(0, 0), -3 * DAY); /* 1970-01-01 was a Thursday */

    int64_t t = 20799 * DAY + 22 * HOUR; /* 2026-12-12 22:00 UTC */
    EXPECT_EQ(calendar_iso_date(t, 0), "2026-12-12");
    // An offset of 120 minutes turns 22:00 UTC into midnight of the next local day.
    EXPECT_EQ(calendar_iso_date(t, 120), "2026-12-13");
    EXPECT_EQ(calendar_long_date(t, 0), "12 December 2026");
    EXPECT_EQ(calendar_medium_date(t, 0), "12 Dec 2026");
    EXPECT_EQ(calendar_short_date(t, 0), "12 Dec");
    EXPECT_EQ(calendar_iso_date(0, 0), "1970-01-01");
}

/* A clock or a record far outside the years the figures cover reads as the
** nearest end of them; before, the day arithmetic overflowed. */
TEST(Calendar, MomentsOutsideTheRangeReadAsItsEnds)
{
    // Times below the epoch read as the epoch, so a western offset shows the day before it. Times
    // past CALENDAR_LAST read as CALENDAR_LAST and stay on the last day even at -840.
    const int64_t INT64_LOW = INT64_MIN, INT64_HIGH = INT64_MAX;
    struct Case {
        int64_t utc;
        int32_t offset;
        const char *iso;
    } cases[] = {
        {INT64_LOW, 0, "1970-01-01"},
        {INT64_LOW, -840, "1969-12-31"},
        {-1, 0, "1970-01-01"},
        {CALENDAR_LAST, 0, "9999-12-31"},
        {CALENDAR_LAST + 1, 0, "9999-12-31"},
        {INT64_HIGH, -840, "9999-12-31"},
        {INT64_HIGH, 0, "9999-12-31"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(calendar_iso_date(c.utc, c.offset), c.iso) << c.utc << " " << c.offset;
        // The local day of any time equals that of its clamped value, so the clamp is applied
        // before the offset.
        EXPECT_EQ(calendar_local_day(c.utc, c.offset),
                  calendar_local_day(calendar_clamp(c.utc), c.offset));
        // The week start never lies after the clamped moment, even at either end of the range.
        EXPECT_LE(calendar_week_start(c.utc, c.offset), calendar_clamp(c.utc));
    }
    EXPECT_EQ(calendar_long_date(INT64_HIGH, 0), "31 December 9999");

    /* The figures and the report's clock: the fuzzer's find, a journal
    ** whose last record's time was the lowest 64-bit value. */
    ProgressHistory h;
    HistoryEntry broken = record(INT64_LOW, HISTORY_CORRECT);
    progress_history_add(&h, &broken);
    ProgressClock clock{INT64_LOW, -840};
    std::vector<StoreWord> words = {{"said", 1, 1}};
    // Both the record and the clock sit at the lowest 64-bit time, and the word's last-seen time
    // reads as the epoch.
    LearnerProgress p = progress_learner(h, 0, "Ann", words, clock);
    EXPECT_EQ(p.words.size(), 1u);
    EXPECT_EQ(calendar_iso_date(p.words[0].lastSeen, 0), "1970-01-01");
    std::vector<LearnerProgress> learners = {p};
    // The report text and the file name both read the clock with its -840 offset, so they show the
    // day before the epoch.
    EXPECT_NE(progress_report_html(learners, clock).find("31 December 1969"), std::string::npos);
    EXPECT_EQ(progress_report_file_name("Ann", 0, clock, ".htm"), "Progress Ann 1969-12-31.htm");
}

TEST(Calendar, NowComesFromTheSystemClock)
{
    // Reads the real clock. The time must be past a fixed lower bound, and the offset must lie
    // within ±14 hours.
    ProgressClock c = calendar_now();
    EXPECT_GT(c.now, 1700000000);
    EXPECT_GE(c.utcOffsetMinutes, -14 * 60);
    EXPECT_LE(c.utcOffsetMinutes, 14 * 60);
}

TEST(StatusRule, Table)
{
    // The cases below pin down the rule. A word is known after three correct answers in an
    // unbroken run spread over at least two local days, none slower than 3000 ms. After that, a
    // miss or a slow answer gives review, which lasts until a new run. A known word whose last
    // answer is 30 or more days old is also review. Skips neither count nor break a run, and a now
    // earlier than the last answer counts as that answer's time.
    const int64_t NOW = MONDAY + 10 * DAY;
    struct Case {
        const char *what;
        std::vector<Step> steps;
        int64_t now;
        WordStatus status;
    } cases[] = {
        {"never answered", {}, NOW, WORD_NEW},
        {"only skipped", {{0, S, 900}, {1, S, 900}}, NOW, WORD_NEW},
        {"one correct", {{0, C, 900}}, NOW, WORD_LEARNING},
        {"two correct on two days", {{0, C, 900}, {1, C, 900}}, NOW, WORD_LEARNING},
        {"three correct on one day",
         {{0, C, 900}, {0.1, C, 900}, {0.2, C, 900}},
         NOW,
         WORD_LEARNING},
        {"three correct on two days", {{0, C, 900}, {0.1, C, 900}, {1, C, 900}}, NOW, WORD_KNOWN},
        {"three correct, one at 3001 ms",
         {{0, C, 900}, {1, C, 3001}, {2, C, 900}},
         NOW,
         WORD_LEARNING},
        {"three correct, one at exactly 3000 ms",
         {{0, C, 900}, {1, C, 3000}, {2, C, 900}},
         NOW,
         WORD_KNOWN},
        {"an old miss before the run",
         {{0, I, 900}, {1, C, 900}, {2, C, 900}, {3, C, 900}},
         NOW,
         WORD_KNOWN},
        {"a miss inside the run", {{1, C, 900}, {2, I, 900}, {3, C, 900}}, NOW, WORD_LEARNING},
        {"known, then missed",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, I, 900}},
         NOW,
         WORD_REVIEW},
        {"known, then read slowly",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, C, 4000}},
         NOW,
         WORD_REVIEW},
        {"missed, then a correct answer: still review",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, I, 900}, {4, C, 900}},
         NOW,
         WORD_REVIEW},
        {"review, then a new run: known again",
         {{0, C, 900},
          {1, C, 900},
          {2, C, 900},
          {3, I, 900},
          {4, C, 900},
          {4.1, C, 900},
          {5, C, 900}},
         NOW,
         WORD_KNOWN},
        {"skips neither count nor break a run",
         {{0, C, 900}, {0.5, S, 9000}, {1, C, 900}, {1.5, S, 9000}, {2, C, 900}, {3, S, 9000}},
         NOW,
         WORD_KNOWN},
        {"known, last seen 29 days 23 hours ago",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}},
         MONDAY + 2 * DAY + 30 * DAY - HOUR,
         WORD_KNOWN},
        {"known, last seen 30 days ago",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}},
         MONDAY + 2 * DAY + 30 * DAY,
         WORD_REVIEW},
        {"unseen 30 days, then one correct answer: known again",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {40, C, 900}},
         MONDAY + 41 * DAY,
         WORD_KNOWN},
        {"a now before the last answer is taken as that answer's time",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}},
         MONDAY - 100 * DAY,
         WORD_KNOWN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusAfter(c.steps, c.now), c.status) << c.what;
}

/* Days are the learner's local days: three answers around midnight UTC fall
** on two days in UTC and on one day an hour either side of it. */
TEST(StatusRule, DaysAreLocalThroughTheOffset)
{
    // The steps fall at 23:10 and 23:20 on Monday and at 00:10 on Tuesday, UTC.
    std::vector<Step> steps = {{23.0 / 24 + 10.0 / 1440, C, 900},
                               {23.0 / 24 + 20.0 / 1440, C, 900},
                               {1 + 10.0 / 1440, C, 900}};
    const int64_t now = MONDAY + 5 * DAY;
    EXPECT_EQ(statusAfter(steps, now, 0), WORD_KNOWN);
    // At +60 all three answers fall between 00:10 and 01:10 on Tuesday; at -60 they fall between
    // 22:10 and 23:10 on Monday. Each gives a single day, so the word is learning.
    EXPECT_EQ(statusAfter(steps, now, 60), WORD_LEARNING);
    EXPECT_EQ(statusAfter(steps, now, -60), WORD_LEARNING);
    // At +45 the answers read 23:55 Monday, then 00:05 and 00:55 Tuesday, which is two days again.
    EXPECT_EQ(statusAfter(steps, now, 45), WORD_KNOWN);
}

/* Undo takes back the newest answer standing for that word and learner,
** a skip included; reset clears one learner; a clock set back does not
** reorder answers. */
TEST(StatusRule, UndoResetAndTimeOrderThroughTheJournal)
{
    const int64_t now = MONDAY + 10 * DAY;
    struct Case {
        const char *what;
        std::vector<Step> steps;
        WordStatus status;
        // standing is the number of answers left for said after undos and resets, skips included.
        size_t standing;
    } cases[] = {
        {"undo of the third correct answer",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, U, 0}},
         WORD_LEARNING,
         2},
        {"undo of a miss",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, I, 900}, {3, U, 0}},
         WORD_KNOWN,
         3},
        {"undo of a skip takes the skip, not the answer before it",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, S, 900}, {3, U, 0}},
         WORD_KNOWN,
         3},
        {"undo with nothing standing is ignored",
         {{0, U, 0}, {0, C, 900}, {1, C, 900}, {2, C, 900}},
         WORD_KNOWN,
         3},
        {"several undos", {{0, C, 900}, {1, C, 900}, {2, U, 0}, {2, U, 0}, {2, U, 0}}, WORD_NEW, 0},
        {"reset clears the learner",
         {{0, C, 900}, {1, C, 900}, {2, C, 900}, {3, R, 0}},
         WORD_NEW,
         0},
        {"answers after a reset count afresh",
         {{0, C, 900}, {1, C, 900}, {2, R, 0}, {3, C, 900}},
         WORD_LEARNING,
         1},
        {"a miss with an earlier time still comes last",
         {{1, C, 900}, {2, C, 900}, {3, C, 900}, {0.5, I, 900}},
         WORD_REVIEW,
         4},
        {"three answers on one day once the clock is put right",
         {{5, C, 900}, {5.1, C, 900}, {1, C, 900}},
         WORD_LEARNING,
         3},
    };
    for (const Case &c : cases) {
        ProgressHistory h;
        for (const Step &s : c.steps) {
            HistoryEntry e = record(MONDAY + (int64_t)(s.day * DAY), s.verdict, s.ms);
            // Records are added in table order. The last two cases expect a record with an earlier
            // time to stay last and to read as happening at the latest time before it. So 5, 5.1
            // and then 1 all fall on day 5.
            progress_history_add(&h, &e);
        }
        auto found = h.words[0].find("said");
        // A word with no entry gets a null pointer and a count of zero, as in statusAfter.
        size_t n = found == h.words[0].end() ? 0 : found->second.size();
        const StandingAnswer *a = n ? found->second.data() : nullptr;
        EXPECT_EQ(progress_word_status(a, n, ProgressClock{now, 0}), c.status) << c.what;
        EXPECT_EQ(n, c.standing) << c.what;
    }
}

TEST(StatusRule, LearnersAndWordsAreKeptApart)
{
    ProgressHistory h;
    // Learner 1's undo removes only its own answer. Learner 0's undo for Said matches nothing,
    // because words compare with case. Learner 2's reset touches no other learner.
    HistoryEntry records[] = {
        record(MONDAY, C, 900, "said", 0),         record(MONDAY + DAY, C, 900, "said", 0),
        record(MONDAY + DAY, C, 900, "said", 1),   record(MONDAY + 2 * DAY, C, 900, "said", 0),
        record(MONDAY + 2 * DAY, U, 0, "said", 1), /* learner 1's own answer */
        record(MONDAY + 2 * DAY, U, 0, "Said", 0), /* another word: case counts */
        record(MONDAY + 3 * DAY, R, 0, "", 2),
    };
    for (const HistoryEntry &e : records)
        progress_history_add(&h, &e);
    EXPECT_EQ(h.words[0].at("said").size(), 3u);
    // Learner 1 keeps an entry for said, emptied by the undo.
    EXPECT_TRUE(h.words[1].at("said").empty());
    // An undo with nothing standing leaves no entry behind.
    EXPECT_EQ(h.words[0].count("Said"), 0u);
}

namespace
{

/* Three weeks from MONDAY; now is Wednesday of the third at noon. */
const int64_t NOW = MONDAY + 16 * DAY + 12 * HOUR;

ProgressHistory historyOf(const std::vector<HistoryEntry> &records)
{
    ProgressHistory h;
    for (const HistoryEntry &e : records)
        progress_history_add(&h, &e);
    return h;
}

} // namespace

TEST(LearnerProgress, WeeklySeriesAndSummary)
{
    std::vector<HistoryEntry> records = {
        /* week 0: "said" is known by Wednesday; one miss of "the" */
        record(MONDAY + 0 * DAY, C, 1000, "said"),
        record(MONDAY + 1 * DAY, C, 2000, "said"),
        record(MONDAY + 2 * DAY, C, 3000, "said"),
        record(MONDAY + 2 * DAY, I, 5000, "the"),
        record(MONDAY + 2 * DAY, S, 9000, "the"),
        /* week 1: "the" becomes known, "said" is missed */
        record(MONDAY + 7 * DAY, C, 800, "the"),
        record(MONDAY + 8 * DAY, C, 800, "the"),
        record(MONDAY + 9 * DAY, C, 800, "the"),
        record(MONDAY + 10 * DAY, I, 4000, "said"),
        record(MONDAY + 10 * DAY, I, 4000, "said"),
        /* week 2: a word no longer in the list, and a miss of "the" taken back */
        record(MONDAY + 14 * DAY, C, 600, "gone"),
        record(MONDAY + 15 * DAY, I, 600, "the"),
        record(MONDAY + 15 * DAY, U, 0, "the"),
        /* another learner's answers change nothing here */
        record(MONDAY + 15 * DAY, I, 600, "the", 3),
    };
    ProgressHistory h = historyOf(records);
    std::vector<StoreWord> words = {{"said", 5, 3}, {"the", 4, 3}, {"was", 0, 0}, {"old", 7, 2}};
    LearnerProgress p = progress_learner(h, 0, "Ann", words, ProgressClock{NOW, 0});

    ASSERT_EQ(p.weeks.size(), 3u);
    // Week answers count standing answers other than skips. Week 0 has four because the skip is
    // dropped. Week 2 has one: gone's correct answer counts although gone is not in the list, and
    // the undone miss does not.
    const uint32_t known[] = {1, 1, 1}, answers[] = {4, 5, 1}, correct[] = {3, 3, 1};
    // These match the middle of each week's correct times: 1000, 2000 and 3000 give 2000; three of
    // 800 give 800; a single 600 gives 600.
    const int32_t medians[] = {2000, 800, 600};
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.weeks[k].start, MONDAY + (int64_t)k * 7 * DAY);
        EXPECT_EQ(p.weeks[k].known, known[k]);
        EXPECT_EQ(p.weeks[k].answers, answers[k]);
        EXPECT_EQ(p.weeks[k].correct, correct[k]);
        EXPECT_EQ(p.weeks[k].medianMs, medians[k]);
    }
    // The current week holds only gone's correct answer.
    EXPECT_EQ(p.weekAnswers, 1u);
    EXPECT_EQ(p.weekCorrect, 1u);

    ASSERT_EQ(p.words.size(), 4u);
    EXPECT_EQ(p.words[0].status, WORD_REVIEW);
    EXPECT_EQ(p.words[1].status, WORD_KNOWN);
    EXPECT_EQ(p.words[2].status, WORD_NEW);
    EXPECT_EQ(p.words[3].status, WORD_LEARNING) << "answered before the journal began";
    EXPECT_EQ(p.statusCount[WORD_KNOWN], 1u);
    EXPECT_EQ(p.statusCount[WORD_REVIEW], 1u);
    EXPECT_EQ(p.statusCount[WORD_LEARNING], 1u);
    EXPECT_EQ(p.statusCount[WORD_NEW], 1u);
    // 16 and 8 are the sums of the store's counters, 5+4+0+7 and 3+3+0+2, not counts from the
    // journal.
    EXPECT_EQ(p.totalAnswers, 16u);
    EXPECT_EQ(p.totalCorrect, 8u);
    EXPECT_EQ(p.words[0].lastSeen, MONDAY + 10 * DAY);
    // 2000 is the middle of said's three correct times. Taking its two 4000 ms misses into account
    // as well would give 3000.
    EXPECT_EQ(p.words[0].medianMs, 2000);
    EXPECT_EQ(p.words[1].medianMs, 800);
    // A word with no journal entry gets PROGRESS_NEVER and a median of -1.
    EXPECT_EQ(p.words[2].lastSeen, PROGRESS_NEVER);
    EXPECT_EQ(p.words[2].medianMs, -1);
    // Both of said's misses on day 10 fall within 14 days of now, which is day 16.5.
    EXPECT_EQ(p.words[0].recentMisses, 2u);
    EXPECT_EQ(p.words[1].recentMisses, 0u)
        << "day 2 is past the fortnight; day 15's was taken back";
    EXPECT_EQ(p.name, "Ann");
}

TEST(LearnerProgress, KnownWordsFallToReviewAfterThirtyDaysInTheSeries)
{
    std::vector<HistoryEntry> records = {record(MONDAY, C, 900), record(MONDAY + DAY, C, 900),
                                         record(MONDAY + 2 * DAY, C, 900)};
    ProgressHistory h = historyOf(records);
    /* Week k's figure is taken at its Sunday 23:59:59; 30 days after
    ** Wednesday of week 0 is Friday of week 4. */
    LearnerProgress p =
        progress_learner(h, 0, "", {{"said", 3, 3}}, ProgressClock{MONDAY + 45 * DAY, 0});
    // Now is day 45, in week 6, so the series runs from week 0 to week 6, seven weeks in all.
    ASSERT_EQ(p.weeks.size(), 7u);
    // The word is known on day 2. Thirty days later is day 32, in week 4 (days 28 to 34), whose
    // Sunday sample already reads review.
    const uint32_t known[] = {1, 1, 1, 1, 0, 0, 0};
    for (size_t k = 0; k < 7; k++)
        EXPECT_EQ(p.weeks[k].known, known[k]) << k;
    EXPECT_EQ(p.words[0].status, WORD_REVIEW);
    EXPECT_EQ(p.weekAnswers, 0u);
}

TEST(LearnerProgress, WordsToPractiseAreTheMostMissedOfTheLastFortnight)
{
    std::vector<HistoryEntry> records;
    std::vector<StoreWord> words;
    /* word i is missed i times, the last time on day 10 + i / 2 */
    for (int i = 0; i < 14; i++) {
        std::string w = "w" + std::to_string(i);
        words.push_back({w, (uint32_t)i, 0});
        for (int k = 0; k < i; k++)
            records.push_back(record(MONDAY + (10 + i / 2) * DAY, I, 900, w.c_str()));
    }
    /* misses older than 14 days do not count */
    for (int k = 0; k < 50; k++)
        records.push_back(record(MONDAY - 20 * DAY, I, 900, "old"));
    words.push_back({"old", 50, 0});
    /* a tie: w2b missed twice like w2, but later */
    records.push_back(record(MONDAY + 12 * DAY, I, 900, "w2b"));
    records.push_back(record(MONDAY + 12 * DAY, I, 900, "w2b"));
    words.push_back({"w2b", 2, 0});
    // Sorting puts the journal in time order. Built word by word, a record with an earlier time
    // would be read as coming after every record before it.
    std::sort(records.begin(), records.end(),
              [](const HistoryEntry &a, const HistoryEntry &b) { return a.time < b.time; });
    ProgressHistory h = historyOf(records);
    // Now is day 18, so the fortnight starts on day 4 and old's misses on day -20 fall outside it.
    LearnerProgress p = progress_learner(h, 0, "", words, ProgressClock{MONDAY + 18 * DAY, 0});
    std::vector<std::string> got;
    for (uint32_t i : p.practise)
        got.push_back(p.words[i].text);
    // Only ten words are listed, most misses first, so w3 and everything below drop out.
    std::vector<std::string> want = {"w13", "w12", "w11", "w10", "w9",
                                     "w8",  "w7",  "w6",  "w5",  "w4"};
    EXPECT_EQ(got, want);

    // At a tie of two misses, w2b, last missed on day 12, comes before w2, last missed on day 11
    // (10 + 2 / 2).
    p = progress_learner(h, 0, "", {{"w1", 1, 0}, {"w2", 2, 0}, {"w2b", 2, 0}},
                         ProgressClock{MONDAY + 18 * DAY, 0});
    got.clear();
    for (uint32_t i : p.practise)
        got.push_back(p.words[i].text);
    EXPECT_EQ(got, (std::vector<std::string>{"w2b", "w2", "w1"}));
}

TEST(LearnerProgress, SeriesHoldsTheLastYearAtMost)
{
    std::vector<HistoryEntry> records = {record(MONDAY - 800 * DAY, C, 900),
                                         record(MONDAY, C, 900)};
    ProgressHistory h = historyOf(records);
    LearnerProgress p = progress_learner(h, 0, "", {{"said", 2, 2}}, ProgressClock{MONDAY, 0});
    // The series is capped at PROGRESS_WEEKS weeks and ends with the week of now, so only the
    // recent answer falls inside it.
    ASSERT_EQ(p.weeks.size(), (size_t)PROGRESS_WEEKS);
    EXPECT_EQ(p.weeks.back().start, MONDAY);
    EXPECT_EQ(p.weeks.front().start, MONDAY - (PROGRESS_WEEKS - 1) * 7 * DAY);
    uint32_t answers = 0;
    for (const WeekProgress &w : p.weeks)
        answers += w.answers;
    EXPECT_EQ(answers, 1u);

    // With no journal there are no weeks and nothing to practise.
    p = progress_learner(ProgressHistory{}, 0, "", {{"said", 0, 0}}, ProgressClock{MONDAY, 0});
    EXPECT_TRUE(p.weeks.empty());
    EXPECT_EQ(p.weekAnswers, 0u);
    EXPECT_TRUE(p.practise.empty());
}

/* Times from a broken clock are clamped where they are read, so that no
** figure overflows. */
TEST(LearnerProgress, ExtremeTimesStayInRange)
{
    // The records hold the lowest and highest 64-bit times and the largest 32-bit response time.
    std::vector<HistoryEntry> records = {record(INT64_MIN, C, 900), record(INT64_MAX, C, 900),
                                         record(0, I, 0xFFFFFFFFu)};
    ProgressHistory h = historyOf(records);
    LearnerProgress p = progress_learner(h, 0, "", {{"said", 3, 2}}, ProgressClock{INT64_MIN, 0});
    // The last standing answer, recorded at time 0 after one at INT64_MAX, carries CALENDAR_LAST.
    // Its time is clamped and raised to the time of the answer before it.
    EXPECT_EQ(h.words[0].at("said").back().time, CALENDAR_LAST);
    ASSERT_FALSE(p.weeks.empty());
    // With the clock at INT64_MIN the series still exists and stays within the cap.
    EXPECT_LE(p.weeks.size(), (size_t)PROGRESS_WEEKS);
    EXPECT_EQ(p.words[0].lastSeen, CALENDAR_LAST);
}

/* The weekly count of known words, against the straightforward reading: the
** rule applied at each week's sample moment to the answers given by then. */
TEST(LearnerProgress, KnownPerWeekMatchesTheRuleAtEachWeeksEnd)
{
    // A fixed seed makes every round's journal the same on each run.
    std::mt19937 rng(2005);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        const int nWords = 1 + (int)(rng() % 6);
        std::vector<HistoryEntry> records;
        int64_t t = MONDAY;
        int n = (int)(rng() % 60);
        for (int i = 0; i < n; i++) {
            // Gaps are up to three days, so a journal of fewer than 60 records spans at most 177
            // days.
            t += (int64_t)(rng() % (3 * DAY));
            std::string w = "w" + std::to_string(rng() % nWords);
            uint32_t pick = rng() % 20;
            // Out of 20 possible draws: 12 are correct, 4 misses, 2 skips, 1 undo and 1 reset.
            HistoryVerdict v = pick < 12 ? C : pick < 16 ? I : pick < 18 ? S : pick < 19 ? U : R;
            records.push_back(record(t, v, rng() % 4000, w.c_str()));
        }
        // Offsets run from -750 to 749 minutes.
        const int32_t offset = (int32_t)(rng() % 1500) - 750;
        // Now lies up to 40 days after the last record, which is enough to cross the 30-day review
        // line.
        const int64_t now = t + (int64_t)(rng() % (40 * DAY));
        ProgressHistory h = historyOf(records);
        std::vector<StoreWord> words;
        for (int i = 0; i < nWords; i++)
            words.push_back({"w" + std::to_string(i), 1, 1});
        LearnerProgress p = progress_learner(h, 0, "", words, ProgressClock{now, offset});

        uint32_t known = 0, answers = 0;
        for (const WordProgress &w : p.words)
            known += w.status == WORD_KNOWN;
        for (size_t k = 0; k < p.weeks.size(); k++) {
            answers += p.weeks[k].answers;
            // Each week is sampled at its last second, and the current week at now.
            int64_t sample = k + 1 == p.weeks.size() ? now : p.weeks[k].start + 7 * DAY - 1;
            uint32_t oracle = 0;
            for (const StoreWord &w : words) {
                auto found = h.words[0].find(w.text);
                if (found == h.words[0].end()) continue;
                std::vector<StandingAnswer> upTo;
                // The oracle keeps only the standing answers given by the sample moment and
                // applies the rule there.
                for (const StandingAnswer &a : found->second)
                    if (a.time <= sample) upTo.push_back(a);
                oracle += progress_word_status(upTo.data(), upTo.size(),
                                               ProgressClock{sample, offset}) == WORD_KNOWN;
            }
            ASSERT_EQ(p.weeks[k].known, oracle) << "week " << k;
        }
        if (!p.weeks.empty()) {
            // The last week's figure must agree with the word statuses at now.
            EXPECT_EQ(p.weeks.back().known, known);
        }
        uint32_t standing = 0;
        for (const auto &w : h.words[0])
            for (const StandingAnswer &a : w.second)
                standing += a.verdict != HISTORY_SKIP;
        // The weeks' answer counts must add up to every standing answer in the journal that is not
        // a skip.
        EXPECT_EQ(answers, standing);
    }
}
