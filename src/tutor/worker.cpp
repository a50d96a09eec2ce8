/* worker.cpp -- the worker thread and its hand-off with the window thread.
**
** The window thread asks for work by a request code and the wake event; the
** worker answers by posting commands to the main window, never opening a
** window itself. An edit cycle runs:
**     idle (request 0, idle set) -> the window takes idle and asks 3 or 5
**     -> the worker posts command 2018 -> the window marks the dialog open
**     (999) and runs it -> on return the window asks 7 -> the worker
**     re-sorts, finds the shown word again, and is idle once more.
** The worker also makes the first choice at its start and, once quitting,
** closes the store and has the window destroyed.
*/
#include <chrono>
#include <cstring>
#include <system_error>

#include "tutor/engine.h"
#include "util/text.h"

void eventSet(EngineEvent *ev)
{
    std::lock_guard<std::mutex> hold(ev->lock);
    ev->signalled = true;
    ev->changed.notify_all();
}

void eventReset(EngineEvent *ev)
{
    std::lock_guard<std::mutex> hold(ev->lock);
    ev->signalled = false;
}

int32_t eventWait(EngineEvent *ev, int32_t ms)
{
    std::unique_lock<std::mutex> hold(ev->lock);
    auto isSet = [ev] { return ev->signalled; };
    if (ms < 0) {
        ev->changed.wait(hold, isSet);
        return 1;
    }
    return ev->changed.wait_for(hold, std::chrono::milliseconds(ms), isSet) ? 1 : 0;
}

static void postToWindow(uint32_t message, uint32_t wParam)
{
    if (g_engine.window.post) g_engine.window.post(g_engine.window.ctx, message, wParam);
}

int32_t findWordSlot(RecordFile *rf, const char *text, int32_t near)
{
    int32_t found = -1;
    int64_t foundDistance = 0;

    for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s)) {
        if (recfile_read_field(rf, (uint32_t)s, WORD_COLUMN_TEXT) >= 0 &&
            std::strcmp(rf->textValue, text) == 0) {
            int64_t d = (int64_t)s - near;
            if (d < 0) d = -d;
            if (found == -1 || d < foundDistance) {
                found = s;
                foundDistance = d;
            }
        }
    }
    return found;
}

void resortAndRelocate()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t old = g_engine.currentWord;

    /* When no word bears the shown text any more, the shown record itself was
    ** renamed in the dialog: follow it under its new text. Otherwise an
    ** answer clicked while the re-sort runs, with the old text still on the
    ** screen, would be dropped or counted for another word containing it. */
    if (old >= 0 && recfile_get_status(rf, (uint32_t)old) == SLOT_USED &&
        findWordSlot(rf, g_engine.currentWordText, old) == -1 &&
        recfile_read_field(rf, (uint32_t)old, WORD_COLUMN_TEXT) >= 0)
        text_copy(g_engine.currentWordText, sizeof g_engine.currentWordText, rf->textValue);

    recfile_sort(rf, WORD_COLUMN_TEXT);

    /* Words added or deleted in the dialog move every later word, so the
    ** shown word is looked for by its text wherever it went. Only when it
    ** was deleted does the looser match search near its old place stand in,
    ** which may find another word containing that text. */
    int32_t found = findWordSlot(rf, g_engine.currentWordText, old);
    if (found == -1) {
        text_copy(rf->searchKey, sizeof rf->searchKey, g_engine.currentWordText);
        found = recfile_find_next_match(rf, old > 10 ? old - 10 : -1);
    }
    g_engine.currentWord = found;
    refreshWordStats();
    /* The figures may have changed, or the word gone, after the window's
    ** last repaint. */
    if (g_engine.window.invalidate) g_engine.window.invalidate(g_engine.window.ctx);
}

