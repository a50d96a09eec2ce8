/* question_box_logic.cpp -- the question box's record and its defaults. */
#include "dialogs/question_box_logic.h"

QuestionBoxParams g_question = {nullptr, nullptr, nullptr, 0, 1, 0};

void questionBoxReset(QuestionBoxParams *q)
{
    q->mode = 0;
    q->message = nullptr;
    q->firstCaption = nullptr;
    q->secondCaption = nullptr;
    q->topmost = 1;
}

int32_t questionBoxMessageHeight(uint32_t mode)
{
    return mode >= 10 ? 16 : 20;
}
