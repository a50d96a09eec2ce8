/* question_box_logic.h -- the question box's parameters and answers, kept
** free of the platform so that the native tests call them directly.
** question_box.h runs the box on them. */
#ifndef LUMORA_QUESTION_BOX_LOGIC_H
#define LUMORA_QUESTION_BOX_LOGIC_H

#include <cstdint>

enum {
    ANSWER_FIRST = 1, /* the upper button */
    ANSWER_SECOND = 2 /* the lower button, Escape, or a box that could not open */
};

/* The parameters of the question box, filled by a caller just before the box
** opens and put back to these defaults by the box as it closes. Used by the
** window thread only. */
struct QuestionBoxParams {
    const char *message;       /* borrowed; the texts outlive the box */
    const char *firstCaption;  /* upper button, answer 1 */
    const char *secondCaption; /* lower button, answer 2; Escape answers 2 */
    uint32_t mode;             /* 10 or more: the message in the small font */
    int32_t topmost;           /* non-zero: the box goes to the topmost band */
    int32_t result;            /* the last answer; not reset */
};

extern QuestionBoxParams g_question;

/* Puts mode, the texts and topmost back to their defaults; result stays. */
void questionBoxReset(QuestionBoxParams *q);

/* Height in pixels of the message font for a mode, in a box shown at dpi:
** at 96 DPI 16 for mode 10 or more, else 20; scaled by scaleForDpi
** (dialogs/dpi_logic.h) at other scalings, 24 and 30 at 144 DPI. */
int32_t questionBoxMessageHeight(uint32_t mode, uint32_t dpi);

/* Height in pixels of the buttons' font in a box shown at dpi: 20 at 96 DPI,
** scaled likewise. */
int32_t questionBoxButtonHeight(uint32_t dpi);

#endif
