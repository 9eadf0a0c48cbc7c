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
};
