// CWnd over a Qt widget.
#include "platform/ui/wnd.h"

#include <algorithm>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/commctrl.h"
#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/make_window.h"
#include "platform/ui/detail/message_frame.h"
#include "platform/ui/detail/post_box.h"
#include "platform/ui/detail/window_bridge.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/window_class.h"

using ui_detail::HandleOf;

namespace {

// QRect's constructor takes a width and height where RECT has edges. Inverted edges give an empty
// rectangle instead of a negative size.
QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, std::max<LONG>(rect.right - rect.left, 0),
                 std::max<LONG>(rect.bottom - rect.top, 0));
}

} // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // An object whose widget was deleted from outside is still bound, but has no handle and owns
    // nothing, so it passes through here without deleting anything.
    if (!m_bound)
        return;
    // The derived parts of this object are gone, so nothing is dispatched to it
    // any more: the binding goes before the widget does.
    QWidget* widget = ui_detail::WidgetOf(this);
    // Read now, because Release clears the flag.
    const bool owned = m_ownsWidget;
    Release();
    if (owned)
        delete widget;
}

// A known class goes through MakeWindow, which gives the widget its class and signals. An unknown
// or null class name still yields a window, a plain QWidget without a class, whose messages end in
// the shared default processing.
BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
    const WindowClassInfo* windowClass = FindWindowClass(className);
    if (windowClass == nullptr) {
        auto* widget = new QWidget;
        if (windowName != nullptr)
            widget->setWindowTitle(TextFromAnsi(windowName));
        // No check for an existing window is needed on this path: CreateWithWidget makes it and
        // deletes the widget when it refuses.
        return CreateWithWidget(widget, style, rect, parent, id);
    }
    // Checked before MakeWindow, so that a second Create does not leave an unbound widget behind.
    if (m_hWnd != nullptr)
        return FALSE;
    const WindowCreateInfo info{className,
                                windowName,
                                style,
                                0,
                                rect,
                                parent != nullptr ? parent->m_hWnd : nullptr,
                                static_cast<int>(id),
                                nullptr};
    QWidget* widget = ui_detail::MakeWindow(*windowClass, info);
    if (widget == nullptr)
        return FALSE;
    // Bound before it is shown, so that messages set off by showing find this object.
    Bind(widget, true);
    widget->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

// Takes the widget over whatever the outcome: it is deleted on failure and owned by this object on
// success, so the caller must not touch it after FALSE. The widget must not be null.
BOOL CWnd::CreateWithWidget(QWidget* widget, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    QWidget* parentWidget = ui_detail::WidgetOf(parent);
    const bool child = (style & WS_CHILD) != 0;
    if (m_hWnd != nullptr || (child && parentWidget == nullptr)) {
        delete widget;
        return FALSE;
    }
    QRect place = ToQRect(rect);
    if (child) {
        widget->setParent(parentWidget);
        place.translate(ui_detail::ClientOrigin(parentWidget));
    } else if (parentWidget != nullptr) {
        // Without Qt::Window the widget would be embedded in its parent.
        widget->setParent(parentWidget, Qt::Window); // owned by the parent, shown on its own
    }
    ui_detail::SetControlId(widget, static_cast<int>(id));
    ui_detail::SetWindowStyle(widget, style);
    widget->setGeometry(place);
    Bind(widget, true);
    // A child made visible shows with its parent; one without WS_VISIBLE stays
    // hidden until shown.
    widget->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

// Takes ownership of a widget made elsewhere. A widget has at most one permanent object, so one
// that is already bound is refused; on refusal it stays the caller's.
BOOL CWnd::BindCreatedWidget(QWidget* widget) {
    if (widget == nullptr || m_hWnd != nullptr || ui_detail::PermanentWindow(widget) != nullptr)
        return FALSE;
    Bind(widget, true);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr || !m_bound)
        return FALSE;
    // The window first, then the windows below it, as the platform orders them.
    std::vector<QPointer<QWidget>> targets{widget};
    // The search goes through all levels, not just direct children. The QPointers turn null when a
    // widget dies, so a WM_DESTROY handler may delete others on the list while the loop runs.
    for (QWidget* below : widget->findChildren<QWidget*>())
        targets.emplace_back(below);
    for (const QPointer<QWidget>& target : targets) {
        if (target == nullptr)
            continue;
        if (CWnd* wnd = ui_detail::PermanentWindow(target))
            wnd->SendMessage(WM_DESTROY);
    }
    if (ui_detail::WidgetOf(this) != widget)
        return TRUE; // a WM_DESTROY handler already let the widget go
    // Release resets the flag, so it is kept for the choice below.
    const bool owned = m_ownsWidget;
    ui_detail::DestroyWindowMenus(widget);
    Release();
    // A subclassed widget belongs to someone else and lives on, without this object.
    if (!owned)
        return TRUE;
    // Deleting a widget inside its own event handler would have Qt return into a freed object.
    if (ui_detail::InsideEventOf(widget)) {
        // Qt is still delivering an event to it: it goes once that is over.
        widget->hide();
        widget->deleteLater();
    } else {
        delete widget;
    }
    return TRUE;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    return SubclassWidget(ui_detail::LiveWidget(hWnd));
}

