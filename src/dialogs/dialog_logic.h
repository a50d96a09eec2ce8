/* dialog_logic.h -- what the Options, Word Details and About dialogs compute,
** kept free of the platform so that the native tests call it directly.
**
** The dialogs in this folder move these results in and out of their
** controls; nothing here touches a window. */
#ifndef LUMORA_DIALOG_LOGIC_H
#define LUMORA_DIALOG_LOGIC_H

#include <cstddef>
#include <cstdint>

#include "settings/settings.h"

/* The vendor's contacts, in this one place until the real ones are known. */
#define SUPPORT_MAIL_ADDRESS "support@tarnwick.example"
#define VENDOR_WEB_ADDRESS "https://www.tarnwick.example/"

enum {
    CELL_TEXT_SIZE = 12,         /* a statistics cell: "4294967295" and its terminator */
    WORD_COUNT_TEXT_SIZE = 20,   /* "4294967295 Words" and its terminator */
    SYSTEM_DESCRIPTION_MAX = 173 /* characters of the system description */
};

/* The transparency percentage shown for a stored alpha: 100 - alpha * 100 /
** 255, the division rounding down. An alpha outside 0..255 (a damaged
** settings file) is taken at the nearer end, so the field never shows a
** wrapped-around figure. */
uint32_t alphaToPercent(int32_t alpha);

/* The alpha stored for a percentage p: 255 for 0, ALPHA_MIN (5) for 100 or more, else
** (101 - p) * 255 / 100 rounding down. */
int32_t percentToAlpha(uint32_t p);

/* Reads the transparency field as an unsigned number: digits with optional
** spaces around them. Anything else reads as 0; a number too large for 32
** bits reads as the largest one, which is still "100 or more". */
uint32_t parsePercentText(const char *text);

/* The percentage cell of the statistics grid: correct * 100 / total rounded
** down, or 100 when total is 0. Computed in 64 bits, so a count above 42
** million still gives its true share. */
uint32_t gridPercent(uint32_t total, uint32_t correct);

/* Writes the word count "N Words" into out. Returns the length. */
size_t formatWordCount(uint32_t count, char out[WORD_COUNT_TEXT_SIZE]);

/* What the system's version query gave, in the platform's terms. */
struct SystemVersion {
    int32_t extended;      /* non-zero: productType and suiteMask are known */
    uint32_t platformId;   /* 2: the NT family */
    uint32_t major, minor; /* version numbers */
    uint32_t productType;  /* 1 workstation, 2 domain controller, 3 server */
    uint32_t suiteMask;    /* 0x0200: the personal (Home) edition */
    char servicePack[128]; /* "Service Pack 2", or empty; need not be terminated */
};

/* The two screen metrics that tell XP editions apart, non-zero when set. */
struct SystemMetrics {
    int32_t tabletPc;
    int32_t mediaCenter;
};

/* Writes the one-line description of the system into out (at most 173
** characters and a terminator): the version's name, then the edition after
** one space when the extended record is known, then ", " and the service
** pack when there is one; "Unknown OS" alone outside the NT family. Returns
** the length. */
size_t describeSystem(const SystemVersion *v, const SystemMetrics *m,
                      char out[SYSTEM_DESCRIPTION_MAX + 1]);

/* The product page: the vendor's web address, "det.php?prog=" and "Lumora".
** out holds size bytes. Returns the length. */
size_t productPageAddress(char *out, size_t size);

/* The support mail as an address for the shell: "mailto:", the support
** address, "?subject=Lumora&body=", the version without its dot ("v11"), a
** space and the system description, nothing escaped. out holds size bytes.
** Returns the length. */
size_t supportMailAddress(const char *description, char *out, size_t size);

/* The "Prog Dirs" page: where the program is and where it keeps its data,
** each directory under its own heading. out holds size bytes. Returns the
** length. */
size_t programDirsText(const char *installDir, const char *dataDir, char *out, size_t size);

#endif
