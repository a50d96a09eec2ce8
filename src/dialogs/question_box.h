/* question_box.h -- the program's one two-button question.
**
** The caller fills g_question (question_box_logic.h): message, the two captions and,
** where wanted, mode; then calls runQuestionBox with its own window as owner
** (or null) and reads g_question.result: 1 for the upper button, 2 for the
** lower one or Escape. The box puts the parameters back to their defaults as
** it closes. Window thread only. */
#ifndef LUMORA_QUESTION_BOX_H
#define LUMORA_QUESTION_BOX_H

#include <windows.h>

#include "dialogs/question_box_logic.h"

/* Runs dialog template 1601 modally and returns g_question.result; a box
** that cannot be shown answers 2. */
int32_t runQuestionBox(HWND owner);

#endif
