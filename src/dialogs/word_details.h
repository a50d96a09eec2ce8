/* word_details.h -- the Word Details dialog, where the word list is kept, and
** the Results Report, which shows the answers since start-up. One dialog
** procedure serves both; g_engine.detailsRecord tells it which is wanted when
** it opens. Window thread only. */
#ifndef LUMORA_WORD_DETAILS_H
#define LUMORA_WORD_DETAILS_H

#include <windows.h>

#include <cstdint>

/* Runs template 1022 modally, owned by owner, on the slot in detailsRecord
** or on a new word when it is DETAILS_NEW_WORD. The caller has marked the
** dialog open for the worker and asks it to re-sort afterwards. Every store
** operation holds g_engine.storeLock; none is held while the dialog waits
** for the user. */
void runWordDetails(HWND owner);

/* Sets detailsRecord to DETAILS_REPORT and runs template 1046 modally with
** no owner, so that the main window stays usable beneath it. The report
** shows the session log and reads it again every 5 seconds. */
void runResultsReport();

/* 1 while the Results Report is open, else 0. */
int32_t resultsReportOpen();

#endif
