/* testutil.h -- small fixtures shared by the unit tests. */
#ifndef LUMORA_TESTUTIL_H
#define LUMORA_TESTUTIL_H

#include <cstdint>
#include <string>
#include <vector>

/* A fresh, empty folder for one test, removed with everything in it when the
** object goes. path() ends with the platform's separator. */
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + name; }

  private:
    std::string path_;
};

std::vector<uint8_t> readFileBytes(const std::string &path);
void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);
void writeFileText(const std::string &path, const std::string &text);

/* 32-bit little-endian word at offset of a byte vector. */
uint32_t wordAt(const std::vector<uint8_t> &bytes, size_t offset);

#endif
