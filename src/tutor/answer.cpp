/* answer.cpp -- counting an answer and logging it for the Results Report. */
#include <cstring>

#include "tutor/engine.h"

/* Adds 1 to integer column k of slot through the value buffer. */
static void bumpColumn(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (recfile_read_field(rf, slot, k) < 0) return;
    rf->intValue = (int32_t)((uint32_t)rf->intValue + 1);
    recfile_write_field(rf, slot, k);
}

static void appendLog(SessionLog *log, const char *word, int32_t correct)
{
    const char *verdict = correct ? "Correct" : "Incorrect";
    size_t nWord = std::strlen(word), nVerdict = std::strlen(verdict);
    size_t n = nWord + 2 + nVerdict + 2;

    if (!log->text || log->length >= SESSION_LOG_LIMIT) return;
    /* Words hold at most 63 characters, so below the limit a line always
    ** fits; this only guards the buffer's end against a longer display copy. */
    if (log->length + n >= SESSION_LOG_SIZE) return;
    char *p = log->text + log->length;
    std::memcpy(p, word, nWord);
    p += nWord;
    std::memcpy(p, ", ", 2);
    p += 2;
    std::memcpy(p, verdict, nVerdict);
    p += nVerdict;
    std::memcpy(p, "\r\n", 3);
    log->length += n;
}

void recordAnswer(int32_t correct)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t w = g_engine.currentWord;
    uint32_t u = currentUserSlot();

    if (w < 0 || recfile_get_status(rf, (uint32_t)w) != SLOT_USED) return;

    g_engine.stats.sessionAnswers++;
    g_engine.stats.userAttempts++;
    bumpColumn(rf, (uint32_t)w, attemptsColumn(u));
    if (correct) {
        g_engine.stats.sessionCorrect++;
        g_engine.stats.userCorrect++;
        bumpColumn(rf, (uint32_t)w, correctColumn(u));
    }
    appendLog(&g_engine.log, g_engine.currentWordText, correct);
}
