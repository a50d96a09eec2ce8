/* app.h -- the Win32 program: its process-wide record and the procedures that
** the start-up code, the main window and the commands share.
**
** main.cpp holds the process entry, start-up and the shutdown save;
** main_window.cpp the window procedure, painting, sizing and clicks;
** commands.cpp the context menu and the command dispatch. */
#ifndef LUMORA_APP_H
#define LUMORA_APP_H

#include <windows.h>

#include "app/app_logic.h"
#include "util/text.h"

/* The dialogs see the instance, the folders, the tooltip window and the
** ReadMe through g_dialogHost (dialogs/dialog_host.h), which start-up fills
** in from here. */
struct App {
    HINSTANCE instance;         /* the program's module */
    HWND mainWindow;            /* set once by WM_CREATE, never changed */
    char installDir[PATH_SIZE]; /* the program's folder, ending with a backslash */
    char dataDir[PATH_SIZE];    /* settings and word store, ending with a backslash */
    uint32_t clientW, clientH;  /* the client size as the last WM_SIZE gave it */
    uint32_t dpi;               /* the main window's DPI; set by WM_CREATE and WM_DPICHANGED */
    MainLayout layout;          /* the geometry at that DPI: scaledLayout(dpi) */
    HBITMAP backBuffer;         /* client-sized off-screen copy; null after a resize */
    int32_t shutdownSaved;      /* the shutdown save has run */
};
extern App g_app; /* window thread only */

/* The main window's class procedure. */
LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

/* Takes dpi (through layoutDpi) as the main window's DPI: g_app.dpi and
** g_app.layout follow it. */
void useDpi(uint32_t dpi);

/* Icon 500 at the size the platform asks for at dpi: the large icon is 32
** pixels square at 96 DPI, the small one 16, both scaled by scaleForDpi. */
HICON loadProgramIcon(bool large, uint32_t dpi);

/* Draws the whole window content into dc, w x h pixels, in the geometry of
** g_app.layout, from the last copy of the engine's figures that the paint
** handler took; used on the back buffer. */
void paintMainWindow(HDC dc, int w, int h);

/* The word the window shows now, as last painted. */
const char *shownWordText();

/* Milliseconds since the shown word was first painted, for the answer
** journal: read when a click or key judges it, before any wait for the
** engine. 0 while no word has been painted. */
uint32_t shownWordMs();

/* Command 2005: writes the progress report's pages and CSVs into the data
** folder's "Reports" folder and opens the current learner's page with the
** shell, as the ReadMe is opened. */
void runProgressReport(HWND hwnd);

/* Makes the window translucent with the stored alpha, applied as
** transparencyAlpha (settings.h) clamps it, replacing all its extended styles;
** does nothing more when the platform lacks layering. */
void applyTransparency(HWND hwnd, int32_t alpha);

/* Clears every extended style, making the window opaque. */
void removeTransparency(HWND hwnd);

/* Moves the window into the topmost band when flag is exactly 1, else out of
** it, without moving, sizing or activating it. */
void applyOnTop(HWND hwnd, int32_t flag);

/* Opens "ReadMe.htm" from the install folder with the shell; no result. */
void openReadMe();

/* The drill's keys (keyAction, app_logic.h) for a message the loop fetched:
** a key pressed in the main window answers, skips or undoes, before dialog
** navigation could take arrows, Enter or Space for itself. Returns 1 when
** the message was such a key and is done with, 0 to handle it as before.
** Modal dialogs and menus run loops of their own, so while one is open the
** keys do nothing here. */
int handleDrillKey(const MSG *m);

/* Shows the context menu at the cursor. */
void showContextMenu(HWND hwnd);

/* Carries out a WM_COMMAND sent to the main window. */
void dispatchCommand(HWND hwnd, WPARAM wp, LPARAM lp);

/* Saves the settings, closes the store once the worker has ended, stamps
** the store's last-write time and writes its " Bak" copy, then closes the
** answer journal and writes its " Bak" copy. Runs at most once. */
void shutdownSave();

#endif
