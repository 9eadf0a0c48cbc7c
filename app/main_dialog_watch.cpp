// View > Watch: the process on show read again every two seconds on a worker thread, and
// only the cells that changed painted again.
#include "app/main_dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "res/resource_ids.h"

namespace {

constexpr UINT kWatchPeriodMs = 2000;
// Pages compared at once before they are looked at one by one: few enough that where a few
// pages in a hundred change, most blocks are passed over whole.
constexpr DWORD kCompareBlock = 32;

} // namespace

void CMainDialog::SetWatching(bool watching) {
    m_watching = watching;
    if (m_hWnd != nullptr) {
        // The first reading comes a period after the picture that is on show now.
        if (watching)
            SetTimer(kWatchTimerId, kWatchPeriodMs);
        else
            KillTimer(kWatchTimerId);
    }
    CheckResidencyMenus();
}

void CMainDialog::OnViewWatch() {
    SetWatching(!m_watching);
}

void CMainDialog::WatchTick() {
    const ProcessEntry* shown = m_processTable.GetProcessEntry(m_shown.process);
    // A reading that takes longer than a period is not doubled: the next beat starts one.
    if (!m_watching || shown == nullptr || m_watchJob.IsRunning())
        return;
    m_watchPid = shown->m_processId;
    m_watchWindow = m_shown.window;
    const DWORD pages = m_addressMap.GetPageCount();
    m_watchJob.Start(m_hWnd, kWatchProgressMessage, kWatchDoneMessage,
                     [this, pid = m_watchPid, window = m_watchWindow, pages](CJobContext&) {
                         CProcessTable::ReadWindow(pid, window, pages, &m_watchReading);
                     });
}

LRESULT CMainDialog::OnWatchRead(WPARAM cancelled, LPARAM) {
    // A reading of a process or window no longer on show is of no use.
    const ProcessEntry* shown = m_processTable.GetProcessEntry(m_shown.process);
    if (!cancelled && m_watching && shown != nullptr && shown->m_processId == m_watchPid &&
        m_shown.window == m_watchWindow)
        ApplyReading(m_watchReading);
    return 0;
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
    AddressScan& scan = reading.scan;
    if (words == nullptr || pageSize == 0 || scan.words.size() != count ||
        reading.residency.size() != count)
        return 0;
    std::vector<CAddressMap::PageRun> runs;
    // The stretches of the walk give every page's word, so where they are the same as those
    // on show no word changed. Otherwise the pages whose word changed, block by block: most
    // blocks are passed over whole.
    const bool walkKept = scan.walk == m_addressMap.GetScan().walk;
    for (DWORD block = 0; !walkKept && block < count; block += kCompareBlock) {
        const DWORD end = std::min(count, block + kCompareBlock);
        if (std::memcmp(words + block, scan.words.data() + block,
                        (end - block) * sizeof(PageFlags)) != 0)
            AddRuns(runs, block, end, [&](DWORD page) { return words[page] != scan.words[page]; });
    }
    // Residency changes the picture only while it colours the map, and only on committed
    // pages: the stretches of the reading that are committed are compared.
    std::vector<BYTE>& values = m_residency.Values();
    const bool residency = m_byResidency && values.size() == count;
    const bool known = reading.residencyCode == 0;
    const bool wholeMap = residency && known != m_residency.Known();
    if (residency) {
        for (std::size_t i = 0; i + 1 < scan.walk.size(); ++i) {
            const ULONGLONG from = scan.walk[i].offset / pageSize;
            const DWORD first = static_cast<DWORD>(std::min<ULONGLONG>(from, count));
            const DWORD end =
                static_cast<DWORD>(std::min<ULONGLONG>(scan.walk[i + 1].offset / pageSize, count));
            if (first >= end || !(scan.words[first] & PF_COMMITTED))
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
    // The reading is the scan on show from now on: its names too.
    m_addressMap.UpdateScan(scan, runs);
    if (residency) {
        m_residency.SetKnown(known, reading.residencyWhy);
        if (wholeMap)
            m_addressMap.SetColouring(&m_residency);
    }
    if (m_shownPage)
        ShowPageContents(*m_shownPage);
    return changed;
}
