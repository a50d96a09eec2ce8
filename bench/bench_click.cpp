/* bench_click.cpp -- the cost of one click on "Correct" or "Incorrect":
** recordAnswer followed by selectNextWord, in a word store of 100 words and
** of 1,000,000, and of the Undo that takes an answer back. A click and an
** undo must each cost the same at both sizes (no walk of the store). SQLite's random pick of a row,
*and a click done there as a rowid
** pick with an update, are printed beside it for comparison.
*/
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench_util.h"
#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

enum { CLICKS = 200000, UNDOS = 50000 };

/* Seconds as microseconds with two decimals: a click is a few of them. */
static std::string us(double s)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f us", s * 1e6);
    return buf;
}

/* A store of n words, in word order, with a few answers on some of them. */
static bool makeStore(const std::string &path, uint32_t n)
{
    recfile_close(&g_engine.store);
    text_copy(g_engine.store.fileName, sizeof g_engine.store.fileName, path.c_str());
    if (!createWordStore()) return false;
    RecordFile *rf = &g_engine.store;
    std::mt19937 rng(n);
    for (uint32_t i = 0; i < n; i++) {
        int32_t s = recfile_allocate(rf);
        if (s < 0) return false;
        initWordRecord(s, 1);
        snprintf(rf->textValue, sizeof rf->textValue, "w%07u", i);
        recfile_write_field(rf, (uint32_t)s, WORD_COLUMN_TEXT);
        uint32_t a = rng() % 4;
        rf->intValue = (int32_t)a;
        recfile_write_field(rf, (uint32_t)s, attemptsColumn(0));
        rf->intValue = a ? (int32_t)(rng() % (a + 1)) : 0;
        recfile_write_field(rf, (uint32_t)s, correctColumn(0));
    }
    return true;
}

/* Fresh settings, a store of n words at path and no word shown yet. */
static bool startOn(const std::string &path, uint32_t n)
{
    std::memset(&g_settings, 0, sizeof g_settings);
    if (!makeStore(path, n)) {
        fprintf(stderr, "cannot build a store of %u words\n", n);
        return false;
    }
    g_engine.currentWord = -1;
    return true;
}

/* Seconds a click takes at the given level, over CLICKS clicks. */
static double clickTime(int32_t level)
{
    g_settings.level = level;
    initSessionLog();
    selectNextWord();
    double t = bench::median(
        3, [] { initSessionLog(); },
        [] {
            for (uint32_t i = 0; i < CLICKS; i++) {
                recordAnswer((int32_t)(i & 1));
                selectNextWord();
            }
        });
    return t / CLICKS;
}

/* What an answer and its undo cost, per call, at the Normal level. */
struct UndoTimes {
    double click;     /* the choice of the word and recordAnswer */
    double answer;    /* recordAnswer alone */
    double undo;      /* undoLastAnswer, the word still in its slot */
    double undoMoved; /* undoLastAnswer after a re-sort moved every word */
};

/* The answers go to words chosen as clicks choose them, so that the undos
** find their words all over the store. The undos put every count back,
** leaving the store as it was. The undos after a re-sort come last: they add
** a word in front of all others and re-sort, so each must look for its word
** by text. */
static UndoTimes undoTimes(uint32_t moved)
{
    UndoTimes out{0, 0, 0, 0};
    std::vector<double> clicks, answers, undos;
    g_settings.level = 3;
    for (int rep = 0; rep < 3; rep++) {
        initSessionLog();
        double choiceTime = 0, answerTime = 0;
        for (uint32_t i = 0; i < UNDOS; i++) {
            double t0 = bench::now();
            selectNextWord();
            double t1 = bench::now();
            recordAnswer((int32_t)(i & 1));
            answerTime += bench::now() - t1;
            choiceTime += t1 - t0;
        }
        double t = bench::now();
        for (uint32_t i = 0; i < UNDOS; i++)
            undoLastAnswer();
        undos.push_back((bench::now() - t) / UNDOS);
        answers.push_back(answerTime / UNDOS);
        clicks.push_back((choiceTime + answerTime) / UNDOS);
    }
    for (std::vector<double> *v : {&clicks, &answers, &undos})
        std::sort(v->begin(), v->end());
    out.click = clicks[1];
    out.answer = answers[1];
    out.undo = undos[1];

    initSessionLog();
    for (uint32_t i = 0; i < moved; i++) {
        selectNextWord();
        recordAnswer(1);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(g_engine.storeLock);
        addWordRecord(&g_engine.store, "a", "");
    }
    resortAndRelocate();
    double t = bench::now();
    for (uint32_t i = 0; i < moved; i++)
        undoLastAnswer();
    out.undoMoved = (bench::now() - t) / moved;
    return out;
}

