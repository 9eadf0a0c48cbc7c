// The main dialog: the process tree, the address map, the navigation buttons,
// the page indicators and the contents list.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document/shown_process.h"
#include "app/legend_window.h"
#include "app/page_dump.h"
#include "app/processes_window.h"
#include "app/regions_window.h"
#include "inventory/process_table.h"
#include "map/address_map.h"
#include "map/change_colouring.h"
#include "map/residency_colouring.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/background_job.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/tree_ctrl.h"

class CFindDialog;

class CMainDialog : public CDialog, public CShownProcessView {
public:
    explicit CMainDialog(CWnd* parent = nullptr);
    ~CMainDialog() override;

    // Loads the process of that row into the map; the map's result.
    int SelectProcess(LONG index);
    // The process on show, which every window of the program shows.
    CShownProcess& Document() { return m_document; }
    const CShownProcess& Document() const { return m_document; }
    // What the map shows: the table row of its process (-1 before the first load, and once
    // a Refresh no longer lists it, when the map keeps its last picture) and the base of the
    // address window that the picture is of.
    using ShownView = CShownProcess::Shown;
    const ShownView& Shown() const { return m_document.GetShown(); }
    // Dumps the 4096 bytes from address into the contents list, sets the
    // indicators from the page's word and frames the page in the map.
    void ShowPageContents(DWORD address);

    // The process to show once the dialog is up, and the window to show it
    // through, as the command line names them
    // (none: the lowest that holds a mapping, as for any pick).
    // The hover read-out of a cell of Whole Process: its (first) page's full address, state and
    // mapping, a fold's span, or a cell of several pages' counts.
    std::string DescribeCell(std::uint32_t cell) const;
    // The command line's --window whole: the process it names opens in Whole Process.
    void SetStartWhole(bool whole) { m_nextWhole = whole; }
    void SetStartProcess(DWORD processId, std::optional<ULONGLONG> window);
    // The child that the command line started: shown once the dialog is up, watched until it
    // ends, and sent SIGTERM with the window's end when killOnExit.
    void SetStartChild(DWORD processId, bool killOnExit);
    // Rescans the process on show through the address window at base.
    void ShowAddressWindow(ULONGLONG base);
    // Takes the process list anew, keeping the process on show when it still runs.
    void RefreshProcesses();
    // Adds the core file to the process list and shows it (File > Open Core...); false, with
    // the reason in *error, when it cannot be read.
    bool OpenCore(const std::string& path, std::string* error);
    // Lists kernel threads in the tree, or hides them again.
    void ShowKernelThreads(bool show);
    // The hover read-out of the page at an offset in the window on show.
    std::string DescribePage(DWORD address) const;
    // "Residency: resident, exclusive (vermillion)" for the page at the offset, or why it
    // is not known.
    std::string ResidencyText(DWORD address) const;
    // "Kernel Lists: active (vermillion)" and the page's flags in one line, of the page (or,
    // in the whole process, the cell) at that index of the colouring on show; or why they are
    // not known.
    std::string FrameText(std::size_t index) const;
    // The Regions window, made when first asked for (View > Regions...); null before.
    CRegionsWindow* GetRegionsWindow() const { return m_regionsWindow.get(); }

    // The Processes window, made when first asked for (View > Processes...); null before.
    CProcessesWindow* GetProcessesWindow() const { return m_processesWindow.get(); }
    // The Legend window, made when first asked for (View > Legend); null before.
    CLegendWindow* GetLegendWindow() const { return m_legendWindow.get(); }
    // The Find window, null until Edit > Find first opens it.
    CFindDialog* GetFindDialog() const { return m_findDialog.get(); }
    // The menu bar's popup "&File", "&Edit" or "&View", made at its place
    // (File, Edit, View, then Help) the first time it is asked for, so that each
    // feature adds its items from its own set-up and then calls DrawMenuBar,
    // which shows the bar with them (never an empty popup). Null for any other
    // name.
    CMenu* GetTopMenu(LPCSTR name);

    // View > Colour By: committed pages coloured by their residency (read from the process
    // at each load) or by their state. May be set before the dialog is made.
    void SetColourByResidency(bool byResidency) { m_document.SetColourByResidency(byResidency); }
    bool ColoursByResidency() const { return m_document.ColoursByResidency(); }
    // View > Colour By > Kernel Lists, Page Size, Sharing, Memory Node.
    void SetColourByFrames(FrameColours colours) { m_document.SetColourByFrames(colours); }
    const CFrameColouring& Frames() const { return m_document.Frames(); }
    const CResidencyColouring& Residency() const { return m_document.Residency(); }

    // View > Watch: while on, the process on show is read again every 2 s off the window
    // thread and the cells that changed are painted again.
    void SetWatching(bool watching) { m_document.SetWatching(watching); }
    bool IsWatching() const { return m_document.IsWatching(); }
    // Takes a later reading of the process on show: the cells whose word (or, coloured by
    // residency, whose residency) changed are painted again, the names and the dump are
    // renewed; a reading of an ended process stops the watch and keeps the picture. The
    // number of pages that changed.
    DWORD ApplyReading(WindowReading& reading) { return m_document.TakeReading(reading); }

