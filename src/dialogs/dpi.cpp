/* dpi.cpp -- the window's and the system's DPI. The calls that report a
** window's own DPI are newer than the oldest Windows the program runs on
** (and than the import libraries it is built with), so they are looked up
** in user32 at run time; the screen's logical pixels per inch stand in for
** them where they are missing. */
#include "dialogs/dpi.h"

typedef UINT(WINAPI *GetDpiForWindowFn)(HWND);
typedef UINT(WINAPI *GetDpiForSystemFn)();
typedef BOOL(WINAPI *SetControlDpiBehaviourFn)(HWND, DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS,
                                               DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS);

static FARPROC user32Function(const char *name)
{
    HMODULE user32 = GetModuleHandleA("USER32.dll");
    return user32 ? GetProcAddress(user32, name) : nullptr;
}

uint32_t systemDpi()
{
    GetDpiForSystemFn forSystem = (GetDpiForSystemFn)(void *)user32Function("GetDpiForSystem");
    if (forSystem) return layoutDpi(forSystem());
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return layoutDpi(dpi > 0 ? (uint32_t)dpi : 0);
}

uint32_t windowDpi(HWND hwnd)
{
    GetDpiForWindowFn forWindow = (GetDpiForWindowFn)(void *)user32Function("GetDpiForWindow");
    UINT dpi = forWindow && hwnd ? forWindow(hwnd) : 0;
    return dpi ? layoutDpi(dpi) : systemDpi();
}

void keepOwnFontOnDpiChange(HWND control)
{
    SetControlDpiBehaviourFn set =
        (SetControlDpiBehaviourFn)(void *)user32Function("SetDialogControlDpiChangeBehavior");
    if (set && control) set(control, DCDC_DISABLE_FONT_UPDATE, DCDC_DISABLE_FONT_UPDATE);
}
