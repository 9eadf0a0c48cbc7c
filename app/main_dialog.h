// The main dialog: the process tree, the address map, the navigation buttons,
// the page indicators and the contents list.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

class CMainDialog : public CDialog, public CRegionsOwner, public CProcessesOwner {
public:
    explicit CMainDialog(CWnd* parent = nullptr);
    ~CMainDialog() override;

    // Loads the process of that row into the map; the map's result.
    int SelectProcess(LONG index);
    // What the map shows: the table row of its process (-1 before the first load, and once
    // a Refresh no longer lists it, when the map keeps its last picture) and the base of the
    // address window that the picture is of.
    struct ShownView {
        LONG process = -1;
        ULONGLONG window = 0;
    };
    const ShownView& Shown() const { return m_shown; }
    // Dumps the 4096 bytes from address into the contents list, sets the
    // indicators from the page's word and frames the page in the map.
    void ShowPageContents(DWORD address);

    // The process to show once the dialog is up, and the window to show it
    // through, as the command line names them
    // (none: the lowest that holds a mapping, as for any pick).
    void SetStartProcess(DWORD processId, std::optional<ULONGLONG> window);
    // The child that the command line started: shown once the dialog is up, watched until it
    // ends, and sent SIGTERM with the window's end when killOnExit.
    void SetStartChild(DWORD processId, bool killOnExit);
    // Rescans the process on show through the address window at base.
    void ShowAddressWindow(ULONGLONG base);
    // Takes the process list anew, keeping the process on show when it still runs.
    void RefreshProcesses();
    // Lists kernel threads in the tree, or hides them again.
    void ShowKernelThreads(bool show);
    // The hover read-out of the page at an offset in the window on show.
    std::string DescribePage(DWORD address) const;
    // "Residency: resident, exclusive (vermillion)" for the page at the offset, or why it
    // is not known.
    std::string ResidencyText(DWORD address) const;
    // The Regions window, made when first asked for (View > Regions...); null before.
    CRegionsWindow* GetRegionsWindow() const { return m_regionsWindow.get(); }

    // The Processes window, made when first asked for (View > Processes...); null before.
    CProcessesWindow* GetProcessesWindow() const { return m_processesWindow.get(); }
    // What the Processes window asks for (CProcessesOwner): the process shown in the map.
    void ShowProcess(DWORD processId) override;

    // What the Regions window asks for (CRegionsOwner).
    void ShowWindowOf(ULONGLONG address) override;
    void ShowRegionStart(ULONGLONG address) override;
    // Shows a search hit at its full address: the window that holds it, its page framed
    // and dumped, the dump's row with the hit selected.
    void ShowSearchHit(ULONGLONG address);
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
    void SetColourByResidency(bool byResidency);
    bool ColoursByResidency() const { return m_byResidency; }
    const CResidencyColouring& Residency() const { return m_residency; }

    // View > Watch: while on, the process on show is read again every 2 s off the window
    // thread and the cells that changed are painted again.
    void SetWatching(bool watching);
    bool IsWatching() const { return m_watching; }
    // Takes a later reading of the process on show: the cells whose word (or, coloured by
    // residency, whose residency) changed are painted again, the names and the dump are
    // renewed; a reading of an ended process stops the watch and keeps the picture. The
    // number of pages that changed.
    DWORD ApplyReading(WindowReading& reading);

    // Saves the map on show, in the colouring on show, as a PNG file; false with error.
    bool SaveMapTo(const std::string& path, std::string* error) const;

    // Snapshots. File > Take Snapshot: a snapshot of the process on show, taken on a worker
    // thread behind a progress box, kept until the next; false when cancelled or refused.
    bool TakeSnapshot();
    // File > Save Snapshot... and Open Snapshot...: false with error. An opened snapshot is
    // kept as a taken one is, and may be of any process (it is compared by address).
    bool SaveSnapshotTo(const std::string& path, std::string* error) const;
    bool OpenSnapshotFrom(const std::string& path, std::string* error);
    const Snapshot* KeptSnapshot() const { return m_snapshot.get(); }
    // View > Compare With Snapshot: possible once a snapshot of the process on show is
    // kept, or one was opened; takes the process now and colours the map by what changed.
    bool CanCompare() const;
    bool CompareWithSnapshot();
    void StopComparing();
    bool IsComparing() const { return m_comparing; }
    const CChangeColouring& Changes() const { return m_changes; }
    // "Since the snapshot: contents changed (orange)" and its region's changes, for the
    // page at the offset.
    std::string ChangeText(DWORD address) const;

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
    void OnViewWatch();
    void OnFileSaveMap();
    void OnFileTakeSnapshot();
    void OnFileSaveSnapshot();
    void OnFileOpenSnapshot();
    void OnViewCompareSnapshot();
    BOOL PreTranslateMessage(MSG* msg) override;

