/* engine.h -- the tutoring engine: word store, word choice, answers, undo,
** a learner's reset, worker.
**
** Two threads use it: the window thread (clicks, menu, dialogs) and the
** worker thread (first choice, re-sort after editing, shutdown of the store).
** storeLock serialises every use of the word store and its value buffers,
** and of the figures derived from them; hold it for a whole operation,
** including the use of intValue / textValue after a read. Every operation
** declared here takes the lock itself where it needs it; the window thread
** takes it around its own store work (dialogs) and while it paints the
** figures. The lock is recursive so that operations can call one another.
**
** The word store holds one word per used slot, 14 columns:
**     1        word text (code 12, 64 bytes)
**     2, 13    spare integers, always 0
**     3..12    attempts and correct answers of the five learners:
**              attemptsColumn(u) = 2u + 3, correctColumn(u) = 2u + 4
**     14       notes (code 13, 300 bytes)
** Between edits the used slots are 0 .. usedCount - 1, in word order after
** every re-sort; words imported since the last sort stand at the end.
**
** The engine never includes <windows.h>: the program hands the worker two
** callbacks (post a message to the main window, invalidate it), and the
** message numbers it posts are defined here; the program's start-up
** (app/main.cpp) checks them against the platform's and the resource ids.
**
** Names: a library that could serve another program carries its prefix,
** in lower case with underscores (os_file_open, recfile_allocate,
** text_copy). The engine's procedures, like the program's own, are named for
** what they do, in camelCase and without a prefix (selectNextWord,
** recordAnswer, startWorker).
*/
#ifndef LUMORA_ENGINE_H
#define LUMORA_ENGINE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "progress/report.h"
#include "recfile/recfile.h"

enum {
    WORD_COLUMN_COUNT = 14,
    WORD_COLUMN_TEXT = 1,
    WORD_COLUMN_NOTES = 14,
    WORD_TEXT_TYPE = 12,  /* column 1: 64 bytes of text */
    WORD_NOTES_TYPE = 13, /* column 14: 300 bytes of text */
    WORD_TEXT_SIZE = 300, /* display copy of the shown word */
    USER_NAME_COPY_SIZE = 100,

    SESSION_LOG_SIZE = 10240000,  /* bytes of the session log buffer */
    SESSION_LOG_LIMIT = 10000000, /* no line is added once the text is this long */

    UNDO_WORD_SIZE = 64,     /* an undo entry's copy of the word, as long as column 1 */
    UNDO_LIMIT = 100000,     /* undo entries kept; past it the oldest is forgotten */
    UNDO_CAPTION_SIZE = 200, /* holds undoCaption's longest text */

    /* WorkerRequest codes */
    ReqNone = 0,
    ReqEditWord = 3,
    ReqAddWord = 5,
    ReqResort = 7,
    ReqDialogOpen = 999,

    QUIT_MARKER = 666,              /* quitMarker once Exit has been confirmed */
    DETAILS_NEW_WORD = -2,          /* detailsRecord: Word Details opens on a new word */
    DETAILS_REPORT = -3,            /* detailsRecord: the dialog runs as the Results Report */
    WORKER_WAIT_MS = 6000,          /* the worker looks at its request at least this often */
    ENGINE_WAIT_FOREVER = -1,       /* eventWait without a time limit */
    ENGINE_WM_CLOSE = 0x0010,       /* the platform's WM_CLOSE */
    ENGINE_WM_COMMAND = 0x0111,     /* the platform's WM_COMMAND */
    ENGINE_CMD_OPEN_DETAILS = 2018, /* command: open Word Details */
    ENGINE_CMD_DESTROY = 2012,      /* command: destroy the main window */
};

/* The six counters drawn on the main window, as correct-of-attempts pairs. */
struct SessionStats {
    uint32_t sessionAnswers; /* answers since the last refreshUserStats */
    uint32_t sessionCorrect;
    uint32_t userAttempts; /* the current learner's totals over all words */
    uint32_t userCorrect;
    uint32_t wordAttempts; /* the current word's figures for the current learner */
    uint32_t wordCorrect;
};

