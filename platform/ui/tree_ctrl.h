// CTreeCtrl: the tree view ("SysTreeView32").
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/cstring.h"
#include "platform/ui/wnd.h"

class CTreeCtrl : public CWnd {
public:
    // A headerless tree; TVS_HASBUTTONS, TVS_HASLINES and TVS_LINESATROOT give
    // it branch decorations, at the roots too with TVS_LINESATROOT.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Each method sends the class's message, so a bound template control and a
    // bare SendMessageA to it behave the same.
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                         UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after);
    HTREEITEM InsertItem(LPTVINSERTSTRUCTA insert);
    BOOL SetItem(HTREEITEM item, UINT mask, LPCSTR text, int image, int selectedImage, UINT state,
                 UINT stateMask, LPARAM lParam);
    BOOL SetItem(TVITEMA* item);
    BOOL GetItem(TVITEMA* item) const;
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    CString GetItemText(HTREEITEM item) const;

    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;

    BOOL SelectItem(HTREEITEM item);
    BOOL EnsureVisible(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    UINT GetCount() const;
    BOOL DeleteAllItems();
    BOOL DeleteItem(HTREEITEM item);
};