// Routes an existing widget's messages through this object without owning it: the widget outlives
// the object. Refused when either side is already bound.
BOOL CWnd::SubclassWidget(QWidget* widget) {
    if (widget == nullptr || m_hWnd != nullptr || ui_detail::PermanentWindow(widget) != nullptr)
        return FALSE;
    Bind(widget, false);
    return TRUE;
}

// Only the item's handle is used, so it does not matter that GetDlgItem may answer with a
// temporary object. An item with a permanent object is refused further down.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr)
        return FALSE;
    CWnd* item = parent->GetDlgItem(static_cast<int>(id));
    return item != nullptr && SubclassWindow(item->m_hWnd);
}

// Lets the widget go undeleted, even one this object created; whoever gets the handle, or the
// widget's parent, has to see to it from then on. The handle is saved first because Release clears
// it.
HWND CWnd::UnsubclassWindow() {
    if (!m_bound)
        return nullptr;
    HWND hWnd = m_hWnd;
    Release();
    return hWnd;
}

// The shared last step of creating and subclassing. The callers have made sure that m_hWnd is
// null; a handle still set here would be overwritten and its widget left registered to this
// object.
void CWnd::Bind(QWidget* widget, bool owned) {
    ui_detail::AcceptPostedMessages(widget);
    m_hWnd = HandleOf(widget);
    m_ownsWidget = owned;
    ui_detail::RegisterWindow(widget, this);
    // A window made through a class has its bridge from the start; any other widget
    // gets one for as long as an object routes its messages.
    ui_detail::WindowBridge::Install(widget);
    m_bound = true;
}

// Undoes Bind but never deletes the widget; callers that own it read m_ownsWidget beforehand.
void CWnd::Release() {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget != nullptr && ui_detail::PermanentWindow(widget) == this)
        ui_detail::UnregisterWindow(widget);
    // Only a widget without a class loses its bridge; one with a class needs it to keep feeding
    // its class procedure.
    if (widget != nullptr && ui_detail::WindowClass(widget) == nullptr)
        ui_detail::WindowBridge::Remove(widget);
    m_bound = false;
    m_hWnd = nullptr;
    m_ownsWidget = false;
}

void CWnd::OnWidgetDestroyed() {
    // Deleted from outside (with its parent, say): nothing is left to let go, and the
    // object stays bound, without a window, until it is destroyed or bound again.
    ui_detail::UnregisterWindow(ui_detail::WidgetOf(this));
    m_hWnd = nullptr;
    m_ownsWidget = false;
}

namespace ui_detail {

void LetGoOfDestroyedWidget(CWnd* wnd) {
    wnd->OnWidgetDestroyed();
}

} // namespace ui_detail

// A widget without an object of its own gets a temporary one, so messages can be sent to it all
// the same. Use FromHandlePermanent to learn whether the program has bound an object.
CWnd* CWnd::FromHandle(HWND hWnd) {
    QWidget* widget = ui_detail::LiveWidget(hWnd);
    if (widget == nullptr)
        return nullptr;
    if (CWnd* wnd = ui_detail::PermanentWindow(widget))
        return wnd;
    return ui_detail::TemporaryWindow(widget);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    QWidget* widget = ui_detail::LiveWidget(hWnd);
    return widget != nullptr ? ui_detail::PermanentWindow(widget) : nullptr;
}

