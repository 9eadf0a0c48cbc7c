// The main dialog: the process tree, the address map, the navigation buttons,
// the page indicators and the contents list.
#pragma once

#include "inventory/process_table.h"
#include "map/address_map.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/tree_ctrl.h"

class CMainDialog : public CDialog {
public:
    explicit CMainDialog(CWnd* parent = nullptr);
    ~CMainDialog() override;

    // Loads the process of that row into the map; the map's result.
    int SelectProcess(LONG index);
    // Dumps the 4096 bytes from address into the contents list, sets the
    // indicators from the page's word and frames the page in the map.
    void ShowPageContents(DWORD address);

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

    DECLARE_MESSAGE_MAP()

private:
    void FillProcessTree();
    // True when the dialog point lies on the map control.
    bool PointOnMap(CPoint point, CPoint* screen);
};