static void workerThread(int32_t waitMs)
{
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        g_engine.currentWord = -1;
        refreshUserStats();
        selectNextWord();
    }

    for (;;) {
        int32_t r = g_engine.workerRequest.load();
        if (r != ReqNone && r != ReqDialogOpen) {
            eventReset(&g_engine.wakeEvent);
            if (r == ReqEditWord || r == ReqAddWord) {
                if (r == ReqAddWord) g_engine.detailsRecord.store(DETAILS_NEW_WORD);
                /* Posted again on every pass until the window takes it;
                ** beginDetailsDialog lets only the first one open the dialog. */
                postToWindow(ENGINE_WM_COMMAND, ENGINE_CMD_OPEN_DETAILS);
            } else if (r == ReqResort) {
                resortAndRelocate();
                g_engine.workerRequest.store(ReqNone);
                /* Idle again only here, at the end of a hand-off: set on
                ** every pass that reads no request, it could be set again
                ** just after the window took it and before the window's
                ** request was stored, letting a second hand-off start over
                ** the first. startWorker sets it for the first one. */
                eventSet(&g_engine.idleEvent);
            }
        }
        eventWait(&g_engine.wakeEvent, waitMs);
        eventReset(&g_engine.wakeEvent);
        if (g_engine.quitMarker.load() == QUIT_MARKER) break;
    }

    /* The window answers WM_CLOSE with a second Exit, which destroys it; the
    ** destroy command follows in case that Exit is held up by a question. */
    postToWindow(ENGINE_WM_CLOSE, 0);
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        recfile_close(&g_engine.store);
    }
    postToWindow(ENGINE_WM_COMMAND, ENGINE_CMD_DESTROY);
}

int32_t startWorker(const EngineWindow *window, int32_t waitMs)
{
    if (g_engine.worker.joinable()) return 0;
    if (window)
        g_engine.window = *window;
    else
        g_engine.window = EngineWindow{};
    g_engine.workerRequest.store(ReqNone);
    g_engine.quitMarker.store(0);
    eventReset(&g_engine.wakeEvent);
    eventSet(&g_engine.idleEvent);
    try {
        g_engine.worker = std::thread(workerThread, waitMs);
    } catch (const std::system_error &) {
        return 0;
    }
    return 1;
}

void joinWorker()
{
    if (!g_engine.worker.joinable()) return;
    g_engine.quitMarker.store(QUIT_MARKER);
    eventSet(&g_engine.wakeEvent);
    g_engine.worker.join();
}

int32_t requestEditWord()
{
    eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
    eventReset(&g_engine.idleEvent);
    int32_t w;
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        w = g_engine.currentWord;
    }
    if (w == -1) {
        /* Nothing to edit: give the hand-off back untouched. */
        eventSet(&g_engine.idleEvent);
        return 0;
    }
    g_engine.detailsRecord.store(w);
    g_engine.workerRequest.store(ReqEditWord);
    eventSet(&g_engine.wakeEvent);
    return 1;
}

void requestAddWord()
{
    eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
    eventReset(&g_engine.idleEvent);
    g_engine.workerRequest.store(ReqAddWord);
    eventSet(&g_engine.wakeEvent);
}

int32_t beginDetailsDialog()
{
    int32_t r = g_engine.workerRequest.load();
    while (r == ReqEditWord || r == ReqAddWord) {
        if (g_engine.workerRequest.compare_exchange_weak(r, ReqDialogOpen)) return 1;
    }
    return 0;
}

void endDetailsDialog()
{
    g_engine.workerRequest.store(ReqResort);
    eventSet(&g_engine.wakeEvent);
}

void requestQuit()
{
    /* The marker goes up before the wake, so the worker that wakes sees it
    ** at once rather than after one more wait. */
    int32_t was = g_engine.quitMarker.exchange(QUIT_MARKER);
    eventSet(&g_engine.wakeEvent);
    if (was == QUIT_MARKER) postToWindow(ENGINE_WM_COMMAND, ENGINE_CMD_DESTROY);
}
