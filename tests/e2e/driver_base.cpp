/* driver_base.cpp -- what every driver of the program needs: counted
** checks, waits, whole files, the processes it starts and other processes'
** windows. */
#include "driver_base.h"

#include <cstdarg>
#include <cstdio>

static int g_pass, g_fail;

void logLine(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    printf("\n");
    fflush(stdout);
}

bool check(bool ok, const char *what, const char *fmt, ...)
{
    char extra[512] = "";
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(extra, sizeof extra, fmt, ap);
    va_end(ap);
    logLine("  %s: %s %s", ok ? "PASS" : "FAIL", what, extra);
    (ok ? g_pass : g_fail)++;
    return ok;
}

bool waitFor(const std::function<bool()> &pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (pred()) return true;
        // GetTickCount is unsigned, so the difference survives the counter wrapping: a start of
        // 0xFFFFFFF0 and a reading of 0x10 give 32 ms. Because pred is tested first, a timeout of
        // 0 still tests it once.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(15);
    }
}

/* -- files ----------------------------------------------------------------- */

std::vector<uint8_t> readBytes(const std::string &path)
{
    std::vector<uint8_t> out;
    // The sharing flags let the driver read a file that the running program still holds open for
    // writing or deletion.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    out.resize(size);
    if (size && !ReadFile(f, out.data(), size, &got, nullptr)) got = 0;
    // Shrinking to the bytes actually read makes a failed read return an empty vector. A
    // zero-length file skips ReadFile altogether.
    out.resize(got);
    CloseHandle(f);
    return out;
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // CREATE_ALWAYS replaces any existing file with exactly these bytes. A path that cannot be
    // opened is left as it is.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    if (f != INVALID_HANDLE_VALUE) {
        WriteFile(f, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
        CloseHandle(f);
    }
}

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t word32(const std::vector<uint8_t> &b, size_t off)
{
    // Needs all four bytes: with 13 bytes, off 10 gives 14 > 13 and returns 0xFFFFFFFF.
    if (off + 4 > b.size()) return 0xFFFFFFFF;
    // The top byte is widened to uint32_t before shifting by 24. Bytes 01 02 00 00 read as 0x0201,
    // that is 513.
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}

/* -- processes ------------------------------------------------------------- */

bool Process::run(const char *exe, const std::string &cmdLine, const char *dir)
{
    // Ending any earlier process first closes its handles before pi_ is overwritten.
    stop();
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // CreateProcessA may write into its command-line buffer, so it gets a writable copy.
    std::string cmd = cmdLine;
    return CreateProcessA(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi_) != 0;
}

bool Process::ended(DWORD ms) const
{
    return pi_.hProcess && WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0;
}

void Process::stop(DWORD waitMs)
{
    if (!pi_.hProcess) return;
    if (!ended(0)) {
        TerminateProcess(pi_.hProcess, 9);
        ended(waitMs);
    }
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    // Zeroing pi_ makes ended report false and turns a second stop into a no-op.
    pi_ = PROCESS_INFORMATION{};
}

long Process::exitCode() const
{
    DWORD code = 0;
    if (!ended(0) || !GetExitCodeProcess(pi_.hProcess, &code)) return -1;
    return (long)code;
}

/* -- windows --------------------------------------------------------------- */

std::string classOf(HWND h)
{
    char b[256] = "";
    GetClassNameA(h, b, sizeof b);
    return b;
}

std::string textOf(HWND h)
{
    char b[1024] = "";
    // The timeout keeps a hung window from stalling the driver for more than 2000 ms.
    SendMessageTimeoutA(h, WM_GETTEXT, sizeof b, (LPARAM)b, SMTO_ABORTIFHUNG, 2000, nullptr);
    return b;
}

struct Found {
    DWORD pid;
    const char *cls;
    const char *title;
    HWND owner;
    bool anyOwner;
    HWND hit;
};

/* A visible top-level window of the process with that class and title. */
HWND findWindowOf(DWORD pid, const char *cls, const char *title, HWND owner, bool anyOwner)
{
    // The lambda can capture nothing, so the search criteria travel through the LPARAM. hit stays
    // null when no window matches.
    Found f = {pid, cls, title, owner, anyOwner, nullptr};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            Found *f = (Found *)l;
            DWORD p = 0;
            GetWindowThreadProcessId(h, &p);
            if (p != f->pid || !IsWindowVisible(h) || classOf(h) != f->cls) return TRUE;
            if (f->title && textOf(h) != f->title) return TRUE;
            if (!f->anyOwner && GetWindow(h, GW_OWNER) != f->owner) return TRUE;
            f->hit = h;
            // Returning FALSE ends the enumeration at the first match.
            return FALSE;
        },
        (LPARAM)&f);
    return f.hit;
}

int checkSummary()
{
    printf("%d passed, %d failed\n", g_pass, g_fail);
    return g_fail ? 1 : 0;
}
