// CWnd: a window object over one Qt widget, with its event table.
//
// Qt input for the widget (paint, mouse buttons, moves, wheel) arrives as window
// messages, is looked up in the object's event table and its chain of base
// tables, and what no entry takes goes to DefWindowProc, which lets the widget's
// own handling run. SendMessage reaches the same dispatch synchronously.
#pragma once

#include <memory>

#include "platform/gdi/geometry.h"
#include "platform/ui/message_map.h"
#include "platform/ui/win_messages.h"

class CWnd;
class QWidget;

namespace ui_detail {
class WindowBridge;
struct MessageFrame;
LRESULT CallWindowProc(CWnd* wnd, MessageFrame& frame);
} // namespace ui_detail

class CWnd {
public:
    // The widget's handle, null while the object has no window.
    HWND m_hWnd = nullptr;

    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // A widget this object made is deleted with it; a subclassed one is let go.
    virtual ~CWnd();

    // Makes a plain widget for this object. With WS_CHILD it is a child of parent
    // and rect is in the parent's client coordinates; otherwise it is a top-level
    // window whose client area is rect on the screen. The class name is not used.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id);
    // Sends WM_DESTROY to this window and then to every window object below it,
    // and deletes the widget if this object made it. A subclassed widget stays
    // alive with whoever owns it and is only let go. FALSE for an object without
    // a window and for a temporary object (see FromHandle).
    BOOL DestroyWindow();

    // Routes an existing widget's messages through this object's event table.
    // Fails when this object already has a window or the widget already has an
    // object of its own.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassWidget(QWidget* widget);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Stops routing and lets the widget go without deleting it.
    HWND UnsubclassWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    QWidget* GetWidget() const;
    // The object of a live widget: its own one, or else a temporary object that
    // the layer keeps until the widget is destroyed. Null for a handle that does
    // not name a live widget.
    static CWnd* FromHandle(HWND hWnd);
    // The widget's own object only, null when it has none.
    static CWnd* FromHandlePermanent(HWND hWnd);

    CWnd* GetParent() const;
    // The direct child with this control id, or null.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    DWORD GetStyle() const;

    // The client area's size, with its origin at (0, 0).
    void GetClientRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;

    // Asks for a repaint of rect, or of the whole client area when rect is null.
    BOOL InvalidateRect(const RECT* rect = nullptr, BOOL erase = TRUE);
    void Invalidate(BOOL erase = TRUE);
    // Paints the window now instead of when the event loop gets to it.
    void UpdateWindow();
    // Returns whether the window was visible before.
    BOOL ShowWindow(int cmdShow);
    BOOL IsWindowVisible() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);

    // Dispatches the message through this object's table before returning.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the table entry that takes the message; FALSE when there is none.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // For the message that came from a Qt event and is being handled, lets the
    // widget's own handling of that event run (once) and gives 1 when the
    // widget accepted it. Anything else gives 0.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Handlers that an event table can name; each runs the default processing.
    void OnPaint();
    void OnDestroy();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

    // Takes a freshly made widget as this object's window, owned by this object,
    // and places it as Create describes. Deletes the widget when it fails.
    BOOL CreateWithWidget(QWidget* widget, DWORD style, const RECT& rect, CWnd* parent, UINT id);

private:
    friend class ui_detail::WindowBridge;
    friend LRESULT ui_detail::CallWindowProc(CWnd* wnd, ui_detail::MessageFrame& frame);

    void Bind(QWidget* widget, bool owned);
    void Release();
    void OnWidgetDestroyed();

    std::unique_ptr<ui_detail::WindowBridge> m_bridge;
    bool m_ownsWidget = false;
};

// Delivers a message synchronously to the window that hWnd names; 0 when hWnd
// names no live widget.
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
