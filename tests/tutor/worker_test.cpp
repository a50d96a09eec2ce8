/* worker_test.cpp -- the worker thread: first choice, the edit cycle with the
** window thread, the re-sort and relocation, and the quit sequence. The test
** thread plays the window thread; a recorder stands in for the main window. */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "settings/settings.h"
#include "tutor_fixture.h"
#include "util/text.h"

enum { SHORT_WAIT_MS = 10, PATIENCE_MS = 5000 };

static bool waitUntil(const std::function<bool()> &done, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

static int32_t currentWordLocked()
{
    std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    return g_engine.currentWord;
}

static bool isSet(EngineEvent *ev)
{
    return eventWait(ev, 0) == 1;
}

class WorkerTest : public EngineTest
{
  protected:
    /* Starts the worker and waits for its first choice. */
    void start(int32_t waitMs)
    {
        EngineWindow w = win.window();
        ASSERT_EQ(startWorker(&w, waitMs), 1);
        /* The worker holds the store from before its first repaint request
        ** until its first choice is made. */
        ASSERT_TRUE(waitUntil([this] { return win.invalidations() >= 1; }, PATIENCE_MS));
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
    }
    void renameWord(int32_t slot, const char *text)
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        text_copy(g_engine.store.textValue, sizeof g_engine.store.textValue, text);
        recfile_write_field(&g_engine.store, (uint32_t)slot, WORD_COLUMN_TEXT);
    }
    std::vector<std::string> words()
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        std::vector<std::string> all;
        for (uint32_t s = 0; s < g_engine.store.usedCount; s++)
            all.push_back(wordText(s));
        return all;
    }
};

TEST_F(WorkerTest, AddWordCycle)
{
    addWords({{"b", 1, 0}, {"d", 2, 1}, {"f", 5, 3}, {"h", 0, 0}});
    setDraws({2});
    start(SHORT_WAIT_MS);
    EXPECT_EQ(currentWordLocked(), 2) << "the worker makes the first choice";
    EXPECT_EQ(g_engine.stats.userAttempts, 8u);
    EXPECT_TRUE(isSet(&g_engine.idleEvent));

    requestAddWord();
    ASSERT_TRUE(win.waitForPosts(ENGINE_WM_COMMAND, ENGINE_CMD_OPEN_DETAILS, 1, PATIENCE_MS));
    EXPECT_EQ(g_engine.detailsRecord.load(), DETAILS_NEW_WORD);
    EXPECT_FALSE(isSet(&g_engine.idleEvent));

    ASSERT_EQ(beginDetailsDialog(), 1);
    EXPECT_EQ(g_engine.workerRequest.load(), ReqDialogOpen);
    size_t posts = win.posts().size();
    addWord("a");
    /* While the dialog is open the worker leaves everything alone. */
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * SHORT_WAIT_MS));
    EXPECT_EQ(win.posts().size(), posts);
    EXPECT_EQ(wordText(4), "a");
    EXPECT_FALSE(isSet(&g_engine.idleEvent));

    g_engine.workerRequest.store(ReqNone); /* the dialog closes */
    endDetailsDialog();
    ASSERT_EQ(eventWait(&g_engine.idleEvent, PATIENCE_MS), 1);
    EXPECT_EQ(g_engine.workerRequest.load(), ReqNone);
    EXPECT_EQ(words(), (std::vector<std::string>{"a", "b", "d", "f", "h"}));
    EXPECT_EQ(currentWordLocked(), 3) << "the shown word, one slot higher";
    EXPECT_STREQ(g_engine.currentWordText, "f");
    EXPECT_EQ(g_engine.stats.wordAttempts, 5u);
}

TEST_F(WorkerTest, EditWordHandsOverTheCurrentWord)
{
    addWords({{"b"}, {"d"}, {"f"}});
    setDraws({1});
    start(SHORT_WAIT_MS);

    ASSERT_EQ(requestEditWord(), 1);
    ASSERT_TRUE(win.waitForPosts(ENGINE_WM_COMMAND, ENGINE_CMD_OPEN_DETAILS, 1, PATIENCE_MS));
    EXPECT_EQ(g_engine.detailsRecord.load(), 1);
    EXPECT_EQ(beginDetailsDialog(), 1);
}

TEST_F(WorkerTest, EditWithNoWordShownAsksNothing)
{
    start(SHORT_WAIT_MS);
    EXPECT_EQ(currentWordLocked(), -1);
    EXPECT_EQ(requestEditWord(), 0);
    EXPECT_TRUE(isSet(&g_engine.idleEvent));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * SHORT_WAIT_MS));
    EXPECT_EQ(win.postCount(ENGINE_WM_COMMAND, ENGINE_CMD_OPEN_DETAILS), 0u);
}

/* A window that is slow to take the open command gets it again on every
** pass; only the first one opens the dialog. */
TEST_F(WorkerTest, RepeatedOpenCommandOpensOneDialog)
{
    addWords({{"b"}, {"d"}});
    start(SHORT_WAIT_MS);
    requestAddWord();
    ASSERT_TRUE(win.waitForPosts(ENGINE_WM_COMMAND, ENGINE_CMD_OPEN_DETAILS, 3, PATIENCE_MS));
    EXPECT_EQ(beginDetailsDialog(), 1);
    EXPECT_EQ(beginDetailsDialog(), 0);
    g_engine.workerRequest.store(ReqNone);
    endDetailsDialog();
    ASSERT_EQ(eventWait(&g_engine.idleEvent, PATIENCE_MS), 1);
    EXPECT_EQ(beginDetailsDialog(), 0) << "a post still queued after the dialog";
}

