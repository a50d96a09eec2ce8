/* status.cpp -- the status rule and the per-learner figures. */
#include "progress/status.h"

#include <algorithm>

void progress_history_add(ProgressHistory *h, const HistoryEntry *entry)
{
    uint32_t l = entry->learner;
    // Out-of-range slots are dropped before any state is touched, so they can never index past the
    // per-learner arrays.
    if (l >= HISTORY_LEARNERS) return;
    auto &words = h->words[l];
    // A verdict that matches none of the cases is ignored.
    switch (entry->verdict) {
    case HISTORY_CORRECT:
    case HISTORY_INCORRECT:
    case HISTORY_SKIP: {
        // The stored time is raised to the learner's latest time so far: after answers at 100 and
        // 200, one stamped 150 is kept as 200, so every word's list is in time order.
        int64_t t = calendar_clamp(entry->time);
        t = std::max(t, h->lastTime[l]);
        h->lastTime[l] = t;
        words[entry->word].push_back(StandingAnswer{t, entry->responseMs, entry->verdict});
        break;
    }
    case HISTORY_UNDO: {
        auto found = words.find(entry->word);
        // The newest standing answer is removed whatever its verdict; lastTime is left as it was.
        if (found != words.end() && !found->second.empty()) found->second.pop_back();
        break;
    }
    // Only this learner's words are cleared; lastTime survives, so answers after a reset still
    // never fall before the times seen earlier.
    case HISTORY_RESET: words.clear(); break;
    }
}

static void addRecord(void *ctx, const HistoryEntry *entry)
{
    // history_read's callback: ctx is the ProgressHistory handed to it in progress_history_read.
    progress_history_add(static_cast<ProgressHistory *>(ctx), entry);
}

int progress_history_read(ProgressHistory *h, const char *path, HistoryScan *scan)
{
    // h is not cleared here: records are applied on top of whatever it already holds, and the
    // result is history_read's own.
    return history_read(path, addRecord, h, scan);
}

/* The last KNOWN_RUN judged answers and whether they make the word known. */
struct Run {
    // last[0] is the newest answer, last[KNOWN_RUN - 1] the oldest still in the run.
    StandingAnswer last[KNOWN_RUN] = {};
    int count = 0;

    void push(const StandingAnswer &a)
    {
        // Shifting drops the oldest answer, so the run always holds the newest KNOWN_RUN judged
        // answers.
        for (int i = KNOWN_RUN - 1; i > 0; i--)
            last[i] = last[i - 1];
        last[0] = a;
        if (count < KNOWN_RUN) count++;
    }
    bool holds(int32_t offsetMinutes) const
    {
        // Fewer than three judged answers can never make the word known.
        if (count < KNOWN_RUN) return false;
        // days only tells one local day from more than one: it is 1, or 2 once any answer of the
        // run falls on a day other than the newest one's.
        int64_t firstDay = calendar_local_day(last[0].time, offsetMinutes);
        int days = 1;
        for (int i = 0; i < KNOWN_RUN; i++) {
            if (last[i].verdict != HISTORY_CORRECT || last[i].responseMs > KNOWN_FAST_MS)
                return false;
            // Correct answers of 2000 ms at Monday 10:00, Monday 10:05 and Tuesday 09:00 give days
            // = 2 and the rule holds; the same three all on Monday leave days = 1.
            if (i > 0 && calendar_local_day(last[i].time, offsetMinutes) != firstDay) days = 2;
        }
        return days >= KNOWN_DAYS;
    }
};

/* Calls step(answer, holds) for each Correct or Incorrect answer, oldest
** first, with whether the rule holds right after it. */
template <class Step>
static void walkRule(const StandingAnswer *answers, size_t n, int32_t offsetMinutes, Step step)
{
    Run run;
    for (size_t i = 0; i < n; i++) {
        // Skips neither enter the run nor call step, so a skip between two Correct answers leaves
        // the run unbroken.
        if (answers[i].verdict == HISTORY_SKIP) continue;
        run.push(answers[i]);
        step(answers[i], run.holds(offsetMinutes));
    }
}