/* The text of every answer since start-up not taken back by Undo, one line each:
** word ", " ("Correct" | "Incorrect") "\r\n". text is null when the buffer
** could not be allocated; the log then stays empty. length is the text's
** length, kept so that an answer never measures the whole log. */
struct SessionLog {
    char *text;    /* SESSION_LOG_SIZE bytes, zero-terminated */
    size_t length; /* strlen(text), changed together with text */
};

/* What an undo entry took back: an answer's verdict, or a Skip. */
enum UndoVerdict : uint8_t {
    UNDO_INCORRECT = 0,
    UNDO_CORRECT = 1,
    UNDO_SKIP = 2,
};

/* An entry's logOffset when its answer has no line in the session log (the
** log was full or never allocated, or the entry is a Skip). */
static const uint32_t UNDO_NOT_LOGGED = 0xFFFFFFFFu;

/* One answer or Skip, as Undo takes it back. */
struct UndoEntry {
    char word[UNDO_WORD_SIZE]; /* the word's text then: every re-sort moves words */
    int32_t slot;              /* the word's slot then, tried before a search */
    uint32_t epoch;            /* statsEpoch then: the session counters hold it if equal */
    uint32_t logOffset;        /* where its line starts in the session log, or UNDO_NOT_LOGGED */
    uint8_t user;              /* the learner who answered, 0..4 */
    uint8_t verdict;           /* UndoVerdict */
};

/* The answers and Skips since start-up, oldest first, in a ring that grows
** to UNDO_LIMIT entries and then forgets the oldest. */
struct UndoStack {
    UndoEntry *entries; /* capacity entries; null until the first push */
    uint32_t capacity;
    uint32_t first; /* index of the oldest entry */
    uint32_t count;
};

/* A manual-reset event: stays signalled until reset. */
struct EngineEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool signalled;
};

/* How the engine reaches the main window. The program passes PostMessageA and
** InvalidateRect(hwnd, NULL, FALSE) wrappers with the window handle as ctx;
** tests pass a recorder. Both may be called from either thread, with
** storeLock held, so they must not wait for the window thread. */
struct EngineWindow {
    void (*post)(void *ctx, uint32_t message, uint32_t wParam); /* lParam is 0 */
    void (*invalidate)(void *ctx);
    void *ctx;
};

struct Engine {
    RecordFile store;                     /* the word store "LUDB.lbf"; used under storeLock only */
    std::recursive_mutex storeLock;       /* serialises the window thread and the worker */
    int32_t currentWord;                  /* slot shown, -1 none; under storeLock */
    char currentWordText[WORD_TEXT_SIZE]; /* display copy of the shown word; under storeLock */
    char currentUserName[USER_NAME_COPY_SIZE]; /* display copy of the learner's name; under
                                                  storeLock */
    SessionStats stats;                        /* under storeLock */
    SessionLog log;      /* appended by recordAnswer, cut by undoLastAnswer; under storeLock */
    UndoStack undo;      /* what Undo can take back; under storeLock */
    uint32_t statsEpoch; /* counts refreshUserStats calls, which zero the session
                            counters; under storeLock */

    /* The word draw's sources: 4 bytes from the cryptographic source (1 on
    ** success) and the millisecond tick of the fallback. Replaceable so that
    ** tests can fix the draws or force the fallback. */
    int (*randomBytes)(uint8_t out[4]);
    uint32_t (*tickMs)();

    /* The hand-off between the window thread and the worker. */
    std::atomic<int32_t> workerRequest; /* ReqNone, ReqEditWord, ... */
    std::atomic<int32_t>
        detailsRecord;               /* slot for Word Details, DETAILS_NEW_WORD, DETAILS_REPORT */
    std::atomic<int32_t> quitMarker; /* 0 running, QUIT_MARKER quitting */
    EngineEvent wakeEvent;           /* set by the window thread to wake the worker */
    EngineEvent idleEvent;           /* set while the worker accepts a new hand-off */
    EngineWindow window;             /* set by startWorker before the thread runs */
    std::thread worker;              /* started by startWorker, joined by joinWorker */
};
extern Engine g_engine;

