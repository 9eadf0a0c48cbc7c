// The process on show: which process and address window the map shows, the scan's words (in
// the map control, which the specified program has own them), the page on show, the
// colouring (residency, a comparison with a kept snapshot), the search's hits, and whether a
// watch follows it. Every change goes through one of the commands below and ends in one
// UpdateAllViews, whose hint says what changed; the windows that show any of it are views,
// which read it here and never keep a copy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document/shown_symbols.h"
#include "inventory/layout_reading.h"
#include "inventory/memory_search.h"
#include "inventory/narrowing.h"
#include "inventory/process_table.h"
#include "inventory/snapshot.h"
#include "map/address_map.h"
#include "map/change_colouring.h"
#include "map/frame_colouring.h"
#include "map/residency_colouring.h"

// What changed, as bits of a hint.
enum ShownChange : UINT {
    SHOWN_PROCESS = 0x001,    // another process (or none) is on show
    SHOWN_WINDOW = 0x002,     // another address window
    SHOWN_SCAN = 0x004,       // the process was read again through the same window
    SHOWN_COLOURING = 0x008,  // the cells' colouring, or its values
    SHOWN_COMPARISON = 0x010, // a comparison began or ended
    SHOWN_HITS = 0x020,       // the search, its hits or the hit on show
    SHOWN_PAGE = 0x040,       // the page on show
    SHOWN_ENDED = 0x080,      // the process on show has ended: the map keeps its last picture
    SHOWN_SNAPSHOT = 0x100,   // a snapshot was kept or saved
    SHOWN_WATCH = 0x200,      // the watch was turned on or off
    SHOWN_LIST = 0x400,       // the process list was taken anew: its rows are others
    SHOWN_SYMBOLS = 0x800,    // more of what the addresses are in their files is known
};

class CShownProcess;

// A window that shows some of the process on show.
class CShownProcessView {
public:
    virtual ~CShownProcessView() = default;
    // The document changed as hint says, at the asking of sender (null: no view).
    virtual void OnUpdate(CShownProcessView* sender, UINT hint) = 0;
};

class CShownProcess {
public:
    // The table row of the process on show (-1 before the first load, and once a Refresh no
    // longer lists it) and the base of the window that the map's picture is of.
    struct Shown {
        LONG process = -1;
        ULONGLONG window = 0;
    };

    CShownProcess(CProcessTable& table, CAddressMap& map);

    void AddView(CShownProcessView* view);
    void RemoveView(CShownProcessView* view);
    void UpdateAllViews(UINT hint, CShownProcessView* sender = nullptr);

    // What is on show.
    const Shown& GetShown() const { return m_shown; }
    LONG Row() const { return m_shown.process; }
    ULONGLONG Window() const { return m_shown.window; }
    // The id of the process on show, 0 when none is.
    DWORD ProcessId() const;
    CProcessTable& Table() const { return m_table; }
    const AddressScan& Scan() const { return m_map.GetScan(); }
    // The page on show (an offset in the window on show), once one was chosen.
    std::optional<DWORD> Page() const { return m_page; }
    // The address a search hit put on show, within the page on show; none for a page
    // chosen otherwise.
    std::optional<ULONGLONG> HitAddress() const { return m_hitAddress; }

    bool ColoursByResidency() const { return m_byResidency && !m_frameColours; }
    // The colouring by the pages' frames on show, if one is.
    std::optional<FrameColours> FrameColouring() const { return m_frameColours; }
    const CFrameColouring& Frames() const { return m_frames; }
    // What a reading must ask of the frames for the colouring on show (0: none).
    DWORD FramesWanted() const;
    const CResidencyColouring& Residency() const { return m_residency; }
    bool IsComparing() const { return m_comparing; }
    const CChangeColouring& Changes() const { return m_changes; }
    // The comparison on show, null while none is.
    const SnapshotComparison* Comparison() const;
    std::shared_ptr<const SnapshotComparison> SharedComparison() const;
    // The colouring of the map's cells: the comparison's, the residency's, or null (by state).
    const CCellColouring* Colouring() const;

    const Snapshot* KeptSnapshot() const { return m_snapshot.get(); }
    // A snapshot was taken and has not been saved since.
    bool SnapshotUnsaved() const { return m_snapshot != nullptr && !m_snapshotSaved; }
    bool CanTakeSnapshot() const { return ProcessId() != 0; }
    // A snapshot of the process on show is kept, or one was opened (compared by address).
    bool CanCompare() const;

