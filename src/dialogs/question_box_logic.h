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

/* Height of the message font for a mode (16 for 10 or more, else 20). */
int32_t questionBoxMessageHeight(uint32_t mode);

#endif
