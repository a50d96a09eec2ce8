/* undo.cpp -- taking back the answers and Skips of the run, newest first.
**
** Every answer and Skip leaves an entry: the word's text (slots move on
** every re-sort, so the text is what finds the word again), its slot then
** as a first guess, the learner who answered, the verdict, and where its
** line starts in the session log. Entries live in a ring in g_engine.undo,
** used under the store lock like everything the worker also touches; Undo
** is one more operation on the store, serialised with answers and re-sorts.
**
** The session log only grows at its end, and only Undo cuts lines out of
** it, always the line of the newest entry left: every older entry's line
** starts before it and keeps its offset. Lines after it belong to entries
** forgotten because their word was deleted or renamed.
*/
#include <cstdlib>
#include <cstring>

#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

static const uint32_t UNDO_FIRST_CAPACITY = 64;

static UndoEntry *entryAt(UndoStack *st, uint32_t i)
{
    return &st->entries[(st->first + i) % st->capacity];
}

/* Makes room for one more entry. Returns 0 when the ring is at its limit or
** cannot grow; the caller then forgets the oldest entry. */
static int growUndo(UndoStack *st)
{
    if (st->count < st->capacity) return 1;
    if (st->capacity >= UNDO_LIMIT) return 0;
    uint32_t capacity = st->capacity ? st->capacity * 2 : UNDO_FIRST_CAPACITY;
    if (capacity > UNDO_LIMIT) capacity = UNDO_LIMIT;
    UndoEntry *grown = (UndoEntry *)std::malloc((size_t)capacity * sizeof *grown);
    if (!grown) return 0;
    for (uint32_t i = 0; i < st->count; i++)
        grown[i] = *entryAt(st, i);
    std::free(st->entries);
    st->entries = grown;
    st->capacity = capacity;
    st->first = 0;
    return 1;
}

void pushUndo(const char *word, int32_t slot, UndoVerdict verdict, uint32_t logOffset)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    UndoStack *st = &g_engine.undo;
    if (!growUndo(st)) {
        if (st->capacity == 0) return;
        st->first = (st->first + 1) % st->capacity;
        st->count--;
    }
    UndoEntry *e = entryAt(st, st->count);
    std::memset(e, 0, sizeof *e);
    /* The shown word is a copy of column 1, which holds at most 63 bytes:
    ** it fits whole. */
    text_copy(e->word, sizeof e->word, word);
    e->slot = slot;
    e->epoch = g_engine.statsEpoch;
    e->logOffset = logOffset;
    e->user = (uint8_t)currentUserSlot();
    e->verdict = verdict;
    st->count++;
}

void clearUndo()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    g_engine.undo.first = 0;
    g_engine.undo.count = 0;
}

void forgetUndoOf(uint32_t user)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    UndoStack *st = &g_engine.undo;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < st->count; i++) {
        UndoEntry *e = entryAt(st, i);
        if (e->user != user) *entryAt(st, kept++) = *e;
    }
    st->count = kept;
}

/* Whether slot is used and holds exactly text. */
static bool holdsWord(RecordFile *rf, int32_t slot, const char *text)
{
    return slot >= 0 && recfile_get_status(rf, (uint32_t)slot) == SLOT_USED &&
           recfile_read_field(rf, (uint32_t)slot, WORD_COLUMN_TEXT) >= 0 &&
           std::strcmp(rf->textValue, text) == 0;
}

