/* question_box_logic.cpp -- the question box's record and its defaults. */
#include "dialogs/question_box_logic.h"

#include "dialogs/dpi_logic.h"

/* The two font heights at 96 DPI. */
enum { LARGE_FONT_HEIGHT = 20, SMALL_FONT_HEIGHT = 16 };

QuestionBoxParams g_question = {nullptr, nullptr, nullptr, 0, 1, 0};

void questionBoxReset(QuestionBoxParams *q)
{
    q->mode = 0;
    q->message = nullptr;
    q->firstCaption = nullptr;
    q->secondCaption = nullptr;
    q->topmost = 1;
}

int32_t questionBoxMessageHeight(uint32_t mode, uint32_t dpi)
{
    return scaleForDpi(mode >= 10 ? SMALL_FONT_HEIGHT : LARGE_FONT_HEIGHT, dpi);
}

int32_t questionBoxButtonHeight(uint32_t dpi)
{
    return scaleForDpi(LARGE_FONT_HEIGHT, dpi);
}
