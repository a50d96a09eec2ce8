/* about.h -- the About dialog: product, version, support contacts, where the
** program and its data live, and a description of the system. Window thread
** only. */
#ifndef LUMORA_ABOUT_H
#define LUMORA_ABOUT_H

#include <windows.h>

#include "dialogs/dialog_logic.h"

/* Runs template 1025 modally, owned by owner, unless an About dialog is
** already open (then does nothing). "Close" is its only way out. */
void runAboutDialog(HWND owner);

/* Fills out with the one-line description of the running system, from the
** system's version record and its tablet and media-centre metrics. Returns
** the length. */
size_t describeThisSystem(char out[SYSTEM_DESCRIPTION_MAX + 1]);

#endif
