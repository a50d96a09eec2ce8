/* about.cpp -- the About dialog on template 1025. */
#include "dialogs/about.h"

#include <shellapi.h>

#include "dialogs/dialog_host.h"
#include "dialogs/dpi.h"
#include "dialogs/tooltip.h"
#include "resources/resource.h"
#include "util/text.h"

// The page numbers are the selector's positions in the order onInit adds its entries, and
// currentPage maps the selection back to them. ADDRESS_SIZE bounds the web and mail addresses
// built here.
enum { PAGE_DIRS = 0, PAGE_DIAGNOSTICS = 1, ADDRESS_SIZE = 600 };

/* An About dialog is open; it never opens twice. */
static int s_open;

// If the extended version query fails, the query is repeated with the basic record size. extended,
// productType and suiteMask then stay zero, so describeSystem leaves out the edition. The
// service-pack field is copied in full whether or not it is terminated, because describeSystem
// reads no further than its size.
size_t describeThisSystem(char out[SYSTEM_DESCRIPTION_MAX + 1])
{
    SystemVersion v = {};
    OSVERSIONINFOEXA ex = {};
    ex.dwOSVersionInfoSize = sizeof ex;
    if (GetVersionExA((OSVERSIONINFOA *)&ex)) {
        v.extended = 1;
        v.productType = ex.wProductType;
        v.suiteMask = ex.wSuiteMask;
    } else {
        ex = OSVERSIONINFOEXA{};
        ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        GetVersionExA((OSVERSIONINFOA *)&ex);
    }
    v.platformId = ex.dwPlatformId;
    v.major = ex.dwMajorVersion;
    v.minor = ex.dwMinorVersion;
    memcpy(v.servicePack, ex.szCSDVersion, sizeof v.servicePack);
    SystemMetrics m = {GetSystemMetrics(SM_TABLETPC), GetSystemMetrics(SM_MEDIACENTER)};
    return describeSystem(&v, &m, out);
}

// With a null verb the shell takes the default action for what: a folder opens in a window, a web
// address opens in the browser and a mailto address opens in the mail program.
static void shellOpen(const char *what)
{
    ShellExecuteA(nullptr, nullptr, what, nullptr, nullptr, SW_SHOWNORMAL);
}

/* The page text's place, in pixels at 96 DPI (not dialog units), scaled
** like the dialog itself. */
static void placePageText(HWND dlg)
{
    uint32_t dpi = windowDpi(dlg);
    MoveWindow(GetDlgItem(dlg, IDC_ABOUT_PAGE_TEXT), scaleForDpi(5, dpi), scaleForDpi(190, dpi),
               scaleForDpi(290, dpi), scaleForDpi(140, dpi), TRUE);
}

static void showPage(HWND dlg, int page)
{
    // The page text is placed again on each call, so its size follows the dialog's current DPI.
    placePageText(dlg);
    SendDlgItemMessageA(dlg, IDC_ABOUT_PAGES, CB_SETCURSEL, (WPARAM)page, 0);
    /* The page button has a role on "Prog Dirs" only. */
    HWND button = GetDlgItem(dlg, IDC_ABOUT_PAGE_BUTTON);
    if (page == PAGE_DIRS) {
        SetWindowTextA(button, "Open Dirs");
        addTooltip(dlg, IDC_ABOUT_PAGE_BUTTON,
                   "Opens the directory where the program was installed as well as the directory "
                   "where the program data is stored.");
    }
    // On Diagnostics the button is hidden, which makes onOpenDirs unreachable from there.
    ShowWindow(button, page == PAGE_DIRS ? SW_SHOW : SW_HIDE);

    // The site field is filled from productPageAddress, and onSite reads the address back from
    // that control.
    char site[ADDRESS_SIZE];
    productPageAddress(site, sizeof site);
    SetDlgItemTextA(dlg, IDC_ABOUT_SITE, site);

    if (page == PAGE_DIRS) {
        char text[2 * PATH_SIZE + 64];
        programDirsText(g_dialogHost.installDir, g_dialogHost.dataDir, text, sizeof text);
        SetDlgItemTextA(dlg, IDC_ABOUT_PAGE_TEXT, text);
    } else {
        char text[SYSTEM_DESCRIPTION_MAX + 1];
        describeThisSystem(text);
        SetDlgItemTextA(dlg, IDC_ABOUT_PAGE_TEXT, text);
    }
}

// Any selection other than Diagnostics counts as Prog Dirs, including CB_ERR (-1) when nothing is
// selected.
static int currentPage(HWND dlg)
{
    LRESULT p = SendDlgItemMessageA(dlg, IDC_ABOUT_PAGES, CB_GETCURSEL, 0, 0);
    return p == PAGE_DIAGNOSTICS ? PAGE_DIAGNOSTICS : PAGE_DIRS;
}

static void onInit(HWND dlg)
{
    // s_open is cleared again on OK and on WM_DESTROY.
    s_open = 1;
    SetDlgItemTextA(dlg, IDC_ABOUT_MAIL, SUPPORT_MAIL_ADDRESS);
    SendDlgItemMessageA(dlg, IDC_ABOUT_PAGES, CB_ADDSTRING, 0, (LPARAM) "Prog Dirs");
    SendDlgItemMessageA(dlg, IDC_ABOUT_PAGES, CB_ADDSTRING, 0, (LPARAM) "Diagnostics");
    showPage(dlg, PAGE_DIRS);
}

// The mail body carries the version tag and this system's description, so a support message states
// the platform without the user typing it.
static void onMail()
{
    char description[SYSTEM_DESCRIPTION_MAX + 1];
    describeThisSystem(description);
    char address[ADDRESS_SIZE];
    supportMailAddress(description, address, sizeof address);
    shellOpen(address);
}

static void onSite(HWND dlg)
{
    char address[ADDRESS_SIZE];
    GetDlgItemTextA(dlg, IDC_ABOUT_SITE, address, sizeof address);
    shellOpen(address);
}

static void onOpenDirs(HWND dlg)
{
    // This guard stops the directories from opening on any page other than Prog Dirs.
    if (currentPage(dlg) != PAGE_DIRS) return;
    shellOpen(g_dialogHost.installDir);
    shellOpen(g_dialogHost.dataDir);
    // The page is shown again so that its text and button are refreshed after the shell calls.
    showPage(dlg, PAGE_DIRS);
}

/* Returns TRUE for every message handled here and FALSE to leave it to the
** dialog manager. Commands other than its buttons and the page selector
** (Cancel and Escape among them) are swallowed: "Close" is the only way out. */
static INT_PTR CALLBACK aboutProc(HWND dlg, UINT msg, WPARAM wp, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: onInit(dlg); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_ABOUT_PAGES: showPage(dlg, currentPage(dlg)); break;
        case IDC_ABOUT_PAGE_BUTTON: onOpenDirs(dlg); break;
        case IDC_ABOUT_MAIL_BUTTON: onMail(); break;
        case IDC_ABOUT_SITE_BUTTON: onSite(dlg); break;
        // s_open is cleared here and again on WM_DESTROY, which also covers the dialog being
        // destroyed together with its owner.
        case IDOK:
            s_open = 0;
            EndDialog(dlg, IDOK);
            break;
        }
        return TRUE;
    case WM_DESTROY:
        removeTooltips(dlg);
        s_open = 0;
        return TRUE;
    }
    return FALSE;
}

void runAboutDialog(HWND owner)
{
    // The check stops a second About dialog while the first one's modal loop is still running.
    if (s_open) return;
    DialogBoxParamA(g_dialogHost.instance, MAKEINTRESOURCEA(IDD_ABOUT), owner, aboutProc, 0);
}