/* -- word store ------------------------------------------------------------ */

/* Store columns of learner u (0..4). */
inline uint32_t attemptsColumn(uint32_t u)
{
    return 2 * u + 3;
}
inline uint32_t correctColumn(uint32_t u)
{
    return 2 * u + 4;
}

/* The current learner: g_settings' user slot as safeUserSlot gives it. */
uint32_t currentUserSlot();

/* Creates g_engine.store (fileName set by the caller) as an empty word store
** and leaves it open mapped for writing. Slot 0 is allocated and marked
** deleted, so the store has no used slot. Returns the view address, or null
** when the file could not be created or opened. */
uint8_t *createWordStore();

/* The text a word added in Word Details starts with. */
static const char NEW_WORD_TEXT[] = "New Word";

/* Writes a new word's defaults into the used slot: columns 2 to 13 become 0;
** with full set, column 1 becomes "New Word" and the notes empty, else the
** texts are left for the caller. Returns 1, or 0 when slot is not used. */
int32_t initWordRecord(int32_t slot, int32_t full);

/* Adds a used record to rf holding text and notes, every figure zero, and
** returns its slot, or -1 when the store cannot take it. The slot is had by
** one allocation (one run of the capacity policy). The record is written
** into the slot before it is marked used, so a process killed at any moment
** leaves no used record without its word (in a store with words already: an
** empty one takes no field writes until a slot is used). The caller holds
** the store lock when rf is the engine's store. */
int32_t addWordRecord(RecordFile *rf, const char *text, const char *notes);

/* addWordRecord with empty notes: the record writer that the program hands
** to importWordsFromFile. */
int32_t addImportedWord(RecordFile *rf, const char *word);

/* A store with fewer used words is seeded from "dImport.txt" at start-up. */
enum { SEED_MINIMUM = 10 };

/* Imports the word file at path into g_engine.store under storeLock, each new
** word through addImportedWord. Neither sorts the store nor repaints. Returns
** the number of words added. */
int32_t importWordFile(const char *path);

/* Start-up seeding, under storeLock: when the open word store holds fewer
** than SEED_MINIMUM words, imports installDir + "dImport.txt" and sorts the
** store by column 1; a store with enough words is left alone and the file is
** not read. installDir ends with the platform's separator. Returns the
** store's used-record count afterwards (0 when the store is not open). */
int32_t seedWordStore(const char *installDir);

/* Sum of integer column c over the used slots, modulo 2^32; 0 with none. */
uint32_t sumColumn(uint32_t c);

/* Copies the learner's name, recomputes the learner's totals, zeroes the
** session counters, refreshes the word figures when a word is shown, and
** invalidates the main window. */
void refreshUserStats();

/* Copies the current word's text and the learner's figures on it for
** display. When currentWord names no used slot it becomes -1 and the
** display copy and word figures are cleared. Does not repaint. */
void refreshWordStats();

/* Allocates the session log once (later calls only empty it) and forgets
** every undo entry, whose lines it held. Returns 1 when the log is
** available, 0 when the buffer could not be allocated. */
int32_t initSessionLog();

/* -- word choice ----------------------------------------------------------- */

/* A number in 1..n; 1 for n of 0 or 1, touching neither source nor seed.
** From the cryptographic source the result is also left in
** g_settings.randomSeed; when that source fails, the seed steps the
** tick-count fallback generator. */
uint32_t randomInRange(uint32_t n);

/* The score of a word answered `attempts` times, `correct` of them
** correctly, at the given level: 10001 when never answered; else the share
** of correct answers in ten-thousandths, inverted (10000 - share) on levels
** above 2 taken unsigned. The candidate with the highest score is shown. */
uint32_t wordScore(uint32_t attempts, uint32_t correct, int32_t level);

/* Number of candidates drawn at a level: 10, 7, 5, 1, 5, 7, 10 for 0..6,
** 5 for any other value (LEVEL_UNKNOWN, settings.h). */
uint32_t candidateCount(int32_t level);

