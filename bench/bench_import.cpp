/* bench_import.cpp -- the word import against SQLite.
**
** For 100,000 and 1,000,000 distinct words written one per line (CR LF), times
** the import into a new, empty word store, then the import of the same file
** again (every word a duplicate). The peer is SQLite: INSERT OR IGNORE of the
** same words into a table whose word column is UNIQUE, in one transaction,
** then the same inserts again. SQLite is handed the words already split in
** memory; the import reads and splits the file inside its time. Each figure
** is the best of several runs, as the machine may be shared.
**
** Usage: bench_import [word count ...]
*/
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "os/os.h"
#include "recfile/recfile.h"
#include "settings/import.h"
#include "tutor/engine.h"
#include "util/text.h"

namespace fs = std::filesystem;

static double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* Distinct lower-case words of 7 to 12 letters: a random stem and the number
** as five base-26 letters, so that no two are alike and they do not arrive in
** order. */
static std::vector<std::string> makeWords(size_t n)
{
    std::mt19937 rng(12345);
    std::vector<std::string> words;
    words.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string w;
        for (int len = 2 + (int)(rng() % 6); len > 0; --len)
            w += (char)('a' + rng() % 26);
        for (size_t v = i, d = 0; d < 5; ++d, v /= 26)
            w += (char)('a' + v % 26);
        words.push_back(w);
    }
    return words;
}

static int makeWordStore(RecordFile *rf, const std::string &path)
{
    memset(rf, 0, sizeof *rf);
    rf->fileHandle = OS_NO_FILE;
    text_copy(rf->fileName, sizeof rf->fileName, path.c_str());
    rf->columnCount = 14;
    if (!recfile_create(rf)) return 0;
    recfile_define_column(rf, 1, 12);
    for (uint32_t k = 2; k <= 13; ++k)
        recfile_define_column(rf, k, 2);
    recfile_define_column(rf, 14, 13);
    recfile_finalise_layout(rf);
    recfile_close(rf);
    rf->writeAccess = 1;
    if (!recfile_open(rf)) return 0;
    int32_t slot = recfile_allocate(rf);
    if (slot < 0) return 0;
    recfile_set_status(rf, (uint32_t)slot, SLOT_DELETED);
    return 1;
}

/* Two timed imports of the file into a new store. Returns 0 on a setup failure. */
static int timeImport(const std::string &dir, const std::string &file, size_t n, double seconds[2])
{
    std::unique_ptr<RecordFile> rf(new RecordFile());
    if (!makeWordStore(rf.get(), dir + "LUDB.lbf")) return 0;
    for (int pass = 0; pass < 2; ++pass) {
        auto start = std::chrono::steady_clock::now();
        int32_t added = importWordsFromFile(rf.get(), file.c_str(), addImportedWord);
        seconds[pass] = secondsSince(start);
        if ((size_t)added != (pass == 0 ? n : 0) || rf->usedCount != n) {
            fprintf(stderr, "import pass %d added %d, store holds %u\n", pass + 1, added,
                    rf->usedCount);
            recfile_close(rf.get());
            return 0;
        }
    }
    recfile_close(rf.get());
    os_delete_file((dir + "LUDB.lbf").c_str());
    return 1;
}

static int timeSqlite(const std::string &dir, const std::vector<std::string> &words,
                      double seconds[2])
{
    std::string path = dir + "words.sqlite";
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 0;
    sqlite3_stmt *insert = nullptr;
    int ok = sqlite3_exec(db, "CREATE TABLE words(word TEXT UNIQUE)", nullptr, nullptr, nullptr) ==
                 SQLITE_OK &&
             sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO words VALUES(?)", -1, &insert,
                                nullptr) == SQLITE_OK;
    for (int pass = 0; ok && pass < 2; ++pass) {
        auto start = std::chrono::steady_clock::now();
        ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (size_t i = 0; ok && i < words.size(); ++i) {
            sqlite3_bind_text(insert, 1, words[i].data(), (int)words[i].size(), SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        seconds[pass] = secondsSince(start);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    os_delete_file(path.c_str());
    return ok;
}

int main(int argc, char **argv)
{
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back((size_t)strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {100000, 1000000};

    fs::path tmp = fs::temp_directory_path() /
                   ("lumora-bench-import-" + std::to_string((unsigned long)std::random_device{}()));
    fs::create_directories(tmp);
    std::string dir = tmp.string() + (char)fs::path::preferred_separator;

    printf("%-10s %-22s %12s %12s %8s\n", "words", "pass", "import s", "sqlite s", "ratio");
    int status = 0;
    for (size_t n : counts) {
        std::vector<std::string> words = makeWords(n);
        std::string text;
        for (const std::string &w : words)
            text += w + "\r\n";
        std::string file = dir + "words.txt";
        FILE *out = fopen(file.c_str(), "wb");
        if (!out || fwrite(text.data(), 1, text.size(), out) != text.size()) {
            fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        fclose(out);

        double ours[2] = {1e30, 1e30}, peer[2] = {1e30, 1e30};
        int runs = n <= 100000 ? 5 : 3;
        for (int run = 0; run < runs && !status; ++run) {
            double a[2], b[2];
            if (!timeImport(dir, file, n, a) || !timeSqlite(dir, words, b)) status = 1;
            for (int pass = 0; pass < 2 && !status; ++pass) {
                if (a[pass] < ours[pass]) ours[pass] = a[pass];
                if (b[pass] < peer[pass]) peer[pass] = b[pass];
            }
        }
        if (status) break;
        const char *passes[2] = {"new words", "same file again"};
        for (int pass = 0; pass < 2; ++pass)
            printf("%-10zu %-22s %12.3f %12.3f %7.1fx\n", n, passes[pass], ours[pass], peer[pass],
                   peer[pass] / ours[pass]);
        fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return status;
}
