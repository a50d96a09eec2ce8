/* dpi_logic.h -- pixel figures at the screen's scaling: every size that the
** program and its dialogs give in pixels is written for 96 DPI (100 %) and
** scaled by one rule here, so that it is exact at 96 DPI and in proportion
** at every other scaling. Portable: no window is touched here. */
#ifndef LUMORA_DPI_LOGIC_H
#define LUMORA_DPI_LOGIC_H

#include <cstdint>

enum {
    BASE_DPI = 96, /* 100 %: the DPI that every pixel figure is written for */
    MAX_DPI = 960, /* 1000 %, twice the most that Windows offers */
};

/* The DPI to lay out for, from what the platform reported: BASE_DPI for 0
** (nothing known) and for anything less, since the layout never shrinks
** below its own figures; MAX_DPI for anything more. */
uint32_t layoutDpi(uint32_t reported);

/* v pixels at 96 DPI as pixels at dpi (taken through layoutDpi):
** v x dpi / 96 rounded to the nearest integer, halves away from zero, as
** the platform's MulDiv rounds. At 96 DPI v itself. The rule is monotonic,
** so edges that meet at 96 DPI still meet, and edges that are apart at
** 96 DPI stay at least as far apart. */
int32_t scaleForDpi(int32_t v, uint32_t dpi);

#endif
