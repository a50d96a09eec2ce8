/* bench_recfile.cpp -- the record file library on the word store's schema.
**
** For each table size N (1k, 10k, 100k and 1M records unless sizes are given
** on the command line) it times, as the median of a few runs:
**   allocate   N allocations one by one into a new file
**   sort       recfile_sort by the word column of N records in random order
**   compact    recfile_compact of N records of which every other is deleted
**   shrink     N / 2 allocations into that table, the first ones compacting
**              and shrinking it, one by one and as one deferred-cut run
**   churn      20 rounds of deleting the first record and allocating in
**              that table: every allocation compacts it and shrinks
**   scan       one recfile_find_next_match walk over N records, no match
** and sets each beside three peers: the straightforward algorithm (the
** quadratic allocation and compaction, the bubble sort and the match through
** the value buffers; run only where it finishes in about 10 s), one plain
** rewrite of every slot through a fresh mapping (the memory-bandwidth floor)
** and, for the sort, SQLite's ORDER BY of the same words in memory.
**
** Usage: bench_recfile [N ...]
*/
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench_util.h"
#include "oracle.h"
#include "os/os.h"
#include "recfile/recfile.h"
#include "util/text.h"

static RecordFile g_rf; /* the table under test */

static const FieldType kWordSchema[] = {12, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 13};
static const double kStraightLimit = 12.0; /* seconds a straightforward run may take */

/* Random lower-case words of 3 to 12 letters; about one in twenty repeats an
** earlier one, so the sort meets ties. */
static std::vector<std::string> makeWords(size_t n)
{
    std::mt19937 rng(4242);
    std::vector<std::string> words;
    words.reserve(n);
    for (size_t i = 0; i < n; i++) {
        if (i > 0 && rng() % 20 == 0) {
            words.push_back(words[rng() % i]);
            continue;
        }
        std::string w;
        for (int len = 3 + (int)(rng() % 10); len > 0; len--)
            w += (char)('a' + rng() % 26);
        words.push_back(w);
    }
    return words;
}

static void createStore(const std::string &path)
{
    recfile_close(&g_rf);
    text_copy(g_rf.fileName, sizeof g_rf.fileName, path.c_str());
    g_rf.columnCount = 14;
    recfile_create(&g_rf);
    for (uint32_t k = 1; k <= 14; k++)
        recfile_define_column(&g_rf, k, kWordSchema[k - 1]);
    recfile_finalise_layout(&g_rf);
    recfile_close(&g_rf);
    g_rf.writeAccess = 1;
    recfile_open(&g_rf);
}

/* The file's bytes, for the straightforward algorithms that work on an image. */
static std::vector<uint8_t> fileImage()
{
    return std::vector<uint8_t>(g_rf.base, g_rf.base + g_rf.mappingHandle.size);
}

/* Writes the table image back over the file through a fresh mapping: the
** floor that any operation touching every record pays. */
static void rewriteThroughFreshMapping(const std::vector<uint8_t> &image)
{
    OsFile f = os_file_open(g_rf.fileName, 1, OS_SHARE_READ);
    OsMap m{nullptr, 0, 0};
    if (!os_map(f, 1, &m)) {
        fprintf(stderr, "bench_recfile: cannot map %s\n", g_rf.fileName);
        exit(1);
    }
    memcpy(m.view, image.data(), image.size());
    os_unmap(&m);
    os_file_close(f);
}

/* The match through the value buffers, as the straightforward search does it. */
static int straightMatches(RecordFile *rf, uint32_t slot)
{
    uint32_t number = parse_decimal(rf->searchKey);
    if (number == 0) number = 0xFFFFFFFFu;
    for (uint32_t k = rf->columnCount; k >= 1; k--) {
        int32_t code = recfile_read_field(rf, slot, k);
        if (code < 10) {
            if ((uint32_t)rf->intValue == number && number != 0xFFFFFFFFu) return 1;
            continue;
        }
        const uint8_t *t = (const uint8_t *)rf->textValue, *key = (const uint8_t *)rf->searchKey;
        for (size_t i = 0, j = 0;;) {
            if (!key[j]) return 1;
            uint8_t c = t[i];
            if (c == key[j]) {
                i++, j++;
            } else if (c >= 123) {
                i++, j = 0;
            } else {
                c = c >= 97 && c <= 122 ? c - 32 : c >= 65 && c <= 90 ? c + 32 : c;
                if (!c) break;
                if (c == key[j])
                    i++, j++;
                else
                    i++, j = 0;
            }
        }
    }
    return 0;
}