WordStatus progress_word_status(const StandingAnswer *answers, size_t n, const ProgressClock &clock)
{
    bool judged = false, everKnown = false, holds = false;
    int64_t last = 0;
    walkRule(answers, n, clock.utcOffsetMinutes, [&](const StandingAnswer &a, bool h) {
        judged = true;
        everKnown = everKnown || h;
        holds = h;
        last = a.time;
    });
    if (!judged) return WORD_NEW;
    // Raising now to the last answer keeps the age below from going negative when the clock is
    // behind the journal.
    int64_t now = std::max(clock.now, last);
    // The age test is strict: with the rule holding after an answer at time T, the word is known
    // up to T + 30 days minus one second and in review from T + 30 days exactly.
    if (holds && now - last < (int64_t)REVIEW_DAYS * CALENDAR_DAY) return WORD_KNOWN;
    // A word that held the rule at any moment and does not hold it now is in review; one that
    // never held it is learning.
    return everKnown ? WORD_REVIEW : WORD_LEARNING;
}

/* Median of the values (reordered), rounded down; -1 when there are none. */
static int32_t median(std::vector<uint32_t> &v)
{
    if (v.empty()) return -1;
    size_t mid = v.size() / 2;
    // nth_element leaves the mid-th smallest at mid with every smaller value before it, so the
    // largest of the lower half is the other middle value of an even count.
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    uint64_t m = v[mid];
    // {100, 200, 300, 400} gives (300 + 200) / 2 = 250; {100, 201} gives 301 / 2 = 150, rounded
    // down; the sum is taken in 64 bits so two large values cannot overflow.
    if (v.size() % 2 == 0) m = (m + *std::max_element(v.begin(), v.begin() + mid)) / 2;
    return (int32_t)std::min<uint64_t>(m, INT32_MAX);
}

/* The weeks of the series: week k starts at first + k weeks; its figures
** are taken at its last second, the last week's at now. */
struct WeekFrame {
    int64_t first; /* start of week 0 */
    int64_t now;
    int32_t offset;
    int64_t count;

    int64_t index(int64_t t) const
    {
        // Times are mapped through their own local week start, so any moment of a week gives the
        // same index; times before first give a negative index.
        return (calendar_week_start(t, offset) - first) / CALENDAR_WEEK;
    }
    int64_t sample(int64_t k) const
    {
        // The current week has not ended, so it is sampled at now rather than at its last second.
        return k == count - 1 ? now : first + (k + 1) * CALENDAR_WEEK - 1;
    }
};

