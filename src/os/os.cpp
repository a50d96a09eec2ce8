/* os.cpp -- the part of the interface in os.h that is the same on every
** platform: the write-fault hook through which the tests inject faults. */
#include "os/os.h"

#include <atomic>

static std::atomic<OsWriteHook> g_writeHook{nullptr}; /* fault injection; tests only */

void os_set_write_hook(OsWriteHook hook)
{
    g_writeHook.store(hook);
}

int os_write_allowed(const char *what)
{
    OsWriteHook hook = g_writeHook.load();
    return !hook || hook(what);
}
