/* question_box_test.cpp -- the question box that cannot be shown; Windows
** only, run under Wine like the other Windows tests. The Windows test
** program links the box's own file; the host record that the box reads its
** instance from is defined here, as the program's start-up defines it. */
#if defined(_WIN32)

#include <gtest/gtest.h>

#include "dialogs/dialog_host.h"
#include "dialogs/question_box.h"

DialogHost g_dialogHost;

/* A previous box answered "Yes"; the next one cannot be created, neither
** its owner nor its template (this program has none) existing. It used to
** return the old "Yes", so a "Delete this word?" that failed to open deleted
** the word. */
TEST(QuestionBox, OneThatCannotOpenRefusesAndClearsItsParameters)
{
    g_dialogHost.instance = GetModuleHandleA(nullptr);
    /* The tests run without a display, so no real window can be made and
    ** destroyed: a made-up handle stands for the owner that is gone. */
    HWND gone = (HWND)(INT_PTR)0x7FFE0010;
    ASSERT_FALSE(IsWindow(gone));

    HWND owners[] = {gone, nullptr};
    for (HWND owner : owners) {
        g_question.result = ANSWER_FIRST;
        g_question.message = "Delete this word? This cannot be undone.";
        g_question.firstCaption = "Yes, delete word";
        g_question.secondCaption = "No, keep it";
        g_question.mode = 11;
        g_question.topmost = 0;
        EXPECT_EQ(runQuestionBox(owner), ANSWER_SECOND) << owner;
        EXPECT_EQ(g_question.result, ANSWER_SECOND);
        EXPECT_EQ(g_question.message, nullptr);
        EXPECT_EQ(g_question.firstCaption, nullptr);
        EXPECT_EQ(g_question.secondCaption, nullptr);
        EXPECT_EQ(g_question.mode, 0u);
        EXPECT_EQ(g_question.topmost, 1);
    }
}

#endif
