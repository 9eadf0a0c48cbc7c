// View > Watch: the process on show read again every two seconds on a worker thread, and
// only the cells that changed painted again.
#include "app/main_dialog.h"

#include <string>

#include "res/resource_ids.h"

void CMainDialog::OnViewWatch() {
    m_document.SetWatching(!m_document.IsWatching());
}

void CMainDialog::WatchTick() {
    const DWORD pid = m_document.ProcessId();
    // A reading that takes longer than a period is not doubled: the next beat starts one.
    if (!m_document.IsWatching() || pid == 0 || m_watchJob.IsRunning())
        return;
    // The last reading's memory serves this one.
    std::shared_ptr<WatchReading> next =
        m_spareReading ? std::move(m_spareReading) : std::make_shared<WatchReading>();
    next->processId = pid;
    next->window = Shown().window;
    next->whole = m_document.IsWhole();
    next->order = m_document.Order();
    next->withResidency = m_document.ColoursByResidency();
    next->reading.framesWhat = m_document.FramesWanted();
    next->layout.framesWhat = next->reading.framesWhat;
    m_watchJob.Start(
        m_hWnd, kWatchProgressMessage, kWatchDoneMessage,
        [pages = m_addressMap.GetPageCount(),
         pageSize = m_processTable.GetPageSize()](WatchReading& result, CJobContext&) {
            if (result.whole)
                ReadProcessLayout(result.processId, pageSize, result.order, result.withResidency,
                                  &result.layout);
            else
                CProcessTable::ReadWindow(result.processId, result.window, pages, &result.reading);
        },
        std::move(next));
}

LRESULT CMainDialog::OnWatchRead(WPARAM cancelled, LPARAM) {
    std::shared_ptr<WatchReading> taken = m_watchJob.Take();
    if (!taken)
        return 0;
    // A reading of a process or window (or layout) no longer on show is of no use.
    const DWORD pid = taken->processId;
    bool ended = false;
    if (!cancelled && m_document.IsWatching() && pid == m_document.ProcessId() &&
        taken->whole == m_document.IsWhole()) {
        if (taken->whole)
            m_document.TakeLayoutReading(taken->layout);
        else if (taken->window == Shown().window)
            m_document.TakeReading(taken->reading);
        ended = !m_document.IsWatching();
    }
    m_spareReading = std::move(taken);
    if (ended)
        MessageBox(("Watching stopped: process " + std::to_string(pid) + " has ended.").c_str(),
                   nullptr, MB_OK);
    return 0;
}
