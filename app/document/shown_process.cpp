#include "app/document/shown_process.h"

#include <iterator>

#include <algorithm>

#include "inventory/address_windows.h"
#include "inventory/layout_residency.h"
#include "inventory/snapshot_compare.h"

CShownProcess::CShownProcess(CProcessTable& table, CAddressMap& map) : m_table(table), m_map(map) {
    // The tables are made from the mappings the scan on show found.
    m_symbols.SetMappings(&m_map.GetScan().regions);
}

void CShownProcess::AddView(CShownProcessView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CShownProcess::RemoveView(CShownProcessView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CShownProcess::UpdateAllViews(UINT hint, CShownProcessView* sender) {
    // A view may add or remove views while it updates: each is told from a copy of the list.
    const std::vector<CShownProcessView*> views = m_views;
    for (CShownProcessView* view : views) {
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnUpdate(sender, hint);
    }
}

DWORD CShownProcess::ProcessId() const {
    const ProcessEntry* entry =
        m_shown.process >= 0 ? m_table.GetProcessEntry(m_shown.process) : nullptr;
    return entry != nullptr ? entry->m_processId : 0;
}

const SnapshotComparison* CShownProcess::Comparison() const {
    return m_comparing ? m_changes.Comparison() : nullptr;
}

std::shared_ptr<const SnapshotComparison> CShownProcess::SharedComparison() const {
    return m_comparing ? m_changes.Shared() : nullptr;
}

const CCellColouring* CShownProcess::Colouring() const {
    if (m_comparing)
        return &m_changes;
    if (m_frameColours)
        return &m_frames;
    return m_byResidency ? &m_residency : nullptr;
}

DWORD CShownProcess::FramesWanted() const {
    // Each of the kernel's files costs as much a frame as the pagemap a page many times over,
    // so a reading asks only for what colours the map; the hover says what that reading gave.
    return m_frameColours ? FrameColoursNeed(*m_frameColours) : 0;
}

bool CShownProcess::CanCompare() const {
    const DWORD shown = ProcessId();
    return m_snapshot != nullptr && shown != 0 &&
           (m_snapshotOpened || m_snapshot->processId == shown);
}

std::string CShownProcess::WhereText(ULONGLONG address) const {
    const Region* region = Scan().regions.At(address);
    return m_symbols.Line(address, region != nullptr ? std::string_view(region->name) : "");
}

const std::string& CShownProcess::WhereText(ULONGLONG address, std::string_view mapping) const {
    return m_symbols.Line(address, mapping);
}

void CShownProcess::SetSymbolsWindow(HWND window, UINT doneMessage) {
    m_symbols.SetNotifyWindow(window, doneMessage);
}

void CShownProcess::SymbolsLoaded() {
    if (m_symbols.Loaded())
        UpdateAllViews(SHOWN_SYMBOLS);
}

std::vector<DWORD> CShownProcess::CellsOf(const std::vector<ULONGLONG>& addresses) const {
    const ULONGLONG pageSize = m_table.GetPageSize();
    std::vector<DWORD> pages;
    // Whole Process marks the cells of the addresses.
    if (const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr) {
        for (const ULONGLONG address : addresses) {
            std::uint32_t cell = 0;
            if (layout->CellOf(address, &cell))
                pages.push_back(cell);
        }
        return pages;
    }
    for (const ULONGLONG address : addresses) {
        if (pageSize != 0 && address - m_shown.window < kAddressWindowSize)
            pages.push_back(static_cast<DWORD>((address - m_shown.window) / pageSize));
    }
    return pages;
}

std::vector<DWORD> CShownProcess::MarkedPages() const {
    // Values kept by a snapshot are too many to list: its pages with a value left are marked.
    if (m_narrowing.IsStarted() && m_narrowing.Current().IsSnapshot())
        return CellsOf(m_narrowing.Current().snapshot->Pages());
    return CellsOf(m_hits.Addresses());
}

void CShownProcess::ApplyColouring(bool repaint) {
    const CCellColouring* colouring = Colouring();
    if (m_map.m_hWnd != nullptr && (repaint || m_map.GetColouring() != colouring))
        m_map.SetColouring(colouring);
}

std::vector<DWORD> CShownProcess::DroppedPages() const {
    return m_searchProcess != 0 ? CellsOf(m_narrowing.Dropped()) : std::vector<DWORD>{};
}

void CShownProcess::ApplyMarks() {
    // A map that never showed marks is left alone: it would only be painted again.
    if (m_searchProcess != 0 || !m_map.GetMarkedPages().empty())
        m_map.SetMarkedPages(MarkedPages());
    if (m_searchProcess != 0 || !m_map.GetDroppedPages().empty())
        m_map.SetDroppedPages(DroppedPages());
}

void CShownProcess::ReadResidency(LONG row) {
    std::vector<BYTE>& values = m_residency.Values();
    if (const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr) {
        std::string why;
        const ProcessEntry* entry = m_table.GetProcessEntry(row);
        const bool read = entry != nullptr &&
                          ReadLayoutResidency(entry->m_processId, *layout, &values, &why) == 0;
        m_residency.SetKnown(read, why);
        return;
    }
    values.assign(m_table.GetPageCount(), PAGE_RESIDENCY_UNKNOWN);
    std::string why;
    const bool read = m_table.ReadResidency(row, values.data(), &why) == 0;
    m_residency.SetKnown(read, why);
}

void CShownProcess::ReadFrames(LONG row) {
    std::vector<PAGE_FRAME>& values = m_frames.Values();
    const ProcessEntry* entry = m_table.GetProcessEntry(row);
    std::string why;
    PageFramesFound found;
    bool read = false;
    if (const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr) {
        read = entry != nullptr && ReadLayoutFrames(entry->m_processId, *layout, FramesWanted(),
                                                    &values, &found, &why) == 0;
    } else {
        values.assign(m_table.GetPageCount(), PAGE_FRAME());
        read = m_table.ReadFrames(row, FramesWanted(), values.data(), &found, &why) == 0;
    }
    m_frames.Update();
    m_frames.SetKnown(read, why, found);
}

void CShownProcess::ReadColouring(LONG row) {
    if (m_frameColours)
        ReadFrames(row);
    else if (m_byResidency)
        ReadResidency(row);
}

int CShownProcess::ShowProcess(LONG row) {
    UINT hint = 0;
    const int loaded = Load(row, &hint);
    UpdateAllViews(hint);
    return loaded;
}

int CShownProcess::ShowProcessThrough(LONG row, ULONGLONG window) {
    m_whole = false;
    m_table.SetAddressWindow(window);
    return ShowProcess(row);
}

int CShownProcess::ShowProcessWhole(LONG row) {
    m_whole = true;
    return ShowProcess(row);
}

int CShownProcess::OpenProcess(LONG row) {
    // One listing tells both: how large the user space is, and where the memory begins.
    RegionList list;
    if (m_table.ListRegions(row, &list) != 0 || list.regions.empty())
        return ShowProcessThrough(row, 0);
    if (OpensWhole(list))
        return ShowProcessWhole(row);
    return ShowProcessThrough(row, WindowBaseOf(list.regions.front().start));
}

bool CShownProcess::ShowProcessOfId(DWORD processId) {
    LONG row = m_table.FindProcessRow(processId);
    if (row < 0) {
        RefreshProcesses();
        row = m_table.FindProcessRow(processId);
    }
    if (row < 0)
        return false;
    if (row != m_shown.process)
        OpenProcess(row);
    return true;
}

int CShownProcess::Load(LONG row, UINT* changed) {
    const ProcessEntry* entry = m_table.GetProcessEntry(row);
    const DWORD id = entry != nullptr ? entry->m_processId : 0;
    const DWORD before = ProcessId();
    const ULONGLONG window = m_table.GetAddressWindow();
    UINT& hint = *changed;
    // Read before the load, so that the pictures are painted once, in the colours on show.
    if (!m_whole)
        ReadColouring(row);
    // A comparison goes on through the window loaded when it is of the same process.
    if (m_comparing) {
        if (id != 0 && id == m_comparedProcess) {
            m_changes.SetComparison(m_changes.Shared(), window);
        } else {
            m_comparing = false;
            hint |= SHOWN_COMPARISON | SHOWN_COLOURING;
        }
    }
    ApplyColouring();
    const int loaded =
        m_whole ? m_map.LoadWholeProcess(&m_table, row, m_order) : m_map.LoadProcess(&m_table, row);
    m_changes.SetLayout(m_whole ? m_map.GetLayout() : nullptr);
    // The whole process's cells are known only once laid out: their residency follows.
    if (m_whole && loaded == 0 && (m_byResidency || m_frameColours)) {
        ReadColouring(row);
        ApplyColouring(true);
    }
    // A map that could not be loaded goes on showing what it showed.
    if (loaded == 0) {
        hint |= id != before || m_shown.process < 0 ? SHOWN_PROCESS : SHOWN_SCAN;
        if (m_map.GetScan().window != m_shown.window)
            hint |= SHOWN_WINDOW;
        m_shown = {row, m_map.GetScan().window};
        // The tables of the process on show, and only of it.
        m_symbols.SetProcess(id);
    }
    // A search's hits follow their process, and are marked where they fall in the window.
    if (m_searchProcess != 0 && m_searchProcess != id) {
        m_searchProcess = 0;
        m_searching = false;
        m_hits = HitRows();
        m_narrowing.Clear();
        m_shownPasses.clear();
        m_currentHit = -1;
        hint |= SHOWN_HITS;
    }
    ApplyMarks();
    return loaded;
}

PageFlags CShownProcess::PageWord(DWORD offset) const {
    if (!m_whole)
        return m_map.GetPageFlagsAt(offset);
    const RegionList& regions = m_map.GetScan().regions;
    const Region* region = regions.At(m_shown.window + offset);
    return region != nullptr ? region->flags : PF_FREE;
}

void CShownProcess::ShowWhole(bool whole) {
    if (whole == m_whole && (!whole || m_map.GetLayout() != nullptr))
        return;
    m_whole = whole;
    if (m_shown.process < 0) {
        UpdateAllViews(SHOWN_WINDOW);
        return;
    }
    UINT hint = SHOWN_WINDOW;
    Load(m_shown.process, &hint);
    UpdateAllViews(hint);
}

void CShownProcess::SetOrder(CellOrder order) {
    if (order == m_order)
        return;
    m_order = order;
    if (m_whole && m_shown.process >= 0) {
        UINT hint = SHOWN_WINDOW;
        Load(m_shown.process, &hint);
        UpdateAllViews(hint);
    } else {
        UpdateAllViews(SHOWN_WINDOW);
    }
}

void CShownProcess::ShowCell(std::uint32_t cell, CShownProcessView* sender) {
    const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr;
    if (layout == nullptr || m_shown.process < 0)
        return;
    const CellContent content = layout->Describe(cell);
    if (!content.used)
        return;
    m_map.SelectCell(cell);
    // A fold has no page to show; the frame shows where it is.
    if (content.gap)
        return;
    // Reads of the page go through the window that holds it.
    const ULONGLONG base = WindowBaseOf(content.first);
    m_table.SetAddressWindow(base);
    m_shown.window = base;
    m_page = static_cast<DWORD>(content.first - base);
    m_hitAddress.reset();
    UpdateAllViews(SHOWN_PAGE, sender);
}

void CShownProcess::ShowWindow(ULONGLONG base) {
    if (m_shown.process < 0)
        return;
    m_whole = false;
    ShowProcessThrough(m_shown.process, base);
}

void CShownProcess::ShowWindowOf(ULONGLONG address) {
    const ULONGLONG base = WindowBaseOf(address);
    if (base != m_shown.window)
        ShowWindow(base);
}

void CShownProcess::ShowPage(DWORD offset, CShownProcessView* sender) {
    m_page = offset;
    m_hitAddress.reset();
    UpdateAllViews(SHOWN_PAGE, sender);
}

void CShownProcess::MoveTo(ULONGLONG address, UINT more, CShownProcessView* sender) {
    if (m_shown.process < 0)
        return;
    const ULONGLONG base = WindowBaseOf(address);
    UINT hint = more | SHOWN_PAGE;
    std::uint32_t cell = 0;
    if (const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr) {
        // The whole process stays on show: the page's cell is framed and centred, and its
        // reads go through the window that holds it.
        if (layout->CellOf(address, &cell)) {
            m_map.SelectCell(cell);
            m_map.CentreOnCell(cell);
        }
        m_table.SetAddressWindow(base);
        m_shown.window = base;
    } else if (base != m_shown.window) {
        // The window's load and the page are told to the views as one change.
        m_table.SetAddressWindow(base);
        Load(m_shown.process, &hint);
    }
    m_page = static_cast<DWORD>(address - m_shown.window);
    UpdateAllViews(hint, sender);
}

void CShownProcess::ShowAddress(ULONGLONG address, CShownProcessView* sender) {
    m_hitAddress.reset();
    MoveTo(address, 0, sender);
}

void CShownProcess::ShowRegion(ULONGLONG start, ULONGLONG end, CShownProcessView* sender) {
    ShowAddress(start, sender);
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    if (const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr;
        layout != nullptr && layout->CellsOf(start, end, &first, &last))
        m_map.SelectCells(first, last);
}

void CShownProcess::ShowHit(int i, CShownProcessView* sender) {
    if (i < 0 || static_cast<std::size_t>(i) >= m_hits.Count() || m_shown.process < 0)
        return;
    m_currentHit = i;
    const ULONGLONG address = m_hits.Address(static_cast<std::size_t>(i));
    const DWORD pageSize = m_table.GetPageSize();
    m_hitAddress = address;
    MoveTo(pageSize != 0 ? address - address % pageSize : address, SHOWN_HITS, sender);
}

void CShownProcess::RefreshProcesses() {
    const DWORD shownId = ProcessId();
    // The rows are about to change under the map: until the process is found again it
    // names none, so no read can go to whatever takes its row.
    m_shown.process = -1;
    m_table.Refresh();
    if (shownId == 0) {
        UpdateAllViews(SHOWN_LIST);
        return;
    }
    if (const LONG row = m_table.FindProcessRow(shownId); row >= 0) {
        // The rescan keeps the window.
        m_shown.process = row;
        m_table.SetAddressWindow(m_shown.window);
        UINT hint = SHOWN_LIST;
        Load(row, &hint);
        UpdateAllViews(hint);
        return;
    }
    m_symbols.SetProcess(0);
    UpdateAllViews(SHOWN_LIST | SHOWN_ENDED);
}

void CShownProcess::SetColourByResidency(bool byResidency) {
    UINT hint = SHOWN_COLOURING;
    if (m_comparing)
        hint |= SHOWN_COMPARISON;
    // A colouring chosen by Colour By ends a comparison on show.
    m_comparing = false;
    m_byResidency = byResidency;
    m_frameColours.reset();
    if (byResidency && m_shown.process >= 0)
        ReadResidency(m_shown.process);
    ApplyColouring(true);
    UpdateAllViews(hint);
}

void CShownProcess::SetColourByFrames(FrameColours colours) {
    UINT hint = SHOWN_COLOURING;
    if (m_comparing)
        hint |= SHOWN_COMPARISON;
    m_comparing = false;
    m_byResidency = false;
    m_frameColours = colours;
    m_frames.SetColours(colours);
    if (m_shown.process >= 0)
        ReadFrames(m_shown.process);
    ApplyColouring(true);
    UpdateAllViews(hint);
}

void CShownProcess::KeepSnapshot(std::unique_ptr<Snapshot> snapshot, bool opened) {
    m_snapshot = std::move(snapshot);
    m_snapshotOpened = opened;
    // One read from a file is in that file already.
    m_snapshotSaved = opened;
    UpdateAllViews(SHOWN_SNAPSHOT);
}

void CShownProcess::SnapshotSaved() {
    m_snapshotSaved = true;
    UpdateAllViews(SHOWN_SNAPSHOT);
}

bool CShownProcess::Compare(const Snapshot& now, std::string* why) {
    if (!CanCompare()) {
        *why = "no snapshot of the process on show is kept";
        return false;
    }
    auto comparison = std::make_shared<SnapshotComparison>();
    if (!CompareSnapshots(*m_snapshot, now, comparison.get(), why))
        return false;
    m_changes.SetComparison(std::move(comparison), m_shown.window);
    m_comparedProcess = now.processId;
    m_comparing = true;
    // The map is read again too, so that its words are of the same moment as the changes.
    UINT hint = SHOWN_COMPARISON | SHOWN_COLOURING;
    Load(m_shown.process, &hint);
    UpdateAllViews(hint);
    return true;
}

void CShownProcess::StopComparing() {
    if (!m_comparing)
        return;
    m_comparing = false;
    ApplyColouring();
    UpdateAllViews(SHOWN_COMPARISON | SHOWN_COLOURING);
}

void CShownProcess::BeginSearch() {
    m_searchProcess = ProcessId();
    m_searching = m_searchProcess != 0;
    m_hits = HitRows();
    m_narrowing.Clear();
    m_shownPasses.clear();
    m_currentHit = -1;
    ApplyMarks();
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::EndSearch(HitRows hits) {
    if (!m_searching)
        return;
    m_searching = false;
    m_hits = std::move(hits);
    m_currentHit = -1;
    ApplyMarks();
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::EndSearch() {
    if (!m_searching)
        return;
    m_searching = false;
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::AddHits(HitRows hits) {
    if (!m_searching || hits.Empty())
        return;
    // Only the new hits' cells are marked: the marks so far stay.
    m_map.AddMarkedPages(CellsOf(hits.Addresses()));
    m_hits.Append(std::move(hits));
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::StartNarrowing(NarrowPass first, HitRows shown) {
    // Hits opened from a file are of the process on show.
    if (m_searchProcess == 0)
        m_searchProcess = ProcessId();
    if (m_searchProcess == 0)
        return;
    m_searching = false;
    m_narrowing.Start(std::move(first));
    m_shownPasses.clear();
    m_hits = std::move(shown);
    m_currentHit = -1;
    ApplyMarks();
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::StartNarrowing(NarrowPass first) {
    if (m_searchProcess == 0)
        return;
    // The hits listed stay, and so do their marks: those of each batch as it came.
    m_searching = false;
    m_narrowing.Start(std::move(first));
    m_shownPasses.clear();
    m_currentHit = -1;
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::AddNarrowPass(NarrowOutcome outcome, HitRows shown) {
    if (!m_narrowing.IsStarted())
        return;
    m_narrowing.Add(std::move(outcome));
    m_shownPasses.push_back(std::move(m_hits));
    m_hits = std::move(shown);
    m_currentHit = -1;
    ApplyMarks();
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::UndoNarrowPass() {
    if (!m_narrowing.CanUndo() || m_shownPasses.empty())
        return;
    m_narrowing.Undo();
    m_hits = std::move(m_shownPasses.back());
    m_shownPasses.pop_back();
    m_currentHit = -1;
    ApplyMarks();
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::ClearSearch() {
    m_searchProcess = 0;
    m_searching = false;
    m_hits = HitRows();
    m_narrowing.Clear();
    m_shownPasses.clear();
    m_currentHit = -1;
    m_map.SetMarkedPages({});
    m_map.SetDroppedPages({});
    UpdateAllViews(SHOWN_HITS);
}

void CShownProcess::SetWatching(bool watching) {
    m_watching = watching;
    UpdateAllViews(SHOWN_WATCH);
}

DWORD CShownProcess::TakeLayoutReading(LayoutReading& reading) {
    if (reading.ended) {
        SetWatching(false);
        return 0;
    }
    const WholeLayout* layout = m_whole ? m_map.GetLayout() : nullptr;
    if (layout == nullptr || reading.layout.Order() != layout->Order())
        return 0;
    if (m_frameColours)
        return TakeLayoutFramesReading(reading);
    std::vector<BYTE>& values = m_residency.Values();
    const bool residency =
        m_byResidency &&
        reading.residency.size() == reading.layout.Side() * std::size_t{reading.layout.Side()};
    const bool known = reading.residencyCode == 0;
    if (!SameMappings(layout->Regions(), reading.layout.Regions())) {
        // The cells are keyed in the colouring on show: its values come first.
        if (residency) {
            values = std::move(reading.residency);
            m_residency.SetKnown(known, reading.residencyWhy);
        }
        m_map.ReplaceLayout(std::move(reading.layout));
        m_changes.SetLayout(m_map.GetLayout());
        ApplyMarks();
        UpdateAllViews(SHOWN_SCAN | (residency ? UINT{SHOWN_COLOURING} : 0U));
        return m_map.GetPageCount();
    }
    if (!residency || values.size() != reading.residency.size())
        return 0;
    const bool wholeMap = known != m_residency.Known();
    m_residency.SetKnown(known, reading.residencyWhy);
    // The reading's values become the colouring's; the ones shown until now are the reading's
    // to compare with (and for the next reading to fill).
    values.swap(reading.residency);
    return RepaintChangedCells(reading.residency, values, wholeMap);
}

DWORD CShownProcess::TakeReading(WindowReading& reading) {
    if (reading.ended) {
        // As Refresh does for an ended process, the map keeps its last picture.
        SetWatching(false);
        return 0;
    }
    const DWORD count = m_map.GetPageCount();
    const DWORD pageSize = m_table.GetPageSize();
    if (m_map.GetPageFlags() == nullptr || pageSize == 0 || reading.scan.words.size() != count ||
        reading.residency.size() != count)
        return 0;
    if (m_frameColours)
        return TakeFramesReading(reading);
    // Residency changes the picture only while it colours the map.
    std::vector<BYTE>& values = m_residency.Values();
    const bool residency = m_byResidency && values.size() == count;
    const bool known = reading.residencyCode == 0;
    const bool wholeMap = residency && known != m_residency.Known();
    const std::vector<PageRun> runs =
        ChangedPages(m_map.GetScan(), residency ? &values : nullptr, reading, pageSize);
    DWORD changed = 0;
    for (const PageRun& run : runs) {
        changed += run.count;
        if (values.size() == count)
            std::copy_n(reading.residency.begin() + run.first, run.count,
                        values.begin() + run.first);
    }
    // The reading is the scan on show from now on: its names too.
    m_map.UpdateScan(reading.scan, runs);
    if (residency) {
        m_residency.SetKnown(known, reading.residencyWhy);
        if (wholeMap)
            ApplyColouring(true);
    }
    UpdateAllViews(SHOWN_SCAN | (residency ? UINT{SHOWN_COLOURING} : 0U));
    return changed;
}

DWORD CShownProcess::TakeFramesReading(WindowReading& reading) {
    const DWORD count = m_map.GetPageCount();
    const DWORD pageSize = m_table.GetPageSize();
    const std::vector<PAGE_FRAME>& shown = m_frames.Values();
    const bool comparable = shown.size() == count && reading.frames.size() == count;
    const bool known = reading.residencyCode == 0 && reading.frames.size() == count;
    // A key that gains or loses a node, or frames that became readable or not, change every
    // cell; otherwise only the pages whose swatch changed are painted again.
    bool wholeMap = known != m_frames.Known() ||
                    reading.framesFound.problem.Cause != m_frames.Found().problem.Cause;
    std::vector<BYTE>& keys = m_laterKeys;
    m_frames.KeysOf(reading.frames, &keys);
    const std::vector<PageRun> runs = ChangedPages(
        m_map.GetScan(), comparable ? &m_frames.Keys() : nullptr, reading, pageSize, &keys);
    DWORD changed = 0;
    if (comparable) {
        wholeMap = m_frames.Exchange(reading.frames, keys) || wholeMap;
    } else if (reading.frames.size() == count) {
        const std::size_t swatches = m_frames.Legend().size();
        m_frames.Values().swap(reading.frames);
        m_frames.Update();
        wholeMap = wholeMap || m_frames.Legend().size() != swatches;
    }
    for (const PageRun& run : runs)
        changed += run.count;
    m_map.UpdateScan(reading.scan, runs);
    m_frames.SetKnown(known, reading.residencyWhy, reading.framesFound);
    if (wholeMap)
        ApplyColouring(true);
    UpdateAllViews(SHOWN_SCAN | SHOWN_COLOURING);
    return changed;
}

DWORD CShownProcess::TakeLayoutFramesReading(LayoutReading& reading) {
    const bool known =
        reading.residencyCode == 0 &&
        reading.frames.size() == reading.layout.Side() * std::size_t{reading.layout.Side()};
    if (!SameMappings(m_map.GetLayout()->Regions(), reading.layout.Regions())) {
        // The cells are keyed in the colouring on show: its values come first.
        if (known) {
            m_frames.Values() = std::move(reading.frames);
            m_frames.Update();
        }
        m_frames.SetKnown(known, reading.residencyWhy, reading.framesFound);
        m_map.ReplaceLayout(std::move(reading.layout));
        m_changes.SetLayout(m_map.GetLayout());
        ApplyMarks();
        UpdateAllViews(SHOWN_SCAN | SHOWN_COLOURING);
        return m_map.GetPageCount();
    }
    if (!known || m_frames.Values().size() != reading.frames.size())
        return 0;
    bool wholeMap =
        !m_frames.Known() || reading.framesFound.problem.Cause != m_frames.Found().problem.Cause;
    std::vector<BYTE>& keys = m_laterKeys;
    m_frames.KeysOf(reading.frames, &keys);
    // Exchanged, keys holds the swatches shown until now.
    wholeMap = m_frames.Exchange(reading.frames, keys) || wholeMap;
    m_frames.SetKnown(true, reading.residencyWhy, reading.framesFound);
    return RepaintChangedCells(keys, m_frames.Keys(), wholeMap);
}

DWORD CShownProcess::RepaintChangedCells(const std::vector<BYTE>& before,
                                         const std::vector<BYTE>& now, bool wholeMap) {
    DWORD changed = 0;
    for (DWORD cell = 0; cell < now.size(); ++cell) {
        if (before[cell] == now[cell])
            continue;
        // One run of changed cells is painted at once.
        DWORD end = cell;
        while (end < now.size() && before[end] != now[end])
            ++end;
        if (!wholeMap)
            m_map.RepaintPages(cell, end - cell);
        changed += end - cell;
        cell = end;
    }
    if (wholeMap)
        ApplyColouring(true);
    if (changed != 0 || wholeMap)
        UpdateAllViews(SHOWN_SCAN | SHOWN_COLOURING);
    return changed;
}
