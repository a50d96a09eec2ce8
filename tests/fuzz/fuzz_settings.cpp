/* fuzz_settings.cpp -- libFuzzer target for the settings file.
**
** An input is the content of "dLumora.dat". It is loaded, the record is
** checked for the values that index arrays, saved, and loaded again: the
** saved file must be 1008 bytes and must load back to the same record.
*/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "settings/settings.h"

namespace fs = std::filesystem;

static std::string g_dir; /* this process's scratch data directory, with separator */

static void checkSafe(const AppSettings &s)
{
    if (s.userSlot < 0 || s.userSlot >= USER_COUNT) abort();
    for (int u = 0; u < USER_COUNT; ++u)
        if (s.userNames[u][USER_NAME_SIZE - 1] != 0) abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / ("lumora-fuzz-settings-" + std::to_string(rd()));
    fs::create_directories(dir);
    g_dir = dir.string() + (char)fs::path::preferred_separator;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::ofstream out(g_dir + "dLumora.dat", std::ios::binary | std::ios::trunc);
        out.write((const char *)data, (std::streamsize)size);
    }
    g_settings = AppSettings{};
    if (loadSettings(g_dir.c_str(), g_dir.c_str()) != 1) abort();
    checkSafe(g_settings);
    const AppSettings loaded = g_settings;

    if (saveSettings(g_dir.c_str()) != 1) abort();
    std::error_code ec;
    if (fs::file_size(g_dir + "dLumora.dat", ec) != SETTINGS_FILE_SIZE) abort();

    g_settings = AppSettings{};
    if (loadSettings(g_dir.c_str(), g_dir.c_str()) != 1) abort();
    checkSafe(g_settings);
    if (memcmp(&g_settings, &loaded, sizeof loaded) != 0) abort();
    return 0;
}