    // The process a search is of (running or done), 0 when there is none.
    DWORD SearchProcess() const { return m_searchProcess; }
    bool SearchUnderWay() const { return m_searching; }
    // The hits listed: those of the search, or of the last pass of a narrowing.
    const HitRows& Hits() const { return m_hits; }
    // The hit on show, -1 for none.
    int CurrentHit() const { return m_currentHit; }
    // The map's pages (in the window on show) that hold a hit (or, while a narrowing keeps
    // every value in a snapshot, a value still in the running), and those where the last pass
    // of a narrowing dropped a hit (from a snapshot: every value of the page).
    std::vector<DWORD> MarkedPages() const;
    std::vector<DWORD> DroppedPages() const;

    bool IsWatching() const { return m_watching; }
    // Whole Process is on show (every mapping in one picture) rather than one window, and the
    // order of its cells.
    bool IsWhole() const { return m_whole; }
    CellOrder Order() const { return m_order; }
    // The word of the page at the offset in the window on show: the map's in a window, the
    // page's mapping's in Whole Process (whose map holds words of cells).
    PageFlags PageWord(DWORD offset) const;

    // What the addresses of the process on show are in their files (its tables are kept
    // while it is on show). Asking may begin a load on a worker thread, which the document
    // tells its views of as SHOWN_SYMBOLS; the answers meanwhile say so.
    CShownSymbols& Symbols() const { return m_symbols; }
    // "libc.so.6: .text, malloc + 0x1a4" for an address in full; "" for memory no file's.
    std::string WhereText(ULONGLONG address) const;
    // The same for an address of the mapping of that name (as the scan gives it); the text
    // lives until the next question.
    const std::string& WhereText(ULONGLONG address, std::string_view mapping) const;
    // The window that the loads report to, as the message whose handler calls SymbolsLoaded.
    void SetSymbolsWindow(HWND window, UINT doneMessage);
    void SymbolsLoaded();

