// CWnd: a window object over one Qt widget, with its event table.
//
// Qt input for the widget (paint, mouse buttons, moves, wheel) arrives as window
// messages, is looked up in the object's event table and its chain of base
// tables, and what no entry takes goes to DefWindowProc, which lets the widget's
// own handling run. SendMessage reaches the same dispatch synchronously.
#pragma once

#include <memory>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/message_map.h"
#include "platform/ui/win_messages.h"

class CFont;
class CMenu;
class CWnd;
class QWidget;

namespace ui_detail {
struct MessageFrame;
LRESULT CallWindowProc(CWnd* wnd, MessageFrame& frame);
// The object's widget was deleted from outside: the object no longer has a window.
void LetGoOfDestroyedWidget(CWnd* wnd);
} // namespace ui_detail

class CWnd : public CCmdTarget {
public:
    // The widget's handle, null while the object has no window.
    HWND m_hWnd = nullptr;

    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // A widget this object made is deleted with it; a subclassed one is let go.
    virtual ~CWnd();

    // Makes a window of the named class (a plain window when className is null
    // or names no class) for this object. With WS_CHILD it is a child of parent
    // and rect is in the parent's client coordinates; otherwise it is a
    // top-level window at rect on the screen.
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
    // The object of a live widget: its own one, or else a temporary object that
    // the layer keeps until the widget is destroyed. Null for a handle that does
    // not name a live widget.
    static CWnd* FromHandle(HWND hWnd);
    // The widget's own object only, null when it has none.
    static CWnd* FromHandlePermanent(HWND hWnd);

    CWnd* GetParent() const;
    // The direct child with this control id, or null.
    CWnd* GetDlgItem(int id) const;
    // The check state of the button child with this id (BM_GETCHECK), 0 when
    // there is none; setting one sends BM_SETCHECK.
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);
    // Checks the button check and clears every other button with an id from
    // first to last.
    void CheckRadioButton(int first, int last, int check);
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
    // Moves and sizes the window as MoveWindow does, leaving out what the
    // SWP_NOMOVE and SWP_NOSIZE flags say, and shows or hides it for
    // SWP_SHOWWINDOW and SWP_HIDEWINDOW; insertAfter (the stacking) is not used.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
    // The whole window (frame, caption and menu bar included) in screen coordinates.
    void GetWindowRect(RECT* rect) const;

    // Dispatches the message through this object's table before returning.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the window (see PostMessageA).
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Text (Latin-1), font and icons, through WM_SETTEXT, WM_GETTEXT,
    // WM_SETFONT, WM_GETFONT and WM_SETICON.
    void SetWindowText(LPCSTR text);
    int GetWindowText(LPSTR text, int max) const;
    int GetWindowTextLength() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;

    BOOL IsIconic() const;
    BOOL IsWindowEnabled() const;
    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    // Returns the window that had the focus before, or null.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // The window's top-level window (itself for a top-level window).
    CWnd* GetTopLevelParent() const;

    // WM_TIMER with id every elapseMs milliseconds until KillTimer; a timer of
    // the same id is replaced. Returns id, or 0 without a window.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // The menu bar (null when there is none) and the system menu: Close and
    // the items appended to it. revert gives the system menu back its own items.
    CMenu* GetMenu() const;
    CMenu* GetSystemMenu(BOOL revert);
    void DrawMenuBar();

    // A modal message box owned by this window (see MessageBoxA).
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

    // A modal loop gives each key message to the window with the focus and
    // then to each of its parents up to the dialog, before the dialog manager
    // and the window itself see it; TRUE takes the message.
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Runs the table entry that takes the message; FALSE when there is none.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The class procedure of the window's class, or ::DefWindowProcA for a window
    // without one, exactly as for a window with no object bound. What the class
    // leaves to ::DefWindowProcA of a mouse button or key message is the widget's
    // own handling of that input (once), which gives 1 when the widget accepted it.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();

    DECLARE_MESSAGE_MAP()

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
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    void OnTimer(UINT_PTR nIDEvent);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    HCURSOR OnQueryDragIcon();

    // Takes a widget made and placed by the window layer as this object's
    // window, owned by this object.
    BOOL BindCreatedWidget(QWidget* widget);
    // Takes a freshly made widget as this object's window, owned by this object,
    // and places it as Create describes. Deletes the widget when it fails.
    BOOL CreateWithWidget(QWidget* widget, DWORD style, const RECT& rect, CWnd* parent, UINT id);

private:
    friend LRESULT ui_detail::CallWindowProc(CWnd* wnd, ui_detail::MessageFrame& frame);
    friend void ui_detail::LetGoOfDestroyedWidget(CWnd* wnd);

    void Bind(QWidget* widget, bool owned);
    void Release();
    void OnWidgetDestroyed();

    // Set while this object routes a widget's messages (it has a window, or had one that
    // was deleted from outside).
    bool m_bound = false;
    bool m_ownsWidget = false;
};

// Delivers a message synchronously to the window that hWnd names; 0 when hWnd
// names no live widget.
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a message for the window that hWnd names and returns at once; callable
// from any thread. The window's thread delivers it later, as SendMessageA
// would, once the event loop runs. FALSE when hWnd names no window made by this
// layer; a message still queued when its window is destroyed is dropped.
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// A modal message box: the text as it is (line breaks and tabs kept), one OK
// button, the application's title when caption is null. Returns IDOK. While it
// is open, QApplication::activeModalWidget() is a QMessageBox named
// "memscape_message_box" whose text() is the text shown.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

int GetSystemMetrics(int index);
// Draws the icon's 32 x 32 picture with its top-left corner at (x, y).
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
