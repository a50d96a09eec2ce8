/* Tests of the dialogs' arithmetic and texts. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/dialog_logic.h"
#include "dialogs/dpi_logic.h"
#include "dialogs/question_box_logic.h"

TEST(Transparency, PercentShownForAlpha)
{
    struct {
        int32_t alpha;
        uint32_t shown;
    } cases[] = {
        {75, 71},
        {255, 0},
        {5, 99},
        {0, 100},
        {76, 71},
        {130, 50},
        /* a damaged settings file: never a wrapped-around figure */
        {300, 0},
        {-40, 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(alphaToPercent(c.alpha), c.shown) << "alpha " << c.alpha;
}

TEST(Transparency, AlphaStoredForPercent)
{
    struct {
        uint32_t p;
        int32_t alpha;
    } cases[] = {
        {0, 255}, {1, 255}, {50, 130}, {71, 76}, {99, 5}, {100, 5}, {250, 5}, {UINT32_MAX, 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(percentToAlpha(c.p), c.alpha) << "percent " << c.p;
}

/* The default alpha survives a press of OK within one step; a second round
** trip changes nothing more. */
TEST(Transparency, RoundTripSettles)
{
    int32_t once = percentToAlpha(alphaToPercent(75));
    EXPECT_EQ(once, 76);
    EXPECT_EQ(percentToAlpha(alphaToPercent(once)), once);
}

TEST(Transparency, FieldText)
{
    struct {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"50", 50},
        {" 7 ", 7},
        {"abc", 0},
        {"5x", 0},
        {"-3", 0},
        {"007", 7},
        {"99999999999", UINT32_MAX},
        {"4294967295", UINT32_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsePercentText(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(percentToAlpha(parsePercentText("")), 255);
    EXPECT_EQ(percentToAlpha(parsePercentText("99999999999")), ALPHA_MIN);
}

TEST(StatisticsGrid, Percentage)
{
    EXPECT_EQ(gridPercent(0, 0), 100u);
    EXPECT_EQ(gridPercent(7, 3), 42u);
    EXPECT_EQ(gridPercent(3, 3), 100u);
    /* correct * 100 does not fit in 32 bits */
    EXPECT_EQ(gridPercent(100000000, 50000000), 50u);
    EXPECT_EQ(gridPercent(UINT32_MAX, UINT32_MAX - 1), 99u);
}

TEST(StatisticsGrid, Texts)
{
    char count[WORD_COUNT_TEXT_SIZE];
    formatWordCount(0, count);
    EXPECT_STREQ(count, "0 Words");
    formatWordCount(315, count);
    EXPECT_STREQ(count, "315 Words");
    EXPECT_EQ(formatWordCount(UINT32_MAX, count), strlen("4294967295 Words"));
}

static SystemVersion version(uint32_t major, uint32_t minor, uint32_t type, uint32_t suite,
                             const char *pack, int32_t extended = 1, uint32_t platform = 2)
{
    SystemVersion v = {};
    v.extended = extended;
    v.platformId = platform;
    v.major = major;
    v.minor = minor;
    v.productType = type;
    v.suiteMask = suite;
    strncpy(v.servicePack, pack, sizeof v.servicePack);
    return v;
}

TEST(SystemDescription, Table)
{
    const SystemMetrics plain = {0, 0}, tablet = {1, 0}, media = {0, 1}, both = {1, 1};
    struct {
        SystemVersion v;
        SystemMetrics m;
        const char *text;
    } cases[] = {
        {version(5, 0, 1, 0, ""), plain, "Windows 2000 Professional"},
        {version(5, 1, 1, 0x0200, "Service Pack 2"), plain,
         "Windows XP Home Edition, Service Pack 2"},
        {version(5, 1, 1, 0, "Service Pack 2"), plain, "Windows XP Professional, Service Pack 2"},
        {version(5, 1, 1, 0, ""), tablet, "Windows XP Tablet PC Edition Professional"},
        {version(5, 1, 1, 0, ""), media, "Windows XP Media Center Edition Professional"},
        {version(5, 1, 1, 0, ""), both, "Windows XP Tablet PC Edition Professional"},
        {version(5, 2, 3, 0, "Service Pack 1"), plain,
         "Windows Server 2003 family Server, Service Pack 1"},
        {version(5, 7, 1, 0, ""), plain, "Unknown OS Professional"},
        {version(6, 0, 1, 0x0200, ""), plain, "Windows Vista Home Edition"},
        {version(6, 1, 1, 0x0100, "Service Pack 1"), plain,
         "Windows 7 Professional, Service Pack 1"},
        {version(6, 2, 1, 0, ""), plain, "Unknown Window 2000 Professional"},
        {version(10, 0, 1, 0, ""), plain, "Unknown OS Professional"},
        /* a domain controller gets no edition word, nor its space */
        {version(5, 2, 2, 0, "Service Pack 2"), plain,
         "Windows Server 2003 family, Service Pack 2"},
        /* only the basic record: no edition, the service pack still */
        {version(5, 1, 1, 0x0200, "Service Pack 3", 0), plain, "Windows XP, Service Pack 3"},
        /* outside the NT family nothing else is said */
        {version(4, 10, 1, 0x0200, "A", 1, 1), plain, "Unknown OS"},
    };
    for (const auto &c : cases) {
        char out[SYSTEM_DESCRIPTION_MAX + 1];
        size_t n = describeSystem(&c.v, &c.m, out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(n, strlen(c.text)) << c.text;
    }
}

/* The record's service-pack field may be full to its last byte, with no
** terminator: all 128 bytes are taken and nothing beyond them. */
TEST(SystemDescription, UnterminatedServicePack)
{
    SystemVersion v = version(5, 1, 1, 0x0200, "");
    memset(v.servicePack, 'x', sizeof v.servicePack);
    SystemMetrics m = {1, 0};
    char out[SYSTEM_DESCRIPTION_MAX + 8];
    memset(out, '#', sizeof out);
    size_t n = describeSystem(&v, &m, out);
    std::string want = "Windows XP Tablet PC Edition Home Edition, " + std::string(128, 'x');
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(n, want.size());
    EXPECT_LE(n, (size_t)SYSTEM_DESCRIPTION_MAX);
    EXPECT_EQ(out[n + 1], '#');
}

TEST(AboutTexts, Addresses)
{
    char page[600];
    productPageAddress(page, sizeof page);
    EXPECT_STREQ(page, "https://www.tarnwick.example/det.php?prog=Lumora");

    char mail[600];
    supportMailAddress("Windows 7 Professional, Service Pack 1", mail, sizeof mail);
    EXPECT_STREQ(mail, "mailto:support@tarnwick.example?subject=Lumora&body=v11 Windows 7 "
                       "Professional, Service Pack 1");

    char small[16];
    EXPECT_EQ(supportMailAddress("x", small, sizeof small), sizeof small - 1);
}

TEST(AboutTexts, ProgramDirs)
{
    char text[1400];
    programDirsText("C:\\Lumora\\", "C:\\users\\a\\AppData\\Roaming\\Tarnwick\\Lumora\\", text,
                    sizeof text);
    EXPECT_STREQ(text, "Location of program:\r\nC:\\Lumora\\\r\n\r\n"
                       "Where program stores user data:\r\n"
                       "C:\\users\\a\\AppData\\Roaming\\Tarnwick\\Lumora\\");
}

TEST(QuestionBox, ResetKeepsTheAnswer)
{
    QuestionBoxParams q = {"Delete?", "Yes", "No", 11, 0, 2};
    questionBoxReset(&q);
    EXPECT_EQ(q.message, nullptr);
    EXPECT_EQ(q.firstCaption, nullptr);
    EXPECT_EQ(q.secondCaption, nullptr);
    EXPECT_EQ(q.mode, 0u);
    EXPECT_EQ(q.topmost, 1);
    EXPECT_EQ(q.result, 2);
}

TEST(QuestionBox, FontHeightsByModeAndScaling)
{
    struct Case {
        uint32_t mode, dpi;
        int32_t message, buttons;
    } cases[] = {
        {0, 96, 20, 20},   {1, 96, 20, 20},  {9, 96, 20, 20},   {10, 96, 16, 20},
        {11, 96, 16, 20},  {0, 120, 25, 25}, {11, 120, 20, 25}, {0, 144, 30, 30},
        {11, 144, 24, 30}, {0, 192, 40, 40}, {11, 192, 32, 40}, {11, 0, 16, 20},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(questionBoxMessageHeight(c.mode, c.dpi), c.message) << c.mode << " " << c.dpi;
        EXPECT_EQ(questionBoxButtonHeight(c.dpi), c.buttons) << c.dpi;
    }
}

/* The one rule for pixel figures: exact at 96 DPI, halves away from zero
** elsewhere, DPIs outside what Windows offers held to the range the
** layout takes, and no overflow at the ends of the 32-bit range. */
TEST(Dpi, ScalingRoundsHalvesAwayFromZero)
{
    struct Case {
        int32_t v;
        uint32_t dpi;
        int32_t want;
    } cases[] = {
        /* halves away from zero */
        {355, 144, 533},
        {1, 144, 2},
        {-1, 144, -2},
        {3, 144, 5},
        {-3, 144, -5},
        {6, 120, 8},
        {-6, 120, -8},
        {48, 97, 49},
        /* other fractions to the nearest */
        {5, 120, 6},
        {7, 120, 9},
        {2, 97, 2},
        /* whole results, and 0 */
        {620, 96, 620},
        {355, 192, 710},
        {0, 480, 0},
        /* DPIs outside the range: 96 for 0 and below, 960 above */
        {100, 0, 100},
        {100, 50, 100},
        {100, 10000, 1000},
        /* the ends of the range: exact at 96 DPI, held at their ends elsewhere */
        {INT32_MAX, 96, INT32_MAX},
        {INT32_MIN, 96, INT32_MIN},
        {INT32_MAX, 192, INT32_MAX},
        {INT32_MIN, 192, INT32_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scaleForDpi(c.v, c.dpi), c.want) << c.v << " at " << c.dpi;
    EXPECT_EQ(layoutDpi(0), 96u);
    EXPECT_EQ(layoutDpi(95), 96u);
    EXPECT_EQ(layoutDpi(144), 144u);
    EXPECT_EQ(layoutDpi(960), 960u);
    EXPECT_EQ(layoutDpi(961), 960u);
    EXPECT_EQ(layoutDpi(UINT32_MAX), 960u);
}
