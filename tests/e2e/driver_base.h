/* driver_base.h -- what every driver of the program needs: counted checks,
** waits, whole files, the processes it starts and other processes' windows. */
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

/* -- processes ------------------------------------------------------------- */

/* A process that the driver started. It ends with its owner: whatever way a
** test leaves, the destructor ends the process if it still runs and closes
** its handles, so no test leaves a program behind for the next one. */
class Process
{
  public:
    Process() = default;
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    ~Process() { stop(); }

    /* Starts cmdLine in dir (null: the driver's); exe null takes the
    ** program from the command line. False when it could not start. */
    bool run(const char *exe, const std::string &cmdLine, const char *dir);
    /* Whether it has ended within ms. */
    bool ended(DWORD ms) const;
    /* Ends it if it still runs (exit code 9), waiting up to waitMs for it to
    ** go, and closes the handles; the object can then run another. */
    void stop(DWORD waitMs = 5000);
    /* The exit code of a process that has ended, else -1. */
    long exitCode() const;
    DWORD pid() const { return pi_.dwProcessId; }
    HANDLE handle() const { return pi_.hProcess; }

  private:
    PROCESS_INFORMATION pi_ = {};
};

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
