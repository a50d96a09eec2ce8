/* text.cpp -- text helpers declared in text.h. */
#include "util/text.h"

#include <cstring>

uint32_t parse_decimal(const char *text)
{
    uint32_t value = 0;
    // Each byte minus 48 is cut to 8 bits before it is added, and the sum wraps modulo 2^32 with
    // no limit on length, so the loop always runs to the terminator.
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        value = value * 10u + (uint8_t)(*p - 48u);
    return value;
}

size_t format_unsigned(uint32_t value, char out[11])
{
    char digits[10];
    size_t n = 0;
    // A do-while so that 0 still yields one digit; digits come out lowest first, at most ten for
    // 4294967295, and the loop below reverses them: 305 collects "503" and is written "305".
    do {
        digits[n++] = (char)('0' + value % 10u);
        value /= 10u;
    } while (value);
    for (size_t i = 0; i < n; i++)
        out[i] = digits[n - 1 - i];
    out[n] = 0;
    return n;
}

size_t format_decimal(int32_t value, char out[12])
{
    if (value >= 0) return format_unsigned((uint32_t)value, out);
    out[0] = '-';
    /* The magnitude as unsigned, so that INT32_MIN needs no special case. */
    return 1 + format_unsigned(0u - (uint32_t)value, out + 1);
}

size_t text_copy(char *dst, size_t dstSize, const char *src)
{
    if (!dstSize) return 0;
    size_t n = strnlen(src, dstSize - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
    return n;
}

size_t text_append(char *dst, size_t dstSize, const char *src)
{
    if (!dstSize) return 0;
    size_t have = strnlen(dst, dstSize - 1);
    return have + text_copy(dst + have, dstSize - have, src);
}
