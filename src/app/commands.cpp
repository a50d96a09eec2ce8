/* commands.cpp -- the right-click menu and every command of the main window. */
#include "app/app.h"

#include "dialogs/about.h"
#include "dialogs/options.h"
#include "dialogs/question_box.h"
#include "dialogs/word_details.h"
#include "resources/resource.h"
#include "settings/settings.h"
#include "tutor/engine.h"

void showContextMenu(HWND hwnd)
{
    /* A paint still pending would leave the window, and so "Edit <word>",
    ** naming the word before the one the engine shows now. */
    UpdateWindow(hwnd);
    MenuState s;
    s.reportOpen = resultsReportOpen();
    s.currentWordText = shownWordText();
    for (int u = 0; u < USER_COUNT; u++)
        s.userNames[u] = g_settings.userNames[u];
    s.userSlot = g_settings.userSlot;
    s.level = knownLevel(g_settings.level);
    s.transparent = g_settings.transparent;
    s.onTop = g_settings.onTop;
    char undo[UNDO_CAPTION_SIZE];
    s.canUndo = undoCaption(undo, sizeof undo);
    s.undoCaption = undo;

    MenuEntry entries[MENU_MAX_ENTRIES];
    int n = buildContextMenu(&s, entries);
    HMENU root = CreatePopupMenu();
    HMENU into = root;
    HMENU sub = nullptr;
    for (int i = 0; i < n; i++) {
        const MenuEntry &e = entries[i];
        switch (e.kind) {
        case MENU_ITEM:
            AppendMenuA(into,
                        MF_STRING | (e.checked ? MF_CHECKED : 0) | (e.grayed ? MF_GRAYED : 0),
                        e.command, e.caption);
            break;
        case MENU_SEPARATOR: AppendMenuA(into, MF_SEPARATOR, 0, nullptr); break;
        case MENU_SUBMENU:
            sub = CreatePopupMenu();
            AppendMenuA(root, MF_POPUP, (UINT_PTR)sub, e.caption);
            into = sub;
            break;
        case MENU_END: into = root; break;
        }
    }
    POINT at;
    GetCursorPos(&at);
    SetForegroundWindow(hwnd);
    TrackPopupMenu(root, TPM_RIGHTALIGN | TPM_TOPALIGN, at.x, at.y, 0, hwnd, nullptr);
    /* Destroying the root destroys the sub-menus attached to it. */
    DestroyMenu(root);
}

static void cmdExit(HWND hwnd)
{
    /* Once the quit is under way the worker sends its own close request back
    ** here; asking a second time would only show a box that the window's
    ** destruction is about to take away. */
    if (g_settings.confirmExit && g_engine.quitMarker != QUIT_MARKER) {
        g_question.message = "Are you sure that you want to exit Lumora?";
        g_question.firstCaption = "Yes, close please";
        g_question.secondCaption = "No, keep running";
        g_question.mode = 11;
        if (runQuestionBox(hwnd) != ANSWER_FIRST) return;
    }
    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (GetWindowPlacement(hwnd, &wp))
        memcpy(&g_settings.placement, &wp, sizeof g_settings.placement);
    requestQuit();
}

static void cmdTransparent(HWND hwnd)
{
    if (g_settings.transparent == 0) {
        applyTransparency(hwnd, g_settings.alpha);
        g_settings.transparent = 1;
    } else {
        removeTransparency(hwnd);
        g_settings.transparent = 0;
    }
}

static void cmdOnTop(HWND hwnd)
{
    g_settings.onTop = g_settings.onTop == 0 ? 1 : 0;
    applyOnTop(hwnd, g_settings.onTop);
}

static void cmdChooseUser(int slot)
{
    g_settings.userSlot = slot;
    refreshUserStats();
}

/* Asks before clearing the current learner's results; a copy of the store
** that cannot be written leaves them and offers another try. */
static void cmdResetLearner(HWND hwnd)
{
    uint32_t user = currentUserSlot();
    char label[USER_NAME_SIZE], message[400];
    learnerLabel(g_settings.userNames[user], (int32_t)user, label, sizeof label);
    resetQuestionText(label, learnerAnswerCount(user), message, sizeof message);
    g_question.message = message;
    g_question.firstCaption = "Yes, clear the results";
    g_question.secondCaption = "No, keep them";
    g_question.mode = 11;
    if (runQuestionBox(hwnd) != ANSWER_FIRST) return;
    while (!resetLearnerResults(user)) {
        g_question.message = "Nothing was cleared: the copy \"LUDB.lbf Before reset\" could not "
                             "be written. The disk may be full or the folder read only.";
        g_question.firstCaption = "Try again";
        g_question.secondCaption = "Cancel";
        g_question.mode = 11;
        if (runQuestionBox(hwnd) != ANSWER_FIRST) return;
    }
}

/* The worker may post the open command twice for one request; only the
** first opens anything. */
static void cmdOpenDetails()
{
    if (!beginDetailsDialog()) return;
    runWordDetails(g_app.mainWindow);
    endDetailsDialog();
}

void dispatchCommand(HWND hwnd, WPARAM wp, LPARAM lp)
{
    if (lp) return;
    uint32_t cmd = LOWORD(wp);
    if (cmd >= CMD_USER_FIRST && cmd <= CMD_USER_LAST) {
        cmdChooseUser((int)(cmd - CMD_USER_FIRST));
        return;
    }
    if (cmd >= CMD_LEVEL_FIRST && cmd <= CMD_LEVEL_LAST) {
        g_settings.level = (int32_t)(cmd - CMD_LEVEL_FIRST);
        return;
    }
    switch (cmd) {
    case CMD_HELP: openReadMe(); break;
    case CMD_OPTIONS: runOptionsDialog(hwnd); break;
    case CMD_ABOUT: runAboutDialog(hwnd); break;
    case CMD_UNDO: undoLastAnswer(); break;
    case CMD_RESET_LEARNER: cmdResetLearner(hwnd); break;
    case CMD_REPORT: runResultsReport(); break;
    case CMD_PROGRESS_REPORT: runProgressReport(hwnd); break;
    case CMD_EXIT: cmdExit(hwnd); break;
    case CMD_DESTROY: DestroyWindow(hwnd); break;
    case CMD_TRANSPARENT: cmdTransparent(hwnd); break;
    case CMD_ON_TOP: cmdOnTop(hwnd); break;
    case CMD_ADD_WORD: requestAddWord(); break;
    case CMD_EDIT_WORD: requestEditWord(); break;
    case CMD_OPEN_DETAILS: cmdOpenDetails(); break;
    }
}
