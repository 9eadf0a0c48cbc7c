// View > Watch: the process on show read again every two seconds on a worker thread, and
// only the cells that changed painted again.
#include "app/main_dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "res/resource_ids.h"

namespace {

// How often the window looks whether a reading has come in; the readings themselves
// are two seconds apart.
constexpr UINT kWatchBeatMs = 100;
constexpr auto kWatchPeriod = std::chrono::seconds(2);
// Pages compared at once before they are looked at one by one: few enough that where a few
// pages in a hundred change, most blocks are passed over whole.
constexpr DWORD kCompareBlock = 32;

} // namespace

void CMainDialog::SetWatching(bool watching) {
    m_watching = watching;
    if (m_hWnd != nullptr) {
        if (watching) {
            // The first reading comes a period after the picture that is on show now.
            m_watchStarted = std::chrono::steady_clock::now();
            SetTimer(kWatchTimer, kWatchBeatMs);
        } else {
            KillTimer(kWatchTimer);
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
        KillTimer(kWatchTimer);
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

namespace {

// Appends the runs of pages in [first, end) for which differs holds.
template <typename Differs>
void AddRuns(std::vector<CAddressMap::PageRun>& runs, DWORD first, DWORD end,
             const Differs& differs) {
    for (DWORD page = first; page < end;) {
        if (!differs(page)) {
            ++page;
            continue;
        }
        DWORD last = page + 1;
        while (last < end && differs(last))
            ++last;
        runs.push_back({page, last - page});
        page = last;
    }
}

// The runs in address order, those that overlap or touch made one.
std::vector<CAddressMap::PageRun> Merged(std::vector<CAddressMap::PageRun> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CAddressMap::PageRun> merged;
    for (const CAddressMap::PageRun& run : runs) {
        if (!merged.empty() && run.first <= merged.back().first + merged.back().count) {
            const DWORD end =
                std::max(merged.back().first + merged.back().count, run.first + run.count);
            merged.back().count = end - merged.back().first;
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

} // namespace

DWORD CMainDialog::ApplyReading(WindowReading& reading) {
    if (reading.ended) {
        // As Refresh does for an ended process, the map keeps its last picture.
        SetWatching(false);
        return 0;
    }
    const PageFlags* words = m_addressMap.GetPageFlags();
    const DWORD count = m_addressMap.GetPageCount();
    const DWORD pageSize = m_processTable.GetPageSize();
    if (words == nullptr || pageSize == 0 || reading.flags.size() != count ||
        reading.residency.size() != count)
        return 0;
    std::vector<CAddressMap::PageRun> runs;
    // Pages whose word changed, block by block: most blocks are passed over whole.
    for (DWORD block = 0; block < count; block += kCompareBlock) {
        const DWORD end = std::min(count, block + kCompareBlock);
        if (std::memcmp(words + block, reading.flags.data() + block,
                        (end - block) * sizeof(PageFlags)) != 0)
            AddRuns(runs, block, end,
                    [&](DWORD page) { return words[page] != reading.flags[page]; });
    }
    // Residency changes the picture only while it colours the map, and only on committed
    // pages: the regions of the reading that are committed are compared.
    std::vector<BYTE>& values = m_residency.Values();
    const bool residency = m_byResidency && values.size() == count;
    const bool known = reading.residencyCode == 0;
    const bool wholeMap = residency && known != m_residency.Known();
    if (residency) {
        for (std::size_t i = 0; i + 1 < reading.names.size(); ++i) {
            const ULONGLONG from = reading.names[i].offset / pageSize;
            const DWORD first = static_cast<DWORD>(std::min<ULONGLONG>(from, count));
            const DWORD end = static_cast<DWORD>(
                std::min<ULONGLONG>(reading.names[i + 1].offset / pageSize, count));
            if (first >= end || !(reading.flags[first] & PF_COMMITTED))
                continue;
            for (DWORD block = first; block < end; block += kCompareBlock) {
                const DWORD stop = std::min(end, block + kCompareBlock);
                if (std::memcmp(values.data() + block, reading.residency.data() + block,
                                stop - block) != 0)
                    AddRuns(runs, block, stop,
                            [&](DWORD page) { return values[page] != reading.residency[page]; });
            }
        }
    }
    runs = Merged(std::move(runs));
    DWORD changed = 0;
    for (const CAddressMap::PageRun& run : runs) {
        changed += run.count;
        if (values.size() == count)
            std::copy_n(reading.residency.begin() + run.first, run.count,
                        values.begin() + run.first);
    }
    m_addressMap.UpdatePages(runs, reading.flags.data());
    m_processTable.TakeMappingNames(std::move(reading.names));
    if (residency) {
        m_residency.SetKnown(known, reading.residencyWhy);
        if (wholeMap)
            m_addressMap.SetColouring(&m_residency);
    }
    if (m_shownPage)
        ShowPageContents(*m_shownPage);
    return changed;
}