/* Draws the level's candidates among the used slots (never the word just
** shown), makes the best-scored one current, refreshes the word figures and
** invalidates the main window. With no word, or when every draw gave the
** word shown, nothing changes. */
void selectNextWord();

/* -- answers --------------------------------------------------------------- */

/* Counts one answer (correct non-zero: Correct) for the current word and
** learner in the store and in the session counters, logs its line while
** the log is shorter than SESSION_LOG_LIMIT, and remembers it for Undo.
** Before the counters change it goes into the answer journal with
** responseMs, the time from the word's first paint to the click or key.
** With no current word nothing is counted, logged, journalled or
** remembered. */
void recordAnswer(int32_t correct, uint32_t responseMs = 0);

/* Takes the line that an answer on word (correct: its verdict) put into the
** session log at offset back out, moving any later lines down. Returns 1,
** or 0 with the log unchanged when that line is not there. */
int32_t removeLogLine(uint32_t offset, const char *word, int32_t correct);

/* -- undo ------------------------------------------------------------------ */

/* Skip: remembers the shown word for Undo when the next choice, made as
** selectNextWord makes it, shows another one, and then journals the Skip
** (responseMs as for recordAnswer). Nothing is counted or logged. A Skip
** that shows no other word leaves nothing to undo and no journal record.
** The window's Skip calls this. */
void recordSkip(uint32_t responseMs = 0);

/* Remembers an answer or Skip (verdict) of word in slot by the current
** learner, whose line starts at logOffset in the session log. The caller
** holds the store lock. */
void pushUndo(const char *word, int32_t slot, UndoVerdict verdict, uint32_t logOffset);

/* Takes back the newest answer or Skip that can be: its word is looked for
** by its text, at its old slot first, else anywhere in the store (a re-sort
** moves words). An entry whose word was deleted or renamed since is
** forgotten and the next one is tried. For an answer: the word's correct
** count (Correct) and its attempts are lowered for the learner who
** answered, never below zero and never leaving correct above attempts, both
** in one store (recfile_write_int_pair), so a kill leaves either pair; its
** line leaves the session log; the Total figures follow when that learner
** is the current one, and the Session figures when they still hold the
** answer (same learner, no refreshUserStats since). Either way the word
** becomes the current word again, its figures refreshed and the window
** invalidated. The journal gets an undo record for the entry's word and
** learner before any counter changes. Returns 1 when something was taken back, 0 when nothing
** could be. */
int32_t undoLastAnswer();

/* 1 when undoLastAnswer would take something back, else 0. */
int32_t canUndo();

/* The menu caption of Undo, cut to size: `Undo "said": Correct` (or
** Incorrect, or Skip) for what undoLastAnswer would take back, followed by
** " (name)" when another learner than the current one answered; "Undo"
** when there is nothing. Texts are as written: the menu doubles "&".
** Returns 1 when there is something to undo, else 0. */
int32_t undoCaption(char *out, size_t size);

/* Forgets every entry (the buffer is kept). */
void clearUndo();

/* Forgets the entries of learner user and keeps the others in order. The
** caller holds the store lock. */
void forgetUndoOf(uint32_t user);

/* -- reset ----------------------------------------------------------------- */

/* How many answers resetLearnerResults(user) would clear: the learner's
** attempts over all words (0 for a user outside 0..4). */
uint32_t learnerAnswerCount(uint32_t user);

/* Clears learner user's results. First the whole store is written to its
** name + " Before reset" (a temporary name, then renamed over an older
** copy); when that copy cannot be made nothing changes. Then, word by word,
** the learner's attempts and correct count become 0 together, in one store
** (recfile_write_int_pair), so that a kill at any moment leaves every word
** with both its old counts or both cleared, beside a whole copy. A reset
** record goes into the journal after the copy, before the first word is
** cleared. The learner's undo entries are forgotten and the figures refreshed (the
** Session figures start again when user is the current learner). Other
** learners' counts are untouched. Returns 1 when cleared, 0 when user is
** outside 0..4, the store is not open or the copy failed. */
int32_t resetLearnerResults(uint32_t user);

