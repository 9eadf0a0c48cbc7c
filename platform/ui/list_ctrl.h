// CListCtrl: the list view ("SysListView32") in report view.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/cstring.h"
#include "platform/ui/wnd.h"

class CListCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Each method sends the class's message, so a bound template control and a
    // bare SendMessageA to it behave the same.
    int InsertColumn(int col, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int width);
    // The width in pixels of the text in the list's font, as a cell would draw it.
    int GetStringWidth(LPCSTR text) const;
    int InsertItem(int item, LPCSTR text);
    BOOL SetItemText(int item, int subItem, LPCSTR text);
    // Exactly the bytes that were set.
    CString GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    BOOL EnsureVisible(int item, BOOL partialOK);
    BOOL SetColumn(int col, const LVCOLUMNA* column);
    // Widens the column where its heading (and a sort arrow) would be cut; a wider one stays.
    void FitColumnToHeading(int col);
    // The heading's sort arrow on this column, rising or falling; the others show none.
    BOOL SetSortArrow(int col, bool ascending);
    // The column goes, with its cells; those to its right move left.
    BOOL DeleteColumn(int col);

    // With LVS_OWNERDATA the list holds no rows: it shows count rows and asks
    // its parent for the texts of those in view with LVN_GETDISPINFO.
    // LVSICF_NOINVALIDATEALL keeps the rows on show as they are drawn.
    BOOL SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL);
    // The shown texts of rows first to last are asked for again.
    BOOL RedrawItems(int first, int last);

    // The next row after start (-1: from the first) with the flags' states
    // (LVNI_SELECTED, LVNI_FOCUSED; LVNI_ALL for any), or -1.
    int GetNextItem(int start, int flags) const;
    // item -1: every row. Selecting a row sends LVN_ITEMCHANGED, as a click does.
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    UINT GetSelectedCount() const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // LVS_EX_ styles; rows are selected whole whatever these say.
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;
};
