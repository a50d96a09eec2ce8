/* dialog_host.h -- what the dialogs take from the program that runs them.
**
** The dialogs sit below the program: they never reach into its records.
** The program defines g_dialogHost and fills it in at start-up, before the
** first dialog opens (the tooltip window once the main window has made it);
** the dialogs only read it. Window thread only. */
#ifndef LUMORA_DIALOG_HOST_H
#define LUMORA_DIALOG_HOST_H

#include <windows.h>

struct DialogHost {
    HINSTANCE instance;     /* the module holding the dialog templates */
    HWND tooltip;           /* the shared tooltip window; null: no tooltips */
    const char *installDir; /* the program's folder, ending with a backslash */
    const char *dataDir;    /* the settings' and word store's folder, likewise */
    void (*openReadMe)();   /* shows "ReadMe.htm" from the program's folder */
};
extern DialogHost g_dialogHost;

#endif
