/* driver_base.h -- what every driver of the program needs: counted checks,
** waits, whole files and other processes' windows. */
#ifndef LUMORA_E2E_DRIVER_BASE_H
#define LUMORA_E2E_DRIVER_BASE_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/* -- checks ---------------------------------------------------------------- */

void logLine(const char *fmt, ...);

/* Counts and prints one check; returns ok. */
bool check(bool ok, const char *what, const char *fmt = "", ...);

/* Polls pred until it holds or the time is up; returns whether it held. */
bool waitFor(const std::function<bool()> &pred, DWORD timeoutMs = 5000);

/* -- files ----------------------------------------------------------------- */

std::vector<uint8_t> readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool exists(const std::string &path);
/* The little-endian word at off, or 0xFFFFFFFF past the end. */
uint32_t word32(const std::vector<uint8_t> &b, size_t off);

/* -- windows --------------------------------------------------------------- */

std::string classOf(HWND h);

/* A window's text, read across processes. */
std::string textOf(HWND h);

/* A visible top-level window of the process with that class and title (any
** title when null), owned by owner unless anyOwner. */
HWND findWindowOf(DWORD pid, const char *cls, const char *title, HWND owner, bool anyOwner);

/* Prints "N passed, M failed"; the exit code for them. */
int checkSummary();

#endif