static int32_t straightFindNext(RecordFile *rf)
{
    for (uint32_t s = 0; s < rf->capacity; s++)
        if (recfile_get_status(rf, s) == SLOT_USED && straightMatches(rf, s)) return (int32_t)s;
    return -1;
}

static double sqliteOrderBy(const std::vector<std::string> &words, int reps)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(word TEXT); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?)", -1, &ins, nullptr);
    for (const std::string &w : words) {
        sqlite3_bind_text(ins, 1, w.c_str(), (int)w.size(), SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    size_t seen = 0;
    double t = bench::median(reps, nullptr, [&] {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, "SELECT word FROM t ORDER BY word", -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW)
            seen += sqlite3_column_bytes(q, 0) > 0;
        sqlite3_finalize(q);
    });
    sqlite3_close(db);
    if (seen == 0) fprintf(stderr, "bench_recfile: SQLite returned no rows\n");
    return t;
}

struct Row {
    const char *what;
    size_t n;
    double time, straight, floor, sqlite;
};

static void printRow(const Row &r)
{
    printf("%-9s %8zu %10s %10s %9s %9s %9s %10s\n", r.what, r.n, bench::showTime(r.time).c_str(),
           bench::showTime(r.time / (double)r.n).c_str(),
           r.straight > 0 ? bench::showTime(r.straight).c_str() : "-",
           bench::showRatio(r.straight, r.time).c_str(), bench::showRatio(r.time, r.floor).c_str(),
           bench::showRatio(r.time, r.sqlite).c_str());
    fflush(stdout);
}

/* Straightforward figures measured so far, to predict the next size. */
struct Growth {
    double time = 0;
    size_t n = 0;
    double power;
    explicit Growth(double p) : power(p) {}
    bool worthRunning(size_t next) const
    {
        if (n == 0) return next <= 10000; /* nothing to go by: only small tables */
        return time * std::pow((double)next / (double)n, power) <= kStraightLimit;
    }
    void note(size_t size, double t)
    {
        n = size;
        time = t;
    }
};