// Qt has one parent for both relations, so a top-level window answers with its owner.
CWnd* CWnd::GetParent() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    return widget != nullptr ? FromHandle(HandleOf(widget->parentWidget())) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return nullptr;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child that was never given an id does not match, not even for id 0. Only direct
        // children are searched, so controls inside a nested window are not found.
        if (ui_detail::ControlId(child) == id)
            return FromHandle(HandleOf(child));
    }
    return nullptr;
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* button = GetDlgItem(id);
    return button != nullptr ? static_cast<UINT>(button->SendMessage(BM_GETCHECK)) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (CWnd* button = GetDlgItem(id))
        button->SendMessage(BM_SETCHECK, check);
}

// For ids 10 to 12 with check 11, 11 is checked and 10 and 12 are cleared. A check outside the
// range clears them all, and ids without a control are skipped.
void CWnd::CheckRadioButton(int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

int CWnd::GetDlgCtrlID() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    // 0 stands for no window and for a window without an id alike.
    return widget != nullptr ? ui_detail::ControlId(widget).value_or(0) : 0;
}

int CWnd::SetDlgCtrlID(int id) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return 0;
    const int previous = ui_detail::ControlId(widget).value_or(0);
    ui_detail::SetControlId(widget, id);
    return previous;
}

DWORD CWnd::GetStyle() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    return widget != nullptr ? ui_detail::WindowStyle(widget) : 0;
}

void CWnd::GetClientRect(RECT* rect) const {
    QWidget* widget = ui_detail::WidgetOf(this);
    // Reported from (0, 0), since client coordinates start at the client area's own corner; where
    // that corner lies in the widget is added by the conversions below.
    const QRect area = ui_detail::ClientArea(widget);
    *rect = RECT{0, 0, area.width(), area.height()};
}

// With a client origin of (0, 20) in a widget at (100, 100) on the screen, (5, 5) becomes (105,
// 125). Without a window the point is left as it was.
void CWnd::ClientToScreen(POINT* point) const {
    if (QWidget* widget = ui_detail::WidgetOf(this)) {
        const QPoint screen =
            widget->mapToGlobal(QPoint(point->x, point->y) + ui_detail::ClientOrigin(widget));
        *point = POINT{screen.x(), screen.y()};
    }
}

void CWnd::ClientToScreen(RECT* rect) const {
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    ClientToScreen(&topLeft);
    ClientToScreen(&bottomRight);
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// The reverse: the same window turns (105, 125) back into (5, 5).
void CWnd::ScreenToClient(POINT* point) const {
    if (QWidget* widget = ui_detail::WidgetOf(this)) {
        const QPoint client =
            widget->mapFromGlobal(QPoint(point->x, point->y)) - ui_detail::ClientOrigin(widget);
        *point = POINT{client.x(), client.y()};
    }
}

void CWnd::ScreenToClient(RECT* rect) const {
    POINT topLeft{rect->left, rect->top};
    POINT bottomRight{rect->right, rect->bottom};
    ScreenToClient(&topLeft);
    ScreenToClient(&bottomRight);
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Takes client coordinates, or null for the whole widget. The paint is only queued, and Qt may
// merge several requests into one; UpdateWindow paints at once.
BOOL CWnd::InvalidateRect(const RECT* rect, BOOL /*erase*/) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return FALSE;
    // Qt paints the background before every paint, so erasing is not asked for.
    if (rect != nullptr)
        widget->update(ToQRect(*rect).translated(ui_detail::ClientOrigin(widget)));
    else
        widget->update();
    return TRUE;
}

void CWnd::Invalidate(BOOL erase) {
    InvalidateRect(nullptr, erase);
}

void CWnd::UpdateWindow() {
    if (QWidget* widget = ui_detail::WidgetOf(this))
        widget->repaint();
}

BOOL CWnd::ShowWindow(int cmdShow) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return FALSE;
    // The answer is the earlier visibility, not success, so it is read before anything changes.
    const BOOL wasVisible = widget->isVisible();
    switch (cmdShow) {
    case SW_HIDE:
        widget->hide();
        break;
    // SW_MAXIMIZE has the same value, so this case covers it; a label of its own would not
    // compile.
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        widget->showMinimized();
        break;
    case SW_RESTORE:
        widget->showNormal();
        break;
    default:
        widget->show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    return widget != nullptr && widget->isVisible();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    const RECT rect{x, y, x + width, y + height};
    MoveWindow(&rect, repaint);
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return;
    QRect place = ToQRect(*rect);
    // A child's rectangle is in its parent's client coordinates, while Qt wants widget
    // coordinates. A top-level window's is used as it is.
    if (!widget->isWindow() && widget->parentWidget() != nullptr)
        place.translate(ui_detail::ClientOrigin(widget->parentWidget()));
    widget->setGeometry(place);
    if (repaint)
        widget->update();
}

// The stacking order is left alone, whatever insertAfter names.
BOOL CWnd::SetWindowPos(const CWnd* /*insertAfter*/, int x, int y, int width, int height,
                        UINT flags) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return FALSE;
    if (widget->isWindow()) {
        // A top-level window's place and size are its frame's.
        const QSize frameExtra = widget->frameGeometry().size() - widget->size();
        // For a top-level window Qt's move places the frame's corner, so x and y need no
        // correction.
        if ((flags & SWP_NOMOVE) == 0)
            widget->move(x, y);
        // Qt's resize sets the size inside the frame: a width of 300 with 8 pixels of frame
        // becomes 292.
        if ((flags & SWP_NOSIZE) == 0)
            widget->resize(std::max(width - frameExtra.width(), 0),
                           std::max(height - frameExtra.height(), 0));
    } else if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        // Where the child is now, in its parent's client coordinates.
        const QRect now =
            widget->geometry().translated(-ui_detail::ClientOrigin(widget->parentWidget()));
        // What a flag holds fixed is filled in from the present place, so that one MoveWindow
        // serves a move, a resize or both.
        const int left = (flags & SWP_NOMOVE) != 0 ? now.left() : x;
        const int top = (flags & SWP_NOMOVE) != 0 ? now.top() : y;
        const int cx = (flags & SWP_NOSIZE) != 0 ? now.width() : width;
        const int cy = (flags & SWP_NOSIZE) != 0 ? now.height() : height;
        MoveWindow(left, top, cx, cy, TRUE);
    }
    // Done after placing, so that the window does not appear in its old place first. With both
    // flags set, hiding wins.
    if ((flags & SWP_SHOWWINDOW) != 0)
        widget->show();
    if ((flags & SWP_HIDEWINDOW) != 0)
        widget->hide();
    return TRUE;
}

