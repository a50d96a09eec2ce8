/* report_files.cpp -- the progress report's files: their names, the links
** between the pages, and each file written whole under a temporary name. */
#include "progress/report.h"

#include <utility>

#include "os/os.h"

// Each byte of the UTF-8 form is tested on its own, so a non-ASCII letter becomes two or more
// escapes; only ASCII letters, digits and "-._~" pass through unchanged.
std::string progress_link_target(const std::string &fileName)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string utf8 = progress_utf8(fileName), out;
    for (unsigned char c : utf8) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back((char)c);
        } else {
            out.push_back('%');
            // The high four bits pick the first hex digit and the low four the second: a space
            // (0x20) gives "%20", a byte 0xC3 gives "%C3".
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

std::string progress_report_file_name(const char *learnerName, uint32_t slot,
                                      const ProgressClock &clock, const char *extension)
{
    std::string name = "Progress ";
    // A null name and an empty name are told apart: null means the all-learners report, empty
    // means a learner who has no name yet, shown by the slot counted from 1 (slot 0 gives "Learner
    // 1").
    if (!learnerName)
        name += "all learners";
    else if (!*learnerName)
        name += "Learner " + std::to_string(slot + 1);
    else
        for (const char *p = learnerName; *p; p++) {
            uint8_t b = (uint8_t)*p;
            // Bytes 0x80 and above pass unchanged, so Windows-1252 letters stay in the name; only
            // control bytes, DEL and the nine listed characters become "_".
            bool refused = b < 0x20 || b == 0x7F ||
                           std::string("<>:\"/\\|?*").find((char)b) != std::string::npos;
            name.push_back(refused ? '_' : (char)b);
        }
    // The date is the local day at clock.now through the clock's offset; a null extension adds
    // nothing, which is how callers get the bare base name.
    return name + " " + calendar_iso_date(clock.now, clock.utcOffsetMinutes) +
           (extension ? extension : "");
}

int progress_write_file(const char *path, const std::string &content)
{
    // The content goes to a separate file first, so path itself is only touched by the rename.
    std::string fresh = std::string(path) + " New";
    OsFile f = os_file_create(fresh.c_str());
    // Nothing was created, so there is nothing to delete.
    if (f == OS_NO_FILE) return 0;
    int written = os_file_write(f, content.data(), content.size());
    os_file_close(f);
    // On a failed write or a failed rename the temporary file is removed, and path keeps whatever
    // it held before.
    if (!written || !os_replace_file(fresh.c_str(), path)) {
        os_delete_file(fresh.c_str());
        return 0;
    }
    return 1;
}

int progress_write_report(const char *journalPath, const std::vector<ReportLearner> &learners,
                          const ProgressClock &clock, const char *folder, std::string *htmlPath,
                          HistoryScan *scan)
{
    ProgressHistory history;
    progress_history_read(&history, journalPath, scan);
    std::vector<LearnerProgress> figures;
    for (const ReportLearner &l : learners)
        figures.push_back(progress_learner(history, l.slot, l.name.c_str(), l.words, clock));
    // Exactly one learner names the files after that learner; zero or several learners give the
    // "all learners" name, with slot 0 unused.
    const char *name = learners.size() == 1 ? learners[0].name.c_str() : nullptr;
    uint32_t slot = learners.size() == 1 ? learners[0].slot : 0;
    std::string base = std::string(folder) + progress_report_file_name(name, slot, clock, "");
    *htmlPath = base + ".htm";
    // Both files are attempted even when the page fails, and *htmlPath is set before either write,
    // so it names the page's path whatever the result.
    int pageWritten = progress_write_file(htmlPath->c_str(), progress_report_html(figures, clock));
    int csvWritten =
        progress_write_file((base + ".csv").c_str(), progress_report_csv(figures, clock));
    return pageWritten && csvWritten;
}

/* Whether the all-learners page shows this learner: one who has answered
** (in the store or the journal), or the one the report was asked for. */
static bool hasAnswered(const LearnerProgress &p)
{
    // weeks is non-empty only when the journal holds a standing Correct or Incorrect answer for
    // the learner, while totalAnswers comes from the store's counters, so either source alone is
    // enough.
    return p.totalAnswers > 0 || !p.weeks.empty();
}

int progress_write_reports(const char *journalPath, const std::vector<ReportLearner> &learners,
                           uint32_t current, const ProgressClock &clock, const char *folder,
                           std::string *htmlPath, HistoryScan *scan)
{
    // Cleared first, so a return of 0 for an unknown slot leaves no stale path behind.
    htmlPath->clear();
    const ReportLearner *mine = nullptr;
    // With several learners on the same slot, the last of them is taken.
    for (const ReportLearner &l : learners)
        if (l.slot == current) mine = &l;
    if (!mine) return 0;

    ProgressHistory history;
    progress_history_read(&history, journalPath, scan);
    std::vector<LearnerProgress> all;
    size_t own = 0;
    for (const ReportLearner &l : learners) {
        LearnerProgress p = progress_learner(history, l.slot, l.name.c_str(), l.words, clock);
        // own records the index the current learner gets in all; that learner is pushed whatever
        // it has answered.
        if (&l == mine) own = all.size();
        if (&l == mine || hasAnswered(p)) all.push_back(std::move(p));
    }

    std::string ownName = progress_report_file_name(mine->name.c_str(), mine->slot, clock, "");
    std::string allName = progress_report_file_name(nullptr, 0, clock, "");
    // The same fallback as the file name gives an unnamed learner a visible label for the link
    // back.
    std::string shownName =
        mine->name.empty() ? "Learner " + std::to_string(mine->slot + 1) : mine->name;
    ReportLink toAll = {allName + ".htm", "All learners \xE2\x86\x92"};
    ReportLink toOwn = {ownName + ".htm", "\xE2\x86\x90 " + progress_utf8(shownName) + " only"};
    std::string base = folder;

    /* The current learner's figures serve both pages: moved out for the
    ** first and back for the second, never copied. */
    std::vector<LearnerProgress> one(1);
    // While swapped, all[own] holds a default-constructed LearnerProgress; nothing reads it before
    // the swap back below.
    std::swap(one[0], all[own]);
    // The && chain stops at the first failed write, so the files after it are not written at all.
    int ok =
        progress_write_file((base + ownName + ".htm").c_str(),
                            progress_report_html(one, clock, &toAll)) &&
        progress_write_file((base + ownName + ".csv").c_str(), progress_report_csv(one, clock));
    std::swap(one[0], all[own]);
    ok = ok &&
         progress_write_file((base + allName + ".htm").c_str(),
                             progress_report_html(all, clock, &toOwn)) &&
         progress_write_file((base + allName + ".csv").c_str(), progress_report_csv(all, clock));
    *htmlPath = base + ownName + ".htm";
    // *htmlPath names the current learner's page even when a write failed; ok is 1 only when all
    // four writes returned 1.
    return ok;
}
