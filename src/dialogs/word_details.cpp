/* word_details.cpp -- the Word Details dialog (template 1022) and the Results
** Report (template 1046), served by one dialog procedure.
**
** Word Details lists the used slots in slot order and shows one of them; it
** writes the shown word's text and notes back whenever the user moves on,
** adds, copies or presses OK, and never writes an existing word's figures.
** While it is open the worker leaves the store alone; the store lock is
** still taken around every store operation, never across a wait for the
** user. With no word to show (every word deleted, or nothing to open on) it
** reads and writes no slot: only New and the list can give it a word. */
#include "dialogs/word_details.h"

#include <mutex>
#include <vector>

#include "dialogs/dialog_host.h"
#include "dialogs/dialog_logic.h"
#include "dialogs/question_box.h"
#include "dialogs/tooltip.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

enum {
    WORD_FIELD_SIZE = 60,   /* the word text saved from the dialog: 59 characters */
    NOTES_FIELD_SIZE = 300, /* the notes saved from the dialog: 299 characters */
    REPORT_TIMER = 1,
    REPORT_PERIOD_MS = 5000,
};

static const char WORD_LIST_TIP[] = "The word";

/* The open Word Details dialog's state; window thread only. */
struct DetailsState {
    std::vector<int32_t> slots; /* slot of each list position, in slot order */
    int32_t pos;                /* list position of the word shown, -1 none */
    char word[WORD_FIELD_SIZE]; /* what the word field held before any selection */
};
static DetailsState s_details;

/* Length of the log the open report last showed; window thread only. */
static size_t s_reportLength;

/* The Results Report is open; window thread only. */
static int s_reportOpen;

typedef std::lock_guard<std::recursive_mutex> StoreHold;

static int32_t positionOf(int32_t slot)
{
    for (size_t i = 0; i < s_details.slots.size(); i++)
        if (s_details.slots[i] == slot) return (int32_t)i;
    return -1;
}

static int32_t shownSlot()
{
    int32_t p = s_details.pos;
    return p >= 0 && (size_t)p < s_details.slots.size() ? s_details.slots[(size_t)p] : -1;
}

static void buildWordList(HWND dlg)
{
    HWND list = GetDlgItem(dlg, IDC_WD_WORD);
    StoreHold hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;

    /* A tooltip's subclass sees every message the list gets: under Wine it
    ** made filling a 100,000-word list take 20 s instead of 0.25 s. */
    removeTooltip(dlg, IDC_WD_WORD);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    s_details.slots.clear();
    SendMessageA(list, CB_INITSTORAGE, rf->usedCount, (LPARAM)rf->usedCount * 16);
    for (int32_t s = recfile_used_after(rf, -1); s != -1; s = recfile_used_after(rf, s)) {
        if (recfile_read_field(rf, (uint32_t)s, WORD_COLUMN_TEXT) < 0) break;
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)rf->textValue);
        s_details.slots.push_back(s);
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    addTooltip(dlg, IDC_WD_WORD, WORD_LIST_TIP);
}

static void enableWordButtons(HWND dlg, BOOL on)
{
    static const int ids[] = {IDC_WD_PREV, IDC_WD_NEXT, IDC_WD_DELETE, IDC_WD_COPY};
    for (int id : ids)
        EnableWindow(GetDlgItem(dlg, id), on);
}

static void setCell(HWND dlg, int id, uint32_t value)
{
    char text[CELL_TEXT_SIZE];
    format_unsigned(value, text);
    SetDlgItemTextA(dlg, id, text);
}

/* Shows the word at s_details.pos, or an empty dialog when there is none. */
static void showRecord(HWND dlg)
{
    StoreHold hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    int32_t slot = shownSlot();
    if (slot >= 0 && recfile_get_status(rf, (uint32_t)slot) != SLOT_USED) slot = -1;

    char count[WORD_COUNT_TEXT_SIZE];
    formatWordCount(rf->usedCount, count);
    SetDlgItemTextA(dlg, IDC_WD_COUNT, count);
    if (slot < 0) {
        s_details.pos = -1;
        SendDlgItemMessageA(dlg, IDC_WD_WORD, CB_SETCURSEL, (WPARAM)-1, 0);
        SetDlgItemTextA(dlg, IDC_WD_WORD, "");
        for (int c = 0; c < 15; c++)
            SetDlgItemTextA(dlg, IDC_WD_GRID_FIRST + c, "");
        SetDlgItemTextA(dlg, IDC_WD_NOTES, "");
        s_details.word[0] = 0;
        enableWordButtons(dlg, FALSE);
        return;
    }
    g_engine.detailsRecord.store(slot);
    SendDlgItemMessageA(dlg, IDC_WD_WORD, CB_SETCURSEL, (WPARAM)s_details.pos, 0);
    /* The list keeps a word's old text until it is rebuilt; the field shows
    ** what is stored, so that moving on never writes the old text back. */
    recfile_read_field(rf, (uint32_t)slot, WORD_COLUMN_TEXT);
    SetDlgItemTextA(dlg, IDC_WD_WORD, rf->textValue);
    GetDlgItemTextA(dlg, IDC_WD_WORD, s_details.word, sizeof s_details.word);
    for (uint32_t u = 0; u < USER_COUNT; u++) {
        uint32_t total = 0, correct = 0;
        if (recfile_read_field(rf, (uint32_t)slot, attemptsColumn(u)) >= 0)
            total = (uint32_t)rf->intValue;
        if (recfile_read_field(rf, (uint32_t)slot, correctColumn(u)) >= 0)
            correct = (uint32_t)rf->intValue;
        int first = IDC_WD_GRID_FIRST + 3 * (int)u;
        setCell(dlg, first, total);
        setCell(dlg, first + 1, correct);
        setCell(dlg, first + 2, gridPercent(total, correct));
    }
    recfile_read_field(rf, (uint32_t)slot, WORD_COLUMN_NOTES);
    SetDlgItemTextA(dlg, IDC_WD_NOTES, rf->textValue);
    enableWordButtons(dlg, TRUE);
}

