/*
 * Tests the decimal text helpers. parse_decimal is pinned to plain per-byte digit arithmetic with
 * no validation, wrapping modulo 2^32. The formatters must write terminated text and return its
 * length. text_copy and text_append must cut to the buffer size and terminate.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

TEST(ParseDecimal, ByteArithmeticWithoutValidation)
{
    struct Case {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"12", 12},
        {"a", 49},    /* 'a' - 48 */
        {"-1", 2531}, /* "-" - 48 wraps to 253 */
        {"4294967295", 4294967295u},
        {"4294967296", 0}, /* modulo 2^32 */
        {"\xff", 207},     /* byte arithmetic is mod 256 */
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
}

TEST(FormatDecimal, PlainSignedText)
{
    struct Case {
        int32_t value;
        const char *text;
    } cases[] = {{0, "0"},
                 {9, "9"},
                 {10, "10"},
                 {-1, "-1"},
                 {INT32_MAX, "2147483647"},
                 {INT32_MIN, "-2147483648"}};
    for (const Case &c : cases) {
        // Twelve bytes hold the longest case, "-2147483648", plus its terminator.
        char out[12];
        size_t len = format_decimal(c.value, out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(len, strlen(c.text));
    }
}

TEST(FormatUnsigned, FullRange)
{
    // Eleven bytes fit ten digits and the terminator.
    char out[11];
    EXPECT_EQ(format_unsigned(0, out), 1u);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(format_unsigned(UINT32_MAX, out), 10u);
    EXPECT_STREQ(out, "4294967295");
}

TEST(TextCopy, CutsToBufferAndTerminates)
{
    char buf[4];
    EXPECT_EQ(text_copy(buf, sizeof buf, "abcdef"), 3u);
    EXPECT_STREQ(buf, "abc");
    // buf is already full, so nothing is added and the length stays 3.
    EXPECT_EQ(text_append(buf, sizeof buf, "x"), 3u);
    EXPECT_STREQ(buf, "abc");
    char big[8] = "ab";
    // big keeps seven characters: "ab" plus the first five of the source.
    EXPECT_EQ(text_append(big, sizeof big, "cdefghij"), 7u);
    EXPECT_STREQ(big, "abcdefg");
}
