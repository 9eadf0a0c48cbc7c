// View > Watch: the process on show read again every two seconds on a worker thread, and
// only the cells that changed painted again.
#include "app/main_dialog.h"

#include <algorithm>
#include <cstring>

#include "res/resource_ids.h"

namespace {

// How often the window looks whether a reading has come in; the readings themselves
// are two seconds apart.
constexpr UINT kWatchBeatMs = 100;
constexpr auto kWatchPeriod = std::chrono::seconds(2);
// Pages compared at once before they are looked at one by one.
constexpr DWORD kCompareBlock = 256;

} // namespace

void CMainDialog::SetWatching(bool watching) {
    m_watching = watching;
    if (m_hWnd != nullptr) {
        if (watching) {
            // The first reading comes a period after the picture that is on show now.
            m_watchStarted = std::chrono::steady_clock::now();
            SetTimer(kWatchTimerId, kWatchBeatMs);
        } else {
            KillTimer(kWatchTimerId);
        }
    }
    CheckResidencyMenus();
}

void CMainDialog::OnViewWatch() {
    SetWatching(!m_watching);
}

void CMainDialog::WatchTick() {
    if (m_watchJob.valid()) {
        if (m_watchJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        WindowReading reading = m_watchJob.get();
        // A reading of a process or window no longer on show is of no use.
        const ProcessEntry* shown = m_processTable.GetProcessEntry(m_addressMap.m_processIndex);
        if (m_watching && shown != nullptr && shown->m_processId == m_watchPid &&
            m_processTable.GetAddressWindow() == m_watchWindow)
            ApplyReading(reading);
    }
    if (!m_watching) {
        KillTimer(kWatchTimerId);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const ProcessEntry* shown = m_processTable.GetProcessEntry(m_addressMap.m_processIndex);
    if (shown == nullptr || now - m_watchStarted < kWatchPeriod)
        return;
    m_watchStarted = now;
    m_watchPid = shown->m_processId;
    m_watchWindow = m_processTable.GetAddressWindow();
    const DWORD pages = m_addressMap.GetPageCount();
    m_watchJob = std::async(std::launch::async, [pid = m_watchPid, window = m_watchWindow, pages] {
        WindowReading reading;
        CProcessTable::ReadWindow(pid, window, pages, &reading);
        return reading;
    });
}

DWORD CMainDialog::ApplyReading(WindowReading& reading) {
    if (reading.ended) {
        // As Refresh does for an ended process, the map keeps its last picture.
        SetWatching(false);
        return 0;
    }
    const PageFlags* words = m_addressMap.GetPageFlags();
    const DWORD count = m_addressMap.GetPageCount();
    if (words == nullptr || reading.flags.size() != count || reading.residency.size() != count)
        return 0;
    m_processTable.TakeMappingNames(std::move(reading.names));
    // Residency changes the picture only while it colours the map.
    std::vector<BYTE>& values = m_residency.Values();
    const bool residency = m_byResidency && values.size() == count;
    const bool known = reading.residencyCode == 0;
    const bool wholeMap = residency && known != m_residency.Known();
    const auto differs = [&](DWORD page) {
        return words[page] != reading.flags[page] ||
               (residency && values[page] != reading.residency[page]);
    };
    DWORD changed = 0;
    for (DWORD block = 0; block < count; block += kCompareBlock) {
        const DWORD end = std::min(count, block + kCompareBlock);
        if (std::memcmp(words + block, reading.flags.data() + block,
                        (end - block) * sizeof(PageFlags)) == 0 &&
            (!residency || std::memcmp(values.data() + block, reading.residency.data() + block,
                                       end - block) == 0))
            continue;
        for (DWORD page = block; page < end;) {
            if (!differs(page)) {
                ++page;
                continue;
            }
            DWORD last = page + 1;
            while (last < count && differs(last))
                ++last;
            if (residency)
                std::copy(reading.residency.begin() + page, reading.residency.begin() + last,
                          values.begin() + page);
            changed += last - page;
            m_addressMap.UpdatePages(page, last - page, reading.flags.data() + page);
            page = last;
        }
    }
    if (residency) {
        m_residency.SetKnown(known, reading.residencyWhy);
        if (wholeMap)
            m_addressMap.SetColouring(&m_residency);
    }
    if (m_shownPage)
        ShowPageContents(*m_shownPage);
    return changed;
}
