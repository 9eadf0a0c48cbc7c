// The main dialog: the process tree, the address map, the navigation buttons,
// the page indicators and the contents list.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/regions_window.h"
#include "inventory/process_table.h"
#include "map/address_map.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/tree_ctrl.h"

class CFindDialog;

class CMainDialog : public CDialog, public CRegionsOwner {
public:
    explicit CMainDialog(CWnd* parent = nullptr);
    ~CMainDialog() override;

    // Loads the process of that row into the map; the map's result.
    int SelectProcess(LONG index);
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
    // The Regions window, made when first asked for (View > Regions...); null before.
    CRegionsWindow* GetRegionsWindow() const { return m_regionsWindow.get(); }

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
    void OnMoreWindows();
    void OnTimer(UINT_PTR id);
    BOOL PreTranslateMessage(MSG* msg) override;

    DECLARE_MESSAGE_MAP()

private:
    // The dialog's timers: the hover read-out's delay, and a pick waiting for queued input.
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT_PTR kPickTimer = 2;
    // Looks for the end of the child started under the tool.
    static constexpr UINT_PTR kChildTimer = 3;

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
};
