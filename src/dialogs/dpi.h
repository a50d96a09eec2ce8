/* dpi.h -- the DPI that Windows shows a window at, for the program and its
** dialogs alike; dpi_logic.h scales pixel figures by it. */
#ifndef LUMORA_DPI_H
#define LUMORA_DPI_H

#include <windows.h>

#include <cstdint>

#include "dialogs/dpi_logic.h"

/* Sent when a window moves to a monitor of another scaling; the headers
** offer these only to programs built for newer Windows. */
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
/* Sent before WM_DPICHANGED to per-monitor (v2) windows, asking for the
** size at the new DPI (Windows 10 1703 and later). */
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

/* The DPI of the monitor the window is shown on, as the window sees it
** (GetDpiForWindow, looked up at run time: user32 offers it from Windows 10
** 1607); where that is missing, the system DPI. Passed through layoutDpi. */
uint32_t windowDpi(HWND hwnd);

/* The system DPI: GetDpiForSystem where user32 offers it, else the screen's
** logical pixels per inch (GetDeviceCaps), which every Windows answers.
** Passed through layoutDpi. */
uint32_t systemDpi();

/* Asks the dialog manager not to replace the control's font when the
** dialog moves to a monitor of another DPI, for a control that is given a
** font of its own (per-monitor awareness, Windows 10 1703 and later; looked
** up at run time, nothing where it is missing). */
void keepOwnFontOnDpiChange(HWND control);

#endif
