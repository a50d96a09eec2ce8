/* testutil.cpp -- fixtures declared in testutil.h. */
#include "testutil.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // A process-wide counter beside the clock stamp keeps two folders made in the same tick apart.
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path dir = fs::temp_directory_path() /
                   ("lumora-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    path_ = dir.string();
    // The trailing separator lets file() join a name by plain concatenation.
    path_ += (char)fs::path::preferred_separator;
}

TempDir::~TempDir()
{
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<uint8_t> readFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // trunc drops any longer earlier content, so the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

void writeFileText(const std::string &path, const std::string &text)
{
    writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

uint32_t wordAt(const std::vector<uint8_t> &bytes, size_t offset)
{
    // A word reaching past the end reads as 0xFFFFFFFF instead of failing; 01 02 00 00 reads as
    // 513.
    if (offset + 4 > bytes.size()) return 0xFFFFFFFFu;
    return (uint32_t)bytes[offset] | (uint32_t)bytes[offset + 1] << 8 |
           (uint32_t)bytes[offset + 2] << 16 | (uint32_t)bytes[offset + 3] << 24;
}
