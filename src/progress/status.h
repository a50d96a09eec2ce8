/* status.h -- what each learner knows, from the answer journal.
**
** The status rule, for one word and one learner:
**   new       never answered;
**   known     the last 3 answers were Correct, each within 3 seconds
**             (3000 ms or less), and fall on at least 2 different local
**             days, and the last of them is less than 30 days old;
**   review    was known at some moment, and is not known now: missed
**             (an Incorrect answer, or a Correct one slower than 3 s, broke
**             the run of 3) or not answered for 30 days;
**   learning  answered, but not known and never known.
** A review word is known again once the rule holds again.
**
** What the rule reads:
** - Skips are ignored: they neither count as answers nor break a run.
** - Undo takes back the newest answer still standing for the same word and
**   learner, whatever its verdict (a skip too, since the program undoes
**   skips as well); an undo with nothing standing is ignored.
** - Reset clears the learner's history: every earlier record of that
**   learner counts for nothing (statuses, weeks, figures), because the slot
**   then belongs to a new child. Other learners are untouched.
** - The journal's order is the order of events. A time earlier than the one
**   before it (a clock set back) is taken as that earlier record's time, so
**   times never run backwards; "now" is never earlier than the last answer.
** - Days and weeks are local through the clock's offset (calendar.h).
** - A word whose counters in the store show answers that the journal does
**   not hold (answers from before the journal began) is learning, not new.
**
** Per learner, for the words of the store (the caller's list, in its order):
** each word's status, last answer, median time of its Correct answers and
** Incorrect answers in the last 14 days; the count of each status; answers
** and accuracy this week (journal) and overall (the store's counters); per
** week, the last 52 at most: words known at the week's end (at "now" for the
** current week), answers, accuracy and the median time of Correct answers;
** and up to 10 "words to practise", the most missed in the last 14 days.
** Answers to words no longer in the store count in the weekly answers and
** accuracy (they were given) but not among the words known.
*/
#ifndef LUMORA_PROGRESS_STATUS_H
#define LUMORA_PROGRESS_STATUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "progress/calendar.h"
#include "progress/history.h"

enum WordStatus { WORD_NEW = 0, WORD_LEARNING = 1, WORD_KNOWN = 2, WORD_REVIEW = 3 };

enum {
    STATUS_COUNT = 4,
    KNOWN_RUN = 3,        /* answers in the run that makes a word known */
    KNOWN_FAST_MS = 3000, /* each within this many milliseconds */
    KNOWN_DAYS = 2,       /* on at least this many different days */
    REVIEW_DAYS = 30,     /* a known word unseen this long is due for review */
    PRACTISE_DAYS = 14,   /* "lately" for the words to practise */
    PRACTISE_WORDS = 10,  /* at most this many words to practise */
    PROGRESS_WEEKS = 52,  /* weeks kept in the series */
};

/* Never, for times that have no value. */
#define PROGRESS_NEVER ((int64_t)-1)

/* One answer still standing. */
struct StandingAnswer {
    int64_t time; /* UTC seconds, never earlier than the answer before it */
    uint32_t responseMs;
    uint8_t verdict; /* HISTORY_CORRECT, HISTORY_INCORRECT or HISTORY_SKIP */
};

/* The standing answers of every learner and word, built from the journal's
** records in file order. */
struct ProgressHistory {
    /* per learner: the word's text -> its standing answers, oldest first */
    std::unordered_map<std::string, std::vector<StandingAnswer>> words[HISTORY_LEARNERS];
    int64_t lastTime[HISTORY_LEARNERS] = {}; /* the latest time seen, for the clamp */
};

/* Applies one journal record: adds an answer, takes one back (undo) or
** clears the learner (reset). Records of learner slots outside 0 .. 4 are
** ignored. */
void progress_history_add(ProgressHistory *h, const HistoryEntry *entry);

/* Reads the journal at path into h (see history_read for the results). */
int progress_history_read(ProgressHistory *h, const char *path, HistoryScan *scan);

/* The rule: the status of a word with these standing answers, oldest first,
** at clock.now. */
WordStatus progress_word_status(const StandingAnswer *answers, size_t n,
                                const ProgressClock &clock);

/* One word of the store for one learner: the caller's input. */
struct StoreWord {
    std::string text;  /* as stored: Windows-1252, at most 63 bytes */
    uint32_t attempts; /* the learner's counters in the store */
    uint32_t correct;
};

struct WordProgress {
    std::string text;  /* as given */
    uint32_t attempts; /* as given */
    uint32_t correct;  /* as given */
    WordStatus status;
    int64_t lastSeen;      /* time of the last Correct or Incorrect answer, or PROGRESS_NEVER */
    int32_t medianMs;      /* median time of its Correct answers, -1 when none */
    uint32_t recentMisses; /* Incorrect answers in the last 14 days */
};

struct WeekProgress {
    int64_t start;    /* UTC time of the week's local Monday 00:00 */
    uint32_t known;   /* words known at the week's end, or now for this week */
    uint32_t answers; /* Correct and Incorrect answers given in the week */
    uint32_t correct; /* of which Correct */
    int32_t medianMs; /* median time of the week's Correct answers, -1 when none */
};

struct LearnerProgress {
    uint32_t learner;                    /* slot 0 .. 4 */
    std::string name;                    /* as given: Windows-1252 */
    std::vector<WordProgress> words;     /* one per StoreWord, in the order given */
    uint32_t statusCount[STATUS_COUNT];  /* words of each WordStatus */
    uint32_t weekAnswers, weekCorrect;   /* this week's answers, from the journal */
    uint64_t totalAnswers, totalCorrect; /* the store's counters summed over the words */
    std::vector<WeekProgress> weeks;     /* oldest first, ending with this week; empty
                                            when the learner has no standing answer */
    std::vector<uint32_t> practise;      /* indices into words, most missed first */
};

/* Everything the report shows for one learner. */
LearnerProgress progress_learner(const ProgressHistory &h, uint32_t learner, const char *name,
                                 const std::vector<StoreWord> &words, const ProgressClock &clock);

#endif
