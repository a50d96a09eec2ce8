/* dialog_logic.cpp -- the dialogs' arithmetic and texts, free of the platform. */
#include "dialogs/dialog_logic.h"

#include <cstring>

#include "resources/version.h"
#include "util/text.h"

// Example: alpha 128 gives 128 * 100 / 255 = 50, so 100 - 50 = 50 %. Alpha 255 gives 0 % and alpha
// 0 gives 100 %.
uint32_t alphaToPercent(int32_t alpha)
{
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    return 100 - (uint32_t)alpha * 100 / 255;
}

// Example: p = 50 gives 51 * 255 / 100 = 130, and alphaToPercent(130) gives 50 again. Both p = 1
// and p = 0 give 255, and p = 99 gives 2 * 255 / 100 = 5.
int32_t percentToAlpha(uint32_t p)
{
    if (p >= 100) return ALPHA_MIN;
    if (p == 0) return 255;
    return (int32_t)((101 - p) * 255 / 100);
}

// Examples: "  42 " reads as 42, while "4x", "-3" and "" all read as 0.
uint32_t parsePercentText(const char *text)
{
    const char *c = text;
    while (*c == ' ')
        c++;
    if (*c < '0' || *c > '9') return 0;
    uint64_t value = 0;
    while (*c >= '0' && *c <= '9') {
        value = value * 10 + (uint64_t)(*c - '0');
        // Because the value is clamped after every digit, multiplying by 10 never overflows 64
        // bits, however many digits follow.
        if (value > UINT32_MAX) value = UINT32_MAX;
        c++;
    }
    while (*c == ' ')
        c++;
    return *c ? 0 : (uint32_t)value;
}

// Example: total 3 and correct 2 give 200 / 3 = 66.
uint32_t gridPercent(uint32_t total, uint32_t correct)
{
    if (total == 0) return 100;
    return (uint32_t)((uint64_t)correct * 100 / total);
}

// The longest count uses 10 digits, plus " Words" (6) and a terminator, which makes 17 and fits
// WORD_COUNT_TEXT_SIZE.
size_t formatWordCount(uint32_t count, char out[WORD_COUNT_TEXT_SIZE])
{
    format_unsigned(count, out);
    return text_append(out, WORD_COUNT_TEXT_SIZE, " Words");
}

static const char *versionName(const SystemVersion *v, const SystemMetrics *m)
{
    if (v->major == 5) {
        switch (v->minor) {
        case 0: return "Windows 2000";
        case 1:
            // The tablet metric is tested first, so a system that reports both metrics is named
            // the Tablet PC Edition.
            if (m->tabletPc) return "Windows XP Tablet PC Edition";
            if (m->mediaCenter) return "Windows XP Media Center Edition";
            return "Windows XP";
        case 2: return "Windows Server 2003 family";
        }
        return "Unknown OS";
    }
    if (v->major == 6) {
        switch (v->minor) {
        case 0: return "Windows Vista";
        case 1: return "Windows 7";
        }
        return "Unknown Window 2000";
    }
    return "Unknown OS";
}

size_t describeSystem(const SystemVersion *v, const SystemMetrics *m,
                      char out[SYSTEM_DESCRIPTION_MAX + 1])
{
    const size_t size = SYSTEM_DESCRIPTION_MAX + 1;
    // platformId 2 is the NT family, and every other family gets no version name.
    if (v->platformId != 2) return text_copy(out, size, "Unknown OS");
    size_t n = text_copy(out, size, versionName(v, m));
    if (v->extended) {
        // productType 2 (domain controller) gets no edition text.
        if (v->productType == 1)
            n = text_append(out, size, v->suiteMask & 0x0200 ? " Home Edition" : " Professional");
        else if (v->productType == 3)
            n = text_append(out, size, " Server");
    }
    /* The record's own field need not be terminated: read no further than it. */
    char pack[sizeof v->servicePack + 1];
    memcpy(pack, v->servicePack, sizeof v->servicePack);
    pack[sizeof v->servicePack] = 0;
    // Example: "Windows XP Professional, Service Pack 2". An empty field adds nothing, and n stays
    // the length so far.
    if (pack[0]) {
        text_append(out, size, ", ");
        n = text_append(out, size, pack);
    }
    return n;
}

size_t productPageAddress(char *out, size_t size)
{
    text_copy(out, size, VENDOR_WEB_ADDRESS);
    text_append(out, size, "det.php?prog=");
    return text_append(out, size, "Lumora");
}

size_t supportMailAddress(const char *description, char *out, size_t size)
{
    text_copy(out, size, "mailto:");
    text_append(out, size, SUPPORT_MAIL_ADDRESS);
    // The body is not escaped, so the description's spaces go into the address as they are.
    text_append(out, size, "?subject=Lumora&body=" LUMORA_VERSION_TAG " ");
    return text_append(out, size, description);
}

size_t programDirsText(const char *installDir, const char *dataDir, char *out, size_t size)
{
    // The lines are separated with CR LF so the multi-line page text shows them on separate lines.
    text_copy(out, size, "Location of program:\r\n");
    text_append(out, size, installDir);
    text_append(out, size, "\r\n\r\n");
    text_append(out, size, "Where program stores user data:\r\n");
    return text_append(out, size, dataDir);
}