/* The memory floor of a Hardest click: what the same touches of the store
** cost without the engine, ten random slots read (status, attempts,
** correct) and one field written. At a million words every touch misses the
** caches and the TLB; this is what the store's size adds to a click. */
static double memoryFloor()
{
    RecordFile *rf = &g_engine.store;
    uint32_t n = rf->usedCount, state = 2463534242u;
    volatile uint32_t sink = 0;
    double t = bench::median(3, nullptr, [&] {
        for (uint32_t i = 0; i < CLICKS; i++) {
            uint32_t best = 0;
            uint8_t *slot = nullptr;
            for (int k = 0; k < 10; k++) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                slot = rf->base + rf->firstSlotOffset + (uint64_t)(state % n) * rf->recordSize;
                uint32_t status, a, c;
                std::memcpy(&status, slot, 4);
                std::memcpy(&a, slot + 4 + 64 + 4, 4);
                std::memcpy(&c, slot + 4 + 64 + 8, 4);
                if (status == SLOT_USED && a + c > best) best = a + c;
            }
            uint32_t a;
            std::memcpy(&a, slot + 4 + 64 + 4, 4);
            a++;
            std::memcpy(slot + 4 + 64 + 4, &a, 4);
            sink = sink + best;
        }
    });
    return t / CLICKS;
}

static bool exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

struct SqliteTimes {
    double orderByRandom; /* SELECT ... ORDER BY random() LIMIT 1 */
    double rowidClick;    /* an UPDATE of one row's attempts and a SELECT of a random rowid */
};

static SqliteTimes sqliteTimes(const std::string &path, uint32_t n)
{
    SqliteTimes out{0, 0};
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return out;
    exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF;");
    exec(db, "CREATE TABLE words(word TEXT, a0 INTEGER, c0 INTEGER, notes TEXT)");
    exec(db, "BEGIN");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO words VALUES(?, ?, ?, '')", -1, &ins, nullptr);
    std::mt19937 rng(n);
    for (uint32_t i = 0; i < n; i++) {
        char word[16];
        snprintf(word, sizeof word, "w%07u", i);
        uint32_t a = rng() % 4;
        sqlite3_bind_text(ins, 1, word, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 2, (int)a);
        sqlite3_bind_int(ins, 3, a ? (int)(rng() % (a + 1)) : 0);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");

    sqlite3_stmt *pick = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, word, a0, c0 FROM words ORDER BY random() LIMIT 1", -1,
                       &pick, nullptr);
    int reps = n > 10000 ? 5 : 2000;
    out.orderByRandom = bench::median(3, nullptr,
                                      [&] {
                                          for (int i = 0; i < reps; i++) {
                                              sqlite3_step(pick);
                                              sqlite3_reset(pick);
                                          }
                                      }) /
                        reps;
    sqlite3_finalize(pick);

    sqlite3_stmt *update = nullptr, *byRowid = nullptr;
    sqlite3_prepare_v2(db, "UPDATE words SET a0 = a0 + 1 WHERE rowid = ?", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "SELECT word, a0, c0 FROM words WHERE rowid = ?", -1, &byRowid, nullptr);
    int64_t shown = 1;
    out.rowidClick = bench::median(3, nullptr,
                                   [&] {
                                       for (uint32_t i = 0; i < CLICKS / 10; i++) {
                                           sqlite3_bind_int64(update, 1, shown);
                                           sqlite3_step(update);
                                           sqlite3_reset(update);
                                           shown = (int64_t)(rng() % n) + 1;
                                           sqlite3_bind_int64(byRowid, 1, shown);
                                           sqlite3_step(byRowid);
                                           sqlite3_reset(byRowid);
                                       }
                                   }) /
                     (CLICKS / 10);
    sqlite3_finalize(update);
    sqlite3_finalize(byRowid);
    sqlite3_close(db);
    return out;
}

