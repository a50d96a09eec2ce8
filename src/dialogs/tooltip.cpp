/* tooltip.cpp -- tooltips for dialog controls. */
#include "dialogs/tooltip.h"

#include <commctrl.h>

#include "dialogs/dialog_host.h"

void addTooltip(HWND dlg, int id, const char *text)
{
    HWND control = GetDlgItem(dlg, id);
    if (!control || !g_dialogHost.tooltip) return;
    /* The first layout of the record, without the fields that later versions
    ** of the control added; every version accepts it. */
    TOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V1_SIZE;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = control;
    ti.uId = (UINT_PTR)control;
    ti.hinst = g_dialogHost.instance;
    ti.lpszText = (LPSTR)text;
    /* A control given its tooltip again keeps one tool, not two. */
    SendMessageA(g_dialogHost.tooltip, TTM_DELTOOLA, 0, (LPARAM)&ti);
    SendMessageA(g_dialogHost.tooltip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
}

static BOOL CALLBACK removeOne(HWND control, LPARAM)
{
    TOOLINFOA ti = {};
    ti.cbSize = TTTOOLINFOA_V1_SIZE;
    ti.hwnd = control;
    ti.uId = (UINT_PTR)control;
    SendMessageA(g_dialogHost.tooltip, TTM_DELTOOLA, 0, (LPARAM)&ti);
    return TRUE;
}

void removeTooltip(HWND dlg, int id)
{
    HWND control = GetDlgItem(dlg, id);
    if (control && g_dialogHost.tooltip) removeOne(control, 0);
}

void removeTooltips(HWND dlg)
{
    if (g_dialogHost.tooltip) EnumChildWindows(dlg, removeOne, 0);
}
