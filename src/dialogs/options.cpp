/* options.cpp -- the Options dialog on template 1021. */
#include "dialogs/options.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include "dialogs/dialog_host.h"
#include "dialogs/dialog_logic.h"
#include "dialogs/tooltip.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "settings/settings.h"
#include "tutor/engine.h"
#include "util/text.h"

/* An Options dialog is open; it never opens twice. */
static int s_open;

static void onInit(HWND dlg)
{
    s_open = 1;
    CheckDlgButton(dlg, IDC_OPT_CONFIRM, g_settings.confirmExit ? BST_CHECKED : BST_UNCHECKED);
    for (int u = 0; u < USER_COUNT; u++) {
        SendDlgItemMessageA(dlg, IDC_OPT_NAME_FIRST + u, EM_LIMITTEXT, USER_NAME_SIZE - 1, 0);
        SetDlgItemTextA(dlg, IDC_OPT_NAME_FIRST + u, g_settings.userNames[u]);
    }
    SetDlgItemInt(dlg, IDC_OPT_PERCENT, alphaToPercent(g_settings.alpha), FALSE);
    for (const char *name : LEVEL_NAMES)
        SendDlgItemMessageA(dlg, IDC_OPT_LEVEL, CB_ADDSTRING, 0, (LPARAM)name);
    /* An unknown level selects nothing, and OK then keeps it as it was. */
    SendDlgItemMessageA(dlg, IDC_OPT_LEVEL, CB_SETCURSEL, (WPARAM)knownLevel(g_settings.level), 0);

    addTooltip(dlg, IDC_OPT_HELP, "Shows the ReadMe");
    addTooltip(dlg, IDC_OPT_CONFIRM, "Confirm exit order prior to closing Lumora");
    addTooltip(dlg, IDC_OPT_PERCENT,
               "Lumora transparency percentage (Will not change until 'Transparent' is toggled)");
    addTooltip(dlg, IDC_OPT_LEVEL,
               "How hard the words are; this is based on past records. On the harder settings "
               "Lumora tries to pick words that the user doesn't know, on the easier settings it "
               "does the reverse.");
    addTooltip(dlg, IDC_OPT_IMPORT, "Lets you add more words via a text file");
    for (int u = 0; u < USER_COUNT; u++)
        addTooltip(dlg, IDC_OPT_NAME_FIRST + u,
                   "The name of the person being tutored. Past scores for each user are stored "
                   "separately.");
    SendDlgItemMessageA(dlg, IDC_OPT_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
}

/* Shows the system's open-file dialog, owned by the Options dialog, on the
** user's documents folder; returns non-zero with the chosen path in path. */
static int chooseImportFile(HWND dlg, char path[PATH_SIZE])
{
    /* The dialog opens on the folder part of the name it is given; the
    ** closing backslash makes the whole of it that folder, with no name. */
    path[0] = 0;
    char documents[MAX_PATH + 1] = "";
    if (SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE)) {
        text_copy(path, PATH_SIZE, documents);
        text_append(path, PATH_SIZE, "\\");
    }

    OPENFILENAMEA ofn = {};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = dlg;
    ofn.hInstance = g_dialogHost.instance;
    ofn.lpstrFilter = "Text Files\0*.txt;*.log\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = PATH_SIZE;
    ofn.lpstrTitle = LUMORA_TITLE;
    ofn.Flags =
        OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
    return GetOpenFileNameA(&ofn) ? 1 : 0;
}

static void onImport(HWND dlg)
{
    char path[PATH_SIZE];
    if (chooseImportFile(dlg, path)) importWordFile(path);
}

static void onOk(HWND dlg)
{
    g_settings.confirmExit = IsDlgButtonChecked(dlg, IDC_OPT_CONFIRM) == BST_CHECKED ? 1 : 0;
    for (int u = 0; u < USER_COUNT; u++)
        GetDlgItemTextA(dlg, IDC_OPT_NAME_FIRST + u, g_settings.userNames[u], USER_NAME_SIZE);
    LRESULT level = SendDlgItemMessageA(dlg, IDC_OPT_LEVEL, CB_GETCURSEL, 0, 0);
    if (level >= 0 && level < LEVEL_COUNT) g_settings.level = (int32_t)level;
    char percent[32] = "";
    GetDlgItemTextA(dlg, IDC_OPT_PERCENT, percent, sizeof percent);
    g_settings.alpha = percentToAlpha(parsePercentText(percent));
    refreshUserStats();
    s_open = 0;
    EndDialog(dlg, IDOK);
}

/* Returns TRUE for every message handled here and FALSE to leave it to the
** dialog manager. Commands other than Help!, Import and OK (Cancel and
** Escape among them) are swallowed: OK is the only way out. */
static INT_PTR CALLBACK optionsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: onInit(dlg); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_OPT_HELP: g_dialogHost.openReadMe(); break;
        case IDC_OPT_IMPORT: onImport(dlg); break;
        case IDOK: onOk(dlg); break;
        }
        return TRUE;
    case WM_DESTROY:
        removeTooltips(dlg);
        /* Also when the dialog goes with its owner at the program's end. */
        s_open = 0;
        return TRUE;
    }
    return FALSE;
}

void runOptionsDialog(HWND owner)
{
    if (s_open) return;
    DialogBoxParamA(g_dialogHost.instance, MAKEINTRESOURCEA(IDD_OPTIONS), owner, optionsProc, 0);
}
