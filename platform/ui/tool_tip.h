// Tool tips: the tool tip class ("tooltips_class32") and CToolTipCtrl over its messages,
// and the one tip a window shows at a point of its own choosing, such as the read-out of
// what lies under the pointer.
#pragma once

#include <string>

#include "platform/gdi/geometry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

// A tool tip window holds tools (TTM_ADDTOOL, TTM_DELTOOL, TTM_UPDATETIPTEXT) and shows one
// tip at a time: a tracked tool's where TTM_TRACKPOSITION put it once TTM_TRACKACTIVATE
// turns it on, or, for the mouse messages of a tool's window relayed to it
// (TTM_RELAYEVENT), the tip of the tool under the pointer, near the pointer, at once; it
// goes when the pointer leaves the tool or a button is pressed. TTM_POP hides the tip,
// TTM_ACTIVATE FALSE hides it and keeps it hidden until TRUE. While a menu, or a modal box
// or dialog other than the tool's window, is open no tip shows, and one that opens hides
// the tip on show.
class CToolTipCtrl : public CWnd {
public:
    // A tip window owned by parent's window (none when null).
    BOOL Create(CWnd* parent, DWORD style = 0);

    // A tool for the whole of wnd (rect null and id 0), or for rect of its client area
    // under id.
    BOOL AddTool(CWnd* wnd, LPCSTR text, const RECT* rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id = 0);
    // The tool's text, empty for no such tool.
    std::string GetText(CWnd* wnd, UINT_PTR id = 0) const;
    void Activate(BOOL activate);
    void RelayEvent(MSG* msg);
    void Pop();
};

// Shows text near the screen point, for the window owner, through one tool tip window
// that the application shares, replacing the tip on show. An empty text hides the tip.
void ShowToolTipText(HWND owner, POINT screen, LPCSTR text);
void HideToolTipText();
// The text of the tip on show, whichever tool tip window shows it; empty when none is.
std::string ToolTipTextShown();
