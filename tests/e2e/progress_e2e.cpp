/* progress_e2e.cpp -- the answer journal and the progress report, worked
** through the program: a session of answers and Skips, the report command
** and its files, the journal after the exit, and a damaged journal at the
** start. */
#include "driver.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "resources/resource.h"

/* -- the journal as the driver reads it ------------------------------------- */

static uint32_t crc32(const uint8_t *p, size_t n)
{
    // Reflected CRC-32: each byte is XORed into the low end, then eight shifts each XOR in the
    // polynomial only when the bit shifted out was 1, because `0u - (c & 1)` is all ones for an
    // odd c and zero for an even one; the result is inverted at the end.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Reads records from the front until the first damaged one and returns those read; *sound is true
// only when the header, every record and the file length all check out.
std::vector<JournalRecord> readJournal(const std::string &path, bool *sound)
{
    enum { HEADER = 64, RECORD = 184 };
    std::vector<uint8_t> b = readBytes(path);
    std::vector<JournalRecord> out;
    // The header must carry the magic, version 1, a record size of 184 and, at byte 60, the CRC of
    // its first 60 bytes; a file failing any of these yields no records at all.
    bool ok = b.size() >= HEADER && memcmp(b.data(), "LHISTORY", 8) == 0 && word32(b, 8) == 1 &&
              word32(b, 12) == RECORD && word32(b, 60) == crc32(&b[0], 60);
    for (size_t off = HEADER; ok && off + RECORD <= b.size(); off += RECORD) {
        const uint8_t *r = &b[off];
        // Each record keeps the CRC of its first 180 bytes in its last four; a mismatch ends the
        // walk but keeps the records already read.
        if (word32(b, off + 180) != crc32(r, 180)) {
            ok = false;
            break;
        }
        JournalRecord j;
        // The time is 64 bits stored as two 32-bit words, the low one first.
        j.time = (int64_t)((uint64_t)word32(b, off) | (uint64_t)word32(b, off + 4) << 32);
        j.responseMs = word32(b, off + 8);
        j.learner = r[12];
        j.verdict = r[13];
        // The word field is 64 bytes and the name 100; strnlen stops at the first NUL or the
        // field's end, so a full field needs no terminator.
        j.word.assign((const char *)r + 16, strnlen((const char *)r + 16, 64));
        j.name.assign((const char *)r + 80, strnlen((const char *)r + 80, 100));
        out.push_back(j);
    }
    // A trailing partial record makes the file unsound. The check runs only after ok, so a file
    // shorter than the header never reaches the subtraction.
    ok = ok && (b.size() - HEADER) % RECORD == 0;
    if (sound) *sound = ok;
    return out;
}

// Counts the learner's non-Skip verdicts still standing once undos and resets are applied. For
// example, Correct on "a", Skip on "a", then Undo on "a" removes the Skip and leaves 1.
uint64_t journalAnswers(const std::vector<JournalRecord> &records, uint32_t learner)
{
    /* Per word, the verdicts still standing: an undo takes back the newest,
    ** a reset all of the learner's. */
    std::map<std::string, std::vector<uint8_t>> standing;
    for (const JournalRecord &r : records) {
        if (r.learner != learner) continue;
        // Records of other learners were skipped above, so clearing the whole map drops only this
        // learner's verdicts.
        if (r.verdict == J_RESET) standing.clear();
        // An undo pops the newest verdict of its word, a Skip included; an undo with nothing
        // standing is ignored.
        if (r.verdict == J_UNDO && !standing[r.word].empty()) standing[r.word].pop_back();
        if (r.verdict == J_CORRECT || r.verdict == J_INCORRECT || r.verdict == J_SKIP)
            standing[r.word].push_back(r.verdict);
    }
    uint64_t n = 0;
    for (const auto &w : standing)
        for (uint8_t v : w.second)
            n += v != J_SKIP;
    return n;
}

/* -- helpers ---------------------------------------------------------------- */

/* The files of the Reports folder whose names match pattern. */
static std::vector<std::string> reportFiles(const std::string &dir, const char *pattern)
{
    std::vector<std::string> out;
    WIN32_FIND_DATAA f;
    // Returns bare file names without the folder; the result is empty when nothing matches or the
    // folder is missing.
    HANDLE h = FindFirstFileA((dir + "Reports\\" + pattern).c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return out;
    do
        out.push_back(f.cFileName);
    while (FindNextFileA(h, &f));
    FindClose(h);
    return out;
}

/* One CSV line split into its fields (RFC 4180 quoting). */
static std::vector<std::string> csvFields(const std::string &line)
{
    // Starts with one empty field, so an empty line gives one empty field and "a," gives "a" and
    // "".
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote yields one quote character, and a comma is kept as
            // text. For example, a,"b,""c""" splits into a and b,"c".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back().push_back('"');
                i++;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    return out;
}

static std::vector<std::vector<std::string>> readCsv(const std::string &path)
{
    std::vector<uint8_t> b = readBytes(path);
    std::string text(b.begin(), b.end());
    std::vector<std::vector<std::string>> rows;
    // Drops a leading UTF-8 byte-order mark so that the first header field compares as plain text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        rows.push_back(csvFields(text.substr(at, end - at)));
        // Rows end at CRLF; a final CRLF moves `at` to the end, so no empty last row is added.
        at = end + 2;
    }
    return rows;
}

static std::string todayIso()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char s[16];
    // Gives the local date as YYYY-MM-DD, the form the report file names carry.
    snprintf(s, sizeof s, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    return s;
}

/* -- tests ------------------------------------------------------------------ */

/* A session of answers and Skips, each judged a while after its word was
** painted; then the report command. The journal holds every judgement in
** order with its word and time; the report's CSV and page show exactly the
** answers given; the program goes on answering with the browser asked to
** open the page; the exit leaves the journal and its " Bak" copy alike. */
static void testProgressReport()
{
    Program p;
    std::string dir = freshFolder("progress");
    // Earlier reports are removed so that the file counts below are exact.
    for (const std::string &f : reportFiles(dir, "*"))
        DeleteFileA((dir + "Reports\\" + f).c_str());
    if (!launch(p, dir, true)) return;

    // Twelve judgements: 6 Correct, 4 Incorrect and 2 Skip, so answers ends at 10 and correct at
    // 6.
    static const char SESSION[] = "CCICSIICSCCI";     /* Correct, Incorrect, Skip */
    std::map<std::string, std::pair<int, int>> given; /* word: attempts, correct */
    std::vector<std::pair<uint8_t, std::string>> order;
    int answers = 0, correct = 0;
    for (const char *a = SESSION; *a; a++) {
        settledShot(p); /* the word is painted */
        // Waiting at least 350 ms after the paint is what lets each record's time be checked
        // against a floor of 300 ms.
        Sleep(350);
        StoreView before = readStore(dir);
        clickButton(p, *a == 'C' ? HIT_CORRECT : *a == 'I' ? HIT_INCORRECT : HIT_SKIP);
        if (*a == 'S') {
            // A Skip changes no counter, so the store diff cannot name its word; the record's word
            // is therefore not compared.
            order.push_back({J_SKIP, ""});
            continue;
        }
        Change c = diffStore(before, readStore(dir), 0);
        check(c.slots == 1 && c.attempts == 1, "each answer counts once", "'%s'", c.word.c_str());
        given[c.word].first++;
        given[c.word].second += *a == 'C';
        order.push_back({*a == 'C' ? J_CORRECT : J_INCORRECT, c.word});
        answers++;
        correct += *a == 'C';
    }

    bool sound = false;
    std::vector<JournalRecord> j = readJournal(dir + "LHistory.lbf", &sound);
    check(sound && j.size() == order.size(), "the journal holds every judgement at once",
          "%u records for %u", (unsigned)j.size(), (unsigned)order.size());
    for (size_t i = 0; i < j.size() && i < order.size(); i++) {
        bool same = j[i].verdict == order[i].first && j[i].learner == 0 &&
                    (order[i].first == J_SKIP || j[i].word == order[i].second);
        bool timed = j[i].responseMs >= 300 && j[i].responseMs < 20000;
        if (!check(same && timed, "each record names its verdict, word and time",
                   "record %u: verdict %u '%s' %u ms", (unsigned)i, j[i].verdict, j[i].word.c_str(),
                   j[i].responseMs))
            break;
    }
    time_t now = time(nullptr);
    // The first record must be under ten minutes old and the last no later than five seconds ahead
    // of now.
    check(!j.empty() && j.front().time > now - 600 && j.back().time <= now + 5,
          "records are stamped with the time of the answer");

    command(p, CMD_PROGRESS_REPORT);
    std::string today = todayIso();
    std::vector<std::string> all =
        reportFiles(dir, ("Progress all learners " + today + ".*").c_str());
    // This pattern matches both the learner's CSV and the all-learners CSV, so it should find
    // exactly two.
    std::vector<std::string> csvs = reportFiles(dir, ("Progress *" + today + ".csv").c_str());
    check(all.size() == 2 && csvs.size() == 2,
          "the command writes the learner's and all learners' page and CSV", "%u and %u",
          (unsigned)all.size(), (unsigned)csvs.size());
    std::string own;
    for (const std::string &f : csvs)
        if (f.find("all learners") == std::string::npos) own = f;
    std::vector<std::vector<std::string>> rows = readCsv(dir + "Reports\\" + own);
    int sumA = 0, sumC = 0, wrong = 0, words = 0;
    // Row 0 is the header. A row without seven fields counts as wrong. Fields 1 to 5 are read as
    // the word, its status, attempts, correct answers and the date.
    for (size_t i = 1; i < rows.size(); i++) {
        const std::vector<std::string> &r = rows[i];
        if (r.size() != 7) {
            wrong++;
            continue;
        }
        words++;
        int a = atoi(r[3].c_str()), c = atoi(r[4].c_str());
        sumA += a;
        sumC += c;
        auto g = given.find(r[1]);
        bool answered = g != given.end();
        // An answered word must match the attempts and correct answers given, read "Learning" and
        // carry today's date; any other word must show 0 attempts and "New".
        wrong += answered ? a != g->second.first || c != g->second.second || r[2] != "Learning" ||
                                r[5] != today
                          : a != 0 || r[2] != "New";
    }
    check(!rows.empty() && rows[0].size() == 7 && rows[0][0] == "Learner" &&
              rows[0][6] == "Median time (ms)",
          "the CSV starts with its header row");
    check(words == (int)readStore(dir).usedCount() && wrong == 0 && sumA == answers &&
              sumC == correct,
          "its rows are every word with the answers given", "%d rows, %d wrong, %d/%d of %d/%d",
          words, wrong, sumC, sumA, correct, answers);
    // The page shares the CSV's name with .htm in place of .csv.
    std::string page = own.substr(0, own.size() - 4) + ".htm";
    std::vector<uint8_t> b = readBytes(dir + "Reports\\" + page);
    std::string html(b.begin(), b.end());
    char overall[80];
    snprintf(overall, sizeof overall, "Overall: <b>%d</b> answers", answers);
    check(html.find(overall) != std::string::npos && html.find("<svg ") != std::string::npos &&
              html.find("href=\"Progress%20all%20learners%20" + today + ".htm\"") !=
                  std::string::npos,
          "the page shows the figures, its charts and the link to all learners");

    /* The page went to the browser; the program answers on. */
    StoreView before = readStore(dir);
    clickButton(p, HIT_CORRECT);
    check(diffStore(before, readStore(dir), 0).attempts == 1, "the program answers on");
    check(closeProgram(p), "and ends normally");
    j = readJournal(dir + "LHistory.lbf", &sound);
    // Adds the one answer given after the report: 13 records and 11 answers that count.
    check(sound && j.size() == order.size() + 1 && journalAnswers(j, 0) == (uint64_t)answers + 1,
          "after the exit the journal holds exactly the judgements given");
    check(readBytes(dir + "LHistory.lbf Bak") == readBytes(dir + "LHistory.lbf"),
          "the exit leaves its \" Bak\" copy");
}

/* A damaged journal at the start is set aside as "LHistory.lbf Bad"; the
** copy of the last exit carries on and the program works as ever. */
static void testDamagedJournal()
{
    std::string dir = freshFolder("damaged_journal");
    // With no journal and no copies, the first run starts a fresh journal, and its exit leaves a
    // copy holding these two answers.
    DeleteFileA((dir + "LHistory.lbf").c_str());
    DeleteFileA((dir + "LHistory.lbf Bak").c_str());
    DeleteFileA((dir + "LHistory.lbf Bad").c_str());
    Program p;
    if (!launch(p, dir, true)) return;
    clickButton(p, HIT_CORRECT);
    clickButton(p, HIT_INCORRECT);
    if (!closeProgram(p)) return;
    std::vector<uint8_t> store = readBytes(dir + "LUDB.lbf");

    // Five hundred bytes of 'A' fail the header's magic check.
    std::vector<uint8_t> junk(500, 0x41);
    writeBytes(dir + "LHistory.lbf", junk);
    Program q;
    // false because this is the second start, which has no welcome.
    if (!launch(q, dir, false)) return;
    check(readBytes(dir + "LHistory.lbf Bad") == junk, "the damaged journal is set aside whole");
    clickButton(q, HIT_CORRECT);
    bool sound = false;
    std::vector<JournalRecord> j = readJournal(dir + "LHistory.lbf", &sound);
    // Three records: the two from the copy of the last exit plus the new answer.
    check(sound && j.size() == 3 && journalAnswers(j, 0) == 3,
          "the copy of the last exit carries on and takes the new answer", "%u records",
          (unsigned)j.size());
    check(closeProgram(q), "the program ends normally");
    // The store saved after the first run is the baseline, so the junk journal must have changed
    // no counter.
    StoreView before{store}, after = readStore(dir);
    check(diffStore(before, after, 0).attempts == 1, "the store only gained the new answer");
}

// The list ends with a null entry.
const DriverTest g_progressTests[] = {
    {"progress_report", testProgressReport},
    {"damaged_journal", testDamagedJournal},
    {nullptr, nullptr},
};
