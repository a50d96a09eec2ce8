/* tutor_fixture.h -- a small word store, fixed draws and a recording main
** window for the engine tests. */
#ifndef LUMORA_TUTOR_FIXTURE_H
#define LUMORA_TUTOR_FIXTURE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil.h"
#include "tutor/engine.h"

/* One word of a fixture store, with the figures of one learner. */
struct WordSpec {
    const char *text;
    uint32_t attempts = 0;
    uint32_t correct = 0;
};

/* Draws handed out by the fake cryptographic source, as slot numbers of a
** contiguous store: the value v makes randomInRange(n) return v % n + 1, the
** (v % n)-th slot. Once the list is used up the last value repeats. */
void setDraws(const std::vector<uint32_t> &values);
uint32_t drawsUsed(); /* calls made to the fake source since setDraws */
int fakeRandomBytes(uint8_t out[4]);
int failingRandomBytes(uint8_t out[4]);
/* Quick pseudo-random bytes, for runs that need many varied draws (the
** system's source is slow under Wine). Called under storeLock only. */
int quickRandomBytes(uint8_t out[4]);
extern uint32_t g_fakeTick;
uint32_t fakeTickMs();

/* A main window that records what the engine posts to it. */
struct Posted {
    uint32_t message;
    uint32_t wParam;
    bool storeOpen; /* the word store was open when it was posted */
};
class WindowRecorder
{
  public:
    EngineWindow window();
    /* Waits up to ms until `count` posts of message/wParam have arrived. */
    bool waitForPosts(uint32_t message, uint32_t wParam, size_t count, int ms);
    size_t postCount(uint32_t message, uint32_t wParam);
    std::vector<Posted> posts();
    int invalidations();

  private:
    static void onPost(void *ctx, uint32_t message, uint32_t wParam);
    static void onInvalidate(void *ctx);
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Posted> posts_;
    int invalidations_ = 0;
};

/* A fresh engine over a new word store in a temporary folder. The learner is
** slot 0, level 3, draws come from the fake source. */
class EngineTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    /* Adds a word in the first free slot with learner `user`'s figures. */
    int32_t addWord(const char *text, uint32_t attempts = 0, uint32_t correct = 0,
                    uint32_t user = 0);
    void addWords(const std::vector<WordSpec> &words, uint32_t user = 0);
    /* count distinct words "w00000".."w99999", added out of order. */
    void addScrambledWords(int count);
    void deleteWord(int32_t slot);
    std::string wordText(int32_t slot);
    uint32_t field(int32_t slot, uint32_t column);
    void showWord(int32_t slot); /* makes slot the current word, figures and all */
    /* With the worker running: waits for its first choice, sets go, then adds
    ** `edits` words one at a time as Word Details would, each followed by the
    ** re-sort, and waits for the last re-sort to end. */
    void raceEdits(std::atomic<bool> &go, int edits);

    TempDir dir;
    WindowRecorder win; /* outlives the worker, which TearDown joins */
};

#endif