void CWnd::GetWindowRect(RECT* rect) const {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // The edges below are computed as left + width because QRect::right() is one less: left 10 and
    // width 100 give right() = 109, where a RECT needs 110.
    const QRect frame = widget->isWindow()
                            ? widget->frameGeometry()
                            : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    *rect =
        RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == nullptr)
        return 0;
    // Keeps the message as it was sent, so that Default can pass it on from inside a handler.
    ui_detail::MessageFrame frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    return ui_detail::CallWindowProc(this, frame);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The tables are asked first; only a message that none of them took goes on to the class,
    // whose answer then replaces result.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Commands go through OnCmdMsg, which a dialog extends to the application.
    if (message == WM_COMMAND)
        return OnCmdMsg(wParam, lParam, result);
    return DispatchFromTable(message, wParam, lParam, result);
}

// Every message goes to the class procedure; what it leaves to the default processing of
// windows ends there, where input that came from Qt reaches the widget's own handling.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler may have destroyed the window before calling Default; there is nothing left to
    // process then.
    if (m_hWnd == nullptr)
        return 0;
    const WindowClassInfo* windowClass = WindowClassOf(m_hWnd);
    if (windowClass != nullptr && windowClass->classProc != nullptr)
        return windowClass->classProc(m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    ui_detail::MessageFrame* frame = ui_detail::CurrentFrame();
    // Outside a message, or during one sent to another window, there is no message of this
    // object's to pass on.
    if (frame == nullptr || frame->wnd != this)
        return 0;
    return DefWindowProc(frame->message, frame->wParam, frame->lParam);
}

// An empty table: it takes nothing itself and passes the search on to CCmdTarget.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

void CWnd::OnPaint() {
    // This handler and those below give the message to the class. Default repeats it from the
    // current frame, so arguments that an override changes before calling the base have no effect.
    Default();
}

void CWnd::OnDestroy() {
    Default();
}

void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}

void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}

void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}

void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}

void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}

void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}

void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    // The answer is passed back, unlike in the void handlers, as it tells whether the wheel was
    // used.
    return static_cast<BOOL>(Default());
}

// Processed before the call returns. FromHandle supplies a temporary object where none is bound,
// so a bare control's class procedure is reached too; a dead handle gives 0.
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandle(hWnd);
    return wnd != nullptr ? wnd->SendMessage(message, wParam, lParam) : 0;
}
