/* tooltip.h -- tooltips for dialog controls through the program's one
** tooltip window. Window thread only. */
#ifndef LUMORA_TOOLTIP_H
#define LUMORA_TOOLTIP_H

#include <windows.h>

/* Gives control id of dlg the tooltip text, which must outlive the dialog
** (a literal): the tooltip window keeps the pointer, not a copy. Does
** nothing when the control or the tooltip window is missing. */
void addTooltip(HWND dlg, int id, const char *text);

/* Removes the tool of control id of dlg, if it has one. */
void removeTooltip(HWND dlg, int id);

/* Removes the tools of every control of dlg; called as the dialog goes, so
** that the shared window keeps no tool for a destroyed control whose handle
** a later window may reuse. */
void removeTooltips(HWND dlg);

#endif
