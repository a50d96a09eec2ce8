/* journal.cpp -- the engine's side of the answer journal "LHistory.lbf", and
** the store's counters copied for the progress report.
**
** Every judgement, undo and reset appends one record (progress/history.h)
** before the store's counters change, so a process killed between the two
** leaves the journal at most one record ahead of the store, never behind.
** The callers hold storeLock already; the journal has a lock of its own,
** taken innermost and only around the one write, so that nothing that holds
** it ever waits for the store: an append costs one write, whatever the
** store is doing. The response time is measured by the window when the
** click or key arrives, not here, so a wait for the lock never counts in it.
*/
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "progress/history.h"
#include "settings/settings.h"
#include "tutor/engine.h"

/* The open journal; closed (OS_NO_FILE) when none was started or it could
** not be opened, in which case appends do nothing. Under s_journalLock. */
static HistoryFile s_journal = {OS_NO_FILE, 0, 0};
static std::string s_journalPath; /* set by startJournal */
static std::mutex s_journalLock;

static int64_t systemSeconds()
{
    return (int64_t)std::time(nullptr);
}
/* Called outside the journal's lock: a test's clock may look at the store. */
static std::atomic<int64_t (*)()> s_clock{systemSeconds};

int32_t startJournal(const char *dataDir)
{
    std::lock_guard<std::mutex> hold(s_journalLock);
    history_close(&s_journal);
    s_journalPath = std::string(dataDir) + HISTORY_FILE_NAME;
    int32_t found = history_start(&s_journal, dataDir);
    if (found != HISTORY_REPLACED) return found;
    /* As the word store does: the damaged file is kept aside, and the copy
    ** made at the last exit, when it is a sound journal, carries on. */
    std::string backup = s_journalPath + " Bak";
    if (!os_file_exists(backup.c_str())) return found;
    history_close(&s_journal);
    if (os_copy_file(backup.c_str(), s_journalPath.c_str()) &&
        history_open(&s_journal, s_journalPath.c_str()) == HISTORY_OK)
        return found;
    return history_create(&s_journal, s_journalPath.c_str()) == HISTORY_OK ? found : HISTORY_FAILED;
}

int32_t closeJournal(int32_t backUp)
{
    std::lock_guard<std::mutex> hold(s_journalLock);
    if (s_journal.file == OS_NO_FILE) return 0;
    int32_t flushed = history_flush(&s_journal);
    history_close(&s_journal);
    if (!backUp) return flushed;
    return flushed && os_copy_file(s_journalPath.c_str(), (s_journalPath + " Bak").c_str());
}

int32_t journalOpen()
{
    std::lock_guard<std::mutex> hold(s_journalLock);
    return s_journal.file != OS_NO_FILE;
}

void setJournalClock(int64_t (*clock)())
{
    s_clock.store(clock ? clock : systemSeconds);
}

int32_t journalEvent(uint32_t learner, uint8_t verdict, uint32_t responseMs, const char *word)
{
    HistoryEntry e;
    const char *name = learner < USER_COUNT ? g_settings.userNames[learner] : "";
    history_entry(&e, s_clock.load()(), learner, (HistoryVerdict)verdict, responseMs, word, name);
    std::lock_guard<std::mutex> hold(s_journalLock);
    if (s_journal.file == OS_NO_FILE) return 0;
    return history_append(&s_journal, &e);
}

void copyReportLearners(std::vector<ReportLearner> *out)
{
    out->clear();
    std::vector<std::string> texts;
    std::vector<uint32_t> counts; /* attempts and correct of the five learners, per word */
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        RecordFile *rf = &g_engine.store;
        uint32_t n = rf->base ? rf->usedCount : 0;
        texts.reserve(n);
        counts.reserve((size_t)n * 2 * USER_COUNT);
        for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s)) {
            if (recfile_read_field(rf, (uint32_t)s, WORD_COLUMN_TEXT) < 0) continue;
            texts.emplace_back(rf->textValue);
            for (uint32_t u = 0; u < USER_COUNT; u++)
                for (uint32_t k : {attemptsColumn(u), correctColumn(u)})
                    counts.push_back(
                        recfile_read_field(rf, (uint32_t)s, k) >= 0 ? (uint32_t)rf->intValue : 0);
        }
    }
    out->resize(USER_COUNT);
    for (uint32_t u = 0; u < USER_COUNT; u++) {
        ReportLearner &l = (*out)[u];
        l.slot = u;
        l.name.assign(g_settings.userNames[u], strnlen(g_settings.userNames[u], USER_NAME_SIZE));
        l.words.resize(texts.size());
        for (size_t i = 0; i < texts.size(); i++) {
            const uint32_t *c = &counts[i * 2 * USER_COUNT + 2 * u];
            l.words[i] = StoreWord{texts[i], c[0], c[1]};
        }
    }
}
