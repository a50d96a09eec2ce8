/* text.cpp -- text helpers declared in text.h. */
#include "util/text.h"

#include <cstring>

uint32_t parse_decimal(const char *text)
{
    uint32_t value = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        value = value * 10u + (uint8_t)(*p - 48u);
    return value;
}

size_t format_decimal(int32_t value, char out[12])
{
    char digits[11];
    size_t n = 0;
    /* Work on the magnitude as unsigned so that INT32_MIN needs no special case. */
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    do {
        digits[n++] = (char)('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude);
    size_t len = 0;
    if (value < 0) out[len++] = '-';
    while (n)
        out[len++] = digits[--n];
    out[len] = 0;
    return len;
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
