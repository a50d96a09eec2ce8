/* engine.h -- the tutoring engine's process-wide state.
**
** Two threads use it: the window thread (clicks, menu, dialogs) and the
** worker thread (first choice, re-sort after editing, shutdown of the store).
** storeLock serialises every use of the word store and its value buffers,
** and of the figures derived from them; hold it for a whole operation,
** including the use of intValue / textValue after a read.
*/
#ifndef LUMORA_ENGINE_H
#define LUMORA_ENGINE_H

#include <cstdint>
#include <mutex>

#include "recfile/recfile.h"

/* The six counters drawn on the main window, as correct-of-attempts pairs. */
struct SessionStats {
    uint32_t sessionAnswers; /* answers since the last refreshUserStats */
    uint32_t sessionCorrect;
    uint32_t userAttempts;   /* the current learner's totals over all words */
    uint32_t userCorrect;
    uint32_t wordAttempts;   /* the current word's figures for the current learner */
    uint32_t wordCorrect;
};

struct Engine {
    RecordFile store;               /* the word store "LUDB.lbf"; used under storeLock only */
    std::recursive_mutex storeLock; /* serialises the window thread and the worker */
    int32_t currentWord;            /* slot shown, -1 none; written under storeLock */
    char currentWordText[300];      /* display copy of the shown word; under storeLock */
    char currentUserName[100];      /* display copy of the learner's name; under storeLock */
    SessionStats stats;             /* under storeLock */
};
extern Engine g_engine;

#endif