int main(int argc, char **argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; i++)
        sizes.push_back(strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};

    bench::ScratchDir dir("lumora-bench-recfile");
    std::string path = dir.file("LUDB.lbf");
    Growth allocGrowth(2), sortGrowth(2), compactGrowth(3), scanGrowth(1);

    printf("record file, word schema (14 columns, 416-byte records); medians\n");
    printf("%-9s %8s %10s %10s %9s %9s %9s %10s\n", "operation", "N", "time", "per rec", "straight",
           "speed-up", "vs floor", "vs SQLite");
    for (size_t n : sizes) {
        int reps = n >= 1000000 ? 3 : 5;
        std::vector<std::string> words = makeWords(n);

        Row alloc{"allocate", n, 0, 0, 0, 0};
        alloc.time = bench::median(
            reps, [&] { createStore(path); },
            [&] {
                for (size_t i = 0; i < n; i++)
                    recfile_allocate(&g_rf);
            });
        if (g_rf.usedCount != n)
            fprintf(stderr, "bench_recfile: allocated %u of %zu\n", g_rf.usedCount, n);
        for (uint32_t s = 0; s < n; s++) {
            text_copy(g_rf.textValue, sizeof g_rf.textValue, words[s].c_str());
            recfile_write_field(&g_rf, s, 1);
            g_rf.intValue = (int32_t)s;
            for (uint32_t k = 2; k <= 13; k++)
                recfile_write_field(&g_rf, s, k);
            text_copy(g_rf.textValue, sizeof g_rf.textValue, "notes");
            recfile_write_field(&g_rf, s, 14);
        }
        std::vector<uint8_t> image = fileImage();

        if (allocGrowth.worthRunning(n)) {
            std::vector<uint8_t> empty;
            createStore(path);
            empty = fileImage();
            alloc.straight = bench::median(1, nullptr, [&] {
                OracleFile o;
                oracle_load(o, empty);
                for (size_t i = 0; i < n; i++)
                    oracle_allocate(o);
            });
            allocGrowth.note(n, alloc.straight);
            recfile_close(&g_rf);
            FILE *out = fopen(path.c_str(), "wb");
            fwrite(image.data(), 1, image.size(), out);
            fclose(out);
            g_rf.writeAccess = 1;
            recfile_open(&g_rf);
        }

        /* The floor: one rewrite of the whole file through a fresh mapping. */
        recfile_close(&g_rf);
        double floor = bench::median(reps, nullptr, [&] { rewriteThroughFreshMapping(image); });
        g_rf.writeAccess = 1;
        recfile_open(&g_rf);
        alloc.floor = floor;
        printRow(alloc);

        Row sort{"sort", n, 0, 0, floor, 0};
        sort.time = bench::median(
            reps, [&] { memcpy(g_rf.base, image.data(), image.size()); },
            [&] { recfile_sort(&g_rf, 1); });
        if (sortGrowth.worthRunning(n)) {
            OracleFile o;
            sort.straight = bench::median(
                1, [&] { oracle_load(o, image); }, [&] { oracle_sort(o, 1); });
            sortGrowth.note(n, sort.straight);
            memcpy(g_rf.base, image.data(), image.size());
            recfile_sort(&g_rf, 1);
            if (memcmp(g_rf.base, o.bytes.data(), image.size()) != 0)
                fprintf(stderr, "bench_recfile: sort differs from the bubble sort\n");
        }
        sort.sqlite = sqliteOrderBy(words, reps);
        printRow(sort);

        Row compact{"compact", n, 0, 0, floor, 0};
        std::vector<uint8_t> holes = image;
        for (size_t s = 1; s < n; s += 2)
            holes[g_rf.firstSlotOffset + s * g_rf.recordSize] = SLOT_DELETED;
        auto restoreHoles = [&] {
            memcpy(g_rf.base, holes.data(), holes.size());
            recfile_count_used(&g_rf);
        };
        compact.time = bench::median(reps, restoreHoles, [&] { recfile_compact(&g_rf); });
        if (compactGrowth.worthRunning(n)) {
            OracleFile o;
            compact.straight = bench::median(
                1, [&] { oracle_load(o, holes); }, [&] { oracle_compact(o); });
            compactGrowth.note(n, compact.straight);
            restoreHoles();
            recfile_compact(&g_rf);
            if (memcmp(g_rf.base, o.bytes.data(), holes.size()) != 0)
                fprintf(stderr, "bench_recfile: compaction differs from the straightforward one\n");
        }
        printRow(compact);

        /* Allocations with shrinks start from the table with holes, written
        ** back over the file each time: the shrinks change its length. */
        auto loadHoles = [&] {
            recfile_close(&g_rf);
            FILE *out = fopen(path.c_str(), "wb");
            fwrite(holes.data(), 1, holes.size(), out);
            fclose(out);
            g_rf.writeAccess = 1;
            recfile_open(&g_rf);
        };
        for (int deferred = 0; deferred <= 1; deferred++) {
            Row shrink{deferred ? "shrink-d" : "shrink", n, 0, 0, floor, 0};
            shrink.time = bench::median(reps, loadHoles, [&] {
                recfile_defer_cut(&g_rf, deferred);
                for (size_t i = 0; i < n / 2; i++)
                    recfile_allocate(&g_rf);
                recfile_defer_cut(&g_rf, 0);
            });
            printRow(shrink);
        }
        Row churn{"churn", n, 0, 0, floor, 0};
        churn.time = bench::median(reps, loadHoles, [&] {
            for (int round = 0; round < 20; round++) {
                recfile_set_status(&g_rf, (uint32_t)recfile_find_status(&g_rf, SLOT_USED, 0),
                                   SLOT_DELETED);
                recfile_allocate(&g_rf);
            }
        });
        printRow(churn);
        loadHoles();

        Row scan{"scan", n, 0, 0, floor, 0};
        memcpy(g_rf.base, image.data(), image.size());
        recfile_count_used(&g_rf);
        text_copy(g_rf.searchKey, sizeof g_rf.searchKey, "zzzqz");
        int32_t found = 0;
        scan.time =
            bench::median(reps, nullptr, [&] { found = recfile_find_next_match(&g_rf, -1); });
        if (scanGrowth.worthRunning(n)) {
            int32_t straight = 0;
            scan.straight =
                bench::median(reps, nullptr, [&] { straight = straightFindNext(&g_rf); });
            scanGrowth.note(n, scan.straight);
            if (straight != found) fprintf(stderr, "bench_recfile: scans disagree\n");
        }
        printRow(scan);
        recfile_close(&g_rf);
    }
    return 0;
}