/* A binary search for text in a store whose used slots are 0 .. usedCount
** - 1 in the order of the sort: the first slot of the run that collates
** equal to text, then along the run for the exact text nearest to near.
** Returns -1 when it finds none, which proves nothing: words imported since
** the last sort stand at the end, out of order. */
static int32_t findInSortedStore(RecordFile *rf, const char *text, int32_t near)
{
    uint32_t n = rf->base ? rf->usedCount : 0;
    if (n == 0 || rf->firstFreeHint < n || rf->occupiedCount != n) return -1;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (recfile_read_field(rf, mid, WORD_COLUMN_TEXT) < 0) return -1;
        if (os_compare_locale(rf->textValue, text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    int32_t found = -1;
    for (uint32_t s = lo; s < n; s++) {
        if (recfile_read_field(rf, s, WORD_COLUMN_TEXT) < 0 ||
            os_compare_locale(rf->textValue, text) != 0)
            break;
        if (std::strcmp(rf->textValue, text) != 0) continue;
        if (found == -1 || std::abs((int64_t)s - near) < std::abs((int64_t)found - near))
            found = (int32_t)s;
    }
    return found;
}

/* The slot of the entry's word: its old slot when that still holds the
** word, else where a search finds the exact text (the one nearest to the old
** slot when it occurs more than once); -1 when no word bears the text any
** more. Only the exact text will do: a word that merely contains it is
** another word. A word found elsewhere becomes the entry's guess, so that
** the caption, the menu's greying and the undo search once. */
static int32_t findEntryWord(RecordFile *rf, UndoEntry *e)
{
    if (holdsWord(rf, e->slot, e->word)) return e->slot;
    int32_t s = findInSortedStore(rf, e->word, e->slot);
    if (s == -1) s = findWordSlot(rf, e->word, e->slot);
    if (s != -1) e->slot = s;
    return s;
}

/* The newest entry whose word can still be found, and its slot; null when
** there is none. Changes no entry but for its guess of the slot. */
static const UndoEntry *nextUndoable(int32_t *slot)
{
    UndoStack *st = &g_engine.undo;
    for (uint32_t i = st->count; i-- > 0;) {
        UndoEntry *e = entryAt(st, i);
        int32_t s = findEntryWord(&g_engine.store, e);
        if (s >= 0) {
            *slot = s;
            return e;
        }
    }
    return nullptr;
}

/* Reads integer column k of slot; 0 when it cannot be read. */
static uint32_t readCount(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (recfile_read_field(rf, slot, k) < 0) return 0;
    return (uint32_t)rf->intValue;
}

/* Lowers the answer's counts on the word in slot and the figures that
** hold it, and takes its line out of the log. */
static void takeBackAnswer(RecordFile *rf, uint32_t slot, const UndoEntry *e)
{
    uint32_t u = e->user < USER_COUNT ? e->user : 0;
    bool correct = e->verdict == UNDO_CORRECT;
    uint32_t a = readCount(rf, slot, attemptsColumn(u));
    uint32_t c = readCount(rf, slot, correctColumn(u));
    uint32_t newA = a ? a - 1 : 0;
    uint32_t newC = correct && c ? c - 1 : c;
    /* An Incorrect on a word whose answers all count as correct (changed
    ** behind the entry's back) takes a correct one with it: correct never
    ** passes attempts. The two adjacent columns change in one store, so a
    ** kill leaves the word's pair as it was or as undone. */
    if (newC > newA) newC = newA;
    if (newC != c || newA != a)
        recfile_write_int_pair(rf, slot, attemptsColumn(u), (int32_t)newA, (int32_t)newC);

    SessionStats *st = &g_engine.stats;
    if (u == currentUserSlot()) {
        /* The totals are sums of the store's columns: they follow it. */
        st->userAttempts -= a - newA;
        st->userCorrect -= c - newC;
        /* The session figures hold the answer only when no refresh has
        ** started them again since (a change of learner, the Options). */
        if (e->epoch == g_engine.statsEpoch) {
            if (st->sessionAnswers) st->sessionAnswers--;
            if (correct && st->sessionCorrect) st->sessionCorrect--;
        }
    }
    if (e->logOffset != UNDO_NOT_LOGGED) removeLogLine(e->logOffset, e->word, correct);
}

int32_t undoLastAnswer()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    UndoStack *st = &g_engine.undo;

    while (st->count) {
        UndoEntry e = *entryAt(st, st->count - 1);
        st->count--;
        int32_t s = findEntryWord(rf, &e);
        if (s < 0) continue;
        journalEvent(e.user, HISTORY_UNDO, 0, e.word);
        if (e.verdict != UNDO_SKIP) takeBackAnswer(rf, (uint32_t)s, &e);
        g_engine.currentWord = s;
        refreshWordStats();
        if (g_engine.window.invalidate) g_engine.window.invalidate(g_engine.window.ctx);
        return 1;
    }
    return 0;
}

int32_t canUndo()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    int32_t slot;
    return nextUndoable(&slot) != nullptr;
}

int32_t undoCaption(char *out, size_t size)
{
    static const char *const verdicts[] = {"Incorrect", "Correct", "Skip"};
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    int32_t slot;
    const UndoEntry *e = nextUndoable(&slot);

    text_copy(out, size, "Undo");
    if (!e) return 0;
    text_append(out, size, " \"");
    text_append(out, size, e->word);
    text_append(out, size, "\": ");
    text_append(out, size, verdicts[e->verdict <= UNDO_SKIP ? e->verdict : (uint8_t)UNDO_SKIP]);
    if (e->user != currentUserSlot() && e->user < USER_COUNT) {
        text_append(out, size, " (");
        text_append(out, size, g_settings.userNames[e->user]);
        text_append(out, size, ")");
    }
    return 1;
}

void recordSkip(uint32_t responseMs)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    int32_t w = g_engine.currentWord;
    char word[UNDO_WORD_SIZE];
    text_copy(word, sizeof word, g_engine.currentWordText);

    selectNextWord();
    /* A Skip that brought no other word has nothing to take back. */
    if (w >= 0 && g_engine.currentWord != w) {
        pushUndo(word, w, UNDO_SKIP, UNDO_NOT_LOGGED);
        journalEvent(currentUserSlot(), HISTORY_SKIP, responseMs, word);
    }
}
