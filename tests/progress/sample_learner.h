/* sample_learner.h -- a believable learner for the report's tests and for
** the picture of the page: ten weeks of practice on a list of 300 words. */
#ifndef LUMORA_SAMPLE_LEARNER_H
#define LUMORA_SAMPLE_LEARNER_H

#include <vector>

#include "progress/history.h"
#include "progress/status.h"

struct SampleLearner {
    ProgressClock clock;               /* the moment of the report */
    std::vector<HistoryEntry> records; /* the journal, oldest first */
    std::vector<StoreWord> words;      /* the store's list with its counters */
};

/* Learner slot `learner` called name practises words on five days a week for
** `weeks` weeks, a new group of words each week, growing faster and surer
** with practice; misses, skips and an undo now and then. The list holds
** `listSize` words (some never shown), among them words that need escaping
** and Windows-1252 letters. The same arguments give the same learner. */
SampleLearner makeSampleLearner(uint32_t learner, const char *name, int weeks, size_t listSize,
                                unsigned seed);

#endif