    // Saves the map on show, in the colouring on show, as a PNG file; false with error.
    bool SaveMapTo(const std::string& path, std::string* error) const;

    // Snapshots. File > Take Snapshot: a snapshot of the process on show, taken on a worker
    // thread behind a progress box, kept until the next; false when cancelled or refused.
    bool TakeSnapshot();
    // File > Save Snapshot... and Open Snapshot...: false with error. An opened snapshot is
    // kept as a taken one is, and may be of any process (it is compared by address).
    bool SaveSnapshotTo(const std::string& path, std::string* error);
    bool OpenSnapshotFrom(const std::string& path, std::string* error);
    const Snapshot* KeptSnapshot() const { return m_document.KeptSnapshot(); }
    // View > Compare With Snapshot: possible once a snapshot of the process on show is
    // kept, or one was opened; takes the process now and colours the map by what changed.
    bool CanCompare() const { return m_document.CanCompare(); }
    bool CompareWithSnapshot();
    void StopComparing() { m_document.StopComparing(); }
    bool IsComparing() const { return m_document.IsComparing(); }
    const CChangeColouring& Changes() const { return m_document.Changes(); }
    // "Since the snapshot: contents changed (orange)" and its region's changes, for the
    // page at the offset.
    std::string ChangeText(DWORD address) const;
    // " (.data.rel.ro to .bss)": the sections a file's region spans, once its tables are
    // loaded; "" for memory no file's and while they load.
    std::string RegionSections(const Region& region) const;

    // The dialog's data, in the order it is built and (reversed) torn down.
    CTreeCtrl m_processTree;
    CListCtrl m_contentsList;
    CAddressMap m_addressMap;
    HICON m_hIcon;
    CFont m_fixedFont;
    CProcessTable m_processTable;
    // Where the last drag step ended, in client coordinates.
    CPoint m_dragPoint;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter, Escape and the close box: a snapshot taken and never saved is asked about first.
    void OnOK() override;
    void OnCancel() override;
    // What the dialog shows of the process on show, drawn anew as the hint says.
    void OnUpdate(CShownProcessView* sender, UINT hint) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDestroy();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnClickProcessTree(NMHDR* header, LRESULT* result);
    void OnSelChangedProcessTree(NMHDR* header, LRESULT* result);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnZoomIn();
    void OnZoomOut();
    void OnPanUp();
    void OnPanLeft();
    void OnPanDown();
    void OnPanRight();
    void OnHelpAbout();
    void OnHelpUsage();
    void OnViewRefresh();
    void OnViewShowKernelThreads();
    void OnEditFind();
    void OnEditFindNext();
    void OnEditFindPrevious();
    void OnAddressWindow(UINT id);
    void OnViewRegions();
    void OnViewProcesses();
    void OnMoreWindows();
    void OnTimer(UINT_PTR id);
    void OnColourState();
    void OnColourResidency();
    void OnColourFrames(UINT id);
    void OnViewLegend();
    void OnViewWatch();
    void OnFileSaveMap();
    void OnFileTakeSnapshot();
    void OnFileSaveSnapshot();
    void OnFileOpenSnapshot();
    // File > Open Core...: a core file shown as a process of its own, beside the live ones.
    void AddCoreMenu();
    void OnFileOpenCore();
    void OnViewCompareSnapshot();
    BOOL PreTranslateMessage(MSG* msg) override;

    DECLARE_MESSAGE_MAP()

private:
    // The dialog's timers: the hover read-out's delay, a pick waiting for queued input, and
    // the watch's beat.
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT_PTR kPickTimer = 2;
    static constexpr UINT_PTR kWatchTimerId = 3;
    static constexpr UINT kWatchPeriodMs = 2000;
    // The bytes of one row of the dump.
    static constexpr DWORD kDumpRowBytes = 16;
    // Looks for the end of the child started under the tool.
    static constexpr UINT_PTR kChildTimer = 4;
    // The messages of the watch's job.
    static constexpr UINT kWatchProgressMessage = WM_APP + 0x150;
    static constexpr UINT kWatchDoneMessage = WM_APP + 0x151;
    // The end of a load of the process's symbol tables.
    static constexpr UINT kSymbolsLoadedMessage = WM_APP + 0x152;

