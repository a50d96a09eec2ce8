/* text.h -- helpers for the zero-terminated single-byte texts held in
** fixed-size buffers throughout the program. */
#ifndef LUMORA_UTIL_TEXT_H
#define LUMORA_UTIL_TEXT_H

#include <cstddef>
#include <cstdint>

/* Bytes of a buffer that holds a full path: the program's folders and the
** files in them, with the terminator. */
enum { PATH_SIZE = 600 };

/* Text to a 32-bit number without validation: for every byte up to the
** terminator, value = value * 10 + (byte - 48) mod 256, modulo 2^32.
** "12" gives 12, "a" gives 49, "" gives 0. */
uint32_t parse_decimal(const char *text);

/* Writes value as plain decimal text ("-" for negatives, no separators or
** padding) into out, which must hold 12 bytes. Returns the length. */
size_t format_decimal(int32_t value, char out[12]);

/* Writes value as unsigned decimal text into out, which must hold 11 bytes.
** Counters that only ever rise are unsigned and may pass 2^31 after years of
** use, so they are shown with this rather than format_decimal. Returns the
** length. */
size_t format_unsigned(uint32_t value, char out[11]);

/* Copies src into dst of dstSize bytes, cutting it to dstSize - 1 bytes; dst
** is always terminated (when dstSize is non-zero). Returns the length copied. */
size_t text_copy(char *dst, size_t dstSize, const char *src);

/* Appends src to the text in dst (a buffer of dstSize bytes), cutting what
** does not fit. Returns the new length. */
size_t text_append(char *dst, size_t dstSize, const char *src);

#endif