/* Writes word and the notes field into the word shown. */
static void saveRecordAs(HWND dlg, const char *word)
{
    int32_t slot = shownSlot();
    if (slot < 0) return;
    char notes[NOTES_FIELD_SIZE];
    GetDlgItemTextA(dlg, IDC_WD_NOTES, notes, sizeof notes);
    StoreHold hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    if (recfile_get_status(rf, (uint32_t)slot) != SLOT_USED) return;
    text_copy(rf->textValue, WORD_FIELD_SIZE, word);
    recfile_write_field(rf, (uint32_t)slot, WORD_COLUMN_TEXT);
    text_copy(rf->textValue, sizeof rf->textValue, notes);
    recfile_write_field(rf, (uint32_t)slot, WORD_COLUMN_NOTES);
}

static void saveRecord(HWND dlg)
{
    char word[WORD_FIELD_SIZE];
    GetDlgItemTextA(dlg, IDC_WD_WORD, word, sizeof word);
    saveRecordAs(dlg, word);
}

/* Rebuilds the list and shows slot. */
static void showSlot(HWND dlg, int32_t slot)
{
    buildWordList(dlg);
    s_details.pos = positionOf(slot);
    showRecord(dlg);
}

/* Adds "New Word"; returns its slot, or -1. */
static int32_t addNewWord()
{
    StoreHold hold(g_engine.storeLock);
    return addWordRecord(&g_engine.store, NEW_WORD_TEXT, "");
}

static void newWord(HWND dlg)
{
    int32_t slot = addNewWord();
    if (slot >= 0) showSlot(dlg, slot);
}

/* A new word with the dialog's text and notes and zero figures. */
static void copyWord(HWND dlg)
{
    if (shownSlot() < 0) return;
    saveRecord(dlg);
    char word[WORD_FIELD_SIZE], notes[NOTES_FIELD_SIZE];
    GetDlgItemTextA(dlg, IDC_WD_WORD, word, sizeof word);
    GetDlgItemTextA(dlg, IDC_WD_NOTES, notes, sizeof notes);
    StoreHold hold(g_engine.storeLock);
    int32_t slot = addWordRecord(&g_engine.store, word, notes);
    if (slot < 0) return;
    showSlot(dlg, slot);
}

static void deleteWord(HWND dlg)
{
    int32_t slot = shownSlot();
    if (slot < 0) return;
    g_question.message = "Delete this word? This cannot be undone.";
    g_question.firstCaption = "Yes, delete word";
    g_question.secondCaption = "No, do not delete";
    g_question.mode = 11;
    if (runQuestionBox(dlg) != ANSWER_FIRST) return;

    StoreHold hold(g_engine.storeLock);
    RecordFile *rf = &g_engine.store;
    if (recfile_get_status(rf, (uint32_t)slot) != SLOT_USED) return;
    recfile_set_status(rf, (uint32_t)slot, SLOT_DELETED);
    /* The sort moves every record. The shown word is followed through it
    ** now, while its slot still names it; taken by slot after the dialog,
    ** an answer clicked on it would go to whichever word took that slot.
    ** The shown word itself deleted, it is looked for only by its text. */
    if (g_engine.currentWord == slot) g_engine.currentWord = -1;
    resortAndRelocate();
    buildWordList(dlg);
    /* The word that followed moves into the deleted word's place. */
    int32_t n = (int32_t)s_details.slots.size();
    if (s_details.pos > n - 1) s_details.pos = n - 1;
    showRecord(dlg);
}

static void step(HWND dlg, int32_t by)
{
    int32_t p = s_details.pos, n = (int32_t)s_details.slots.size();
    if (p < 0 || p + by < 0 || p + by > n - 1) return;
    saveRecord(dlg);
    s_details.pos = p + by;
    showRecord(dlg);
}

static void selectionChanged(HWND dlg)
{
    LRESULT p = SendDlgItemMessageA(dlg, IDC_WD_WORD, CB_GETCURSEL, 0, 0);
    if (p < 0 || (size_t)p >= s_details.slots.size()) return;
    /* By now the field may already show the new selection's text. */
    saveRecordAs(dlg, s_details.word);
    s_details.pos = (int32_t)p;
    showRecord(dlg);
}

