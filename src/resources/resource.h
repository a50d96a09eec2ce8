/* resource.h -- every resource, control and command number of the program.
**
** Shared by lumora.rc and the C++ code, so it holds only #defines. */
#ifndef LUMORA_RESOURCE_H
#define LUMORA_RESOURCE_H

/* Icons. */
#define IDI_LUMORA 500 /* the window's icon: 32, 16 at 8 bits; 48, 32 at 32 bits */
#define IDI_BOOK 502   /* the About dialog's picture */

/* Dialog templates. */
#define IDD_OPTIONS 1021
#define IDD_WORD_DETAILS 1022
#define IDD_ABOUT 1025
#define IDD_REPORT 1046
#define IDD_QUESTION 1601

/* Question box controls; the buttons carry the standard IDOK / IDCANCEL. */
#define IDC_QUESTION_TEXT 1601
#define IDC_QUESTION_FIRST 1
#define IDC_QUESTION_SECOND 2

/* Options dialog controls. */
#define IDC_OPT_HELP 5
#define IDC_OPT_CONFIRM 702
#define IDC_OPT_LEVEL 1030
#define IDC_OPT_IMPORT 1031
#define IDC_OPT_NAME_FIRST 1038 /* 1038 .. 1042: the five learners' names */
#define IDC_OPT_PERCENT 1043
#define IDC_OPT_UPDOWN 1044

/* Word Details controls; the Results Report shows its text in IDC_WD_NOTES. */
#define IDC_WD_NEXT 1015
#define IDC_WD_PREV 1016
#define IDC_WD_NOTES 1025
#define IDC_WD_COUNT 1030
#define IDC_WD_NAME_FIRST 1038 /* 1038 .. 1042: row labels, the learners' names */
#define IDC_WD_WORD 1047
#define IDC_WD_DELETE 1050
#define IDC_WD_COPY 1051
#define IDC_WD_NEW 1052
#define IDC_WD_GRID_FIRST 1060 /* 1060 + 3u: total, + 1: correct, + 2: per cent */

/* About dialog controls. */
#define IDC_ABOUT_PAGE_BUTTON 3
#define IDC_ABOUT_MAIL 850
#define IDC_ABOUT_SITE 851
#define IDC_ABOUT_MAIL_BUTTON 1000
#define IDC_ABOUT_SITE_BUTTON 1002
#define IDC_ABOUT_PAGES 1003
#define IDC_ABOUT_PAGE_TEXT 1015

/* Commands reaching the main window as WM_COMMAND. */
#define CMD_HELP 2000
#define CMD_OPTIONS 2001
#define CMD_EXIT 2002
#define CMD_ABOUT 2003
#define CMD_UNDO 2004          /* take back the newest answer or Skip */
#define CMD_PROGRESS_REPORT 2005 /* the progress report's page and CSV, opened */
#define CMD_RESET_LEARNER 2006 /* clear the current learner's results, after a question */
#define CMD_REPORT 2011
#define CMD_DESTROY 2012 /* posted during shutdown; no menu item */
#define CMD_TRANSPARENT 2013
#define CMD_ON_TOP 2014
#define CMD_ADD_WORD 2015
#define CMD_OPEN_DETAILS 2018 /* posted by the worker; no menu item */
#define CMD_USER_FIRST 2200   /* 2200 .. 2204: the five learners */
#define CMD_USER_LAST 2204
#define CMD_LEVEL_FIRST 2210 /* 2210 .. 2216: Easiest .. Hardest */
#define CMD_LEVEL_LAST 2216
#define CMD_EDIT_WORD 2300

/* The application manifest's resource type and id (RT_MANIFEST, 1). */
#define IDR_MANIFEST 1

#endif