    void FillProcessTree();
    // Shows the process of a tree row: at once, or once the input queued behind this pick is
    // handled, so that a selection moving through many rows loads only where it stops.
    void PickProcess(LONG index);
    // The table row of the process whose item (or module under it) the tree selects, or -1.
    LONG SelectedRoot();
    void LoadPendingPick();
    void ShowHoverReadOut();
    // Moves the centre a tenth of the zoom across (+1 right) or down (+1 down).
    void Pan(int across, int down);
    void AddViewMenu();
    void WatchChild();
    // Notes the child's end once it has ended.
    void CheckChild();
    void EndChild();
    // The tree's root of the process with that id, or null.
    HTREEITEM RootOfProcess(DWORD processId);
    // Selects the tree's root of the process on show, if it is listed.
    bool SelectShownProcess();
    void AddEditMenu();
    // File > Save Map As..., View > Colour By and View > Watch.
    void AddResidencyMenus();
    // File's and View's snapshot items.
    void AddSnapshotMenus();
    // Every menu item that the process on show enables or checks, set from its state.
    void UpdateCommandUI();
    // A snapshot of the process on show behind the progress box; null when cancelled or
    // refused (with a message).
    std::unique_ptr<Snapshot> TakeSnapshotNow();
    // Asks where to save the kept snapshot and saves it there; false when it was not saved.
    bool SaveSnapshotAs();
    // Ends the dialog with result, once a snapshot never saved was saved or let go.
    void EndAfterAsking(int result);
    // One beat of the watch: starts the next reading when one is due.
    void WatchTick();
    // The end of a watch's reading, posted by its job.
    LRESULT OnWatchRead(WPARAM cancelled, LPARAM);
    LRESULT OnSymbolsLoaded(WPARAM, LPARAM);
    // The line of what the page at the offset (its first byte) is in its file; "" for memory
    // that is no file's.
    std::string WhereText(DWORD address) const;
    void FillWindowMenu();
    // Fills the contents list and the indicators from the page at address, and frames it.
    void DumpPage(DWORD address);
    // The read-out under a client point of the dialog, and the point on the screen; false off
    // the map's cells.
    bool HoverText(CPoint point, CPoint* screen, std::string* text);
    void OnViewWholeProcess();
    void OnViewHilbert();
    // An address of the window on show as a person reads it: the offset alone in
    // the lowest window, the whole 64-bit address in any other.
    void FormatAddress(char* text, std::size_t size, DWORD offset) const;
    void TrackHover(UINT flags, CPoint point);
    // Puts text in rows above the dump, in lines of words that fit its Hex column.
    void ShowAboveDump(const std::string& text);
    // The contents list asks for the text of a row it shows.
    void OnGetContentsText(NMHDR* header, LRESULT* result);
    void HideHover();
    // ReadDword of the process on show, at an offset of the window on show.
    LONG ReadShownDword(DWORD address, BYTE out[4]) const;
    // True when the dialog point lies on the map control.
    bool PointOnMap(CPoint point, CPoint* screen);

    // The shortcuts of the menus' commands.
    HACCEL m_accelerators = nullptr;
    // The View menu's Address Window popup and the bases its items stand for.
    HMENU m_windowMenu = nullptr;
    std::vector<ULONGLONG> m_windowBases;
    // Every window of the process on show, as the menu was last filled.
    std::vector<AddressWindow> m_allWindows;
    // The window the next load from the tree looks through (the command line's).
    // The command line asked for Whole Process for the process it names.
    bool m_nextWhole = false;
    std::optional<ULONGLONG> m_nextWindow;
    DWORD m_startProcess = 0;
    // The pointer's resting place over the map, for the hover read-out.
    CPoint m_hoverPoint;
    bool m_hoverShown = false;
    // Whether the contents list's Address column is widened for full addresses.
    bool m_wideAddresses = false;
    // The child started under the tool while it runs, 0 once it has ended or without one.
    DWORD m_child = 0;
    bool m_killChildOnExit = false;
    // Whether the tree lists kernel threads (View > Show Kernel Threads).
    bool m_showKernelThreads = false;
    // Why the frames behind pages cannot be read ("" when they can), as the Colour By menu
    // says it.
    std::string m_framesRefusal;
    // The row picked in the tree whose load waits for queued input, or -1.
    LONG m_pendingPick = -1;
    // The rows of the page whose contents the list shows.
    CPageDump m_dump;
    // The bits the indicators show, and their buttons, looked up at the first need (a
    // dialog's control is found by a walk through its children).
    PageFlags m_indicatorFlags = 0;
    std::array<HWND, 12> m_indicatorButtons{};
    // The last notes above the dump, as they were broken into lines, for the width of their
    // column and their font; the latest last.
    struct BrokenNote {
        std::string text;
        int width = 0;
        LRESULT font = 0;
        std::vector<std::string> lines;
    };
    std::vector<BrokenNote> m_brokenNotes;

    // The process on show; the windows below are its views, and go before it.
    CShownProcess m_document;
    std::unique_ptr<CRegionsWindow> m_regionsWindow;
    std::unique_ptr<CFindDialog> m_findDialog;
    std::unique_ptr<CProcessesWindow> m_processesWindow;
    std::unique_ptr<CLegendWindow> m_legendWindow;
    // The watch's reading under way on a worker thread, and the memory of the last one,
    // lent to the next.
    struct WatchReading {
        DWORD processId = 0;
        ULONGLONG window = 0;
        WindowReading reading;
        // Whole Process is read as its mappings and their layout instead of one window.
        bool whole = false;
        CellOrder order = CellOrder::Rows;
        bool withResidency = false;
        LayoutReading layout;
    };
    CResultJob<WatchReading> m_watchJob;
    std::shared_ptr<WatchReading> m_spareReading;
};
