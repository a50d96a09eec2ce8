/* answer.cpp -- counting an answer and logging it for the Results Report;
** taking its line back out when it is undone. */
#include <cstring>

#include "tutor/engine.h"

/* Adds 1 to integer column k of slot through the value buffer. */
static void bumpColumn(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (recfile_read_field(rf, slot, k) < 0) return;
    rf->intValue = (int32_t)((uint32_t)rf->intValue + 1);
    recfile_write_field(rf, slot, k);
}

static const char *verdictText(int32_t correct)
{
    return correct ? "Correct" : "Incorrect";
}

/* Appends the answer's line. Returns the offset where it starts, or
** UNDO_NOT_LOGGED when it was not added. */
static uint32_t appendLog(SessionLog *log, const char *word, int32_t correct)
{
    const char *verdict = verdictText(correct);
    size_t nWord = std::strlen(word), nVerdict = std::strlen(verdict);
    size_t n = nWord + 2 + nVerdict + 2;

    if (!log->text || log->length >= SESSION_LOG_LIMIT) return UNDO_NOT_LOGGED;
    /* Words hold at most 63 characters, so below the limit a line always
    ** fits; this only guards the buffer's end against a longer display copy. */
    if (log->length + n >= SESSION_LOG_SIZE) return UNDO_NOT_LOGGED;
    uint32_t offset = (uint32_t)log->length;
    char *p = log->text + log->length;
    std::memcpy(p, word, nWord);
    p += nWord;
    std::memcpy(p, ", ", 2);
    p += 2;
    std::memcpy(p, verdict, nVerdict);
    p += nVerdict;
    std::memcpy(p, "\r\n", 3);
    log->length += n;
    return offset;
}

int32_t removeLogLine(uint32_t offset, const char *word, int32_t correct)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    SessionLog *log = &g_engine.log;
    const char *verdict = verdictText(correct);
    size_t nWord = std::strlen(word), nVerdict = std::strlen(verdict);
    size_t n = nWord + 2 + nVerdict + 2;

    if (!log->text || offset > log->length || log->length - offset < n) return 0;
    const char *p = log->text + offset;
    if (std::memcmp(p, word, nWord) != 0 || std::memcmp(p + nWord, ", ", 2) != 0 ||
        std::memcmp(p + nWord + 2, verdict, nVerdict) != 0 ||
        std::memcmp(p + nWord + 2 + nVerdict, "\r\n", 2) != 0)
        return 0;
    /* Lines after it belong to answers whose words could not be undone. */
    std::memmove(log->text + offset, log->text + offset + n, log->length - offset - n + 1);
    log->length -= n;
    return 1;
}

void recordAnswer(int32_t correct, uint32_t responseMs)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t w = g_engine.currentWord;
    uint32_t u = currentUserSlot();

    if (w < 0 || recfile_get_status(rf, (uint32_t)w) != SLOT_USED) return;

    journalEvent(u, correct ? HISTORY_CORRECT : HISTORY_INCORRECT, responseMs,
                 g_engine.currentWordText);
    g_engine.stats.sessionAnswers++;
    g_engine.stats.userAttempts++;
    bumpColumn(rf, (uint32_t)w, attemptsColumn(u));
    if (correct) {
        g_engine.stats.sessionCorrect++;
        g_engine.stats.userCorrect++;
        bumpColumn(rf, (uint32_t)w, correctColumn(u));
    }
    uint32_t offset = appendLog(&g_engine.log, g_engine.currentWordText, correct);
    pushUndo(g_engine.currentWordText, w, correct ? UNDO_CORRECT : UNDO_INCORRECT, offset);
}