/* Between taking the hand-off and storing its request the window holds it:
** the worker's passes meanwhile must not report it idle again, or a second
** hand-off could start over the first. */
TEST_F(WorkerTest, PassesWithoutRequestLeaveATakenHandOffAlone)
{
    addWords({{"b"}, {"d"}});
    start(SHORT_WAIT_MS);
    eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
    eventReset(&g_engine.idleEvent);
    eventSet(&g_engine.wakeEvent);
    EXPECT_EQ(eventWait(&g_engine.idleEvent, 10 * SHORT_WAIT_MS), 0);
    g_engine.workerRequest.store(ReqAddWord);
    eventSet(&g_engine.wakeEvent);
    ASSERT_TRUE(win.waitForPosts(ENGINE_WM_COMMAND, ENGINE_CMD_OPEN_DETAILS, 1, PATIENCE_MS));
    EXPECT_FALSE(isSet(&g_engine.idleEvent));
}

TEST_F(WorkerTest, UnknownRequestIsIgnoredAndNeverIdle)
{
    addWords({{"b"}, {"d"}});
    start(SHORT_WAIT_MS);
    eventWait(&g_engine.idleEvent, ENGINE_WAIT_FOREVER);
    eventReset(&g_engine.idleEvent);
    g_engine.workerRequest.store(42);
    eventSet(&g_engine.wakeEvent);
    EXPECT_EQ(eventWait(&g_engine.idleEvent, 10 * SHORT_WAIT_MS), 0);
    EXPECT_EQ(g_engine.workerRequest.load(), 42);
    EXPECT_TRUE(win.posts().empty());
}

/* The quit is seen at once, not after the worker's 6000 ms wait: the window
** is asked to close, the store is closed, then the window destroyed. */
TEST_F(WorkerTest, QuitSequence)
{
    addWords({{"b"}, {"d"}});
    start(WORKER_WAIT_MS);

    requestQuit();
    ASSERT_TRUE(win.waitForPosts(ENGINE_WM_COMMAND, ENGINE_CMD_DESTROY, 1, WORKER_WAIT_MS / 2));
    joinWorker();
    std::vector<Posted> posts = win.posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].message, (uint32_t)ENGINE_WM_CLOSE);
    EXPECT_TRUE(posts[0].storeOpen);
    EXPECT_EQ(posts[1].message, (uint32_t)ENGINE_WM_COMMAND);
    EXPECT_EQ(posts[1].wParam, (uint32_t)ENGINE_CMD_DESTROY);
    EXPECT_FALSE(posts[1].storeOpen);
    EXPECT_EQ(g_engine.store.base, nullptr);

    /* The close request comes back as a second Exit, which destroys at once. */
    requestQuit();
    EXPECT_EQ(win.postCount(ENGINE_WM_COMMAND, ENGINE_CMD_DESTROY), 2u);
}

class RelocationTest : public WorkerTest
{
  public:
    void add(const char *text) { addWord(text); }
    void remove(int32_t slot) { deleteWord(slot); }
    void rename(int32_t slot, const char *text) { renameWord(slot, text); }
};

struct RelocationCase {
    const char *what;
    std::vector<WordSpec> words; /* in slot order, already sorted */
    int32_t shown;
    std::function<void(RelocationTest *)> edit; /* what the dialog did */
    const char *found;                          /* nullptr: no word shown after */
};

static std::vector<WordSpec> numberedWords(int n)
{
    static char texts[40][8];
    std::vector<WordSpec> all;
    for (int i = 0; i < n; i++) {
        std::snprintf(texts[i], sizeof texts[i], "w%02d", i);
        all.push_back({texts[i], (uint32_t)i, 0});
    }
    return all;
}

TEST_F(RelocationTest, ResortFindsTheShownWordAgain)
{
    const RelocationCase cases[] = {
        {"an earlier word added: the word moves up",
         {{"b"}, {"d"}, {"f", 5, 3}, {"h"}},
         2,
         [](RelocationTest *t) { t->add("a"); },
         "f"},
        {"twenty earlier words deleted: found far towards the start", numberedWords(30), 25,
         [](RelocationTest *t) {
             for (int32_t s = 0; s < 20; s++)
                 t->remove(s);
         },
         "w25"},
        {"its text changed: the renamed word, not another containing the old text",
         {{"cat"}, {"catalog", 7, 2}, {"dog"}},
         0,
         [](RelocationTest *t) { t->rename(0, "kitten"); },
         "kitten"},
        {"its text changed and an earlier word added: the renamed word",
         {{"cat"}, {"dog"}},
         1,
         [](RelocationTest *t) {
             t->rename(1, "ant");
             t->add("aardvark");
         },
         "ant"},
        {"its word deleted, nothing else matches",
         {{"cat"}, {"dog"}},
         1,
         [](RelocationTest *t) { t->remove(1); },
         nullptr},
        {"no word shown: the first word", {{"b"}, {"d"}}, -1, [](RelocationTest *) {}, "b"},
    };
    for (const RelocationCase &c : cases) {
        SCOPED_TRACE(c.what);
        recfile_close(&g_engine.store);
        ASSERT_NE(createWordStore(), nullptr);
        addWords(c.words);
        showWord(c.shown);
        g_engine.stats.wordAttempts = 99;
        c.edit(this);

        resortAndRelocate();

        if (!c.found) {
            EXPECT_EQ(g_engine.currentWord, -1);
            EXPECT_STREQ(g_engine.currentWordText, "");
            EXPECT_EQ(g_engine.stats.wordAttempts, 0u);
            continue;
        }
        EXPECT_EQ(wordText(g_engine.currentWord), c.found);
        EXPECT_STREQ(g_engine.currentWordText, c.found);
        EXPECT_EQ(g_engine.stats.wordAttempts, field(g_engine.currentWord, attemptsColumn(0)));
    }
}