    // Commands.
    // Shows the process of that table row through the table's window; the map's load result.
    int ShowProcess(LONG row);
    // The same through the window at base.
    int ShowProcessThrough(LONG row, ULONGLONG window);
    // The same, every mapping in one picture.
    int ShowProcessWhole(LONG row);
    // Shows the process where it opens: a process whose user space is larger than one window
    // in Whole Process, any other through the window where its memory begins.
    int OpenProcess(LONG row);
    // Shows every mapping of the process on show in one picture (whole) or goes back to the
    // window on show; and lays its cells along the rows or the Hilbert curve.
    void ShowWhole(bool whole);
    void SetOrder(CellOrder order);
    // The cell of Whole Process becomes the one on show: its (first) page is the page on show.
    void ShowCell(std::uint32_t cell, CShownProcessView* sender = nullptr);
    // Shows the process with that id where its memory begins, taking the list anew when it
    // started since the list was taken; false when no process has that id now.
    bool ShowProcessOfId(DWORD processId);
    // Rescans the process on show through the window at base (nothing when none is shown).
    void ShowWindow(ULONGLONG base);
    // Shows the window that holds the address, when it is not on show.
    void ShowWindowOf(ULONGLONG address);
    // The page at the offset in the window on show becomes the page on show.
    void ShowPage(DWORD offset, CShownProcessView* sender = nullptr);
    // Shows the window of the address and its page (a region's start, say).
    void ShowAddress(ULONGLONG address, CShownProcessView* sender = nullptr);
    // Shows the region [start, end) as ShowAddress shows its start; in Whole Process its cells
    // are framed as one.
    void ShowRegion(ULONGLONG start, ULONGLONG end, CShownProcessView* sender = nullptr);
    // Shows hit i: its window, its page centred, its row of the dump.
    void ShowHit(int i, CShownProcessView* sender = nullptr);
    // Takes the process list anew, keeping the process on show when it still runs.
    void RefreshProcesses();
    // Colour By: residency (read anew) or state; either ends a comparison.
    void SetColourByResidency(bool byResidency);
    // Colour By one of the frame colourings (read anew); it ends a comparison too.
    void SetColourByFrames(FrameColours colours);
    // Keeps a snapshot taken (opened false) or opened from a file, in place of the last.
    void KeepSnapshot(std::unique_ptr<Snapshot> snapshot, bool opened);
    // The kept snapshot was written to a file.
    void SnapshotSaved();
    // Compares the kept snapshot with now, taken of the process on show, colours the map by
    // what changed and reads the map again, to be of the same moment; false with why.
    bool Compare(const Snapshot& now, std::string* why);
    void StopComparing();
    // A search of the process on show begins (its hits so far go), ends with its hits, or
    // is given up, hits and all.
    void BeginSearch();
    void EndSearch(HitRows hits);
    // Ends the search with the hits it has told of so far.
    void EndSearch();
    // Hits a search under way has found since it last told (rising, after those so far).
    void AddHits(HitRows hits);
    // The narrowing of the hits: its passes, the first of them the hits of a search or of a
    // file (listed as shown), and each later one a pass that kept some (listed as shown).
    const CNarrowing& Narrowing() const { return m_narrowing; }
    void StartNarrowing(NarrowPass first, HitRows shown);
    // The same from the hits of the search that has ended, which stay listed.
    void StartNarrowing(NarrowPass first);
    void AddNarrowPass(NarrowOutcome outcome, HitRows shown);
    void UndoNarrowPass();
    void ClearSearch();
    void SetWatching(bool watching);
    // Takes a later reading of the window on show in place of the scan on show: the cells
    // that changed are painted again; a reading of an ended process stops the watch. The
    // number of pages that changed.
    DWORD TakeReading(WindowReading& reading);
    // The same in Whole Process: mappings that changed lay the cells out anew; with the same
    // mappings, the cells whose residency changed are painted again. The number of cells that
    // changed (every cell of a new layout).
    DWORD TakeLayoutReading(LayoutReading& reading);

private:
    // The map's cells (pages in the window on show, or cells of the whole process) that hold
    // the addresses.
    std::vector<DWORD> CellsOf(const std::vector<ULONGLONG>& addresses) const;
    // Reads the residency of the row's process through the table's window.
    void ReadResidency(LONG row);
    // Reads the frames of the row's process for the frame colouring on show, the same way.
    void ReadFrames(LONG row);
    // Reads what the colouring on show needs, before a load (the window's) or after (the
    // whole process's, whose cells are known only once laid out).
    void ReadColouring(LONG row);
    // TakeReading of a reading of the frames, while a frame colouring is on show.
    DWORD TakeFramesReading(WindowReading& reading);
    // TakeLayoutReading of a reading of the cells' frames, the same way.
    DWORD TakeLayoutFramesReading(LayoutReading& reading);
    // Loads the row through the table's window, adding what changed to hint; the views are
    // told by the caller, once.
    int Load(LONG row, UINT* hint);
    // Gives the map the colouring on show (again, with repaint, painting it anew).
    void ApplyColouring(bool repaint = false);
    // Paints again each run of cells whose colour key differs between before and now (now:
    // what the colouring holds already), or the whole map; the cells that changed, counted.
    DWORD RepaintChangedCells(const std::vector<BYTE>& before, const std::vector<BYTE>& now,
                              bool wholeMap);
    void ApplyMarks();
    // Moves to the window of the address and its page, ending in one update.
    void MoveTo(ULONGLONG address, UINT more, CShownProcessView* sender);

    CProcessTable& m_table;
    CAddressMap& m_map;
    std::vector<CShownProcessView*> m_views;

    Shown m_shown;
    std::optional<DWORD> m_page;
    std::optional<ULONGLONG> m_hitAddress;

    CResidencyColouring m_residency;
    bool m_byResidency = false;
    CFrameColouring m_frames;
    std::optional<FrameColours> m_frameColours;
    std::vector<BYTE> m_laterKeys; // a reading's swatches, kept for the next reading

    std::unique_ptr<Snapshot> m_snapshot;
    bool m_snapshotOpened = false;
    bool m_snapshotSaved = false;
    CChangeColouring m_changes;
    bool m_comparing = false;
    DWORD m_comparedProcess = 0;

    DWORD m_searchProcess = 0;
    bool m_searching = false;
    HitRows m_hits;
    CNarrowing m_narrowing;
    std::vector<HitRows> m_shownPasses; // the hits listed of each pass before
    int m_currentHit = -1;

    bool m_watching = false;
    bool m_whole = false;
    CellOrder m_order = CellOrder::Rows;

    // Asked from the views' const reads: a cache, which loads what they ask about.
    mutable CShownSymbols m_symbols;
};
