/* select.cpp -- the weighted random choice of the next word.
**
** A level draws a few candidate words and keeps the best-scored one; the
** number of candidates sets how strongly the level pulls towards the words
** the learner knows (levels 0..2) or does not know (4..6). A click costs a
** handful of draws and field reads, whatever the size of the store.
*/
#include <cstring>

#include "settings/settings.h"
#include "tutor/engine.h"

enum {
    DRAWS_PER_PASS = 999, /* draws that may hit the word shown before a pass gives up */
    SCORE_NEVER_ANSWERED = 10001,
};

uint32_t randomInRange(uint32_t n)
{
    if (n <= 1) return 1;

    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    uint32_t *seed = &g_settings.randomSeed;
    uint8_t bytes[4];
    if (g_engine.randomBytes(bytes)) {
        std::memcpy(seed, bytes, sizeof bytes);
        *seed = *seed % n + 1;
        return *seed;
    }

    uint32_t t = g_engine.tickMs();
    if (*seed != 0) {
        *seed = ((*seed * *seed) & 0xFFFFu) >> 1;
        *seed += t & 0xFFu;
    }
    if (*seed == 0) *seed = (t * t) & 0xFFFFu;
    uint32_t r = (*seed * n) >> 12;
    while (r > n)
        r -= n;
    /* The shift leaves 0 for small products; 0 and n are the same draw
    ** modulo n, and 0 is no number in the range. */
    return r ? r : n;
}

uint32_t wordScore(uint32_t attempts, uint32_t correct, int32_t level)
{
    if (attempts == 0) return SCORE_NEVER_ANSWERED;
    uint32_t q = correct * 10000u / attempts;
    return (uint32_t)level > 2 ? 10000u - q : q;
}

uint32_t candidateCount(int32_t level)
{
    static const uint32_t counts[LEVEL_COUNT] = {10, 7, 5, 1, 5, 7, 10};
    int32_t known = knownLevel(level);
    return known == LEVEL_UNKNOWN ? 5 : counts[known];
}

/* The slot of the n-th used word (n from 1). Between edits the used slots
** are 0 .. usedCount - 1 (compact) and the n-th is slot n - 1; after
** deletions with no sort since, the walk finds it instead. */
static int32_t slotOfDraw(RecordFile *rf, uint32_t n, bool compact)
{
    return compact ? (int32_t)(n - 1) : recfile_nth_used(rf, n);
}

void selectNextWord()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    uint32_t u = currentUserSlot();
    int32_t level = knownLevel(g_settings.level);
    uint32_t k = candidateCount(level);
    uint32_t count = rf->base ? rf->usedCount : 0;
    int32_t candidates[10];
    uint32_t found = 0;

    if (count == 0) return;
    /* The handle's counters tell without a walk when no slot below usedCount
    ** is free and every occupied slot is used: then the table is compact. */
    bool compact = rf->firstFreeHint >= count && rf->occupiedCount == count;

    /* All draws first, then the reads: the candidates' slots lie anywhere in
    ** a large store, and reading them together lets their cache misses
    ** overlap instead of each waiting behind the next draw. */
    for (uint32_t pass = 0; pass < k; pass++) {
        int32_t s = -1;
        for (int draw = 0; draw < DRAWS_PER_PASS && s == -1; draw++) {
            int32_t d = slotOfDraw(rf, randomInRange(count), compact);
            if (d != g_engine.currentWord) s = d;
        }
        if (s == -1) {
            /* One further draw is made and dropped: the words that follow
            ** a given seed depend on it. */
            randomInRange(count);
            continue;
        }
        candidates[found++] = s;
    }

    int32_t best = -1;
    uint32_t bestScore = 0;
    for (uint32_t i = 0; i < found; i++) {
        int32_t s = candidates[i];
        /* Only an odd status inside a compact-looking table gets here. */
        if (recfile_get_status(rf, (uint32_t)s) != SLOT_USED) continue;
        uint32_t a = 0, c = 0;
        if (recfile_read_field(rf, (uint32_t)s, attemptsColumn(u)) >= 0) a = (uint32_t)rf->intValue;
        if (a != 0 && recfile_read_field(rf, (uint32_t)s, correctColumn(u)) >= 0)
            c = (uint32_t)rf->intValue;
        uint32_t score = wordScore(a, c, level);
        if (best == -1 || score > bestScore) {
            best = s;
            bestScore = score;
        }
    }
    if (best == -1) return;

    g_engine.currentWord = best;
    refreshWordStats();
    if (g_engine.window.invalidate) g_engine.window.invalidate(g_engine.window.ctx);
}
