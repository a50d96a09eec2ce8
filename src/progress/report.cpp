/* report.cpp -- the progress report's HTML page and CSV table. */
#include "progress/report.h"

#include <algorithm>
#include <cstdio>


/* Unicode of the bytes 0x80 .. 0x9F; 0 where Windows-1252 has no character. */
static const uint16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Encodes one code point as UTF-8 bytes. Only one-, two- and three-byte forms exist here because
// every value passed in comes from a byte or the Windows-1252 table, so it stays below 0x10000.
// Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
static void appendCodePoint(std::string *out, uint32_t c)
{
    // ASCII passes through as a single byte.
    if (c < 0x80) {
        out->push_back((char)c);
    } else if (c < 0x800) {
        out->push_back((char)(0xC0 | c >> 6));
        out->push_back((char)(0x80 | (c & 0x3F)));
    } else {
        out->push_back((char)(0xE0 | c >> 12));
        out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (c & 0x3F)));
    }
}

// Converts up to n bytes of Windows-1252 text to UTF-8 and appends them, stopping early at a NUL
// byte. Bytes 0xA0 to 0xFF keep their own value as a code point, as in Windows-1252. Bytes 0x80 to
// 0x9F go through CP1252_HIGH. Undefined bytes, DEL and control bytes other than tab, LF and CR
// become U+FFFD.
void progress_append_utf8(std::string *out, const char *text, size_t n)
{
    // The text[i] test lets callers pass a fixed-size, NUL-padded buffer with n as its capacity.
    for (size_t i = 0; i < n && text[i]; i++) {
        uint8_t b = (uint8_t)text[i];
        uint32_t c = b;
        if (b >= 0x80 && b < 0xA0)
            c = CP1252_HIGH[b - 0x80];
        else if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F)
            c = 0;
        // A zero here means either an undefined table entry or a rejected control byte. Both end
        // up as U+FFFD.
        appendCodePoint(out, c ? c : 0xFFFD);
    }
}

// Whole-string form of progress_append_utf8. An embedded NUL still ends the conversion.
std::string progress_utf8(const std::string &cp1252)
{
    std::string out;
    progress_append_utf8(&out, cp1252.data(), cp1252.size());
    return out;
}

// Escapes the five HTML-special characters so the text can go into both element content and quoted
// attribute values. Working byte by byte is enough: UTF-8 lead and continuation bytes are all 0x80
// or above, so they never match these ASCII cases and pass through unchanged.
void progress_append_escaped(std::string *out, const std::string &utf8)
{
    for (char ch : utf8) {
        switch (ch) {
        case '&': *out += "&amp;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case '"': *out += "&quot;"; break;
        case '\'': *out += "&#39;"; break;
        default: out->push_back(ch);
        }
    }
}

// Writes one CSV field. It is quoted only when it holds a comma, quote, CR or LF, and each quote
// inside is doubled. Example: 5"x becomes "5""x" and a,b becomes "a,b". A plain word is copied as
// is.
void progress_append_csv_field(std::string *out, const std::string &utf8)
{
    // An empty string has none of these characters, so it is written as an empty, unquoted field.
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        *out += utf8;
        return;
    }
    out->push_back('"');
    for (char ch : utf8) {
        // A quote is written twice: once here and once by the push_back after it.
        if (ch == '"') out->push_back('"');
        out->push_back(ch);
    }
    out->push_back('"');
}

// Display name of a status, also used as the CSV Status column.
const char *progress_status_name(WordStatus status)
{
    static const char *const NAMES[STATUS_COUNT] = {"New", "Learning", "Known", "Review"};
    // The cast to unsigned makes a negative value out of range too, so any value outside
    // 0..STATUS_COUNT-1 yields an empty string instead of reading past NAMES.
    return (unsigned)status < STATUS_COUNT ? NAMES[status] : "";
}

/* -- small formatting helpers ---------------------------------------------- */

/* Windows-1252 text, converted and escaped. */
static void appendText(std::string *out, const std::string &cp1252)
{
    // Input is Windows-1252 and must be converted before escaping, because the escape step assumes
    // UTF-8.
    progress_append_escaped(out, progress_utf8(cp1252));
}

