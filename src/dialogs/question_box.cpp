/* question_box.cpp -- the two-button question dialog on template 1601. */
#include "dialogs/question_box.h"

#include "dialogs/dialog_host.h"
#include "dialogs/dpi.h"
#include "resources/resource.h"

/* The box's two fonts, made for its DPI and held only while it is open;
** the mode it opened with, which picks the message font; and whether a
** button has answered it. */
static HFONT s_buttonFont;
static HFONT s_messageFont;
static uint32_t s_openMode;
static int s_answered;

static HFONT makeQuestionFont(int height)
{
    return CreateFontA(height, 0, 0, 0, 50, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       "Arial");
}

/* Gives the box's texts their fonts for dpi, releasing the previous ones. */
static void setFonts(HWND dlg, uint32_t dpi)
{
    HFONT oldButton = s_buttonFont, oldMessage = s_messageFont;
    s_buttonFont = makeQuestionFont(questionBoxButtonHeight(dpi));
    s_messageFont = makeQuestionFont(questionBoxMessageHeight(s_openMode, dpi));
    SendDlgItemMessageA(dlg, IDC_QUESTION_FIRST, WM_SETFONT, (WPARAM)s_buttonFont, TRUE);
    SendDlgItemMessageA(dlg, IDC_QUESTION_SECOND, WM_SETFONT, (WPARAM)s_buttonFont, TRUE);
    SendDlgItemMessageA(dlg, IDC_QUESTION_TEXT, WM_SETFONT, (WPARAM)s_messageFont, TRUE);
    if (oldButton) DeleteObject(oldButton);
    if (oldMessage) DeleteObject(oldMessage);
}

static void onInit(HWND dlg)
{
    QuestionBoxParams *q = &g_question;
    if (q->topmost)
        SetWindowPos(dlg, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetDlgItemTextA(dlg, IDC_QUESTION_TEXT, q->message ? q->message : "");
    SetDlgItemTextA(dlg, IDC_QUESTION_FIRST, q->firstCaption ? q->firstCaption : "");
    SetDlgItemTextA(dlg, IDC_QUESTION_SECOND, q->secondCaption ? q->secondCaption : "");
    s_answered = 0;
    s_openMode = q->mode;
    if (q->mode >= 10) q->mode -= 10;
    /* Moved to a monitor of another scaling, the box is laid out again by
    ** the dialog manager, which would also hand every control the dialog's
    ** own font: these three keep theirs, made again for the new DPI. */
    const int texts[] = {IDC_QUESTION_TEXT, IDC_QUESTION_FIRST, IDC_QUESTION_SECOND};
    for (int id : texts)
        keepOwnFontOnDpiChange(GetDlgItem(dlg, id));
    setFonts(dlg, windowDpi(dlg));
}

static void closeWith(HWND dlg, int32_t answer)
{
    g_question.result = answer;
    s_answered = 1;
    EndDialog(dlg, 0);
}

/* Runs last, after the controls that use the fonts are gone. Also reached
** when the owner is destroyed under an open box: that counts as the second,
** cautious answer rather than leaving an older answer standing. */
static void onDestroy()
{
    if (!s_answered) g_question.result = ANSWER_SECOND;
    questionBoxReset(&g_question);
    DeleteObject(s_buttonFont);
    DeleteObject(s_messageFont);
    s_buttonFont = s_messageFont = nullptr;
}

/* Returns TRUE for a message handled here, FALSE to leave it to the dialog
** manager; initialisation returns TRUE so that the first button gets focus. */
static INT_PTR CALLBACK questionBoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: onInit(dlg); return TRUE;
    case WM_DPICHANGED:
        /* FALSE: the dialog manager then moves and lays out the box. */
        setFonts(dlg, layoutDpi(HIWORD(wp)));
        return FALSE;
    case WM_NCDESTROY: onDestroy(); return FALSE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDC_QUESTION_FIRST)
            closeWith(dlg, ANSWER_FIRST);
        else if (LOWORD(wp) == IDC_QUESTION_SECOND)
            closeWith(dlg, ANSWER_SECOND);
        return TRUE;
    }
    return FALSE;
}

int32_t runQuestionBox(HWND owner)
{
    /* A box that cannot be created (a bad owner, no template, no memory)
    ** never closes itself: it then refuses, as Escape would, rather than
    ** repeat the previous box's answer, and its parameters are cleared as
    ** its close would have done. */
    g_question.result = ANSWER_SECOND;
    DialogBoxParamA(g_dialogHost.instance, MAKEINTRESOURCEA(IDD_QUESTION), owner, questionBoxProc,
                    0);
    questionBoxReset(&g_question);
    return g_question.result;
}
