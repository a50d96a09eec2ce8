/* tutor_fixture.cpp -- fixtures declared in tutor_fixture.h. */
#include "tutor_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "settings/settings.h"
#include "util/text.h"

// Values handed out by fakeRandomBytes, in order.
static std::vector<uint32_t> s_draws;
// Calls made to either fake source since the last setDraws, counted past the end of the list and
// on failure too.
static uint32_t s_drawsUsed;
// The tick returned by fakeTickMs; tests set it directly.
uint32_t g_fakeTick;

void setDraws(const std::vector<uint32_t> &values)
{
    s_draws = values;
    s_drawsUsed = 0;
}

uint32_t drawsUsed()
{
    return s_drawsUsed;
}

// Hands out the draw at the call index, repeats the last one once the list is used up, and gives 0
// if the list is empty. The value is copied in host byte order, so reading the four bytes back as
// a uint32_t gives it unchanged. It always reports success.
int fakeRandomBytes(uint8_t out[4])
{
    uint32_t v = 0;
    if (!s_draws.empty())
        v = s_draws[s_drawsUsed < s_draws.size() ? s_drawsUsed : s_draws.size() - 1];
    s_drawsUsed++;
    std::memcpy(out, &v, 4);
    return 1;
}

// Counts the call and reports failure with out left unwritten, so the engine has to fall back on
// its own arithmetic.
int failingRandomBytes(uint8_t *)
{
    s_drawsUsed++;
    return 0;
}

// A xorshift32 generator. Its static state carries over between tests, setDraws does not reset it
// and drawsUsed does not count it. Starting from a nonzero value, it never reaches zero.
int quickRandomBytes(uint8_t out[4])
{
    static uint32_t state = 2463534242u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::memcpy(out, &state, 4);
    return 1;
}

uint32_t fakeTickMs()
{
    return g_fakeTick;
}

EngineWindow WindowRecorder::window()
{
    return EngineWindow{onPost, onInvalidate, this};
}

// storeLock is released before lock_ is taken, so this callback never holds both locks at once.
// storeOpen records whether the store was mapped when the post arrived, and notify_all wakes
// waitForPosts.
void WindowRecorder::onPost(void *ctx, uint32_t message, uint32_t wParam)
{
    auto *self = static_cast<WindowRecorder *>(ctx);
    bool open;
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        open = g_engine.store.base != nullptr;
    }
    std::lock_guard<std::mutex> hold(self->lock_);
    self->posts_.push_back(Posted{message, wParam, open});
    self->changed_.notify_all();
}

void WindowRecorder::onInvalidate(void *ctx)
{
    auto *self = static_cast<WindowRecorder *>(ctx);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->invalidations_++;
    self->changed_.notify_all();
}

static size_t countPosts(const std::vector<Posted> &posts, uint32_t message, uint32_t wParam)
{
    size_t n = 0;
    for (const Posted &p : posts)
        n += p.message == message && p.wParam == wParam;
    return n;
}

// Counts every matching post since the recorder was made, not only new ones. The predicate is
// checked before the first wait and after each notify. A false result means the count was not
// reached within ms.
bool WindowRecorder::waitForPosts(uint32_t message, uint32_t wParam, size_t count, int ms)
{
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(ms),
                             [&] { return countPosts(posts_, message, wParam) >= count; });
}

size_t WindowRecorder::postCount(uint32_t message, uint32_t wParam)
{
    std::lock_guard<std::mutex> hold(lock_);
    return countPosts(posts_, message, wParam);
}

std::vector<Posted> WindowRecorder::posts()
{
    std::lock_guard<std::mutex> hold(lock_);
    return posts_;
}

int WindowRecorder::invalidations()
{
    std::lock_guard<std::mutex> hold(lock_);
    return invalidations_;
}