LearnerProgress progress_learner(const ProgressHistory &h, uint32_t learner, const char *name,
                                 const std::vector<StoreWord> &words, const ProgressClock &clock)
{
    LearnerProgress p{};
    p.learner = learner;
    p.name = name ? name : "";
    if (learner >= HISTORY_LEARNERS) learner = 0;
    const auto &history = h.words[learner];

    // Only Correct and Incorrect answers set the bounds, taken over every word in the journal,
    // including words no longer in the store.
    int64_t earliest = PROGRESS_NEVER, latest = 0;
    for (const auto &w : history)
        for (const StandingAnswer &a : w.second) {
            if (a.verdict == HISTORY_SKIP) continue;
            if (earliest == PROGRESS_NEVER || a.time < earliest) earliest = a.time;
            latest = std::max(latest, a.time);
        }
    // The report's now is never earlier than the learner's last answer, so the current week always
    // contains it.
    ProgressClock at{std::max(calendar_clamp(clock.now), latest), clock.utcOffsetMinutes};

    WeekFrame frame{0, at.now, at.utcOffsetMinutes, 0};
    std::vector<std::vector<uint32_t>> weekMs;
    if (earliest != PROGRESS_NEVER) {
        int64_t thisWeek = calendar_week_start(at.now, at.utcOffsetMinutes);
        // The series starts at the week of the first answer but never more than 51 weeks before
        // this one: a first answer three weeks back gives first = thisWeek - 3 weeks and count =
        // 4.
        frame.first = std::max(calendar_week_start(earliest, at.utcOffsetMinutes),
                               thisWeek - (int64_t)(PROGRESS_WEEKS - 1) * CALENDAR_WEEK);
        frame.count = (thisWeek - frame.first) / CALENDAR_WEEK + 1;
        p.weeks.resize((size_t)frame.count);
        weekMs.resize((size_t)frame.count);
        for (int64_t k = 0; k < frame.count; k++)
            p.weeks[(size_t)k] = WeekProgress{frame.first + k * CALENDAR_WEEK, 0, 0, 0, -1};
        for (const auto &w : history)
            for (const StandingAnswer &a : w.second) {
                if (a.verdict == HISTORY_SKIP) continue;
                int64_t k = frame.index(a.time);
                // Answers older than the 52-week window fall outside the frame and are left out of
                // the weekly figures.
                if (k < 0 || k >= frame.count) continue;
                WeekProgress &week = p.weeks[(size_t)k];
                week.answers++;
                if (a.verdict == HISTORY_CORRECT) {
                    week.correct++;
                    weekMs[(size_t)k].push_back(a.responseMs);
                }
            }
        for (size_t k = 0; k < p.weeks.size(); k++)
            p.weeks[k].medianMs = median(weekMs[k]);
        // The last week of the frame is the current week, whose figures are this week's answers.
        p.weekAnswers = p.weeks.back().answers;
        p.weekCorrect = p.weeks.back().correct;
    }

    // recent marks the start of the 14-day window for misses, measured from the report's now.
    const int64_t recent = at.now - (int64_t)PRACTISE_DAYS * CALENDAR_DAY;
    const int64_t reviewAfter = (int64_t)REVIEW_DAYS * CALENDAR_DAY;
    std::vector<int64_t> lastMiss(words.size(), PROGRESS_NEVER);
    std::vector<uint32_t> ms;
    p.words.reserve(words.size());
    for (size_t i = 0; i < words.size(); i++) {
        const StoreWord &in = words[i];
        // A store word without journal answers keeps these defaults: new, never seen, no median
        // and no recent miss.
        WordProgress out{in.text, in.attempts, in.correct, WORD_NEW, PROGRESS_NEVER, -1, 0};
        // The history is keyed by the word's exact text, so a word renamed in the store finds no
        // answers.
        auto found = history.find(in.text);
        if (found != history.end()) {
            const std::vector<StandingAnswer> &answers = found->second;
            out.status = progress_word_status(answers.data(), answers.size(), at);
            ms.clear();
            /* The known weeks: after an answer that makes the rule hold, the
            ** word is known until its next answer or until it goes unseen
            ** too long, whichever comes first. */
            int64_t knownFrom = PROGRESS_NEVER;
            // The known interval runs from knownFrom to the earlier of until and knownFrom + 30
            // days; every week whose sample time falls in it counts the word once. Known at day 3
            // of week 0 and answered again on day 10 counts week 0 only.
            auto countKnown = [&](int64_t until) {
                if (knownFrom == PROGRESS_NEVER || frame.count == 0) return;
                int64_t end = std::min(until, knownFrom + reviewAfter);
                for (int64_t k = std::max<int64_t>(frame.index(knownFrom), 0);
                     k < frame.count && frame.sample(k) < end; k++)
                    if (frame.sample(k) >= knownFrom) p.weeks[(size_t)k].known++;
            };
            walkRule(answers.data(), answers.size(), at.utcOffsetMinutes,
                     [&](const StandingAnswer &a, bool holds) {
                         // The interval opened by the previous answer is closed at this answer's
                         // time before this answer decides whether a new one opens.
                         countKnown(a.time);
                         knownFrom = holds ? a.time : PROGRESS_NEVER;
                         out.lastSeen = a.time;
                         if (a.verdict == HISTORY_CORRECT) ms.push_back(a.responseMs);
                         if (a.verdict == HISTORY_INCORRECT && a.time >= recent) {
                             out.recentMisses++;
                             lastMiss[i] = a.time;
                         }
                     });
            // After the last answer no later answer ends the interval, so only the 30-day limit or
            // the frame's end does.
            countKnown(CALENDAR_LAST + 1);
            out.medianMs = median(ms);
        }
        // Counters in the store with no journal answers mean the word was answered before the
        // journal began.
        if (out.status == WORD_NEW && in.attempts > 0) out.status = WORD_LEARNING;
        p.statusCount[out.status]++;
        // The overall figures come from the store's counters, not from the journal.
        p.totalAnswers += in.attempts;
        p.totalCorrect += in.correct;
        p.words.push_back(std::move(out));
    }

    for (uint32_t i = 0; i < p.words.size(); i++)
        if (p.words[i].recentMisses > 0) p.practise.push_back(i);
    // More recent misses come first; equal counts put the latest miss first, and the stable sort
    // keeps store order for exact ties.
    std::stable_sort(p.practise.begin(), p.practise.end(), [&](uint32_t a, uint32_t b) {
        if (p.words[a].recentMisses != p.words[b].recentMisses)
            return p.words[a].recentMisses > p.words[b].recentMisses;
        return lastMiss[a] > lastMiss[b];
    });
    // Only the first ten of the sorted words are kept.
    if (p.practise.size() > PRACTISE_WORDS) p.practise.resize(PRACTISE_WORDS);
    return p;
}