static void initDetails(HWND dlg)
{
    addTooltip(dlg, IDC_WD_NEXT, "Show the next word");
    addTooltip(dlg, IDC_WD_PREV, "Show the previous word");
    addTooltip(dlg, IDC_WD_DELETE, "Delete this word (This cannot be undone)");
    addTooltip(dlg, IDC_WD_COPY,
               "Add a new word with the same details as this one (The data is not copied)");
    addTooltip(dlg, IDC_WD_NEW, "Add a new word");
    addTooltip(dlg, IDC_WD_NOTES, "Notes about this word");
    SendDlgItemMessageA(dlg, IDC_WD_WORD, CB_LIMITTEXT, WORD_FIELD_SIZE - 1, 0);
    SendDlgItemMessageA(dlg, IDC_WD_NOTES, EM_LIMITTEXT, NOTES_FIELD_SIZE - 1, 0);
    for (int u = 0; u < USER_COUNT; u++)
        SetDlgItemTextA(dlg, IDC_WD_NAME_FIRST + u, g_settings.userNames[u]);
    /* Add Word adds first, so that the list is filled once. */
    int32_t r = g_engine.detailsRecord.load();
    if (r == DETAILS_NEW_WORD) r = addNewWord();
    showSlot(dlg, r); /* the list comes with its own tooltip */
}

static void detailsCommand(HWND dlg, WPARAM wp)
{
    switch (LOWORD(wp)) {
    case IDC_WD_NEXT: step(dlg, 1); break;
    case IDC_WD_PREV: step(dlg, -1); break;
    case IDC_WD_NEW:
        saveRecord(dlg);
        newWord(dlg);
        break;
    case IDC_WD_COPY: copyWord(dlg); break;
    case IDC_WD_DELETE: deleteWord(dlg); break;
    case IDC_WD_WORD:
        if (HIWORD(wp) == CBN_SELCHANGE)
            selectionChanged(dlg);
        else if (HIWORD(wp) == CBN_EDITCHANGE)
            GetDlgItemTextA(dlg, IDC_WD_WORD, s_details.word, sizeof s_details.word);
        break;
    /* The worker's request stays "dialog open" until the window asks for
    ** the re-sort: a "none" in between would let the worker report itself
    ** idle, and a new hand-off start, before the store is re-sorted. */
    case IDOK:
        saveRecord(dlg);
        EndDialog(dlg, IDOK);
        break;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); break;
    }
}

static void refreshReport(HWND dlg)
{
    StoreHold hold(g_engine.storeLock);
    const SessionLog *log = &g_engine.log;
    size_t n = log->text ? log->length : 0;
    /* Setting the same text again would only scroll the reader back up. */
    if (n == s_reportLength && n) return;
    s_reportLength = n;
    SetDlgItemTextA(dlg, IDC_WD_NOTES, log->text ? log->text : "");
}

static void initReport(HWND dlg)
{
    s_reportOpen = 1;
    s_reportLength = 0;
    refreshReport(dlg);
    SetTimer(dlg, REPORT_TIMER, REPORT_PERIOD_MS, nullptr);
}

/* The report leaves the worker's request alone: it never set one, and
** clearing it could drop a re-sort that Word Details has just asked for. */
static void closeReport(HWND dlg)
{
    KillTimer(dlg, REPORT_TIMER);
    s_reportOpen = 0;
    EndDialog(dlg, IDOK);
}

/* Returns TRUE for the messages handled here (initialisation, the timer,
** commands, destruction) and FALSE for every other one. Which of the two
** dialogs this is stays in the dialog's user word. */
static INT_PTR CALLBACK detailsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    int report = GetWindowLongPtrA(dlg, DWLP_USER) != 0;
    switch (msg) {
    case WM_INITDIALOG:
        report = g_engine.detailsRecord.load() == DETAILS_REPORT;
        SetWindowLongPtrA(dlg, DWLP_USER, report);
        if (report)
            initReport(dlg);
        else
            initDetails(dlg);
        return TRUE;
    case WM_TIMER:
        if (report && wp == REPORT_TIMER) refreshReport(dlg);
        return TRUE;
    case WM_COMMAND:
        if (!report)
            detailsCommand(dlg, wp);
        else if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)
            closeReport(dlg);
        return TRUE;
    case WM_DESTROY:
        if (report) {
            KillTimer(dlg, REPORT_TIMER);
            s_reportOpen = 0;
        } else {
            removeTooltips(dlg);
            s_details.slots.clear();
            s_details.pos = -1;
        }
        return TRUE;
    }
    return FALSE;
}

void runWordDetails(HWND owner)
{
    DialogBoxParamA(g_dialogHost.instance, MAKEINTRESOURCEA(IDD_WORD_DETAILS), owner, detailsProc,
                    0);
}

int32_t resultsReportOpen()
{
    return s_reportOpen;
}

void runResultsReport()
{
    g_engine.detailsRecord.store(DETAILS_REPORT);
    DialogBoxParamA(g_dialogHost.instance, MAKEINTRESOURCEA(IDD_REPORT), nullptr, detailsProc, 0);
}