/* -- answer journal -------------------------------------------------------- */

/* Opens dataDir + "LHistory.lbf" for the program's run as history_start
** does: a missing journal is created; a damaged one is set aside as
** "LHistory.lbf Bad" and, as with the word store, its " Bak" copy carries
** on when that is a sound journal, else a new one is begun. Never touches
** the word store. Returns history_start's result; on HISTORY_FAILED the
** program runs on and journals nothing. */
int32_t startJournal(const char *dataDir);

/* Puts what was appended on the disk and closes the journal; with backUp,
** then copies it to "LHistory.lbf Bak" (written whole under another name
** and renamed). Returns 1 when all of it was done, 0 otherwise or when no
** journal was open. */
int32_t closeJournal(int32_t backUp = 0);

/* 1 while a journal is open. */
int32_t journalOpen();

/* Appends one record: now, learner's slot and name (from the settings),
** verdict (a HistoryVerdict), responseMs and word. Takes only the
** journal's own lock; callers that count the answer hold storeLock and
** call this before they change a counter. Returns 1, or 0 when no journal
** is open or the write failed (the answer still counts). */
int32_t journalEvent(uint32_t learner, uint8_t verdict, uint32_t responseMs, const char *word);

/* The clock the records are stamped with, UTC seconds; null restores the
** system's. For tests. */
void setJournalClock(int64_t (*clock)());

/* The report's input: the five learners in slot order, each with its name
** from the settings and every used word of the store, in slot order, with
** that learner's attempts and correct answers. The store is read once
** under storeLock (word texts and all ten counters), the five lists made
** after the lock is released. */
void copyReportLearners(std::vector<ReportLearner> *out);

/* -- worker ---------------------------------------------------------------- */

void eventSet(EngineEvent *ev);
void eventReset(EngineEvent *ev);
/* Waits until ev is signalled or ms milliseconds have passed
** (ENGINE_WAIT_FOREVER: no limit). Returns 1 when signalled, 0 on timeout. */
int32_t eventWait(EngineEvent *ev, int32_t ms);

/* The used slot whose word is exactly text, the one nearest to near when the
** word occurs more than once; -1 when there is none. Walks the store. */
int32_t findWordSlot(RecordFile *rf, const char *text, int32_t near);

/* Re-sorts the store by word and finds the shown word again. A shown word
** renamed in the dialog (no used slot bears the shown text, but its slot is
** still used) is followed under its new text. Then: first the used
** slot whose word equals the shown text exactly, else the first slot from 9
** before its old one on (from slot 0 when there is no current word) that
** matches the shown text anywhere in its columns, else none. Refreshes the
** word figures and invalidates the main window. */
void resortAndRelocate();

/* Resets the hand-off (no request, not quitting, wake clear, idle set) and
** starts the worker thread, which makes the first choice and then serves
** requests, looking at its request at least every waitMs milliseconds.
** Returns 1, or 0 when a worker is already running or cannot be started. */
int32_t startWorker(const EngineWindow *window, int32_t waitMs);

/* Makes sure the worker is quitting, wakes it and waits for it to end. The
** worker closes the store on its way out. Does nothing when none runs. */
void joinWorker();

/* Window-thread side of the hand-off. The two requests wait without a time
** limit until the worker is idle. requestEditWord hands the current word to
** Word Details and returns 1; with no word shown it asks nothing and
** returns 0. */
int32_t requestEditWord();
void requestAddWord();

/* For command 2018: returns 1 and marks the dialog open when a request to
** open it is pending; 0 for a repeated post, which must open nothing. */
int32_t beginDetailsDialog();

/* After Word Details has returned: asks the worker to re-sort. */
void endDetailsDialog();

/* The confirmed Exit: marks the program as quitting and wakes the worker,
** which closes the store and has the window destroyed. When the marker was
** already set (the worker's own close request comes back as an Exit), posts
** the destroy command at once. */
void requestQuit();

#endif