    DECLARE_MESSAGE_MAP()

private:
    // The dialog's timers: the hover read-out's delay, a pick waiting for queued input, and
    // the watch's beat.
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT_PTR kPickTimer = 2;
    static constexpr UINT_PTR kWatchTimerId = 3;
    // Looks for the end of the child started under the tool.
    static constexpr UINT_PTR kChildTimer = 4;
    // The messages of the watch's job.
    static constexpr UINT kWatchProgressMessage = WM_APP + 0x150;
    static constexpr UINT kWatchDoneMessage = WM_APP + 0x151;

    void FillProcessTree();
    // Shows the process of a tree row: at once, or once the input queued behind this pick is
    // handled, so that a selection moving through many rows loads only where it stops.
    void PickProcess(LONG index);
    void LoadPendingPick();
    void ShowHoverReadOut();
    // Moves the centre a tenth of the zoom across (+1 right) or down (+1 down).
    void Pan(int across, int down);
    // Scans the process through the window and shows it; fills the window menu.
    void LoadThroughWindow(LONG index, ULONGLONG window);
    void AddViewMenu();
    void WatchChild();
    // Notes the child's end once it has ended.
    void CheckChild();
    void EndChild();
    // Selects the tree's root of the process on show, if it is listed.
    bool SelectShownProcess();
    void AddEditMenu();
    // File > Save Map As..., View > Colour By and View > Watch.
    void AddResidencyMenus();
    void CheckResidencyMenus();
    // File's and View's snapshot items, and their enabling and check mark.
    void AddSnapshotMenus();
    void UpdateSnapshotMenus();
    // The id of the process on show, 0 when none is.
    DWORD ShownProcessId() const;
    // A snapshot of the process on show behind the progress box; null when cancelled or
    // refused (with a message).
    std::unique_ptr<Snapshot> TakeSnapshotNow();
    // Before the row's process is loaded: a comparison goes on through the window loaded
    // when it is of the same process, and stops when it is not.
    void FollowComparison(LONG index);
    // Reads the residency of the row's process through the table's window.
    void ReadResidencyOf(LONG index);
    // One beat of the watch: starts the next reading when one is due.
    void WatchTick();
    // The end of a watch's reading, posted by its job.
    LRESULT OnWatchRead(WPARAM cancelled, LPARAM);
    void FillWindowMenu();
    // An address of the window on show as a person reads it: the offset alone in
    // the lowest window, the whole 64-bit address in any other.
    void FormatAddress(char* text, std::size_t size, DWORD offset) const;
    void TrackHover(UINT flags, CPoint point);
    // Inserts text in rows above the dump, in lines of words that fit its Hex column.
    void ShowAboveDump(const std::string& text);
    // Tells an open Regions window of a new pick or Refresh (reread: its regions are read
    // anew) or of another window on show.
    void FollowInRegions(bool reread);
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
    std::optional<ULONGLONG> m_nextWindow;
    DWORD m_startProcess = 0;
    // The pointer's resting place over the map, for the hover read-out.
    CPoint m_hoverPoint;
    bool m_hoverShown = false;
    std::unique_ptr<CRegionsWindow> m_regionsWindow;
    std::unique_ptr<CProcessesWindow> m_processesWindow;
    // Whether the contents list's Address column is widened for full addresses.
    bool m_wideAddresses = false;
    // The child started under the tool while it runs, 0 once it has ended or without one.
    DWORD m_child = 0;
    bool m_killChildOnExit = false;
    // Whether the tree lists kernel threads (View > Show Kernel Threads).
    bool m_showKernelThreads = false;
    std::unique_ptr<CFindDialog> m_findDialog;
    // The row picked in the tree whose load waits for queued input, or -1.
    LONG m_pendingPick = -1;
    // The page whose contents the list shows, once one was clicked.
    std::optional<DWORD> m_shownPage;

    std::unique_ptr<Snapshot> m_snapshot;
    bool m_snapshotOpened = false;
    CChangeColouring m_changes;
    bool m_comparing = false;
    DWORD m_comparedProcess = 0;

    CResidencyColouring m_residency;
    bool m_byResidency = false;

    // The watch's reading under way on a worker thread, what it reads, and what it found
    // (the worker's until the job's end is posted). The reading goes before the job, so
    // that the job, which waits for its work, goes first.
    bool m_watching = false;
    WindowReading m_watchReading;
    CBackgroundJob m_watchJob;
    DWORD m_watchPid = 0;
    ULONGLONG m_watchWindow = 0;

    // Written by each load and by Refresh, read wherever "the process on show" is meant.
    ShownView m_shown;
};
