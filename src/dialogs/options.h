/* options.h -- the Options dialog: learners' names, level, confirm-exit,
** transparency, the word import and the ReadMe. Window thread only. */
#ifndef LUMORA_OPTIONS_H
#define LUMORA_OPTIONS_H

#include <windows.h>

/* Runs template 1021 modally, owned by owner, unless an Options dialog is
** already open (then does nothing). The settings change only when the user
** presses OK, which is the dialog's only way out; an import changes the word
** store at once. */
void runOptionsDialog(HWND owner);

#endif
