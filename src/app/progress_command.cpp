/* progress_command.cpp -- command 2005: the progress report, written into
** the data folder's "Reports" folder and opened with the default browser. */
#include "app/app.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "os/os.h"
#include "progress/report.h"
#include "tutor/engine.h"

void runProgressReport(HWND hwnd)
{
    char folder[PATH_SIZE];
    text_copy(folder, sizeof folder, g_app.dataDir);
    text_append(folder, sizeof folder, "Reports");
    int made = os_make_dir(folder);
    text_append(folder, sizeof folder, "\\");
    std::string journal = std::string(g_app.dataDir) + HISTORY_FILE_NAME;

    /* The store is read under its lock; the journal, the figures and the
    ** files take no lock at all. A large store takes a moment. */
    HCURSOR was = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    std::vector<ReportLearner> learners;
    copyReportLearners(&learners);
    std::string page;
    int written = made && progress_write_reports(journal.c_str(), learners, currentUserSlot(),
                                                 calendar_now(), folder, &page, nullptr);
    SetCursor(was);
    if (!written) {
        std::string message = "The progress report could not be written into ";
        message += folder;
        MessageBoxA(hwnd, message.c_str(), "Lumora", MB_OK | MB_ICONWARNING);
        return;
    }
    ShellExecuteA(nullptr, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
