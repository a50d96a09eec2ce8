/* dpi_logic.cpp -- the one scaling rule for pixel figures. */
#include "dialogs/dpi_logic.h"

uint32_t layoutDpi(uint32_t reported)
{
    if (reported < BASE_DPI) return BASE_DPI;
    if (reported > MAX_DPI) return MAX_DPI;
    return reported;
}

int32_t scaleForDpi(int32_t v, uint32_t dpi)
{
    /* In 64 bits, where any figure times MAX_DPI fits; a result beyond the
    ** 32-bit range (only from a figure beyond what a screen holds) stops at
    ** its end. Division truncates towards zero, so adding half the divisor
    ** away from zero first rounds halves away from zero. */
    int64_t n = (int64_t)v * layoutDpi(dpi);
    int64_t q = (n >= 0 ? n + BASE_DPI / 2 : n - BASE_DPI / 2) / BASE_DPI;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return (int32_t)q;
}