// The settings are zeroed first, then given level 3 and the five learner names, indexed by learner
// slot. Engine fields that an earlier test may have changed are reset. The fake sources are
// installed with an empty draw list, so a draw yields 0 until setDraws is called. The store's file
// name must be set before createWordStore.
void EngineTest::SetUp()
{
    static const char *const names[USER_COUNT] = {"Tib", "Lorn", "Pelka", "Ruvane", "Wessa"};
    std::memset(&g_settings, 0, sizeof g_settings);
    g_settings.level = 3;
    for (int u = 0; u < USER_COUNT; u++)
        text_copy(g_settings.userNames[u], USER_NAME_SIZE, names[u]);

    g_engine.currentWord = -1;
    g_engine.currentWordText[0] = 0;
    g_engine.currentUserName[0] = 0;
    g_engine.stats = SessionStats{};
    g_engine.window = EngineWindow{};
    g_engine.workerRequest.store(ReqNone);
    g_engine.detailsRecord.store(0);
    g_engine.quitMarker.store(0);
    g_engine.randomBytes = fakeRandomBytes;
    g_engine.tickMs = fakeTickMs;
    setDraws({});
    ASSERT_EQ(initSessionLog(), 1);

    text_copy(g_engine.store.fileName, sizeof g_engine.store.fileName,
              dir.file("LUDB.lbf").c_str());
    ASSERT_NE(createWordStore(), nullptr);
}

void EngineTest::TearDown()
{
    // The worker is joined before the store is closed, so it can no longer touch the mapping. The
    // system random and tick sources are then put back.
    joinWorker();
    recfile_close(&g_engine.store);
    g_engine.window = EngineWindow{};
    g_engine.randomBytes = os_random_bytes;
    g_engine.tickMs = os_tick_ms;
}

// The text and figures pass through the store's staging fields textValue and intValue, each
// written by its own recfile_write_field call. A negative allocation result fails the test and is
// returned unchanged.
int32_t EngineTest::addWord(const char *text, uint32_t attempts, uint32_t correct, uint32_t user)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t s = recfile_allocate(rf);
    EXPECT_GE(s, 0);
    if (s < 0) return s;
    initWordRecord(s, 1);
    text_copy(rf->textValue, sizeof rf->textValue, text);
    recfile_write_field(rf, (uint32_t)s, WORD_COLUMN_TEXT);
    rf->intValue = (int32_t)attempts;
    recfile_write_field(rf, (uint32_t)s, attemptsColumn(user));
    rf->intValue = (int32_t)correct;
    recfile_write_field(rf, (uint32_t)s, correctColumn(user));
    return s;
}

void EngineTest::addWords(const std::vector<WordSpec> &words, uint32_t user)
{
    for (const WordSpec &w : words)
        addWord(w.text, w.attempts, w.correct, user);
}

// Only the slot's status changes. No re-sort follows, so the used slots keep their gaps.
void EngineTest::deleteWord(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    recfile_set_status(&g_engine.store, (uint32_t)slot, SLOT_DELETED);
}

std::string EngineTest::wordText(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    if (slot < 0 || recfile_read_field(&g_engine.store, (uint32_t)slot, WORD_COLUMN_TEXT) < 0)
        return "<none>";
    return g_engine.store.textValue;
}

uint32_t EngineTest::field(int32_t slot, uint32_t column)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    // intValue is set to -1 first, so a failed read returns 0xFFFFFFFF as well as failing the
    // check.
    g_engine.store.intValue = -1;
    EXPECT_GE(recfile_read_field(&g_engine.store, (uint32_t)slot, column), 0);
    return (uint32_t)g_engine.store.intValue;
}

// Accepts -1 for no word; the index is set and the figures refreshed under the same storeLock.
void EngineTest::showWord(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    g_engine.currentWord = slot;
    refreshWordStats();
}

void EngineTest::addScrambledWords(int count)
{
    for (int i = 0; i < count; i++) {
        char text[16];
        // 7919 shares no factor with 100000, so i * 7919 % 100000 is distinct for the first 100000
        // values of i: 0, 7919, 15838 and so on.
        std::snprintf(text, sizeof text, "w%05d", (i * 7919) % 100000);
        addWord(text);
    }
}

void EngineTest::raceEdits(std::atomic<bool> &go, int edits)
{
    /* The first choice must be made before the first click can count. */
    for (;;) {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        if (g_engine.currentWord != -1) break;
    }
    go.store(true);
    for (int i = 0; i < edits; i++) {
        eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
        // The idle event is reset by hand after each wait, so the next wait needs a fresh signal
        // from the worker rather than the one just consumed.
        eventReset(&g_engine.idleEvent);
        char text[16];
        std::snprintf(text, sizeof text, "w%05d", (i * 104729 + 13) % 100000);
        addWord(text);
        endDetailsDialog();
    }
}