/* A count with thousands separators: "12,345". */
static std::string count(uint64_t n)
{
    // A comma goes before each digit whose count of remaining digits, itself included, is a
    // multiple of three. For "12345", that is i = 2, giving "12,345". Values below 1,000 get none.
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

/* Correct of answers as a whole percentage, "–" without answers. */
static std::string percent(uint64_t correct, uint64_t answers)
{
    // Without answers there is no ratio, so the page shows a dash placeholder instead of dividing
    // by zero.
    if (answers == 0) return "\xE2\x80\x93";
    // Rounds 100*correct/answers half up using integers only. Example: 2 of 3 gives (400 + 3) / 6
    // = 67, so "67%".
    return std::to_string((correct * 200 + answers) / (answers * 2)) + "%";
}

// Formats a duration in milliseconds as seconds with one decimal, or the dash placeholder when
// negative, which marks no measured time.
static std::string seconds(int32_t ms)
{
    if (ms < 0) return "\xE2\x80\x93";
    char buf[32];
    // Rounds to whole tenths before dividing. Example: 1249 ms gives (1249 + 50) / 100 = 12
    // tenths, shown as "1.2 s". Widening to int64 keeps the +50 from overflowing near INT32_MAX.
    snprintf(buf, sizeof buf, "%.1f s", (double)(((int64_t)ms + 50) / 100) / 10.0);
    return buf;
}

// Every SVG coordinate and the share widths go through this, so the markup always has one decimal
// place.
static std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

/* A day of the report's year as "12 Nov", of another year as "12 Nov 2025". */
static std::string seenDate(int64_t t, const ProgressClock &clock)
{
    // PROGRESS_NEVER marks a word never seen, shown as the dash placeholder.
    if (t == PROGRESS_NEVER) return "\xE2\x80\x93";
    // Starts with the form that includes the year and swaps to the short form only if the years
    // match.
    std::string shown = calendar_medium_date(t, clock.utcOffsetMinutes);
    // The year is taken from the first four characters of the ISO date, with both dates in the
    // report's UTC offset. A date near New Year is therefore judged in the learner's local time.
    std::string year = calendar_iso_date(t, clock.utcOffsetMinutes).substr(0, 4);
    if (calendar_iso_date(clock.now, clock.utcOffsetMinutes).substr(0, 4) == year)
        shown = calendar_short_date(t, clock.utcOffsetMinutes);
    return shown;
}

// The class suffixes match the c-* and b-* rules in PAGE_STYLE. The index is used without a range
// check, so it must be a valid status.
static const char *statusClass(WordStatus s)
{
    static const char *const CLASSES[STATUS_COUNT] = {"new", "learning", "known", "review"};
    return CLASSES[s];
}

/* -- charts ---------------------------------------------------------------- */

enum {
    // All chart sizes are in SVG viewBox units, not pixels. The page CSS scales each chart to its
    // figure's width.
    CHART_W = 480,
    CHART_H = 210,
    CHART_LEFT = 40,
    CHART_RIGHT = 12,
    CHART_TOP = 14,
    CHART_BOTTOM = 28,
    CHART_LABELS = 6,        /* at most this many week labels under a chart */
    PRINT_COLUMNS_FROM = 30, /* longer word tables print in three columns */
};

// The drawing area inside the chart margins: 428 by 168 units by default. SVG y grows downward, so
// base() is the y of the zero line and values are drawn upward from it.
struct Plot {
    double left = CHART_LEFT, top = CHART_TOP;
    double width = CHART_W - CHART_LEFT - CHART_RIGHT;
    double height = CHART_H - CHART_TOP - CHART_BOTTOM;
    double base() const { return top + height; }
};

// Opens a chart's svg element. The label is inserted without escaping, so callers pass fixed text.
static void openChart(std::string *out, const char *label)
{
    *out += "<svg viewBox=\"0 0 " + std::to_string(CHART_W) + " " + std::to_string(CHART_H) +
            "\" role=\"img\" aria-label=\"";
    *out += label;
    *out += "\">";
}

/* Horizontal grid lines with their labels at the left. */
static void gridLines(std::string *out, const Plot &p, int steps, double stepValue,
                      const char *suffix)
{
    // Draws steps + 1 lines, from the base (i = 0) to the top (i = steps). The label of line i is
    // stepValue * i, rounded to a whole count.
    for (int i = 0; i <= steps; i++) {
        // The +4 on the label's y lowers the text so it sits roughly centred on its line.
        double y = p.base() - p.height * i / steps;
        *out += "<line class=\"grid\" x1=\"" + num(p.left) + "\" x2=\"" + num(p.left + p.width) +
                "\" y1=\"" + num(y) + "\" y2=\"" + num(y) + "\"/>";
        *out += "<text class=\"ylab\" x=\"" + num(p.left - 6) + "\" y=\"" + num(y + 4) + "\">" +
                count((uint64_t)(stepValue * i + 0.5)) + suffix + "</text>";
    }
}

/* Week labels under the chart: the last week and every k-th before it. */
static void weekLabels(std::string *out, const std::vector<WeekProgress> &weeks,
                       const ProgressClock &clock, double (*xOf)(const Plot &, size_t, size_t),
                       const Plot &p)
{
    // The step is ceil(n / CHART_LABELS), so no more than six labels appear. Example: n = 10 gives
    // every = 2, labelling weeks 9, 7, 5, 3 and 1. Counting back from the end means the latest
    // week always has a label.
    size_t n = weeks.size();
    size_t every = (n + CHART_LABELS - 1) / CHART_LABELS;
    // With no weeks, n is 0 and the loop body never runs, so every = 0 is never used as a step.
    for (size_t back = 0; back < n; back += every) {
        size_t i = n - 1 - back;
        *out += "<text class=\"xlab\" x=\"" + num(xOf(p, i, n)) + "\" y=\"" + num(p.base() + 18) +
                "\">" + calendar_short_date(weeks[i].start, clock.utcOffsetMinutes) + "</text>";
    }
}

// Spreads the points from the left edge to the right edge. A single week is centred, which also
// avoids dividing by n - 1 = 0.
static double pointX(const Plot &p, size_t i, size_t n)
{
    return n == 1 ? p.left + p.width / 2 : p.left + p.width * (double)i / (double)(n - 1);
}

// Puts each bar at the centre of one of n equal slots. Example: n = 4 puts the bars at 1/8, 3/8,
// 5/8 and 7/8 of the width.
static double barX(const Plot &p, size_t i, size_t n)
{
    return p.left + p.width * ((double)i + 0.5) / (double)n;
}

// Draws weekly known-word counts as a filled area under a line on a rounded scale. weeks must not
// be empty, because weeks.back() is read; learnerSection checks this before calling.
static void knownChart(std::string *out, const std::vector<WeekProgress> &weeks,
                       const ProgressClock &clock)
{
    openChart(out, "Words known per week");
    Plot p;
    // The inset keeps the first and last points, and their 3.5-unit dots, 8 units inside the ends
    // of the grid lines.
    p.left += 8;
    p.width -= 16;
    uint32_t most = 0;
    for (const WeekProgress &w : weeks)
        most = std::max(most, w.known);
    /* Four steps of 1, 2 or 5 times a power of ten. */
    uint64_t step = 1;
    // Picks the smallest of 1, 2, 5, 10, 20, 50, ... whose four steps reach the largest count.
    // Example: most = 37 fails 4, 8 and 20, then takes 10, so the scale tops out at 40. If most is
    // 0, step stays 1.
    for (uint64_t scale = 1;; scale *= 10) {
        if (scale * 4 >= most) {
            step = scale;
            break;
        }
        if (scale * 2 * 4 >= most) {
            step = scale * 2;
            break;
        }
        if (scale * 5 * 4 >= most) {
            step = scale * 5;
            break;
        }
    }
    double top = (double)step * 4;
    gridLines(out, p, 4, (double)step, "");
    std::string points;
    for (size_t i = 0; i < weeks.size(); i++) {
        // Since top is at least most, every point lies between the base and the top of the plot.
        double y = p.base() - p.height * weeks[i].known / top;
        points += (i ? " " : "") + num(pointX(p, i, weeks.size())) + "," + num(y);
    }
    // The polygon runs from the base under the first point, along the data, and back down under
    // the last point. That closes the shaded area beneath the line.
    size_t n = weeks.size();
    *out += "<polygon class=\"area\" points=\"" + num(pointX(p, 0, n)) + "," + num(p.base()) + " " +
            points + " " + num(pointX(p, n - 1, n)) + "," + num(p.base()) + "\"/>";
    *out += "<polyline class=\"line\" points=\"" + points + "\"/>";
    // Dots are left out for long ranges, where they would overlap.
    if (n <= 26)
        for (size_t i = 0; i < n; i++)
            *out += "<circle class=\"dot\" cx=\"" + num(pointX(p, i, n)) + "\" cy=\"" +
                    num(p.base() - p.height * weeks[i].known / top) + "\" r=\"3.5\"/>";
    // The current count is printed above the last point. It is clamped to p.top + 8 so the label
    // stays inside the chart when the point is at the top.
    double lastY = p.base() - p.height * weeks.back().known / top;
    *out += "<text class=\"value\" x=\"" + num(pointX(p, n - 1, n)) + "\" y=\"" +
            num(std::max(lastY - 9, p.top + 8)) + "\">" + count(weeks.back().known) + "</text>";
    weekLabels(out, weeks, clock, pointX, p);
    *out += "</svg>";
}

// Draws each week's share of correct answers as a bar on a fixed 0 to 100% scale, with grid lines
// every 25%. weeks must not be empty, because the slot width divides by n.
static void accuracyChart(std::string *out, const std::vector<WeekProgress> &weeks,
                          const ProgressClock &clock)
{
    openChart(out, "Accuracy per week");
    Plot p;
    gridLines(out, p, 4, 25, "%");
    size_t n = weeks.size();
    double slot = p.width / (double)n;
    // Bars fill 68% of their slot but are capped at 34 units, so a few weeks don't produce very
    // wide bars.
    double bar = std::min(slot * 0.68, 34.0);
    for (size_t i = 0; i < n; i++) {
        double x = barX(p, i, n) - bar / 2;
        const WeekProgress &w = weeks[i];
        // A week without answers gets a 2-unit stub on the base line instead of a bar. This tells
        // it apart from weeks the chart does not cover and avoids dividing by zero.
        if (w.answers == 0) {
            *out += "<rect class=\"none\" x=\"" + num(x) + "\" y=\"" + num(p.base() - 2) +
                    "\" width=\"" + num(bar) + "\" height=\"2\"/>";
            continue;
        }
        // Bar height is the correct share of the full plot height. For example, 30 of 40 correct
        // gives 0.75 * 168 = 126 units.
        double h = p.height * w.correct / w.answers;
        *out += "<rect class=\"bar\" x=\"" + num(x) + "\" y=\"" + num(p.base() - h) +
                "\" width=\"" + num(bar) + "\" height=\"" + num(h) + "\" rx=\"2\"><title>" +
                calendar_medium_date(w.start, clock.utcOffsetMinutes) + ": " + count(w.correct) +
                " of " + count(w.answers) + " correct</title></rect>";
        // Percent labels appear only for up to 12 bars, since more would not fit above narrow
        // bars.
        if (n <= 12)
            *out += "<text class=\"value\" x=\"" + num(barX(p, i, n)) + "\" y=\"" +
                    num(std::max(p.base() - h - 5, p.top + 8)) + "\">" +
                    percent(w.correct, w.answers) + "</text>";
    }
    // Uses barX so the week labels sit under the bar centres, not at the line-chart positions.
    weekLabels(out, weeks, clock, barX, p);
    *out += "</svg>";
}

/* -- the page -------------------------------------------------------------- */

static const char PAGE_STYLE[] = R"(
:root{--ink:#1e293b;--muted:#64748b;--line:#e2e8f0;--panel:#f8fafc;--accent:#4f46e5;
--known:#16a34a;--learning:#2563eb;--review:#ea580c;--new:#94a3b8}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:#eef2f7;color:var(--ink);
font:15px/1.45 "Segoe UI",system-ui,-apple-system,Roboto,"Helvetica Neue",Arial,sans-serif;
-webkit-print-color-adjust:exact;print-color-adjust:exact}
.learner{max-width:980px;margin:24px auto;background:#fff;border-radius:14px;
box-shadow:0 1px 3px rgba(15,23,42,.08),0 8px 24px rgba(15,23,42,.05);padding:28px 32px 20px}
.top{display:flex;justify-content:space-between;align-items:flex-end;gap:16px;
border-bottom:3px solid var(--accent);padding-bottom:12px;margin-bottom:18px}
h1{font-size:28px;line-height:1.15;margin:0;overflow-wrap:anywhere}
.kicker{color:var(--accent);font-weight:600;font-size:12px;letter-spacing:.08em;text-transform:uppercase}
.date{color:var(--muted);white-space:nowrap}
h2{font-size:16px;margin:22px 0 10px}
.cards{display:grid;grid-template-columns:repeat(4,1fr);gap:12px}
.card{background:var(--panel);border:1px solid var(--line);border-left:5px solid var(--c);
border-radius:10px;padding:10px 14px}
.card b{display:block;font-size:30px;line-height:1.1}
.card span{color:var(--muted);font-size:13px}
.c-known{--c:var(--known)}.c-learning{--c:var(--learning)}.c-review{--c:var(--review)}.c-new{--c:var(--new)}
.shares{display:flex;height:10px;border-radius:5px;overflow:hidden;background:var(--line);margin:12px 0 10px}
.shares i{display:block;background:var(--c)}
.figures{display:flex;flex-wrap:wrap;gap:6px 28px;color:var(--muted);font-size:14px}
.figures b{color:var(--ink)}
.charts{display:grid;grid-template-columns:1fr 1fr;gap:14px;margin-top:18px}
figure{margin:0;border:1px solid var(--line);border-radius:10px;padding:10px 12px 6px}
figcaption{font-weight:600;font-size:14px;margin-bottom:4px}
svg{display:block;width:100%;height:auto}
svg text{font-family:inherit;font-size:11px;fill:var(--muted)}
.ylab{text-anchor:end}.xlab{text-anchor:middle}
.value{text-anchor:middle;font-weight:600;fill:var(--ink)}
.grid{stroke:var(--line);stroke-width:1}
.area{fill:var(--known);fill-opacity:.12}
.line{fill:none;stroke:var(--known);stroke-width:2.5;stroke-linejoin:round;stroke-linecap:round}
.dot{fill:#fff;stroke:var(--known);stroke-width:2}
.bar{fill:var(--accent)}.none{fill:var(--line)}
.empty{color:var(--muted);font-style:italic;margin:8px 0}
.practise{list-style:none;margin:0;padding:0;display:flex;flex-wrap:wrap;gap:8px}
.practise li{border:1px solid #fed7aa;background:#fff7ed;border-radius:999px;padding:3px 12px 3px 14px}
.practise b{overflow-wrap:anywhere}
.practise span{color:var(--review);font-size:13px;margin-left:6px}
table{width:100%;border-collapse:collapse;font-size:14px}
th{text-align:left;color:var(--muted);font-weight:600;font-size:12px;text-transform:uppercase;
letter-spacing:.04em;border-bottom:2px solid var(--line);padding:6px 8px}
td{border-bottom:1px solid var(--line);padding:5px 8px;vertical-align:middle}
td.w{font-weight:600;overflow-wrap:anywhere}
.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.l{white-space:nowrap;color:var(--muted)}
tbody tr:nth-child(even){background:var(--panel)}
.badge{display:inline-block;border-radius:999px;padding:1px 9px;font-size:12px;font-weight:600;white-space:nowrap}
.b-known{background:#dcfce7;color:#166534}.b-learning{background:#dbeafe;color:#1e40af}
.b-review{background:#ffedd5;color:#9a3412}.b-new{background:#f1f5f9;color:#475569}
.short{display:none}
.rule{color:var(--muted);font-size:12px;border-top:1px solid var(--line);margin-top:18px;padding-top:10px}
.rule p{margin:0 0 4px}
@media (max-width:680px){
body{background:#fff;font-size:15px}
.learner{margin:0;border-radius:0;box-shadow:none;padding:16px 14px}
.learner+.learner{border-top:8px solid #eef2f7}
.top{display:block}h1{font-size:24px}
.cards{grid-template-columns:repeat(2,1fr);gap:8px}
.card b{font-size:26px}
.charts{grid-template-columns:1fr}
svg text{font-size:13px}
thead{display:none}
table,tbody,tr,td{display:block}
tr{display:grid;grid-template-columns:repeat(4,1fr);gap:2px 8px;padding:8px 4px;border-bottom:1px solid var(--line)}
td{border:0;padding:0}
td.w{grid-column:1/4;font-size:16px}
td.s{text-align:right}
td.a::before,td.c::before,td.l::before,td.m::before{display:block;font-size:11px;color:var(--muted);font-weight:400}
td.a::before{content:"Attempts"}td.c::before{content:"Correct"}
td.l::before{content:"Last seen"}td.m::before{content:"Median"}
td.n{text-align:left}
}
.switch{max-width:980px;margin:16px auto -8px;padding:0 8px;font-size:14px}
.switch a{color:var(--accent);font-weight:600}
@page{margin:10mm}
@media print{
.switch{display:none}
body{background:#fff;font-size:10pt}
.learner{max-width:none;margin:0;padding:0;border-radius:0;box-shadow:none}
.learner+.learner{break-before:page}
h1{font-size:20pt}.kicker{font-size:8pt}.top{margin-bottom:8px;padding-bottom:6px;border-bottom-width:2px}
h2{font-size:10.5pt;margin:9px 0 5px;break-after:avoid}
.cards{gap:6px}.card{padding:3px 9px;border-left-width:4px}.card b{font-size:16pt}.card span{font-size:8.5pt}
.shares{margin:6px 0 5px;height:6px}.figures{font-size:8.5pt}
.charts{margin-top:8px;gap:8px}
figure{padding:4px 8px 2px;break-inside:avoid}figcaption{font-size:9pt;margin:0}
figure svg{max-height:40mm}
.practise{gap:4px}.practise li{padding:0 8px;font-size:8.5pt}.practise span{font-size:7.5pt}
.many{columns:3;column-gap:4mm}
table{font-size:9pt}th{font-size:7.5pt;padding:2px 6px}td{padding:1.5px 6px}
.many table{table-layout:fixed;font-size:7pt;line-height:1.15}
.many th{font-size:6pt;text-transform:none;letter-spacing:0;padding:1px 2px;white-space:nowrap;overflow:hidden}
.many td{padding:.5px 2px}
.many th:nth-child(1){width:26%}.many th:nth-child(2){width:18%}
.many th:nth-child(3),.many th:nth-child(4){width:11%}
.many th:nth-child(5){width:19%}.many th:nth-child(6){width:15%}
.many .long{display:none}.many .short{display:inline}
.many td.l,.many .n{overflow:hidden}.many td.l,.many th:nth-child(5){padding-left:5px}
tr{break-inside:avoid}
.badge{display:inline;font-size:6.5pt;padding:0 4px}.many .badge{font-size:6pt;padding:0 3px}
.rule{font-size:7.5pt;margin-top:8px;padding-top:5px;break-inside:avoid}
}
)";

// Appends one learner's section: a header, status cards with a share bar and figures, the two
// charts, the words to practise, the full word table and a footer that explains the statuses.
static void learnerSection(std::string *out, const LearnerProgress &p, const ProgressClock &clock)
{
    // A learner without a name is shown by its zero-based index plus one, for example "Learner 1".
    std::string name = p.name.empty() ? "Learner " + std::to_string(p.learner + 1) : p.name;
    *out += "<section class=\"learner\">\n<header class=\"top\"><div>"
            "<div class=\"kicker\">Progress report</div><h1>";
    appendText(out, name);
    *out += "</h1></div><div class=\"date\">" +
            calendar_long_date(clock.now, clock.utcOffsetMinutes) + "</div></header>\n";

    // Cards and share segments follow this order, not the enum order. LABELS is parallel to ORDER,
    // so the two must be reordered together.
    static const WordStatus ORDER[STATUS_COUNT] = {WORD_KNOWN, WORD_LEARNING, WORD_REVIEW,
                                                   WORD_NEW};
    static const char *const LABELS[STATUS_COUNT] = {"words known", "learning", "to review", "new"};
    size_t total = p.words.size();
    *out += "<div class=\"cards\">";
    // Card counts come from p.statusCount, not from counting p.words. The two are expected to
    // agree.
    for (int i = 0; i < STATUS_COUNT; i++)
        *out += std::string("<div class=\"card c-") + statusClass(ORDER[i]) + "\"><b>" +
                count(p.statusCount[ORDER[i]]) + "</b><span>" + LABELS[i] + "</span></div>";
    *out += "</div>\n<div class=\"shares\" role=\"img\" aria-label=\"Shares of the " +
            count(total) + " words\">";
    // Skipping an empty list avoids dividing by zero, and skipping zero counts avoids empty
    // segments. The widths of the segments drawn add up to 100%.
    for (WordStatus s : ORDER)
        if (total && p.statusCount[s])
            *out += std::string("<i class=\"c-") + statusClass(s) +
                    "\" style=\"width:" + num(100.0 * p.statusCount[s] / (double)total) +
                    "%\"></i>";
    *out += "</div>\n<div class=\"figures\"><span>This week: <b>" + count(p.weekAnswers) +
            "</b> answers, <b>" + percent(p.weekCorrect, p.weekAnswers) +
            "</b> correct</span><span>Overall: <b>" + count(p.totalAnswers) + "</b> answers, <b>" +
            percent(p.totalCorrect, p.totalAnswers) +
            "</b> correct</span><span>Words in the list: <b>" + count(total) +
            "</b></span></div>\n";

    *out += "<div class=\"charts\"><figure><figcaption>Words known per week</figcaption>";
    // Both charts need at least one week, so with no weeks each figure gets a note instead.
    if (p.weeks.empty())
        *out += "<p class=\"empty\">No answers yet.</p>";
    else
        knownChart(out, p.weeks, clock);
    *out += "</figure><figure><figcaption>Accuracy per week</figcaption>";
    if (p.weeks.empty())
        *out += "<p class=\"empty\">No answers yet.</p>";
    else
        accuracyChart(out, p.weeks, clock);
    *out += "</figure></div>\n";

    *out += "<h2>Words to practise</h2>";
    if (p.practise.empty()) {
        *out += "<p class=\"empty\">No word missed in the last " + std::to_string(PRACTISE_DAYS) +
                " days.</p>\n";
    } else {
        *out += "<ul class=\"practise\">";
        // Entries of p.practise are indices into p.words and must be in range.
        for (uint32_t i : p.practise) {
            *out += "<li><b>";
            appendText(out, p.words[i].text);
            *out += "</b><span>missed " + count(p.words[i].recentMisses) +
                    (p.words[i].recentMisses == 1 ? " time" : " times") + "</span></li>";
        }
        *out += "</ul>\n";
    }

    *out += "<h2>All words</h2>";
    // An empty word list gets a note instead of an empty table.
    if (p.words.empty()) {
        *out += "<p class=\"empty\">The word list is empty.</p>\n";
    } else {
        /* A short list stays one table when printed: three columns of a
        ** few rows each would split the header from its rows. */
        *out += p.words.size() > PRINT_COLUMNS_FROM ? "<div class=\"words many\">"
                                                    : "<div class=\"words\">";
        *out += "<table><thead><tr><th>Word</th><th>Status</th>"
                "<th class=\"n\"><span class=\"long\">Attempts</span><span "
                "class=\"short\">Tries</span></th>"
                "<th class=\"n\"><span class=\"long\">Correct</span><span "
                "class=\"short\">Right</span></th>"
                "<th><span class=\"long\">Last seen</span><span class=\"short\">Seen</span></th>"
                "<th class=\"n\">Median</th></tr></thead><tbody>\n";
        // The cell classes a, c, l and m give the narrow-screen CSS its captions for each value,
        // since that layout hides the table header.
        for (const WordProgress &w : p.words) {
            *out += "<tr><td class=\"w\">";
            appendText(out, w.text);
            *out += std::string("</td><td class=\"s\"><span class=\"badge b-") +
                    statusClass(w.status) + "\">" + progress_status_name(w.status) +
                    "</span></td><td class=\"n a\">" + count(w.attempts) +
                    "</td><td class=\"n c\">" + count(w.correct) + "</td><td class=\"l\">" +
                    seenDate(w.lastSeen, clock) + "</td><td class=\"n m\">" + seconds(w.medianMs) +
                    "</td></tr>\n";
        }
        *out += "</tbody></table></div>\n";
    }

    *out += "<footer class=\"rule\"><p><b>Known</b>: the last 3 answers correct, each within "
            "3 seconds, on at least 2 different days. <b>Review</b>: was known, then missed, "
            "read slowly or not seen for 30 days. <b>Learning</b>: answered, not yet known. "
            "<b>New</b>: never answered.</p><p>Attempts and correct answers count every answer "
            "since the word was added; the median is that of the correct answers' times. "
            "Skipped words are not counted.</p></footer>\n</section>\n";
}

// Builds a complete HTML document with the styles inline and one section per learner. If link is
// given, a link to a sibling file is placed above the sections.
std::string progress_report_html(const std::vector<LearnerProgress> &learners,
                                 const ProgressClock &clock, const ReportLink *link)
{
    std::string out;
    // Reserves about 230 bytes per word on top of a fixed base to cut down reallocation. It is
    // only an estimate; the string still grows as needed.
    out.reserve(4096 + learners.size() * 512);
    for (const LearnerProgress &p : learners)
        out.reserve(out.capacity() + p.words.size() * 230);
    std::string title = "Progress report";
    // The learner's name goes into the title only when the report has exactly one learner. It uses
    // the same fallback as learnerSection.
    if (learners.size() == 1)
        title += " \xE2\x80\x94 " +
                 progress_utf8(learners[0].name.empty()
                                   ? "Learner " + std::to_string(learners[0].learner + 1)
                                   : learners[0].name);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"Lumora\">\n<title>";
    // The title is converted to UTF-8 above and escaped here, so a name with special characters
    // can't break out of the title element.
    progress_append_escaped(&out, title);
    out += " \xE2\x80\x94 " + calendar_long_date(clock.now, clock.utcOffsetMinutes) +
           "</title>\n<style>";
    out += PAGE_STYLE;
    out += "</style>\n</head>\n<body>\n";
    // A null link omits the navigation bar. The print CSS hides it in any case.
    if (link) {
        out += "<nav class=\"switch\"><a href=\"";
        // Escaping makes the target safe to use inside the quoted href attribute.
        progress_append_escaped(&out, progress_link_target(link->fileName));
        out += "\">";
        progress_append_escaped(&out, link->text);
        out += "</a></nav>\n";
    }
    for (const LearnerProgress &p : learners)
        learnerSection(&out, p, clock);
    out += "</body>\n</html>\n";
    return out;
}

// Builds a CSV table with one row per word per learner, CRLF line endings and a header row, with
// all text converted to UTF-8.
std::string progress_report_csv(const std::vector<LearnerProgress> &learners,
                                const ProgressClock &clock)
{
    // The header's column order must match the order in which each row's fields are written below.
    std::string out = "\xEF\xBB\xBF"
                      "Learner,Word,Status,Attempts,Correct,Last seen,Median time (ms)\r\n";
    for (const LearnerProgress &p : learners) {
        // The name is converted once per learner. Unlike the HTML page, an empty name stays an
        // empty field rather than becoming "Learner N".
        std::string name = progress_utf8(p.name);
        for (const WordProgress &w : p.words) {
            progress_append_csv_field(&out, name);
            out.push_back(',');
            progress_append_csv_field(&out, progress_utf8(w.text));
            // Status names and plain integers never contain a comma, quote or line break, so they
            // skip progress_append_csv_field. Numbers use std::to_string instead of count, because
            // count's thousands separators would split the field.
            out += std::string(",") + progress_status_name(w.status) + "," +
                   std::to_string(w.attempts) + "," + std::to_string(w.correct) + ",";
            // A word never seen leaves this field empty. Dates are ISO in the report's UTC offset,
            // which keeps them sortable.
            if (w.lastSeen != PROGRESS_NEVER)
                out += calendar_iso_date(w.lastSeen, clock.utcOffsetMinutes);
            out.push_back(',');
            // A negative median, meaning no measured time, also leaves its field empty. Otherwise
            // the raw milliseconds are written without rounding.
            if (w.medianMs >= 0) out += std::to_string(w.medianMs);
            out += "\r\n";
        }
    }
    return out;
}