int main()
{
    bench::ScratchDir dir("lumora-bench-click");
    const uint32_t sizes[] = {100, 1000000};
    double normal[2], hardest[2], fallback[2], floor[2];
    SqliteTimes sql[2];

    printf("One click: recordAnswer + selectNextWord (%d clicks, median of 3)\n\n", CLICKS);
    printf(
        "Normal draws 1 candidate, Hardest 10; \"tick\": the fallback source instead of the\n"
        "system's (no system call); memory floor: the same store touches without the engine.\n\n");
    printf("%10s %10s %10s %14s %14s %14s %16s\n", "words", "Normal", "Hardest", "Hardest, tick",
           "memory floor", "SQLite rowid", "SQLite random()");
    for (int i = 0; i < 2; i++) {
        uint32_t n = sizes[i];
        if (!startOn(dir.file("LUDB-" + std::to_string(n) + ".lbf"), n)) return 1;
        g_engine.randomBytes = os_random_bytes;
        normal[i] = clickTime(3);
        hardest[i] = clickTime(6);
        /* The fallback generator: the engine's own cost without the system call. */
        g_engine.randomBytes = [](uint8_t *) { return 0; };
        fallback[i] = clickTime(6);
        g_engine.randomBytes = os_random_bytes;
        floor[i] = memoryFloor();
        recfile_close(&g_engine.store);

        sql[i] = sqliteTimes(dir.file("words-" + std::to_string(n) + ".db"), n);
        printf("%10u %10s %10s %14s %14s %14s %16s\n", n, us(normal[i]).c_str(),
               us(hardest[i]).c_str(), us(fallback[i]).c_str(), us(floor[i]).c_str(),
               us(sql[i].rowidClick).c_str(), bench::showTime(sql[i].orderByRandom).c_str());
    }
    printf("\n1,000,000 words against 100: Normal %s, Hardest %s, Hardest with the tick "
           "source %s\n",
           bench::showRatio(normal[1], normal[0]).c_str(),
           bench::showRatio(hardest[1], hardest[0]).c_str(),
           bench::showRatio(fallback[1], fallback[0]).c_str());
    printf("Hardest with the tick source above its memory floor: %s at 100 words, %s at "
           "1,000,000\n",
           us(fallback[0] - floor[0]).c_str(), us(fallback[1] - floor[1]).c_str());
    printf("SQLite's ORDER BY random() pick against a Hardest click, at 1,000,000 words: %s\n",
           bench::showRatio(sql[1].orderByRandom, hardest[1]).c_str());
    printf("SQLite's rowid click against a Hardest click, at 1,000,000 words: %s\n",
           bench::showRatio(sql[1].rowidClick, hardest[1]).c_str());

    /* Undo at more sizes: an undo touches one record anywhere in the store,
    ** so it slows as the store outgrows the caches and then stays; a walk
    ** would grow tenfold with every step. */
    const uint32_t undoSizes[] = {100, 10000, 100000, 1000000};
    UndoTimes undo[4];
    printf("\nUndo: undoLastAnswer against the click whose answer it takes back (the Normal\n"
           "choice and recordAnswer) and against recordAnswer alone, %d of each, median of 3;\n"
           "after a re-sort moved every word, each undo looks for its word by text\n\n",
           UNDOS);
    printf("%10s %10s %10s %10s %12s %20s\n", "words", "click", "answer", "undo", "undo/click",
           "undo after re-sort");
    for (int i = 0; i < 4; i++) {
        uint32_t n = undoSizes[i];
        if (!startOn(dir.file("LUDB-undo-" + std::to_string(n) + ".lbf"), n)) return 1;
        undo[i] = undoTimes(n > 10000 ? 20 : 2000);
        recfile_close(&g_engine.store);
        printf("%10u %10s %10s %10s %12s %20s\n", n, us(undo[i].click).c_str(),
               us(undo[i].answer).c_str(), us(undo[i].undo).c_str(),
               bench::showRatio(undo[i].undo, undo[i].click).c_str(),
               bench::showTime(undo[i].undoMoved).c_str());
    }
    printf("\n1,000,000 words against 100: click %s, undo %s; against 100,000: click %s, "
           "undo %s\n",
           bench::showRatio(undo[3].click, undo[0].click).c_str(),
           bench::showRatio(undo[3].undo, undo[0].undo).c_str(),
           bench::showRatio(undo[3].click, undo[2].click).c_str(),
           bench::showRatio(undo[3].undo, undo[2].undo).c_str());
    return 0;
}
