/* fuzz_import.cpp -- libFuzzer target for the word import.
**
** An input is a word file. It is imported into a small word store that
** already holds a few words; then every stored word must fit the word column
** and no two stored words may be duplicates under the import's rule (equal
** under the collation and matching as a search key), and importing the same
** file again must add nothing.
*/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/os.h"
#include "recfile/recfile.h"
#include "settings/import.h"
#include "tutor/engine.h"
#include "util/text.h"

namespace fs = std::filesystem;

static std::string g_storePath; /* the scratch word store of this process */
static std::string g_wordsPath; /* the input, as a file */
static RecordFile g_rf;

/* A new word store (14 columns, slot 0 deleted) holding a few words with
** notes and counters that the search key can match. */
static void makeStore()
{
    recfile_close(&g_rf);
    g_rf.keepCapacity = 0;
    text_copy(g_rf.fileName, sizeof g_rf.fileName, g_storePath.c_str());
    g_rf.columnCount = 14;
    if (!recfile_create(&g_rf)) abort();
    recfile_define_column(&g_rf, 1, 12);
    for (uint32_t k = 2; k <= 13; ++k)
        recfile_define_column(&g_rf, k, 2);
    recfile_define_column(&g_rf, 14, 13);
    recfile_finalise_layout(&g_rf);
    recfile_close(&g_rf);
    g_rf.writeAccess = 1;
    if (!recfile_open(&g_rf)) abort();
    recfile_set_status(&g_rf, (uint32_t)recfile_allocate(&g_rf), SLOT_DELETED);

    static const char *const words[] = {"cat", "The", "a", " dog"};
    for (const char *w : words) {
        int32_t slot = recfile_allocate(&g_rf);
        if (slot < 0) abort();
        text_copy(g_rf.textValue, sizeof g_rf.textValue, w);
        recfile_write_field(&g_rf, (uint32_t)slot, 1);
        g_rf.intValue = 49;
        for (uint32_t k = 2; k <= 13; ++k)
            recfile_write_field(&g_rf, (uint32_t)slot, k);
        text_copy(g_rf.textValue, sizeof g_rf.textValue, "the cat sat");
        recfile_write_field(&g_rf, (uint32_t)slot, 14);
    }
}

static std::string wordAt(uint32_t slot)
{
    if (recfile_read_field(&g_rf, slot, 1) < 10) abort();
    return g_rf.textValue;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / ("lumora-fuzz-import-" + std::to_string(rd()));
    fs::create_directories(dir);
    g_storePath = (dir / "LUDB.lbf").string();
    g_wordsPath = (dir / "words.txt").string();
    memset(&g_rf, 0, sizeof g_rf);
    g_rf.fileHandle = OS_NO_FILE;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::ofstream out(g_wordsPath, std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }
    makeStore();
    importWordsFromFile(&g_rf, g_wordsPath.c_str(), addImportedWord);

    std::vector<uint32_t> slots;
    std::vector<std::string> words;
    for (uint32_t s = 0; s < g_rf.capacity; ++s) {
        if (recfile_get_status(&g_rf, s) != SLOT_USED) continue;
        slots.push_back(s);
        words.push_back(wordAt(s));
        if (words.back().size() > IMPORT_WORD_MAX) abort();
    }
    if (slots.size() != g_rf.usedCount) abort();

    /* Words the collation reports equal end up next to each other; within
    ** such a run no record may match another's word as a search key. */
    std::vector<size_t> order(slots.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return os_compare_locale(words[a].c_str(), words[b].c_str()) < 0;
    });
    for (size_t i = 0; i < order.size();) {
        size_t end = i + 1;
        while (end < order.size() &&
               os_compare_locale(words[order[i]].c_str(), words[order[end]].c_str()) == 0)
            ++end;
        for (size_t a = i; a < end; ++a)
            for (size_t b = i; b < end; ++b) {
                if (a == b) continue;
                text_copy(g_rf.searchKey, sizeof g_rf.searchKey, words[order[a]].c_str());
                uint32_t other = slots[order[b]];
                if (recfile_record_matches(&g_rf, other) == (int32_t)other) abort();
            }
        i = end;
    }

    if (importWordsFromFile(&g_rf, g_wordsPath.c_str(), addImportedWord) != 0) abort();
    return 0;
}
