// CWnd's text, font, icons, focus, enabled state and timers, all through the
// window's messages or its widget.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include "platform/gdi/surface_sink.h"
#include "platform/ui/detail/painter_sink.h"
#include "platform/ui/detail/qt_pictures.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/font.h"
#include "platform/ui/images.h"
#include "platform/ui/wnd.h"

namespace {

// Null means either that the widget has no record or that the record has no timer under this id;
// SetTimer and KillTimer treat both the same way.
QTimer* FindTimer(QWidget* widget, UINT_PTR id) {
    const ui_detail::WindowRecord* record = ui_detail::FindRecord(widget);
    if (record == nullptr)
        return nullptr;
    const auto found = record->timers.find(id);
    return found != record->timers.end() ? found->second : nullptr;
}

} // namespace

void CWnd::SetWindowText(LPCSTR text) {
    // A null text is sent as an empty string, so a WM_SETTEXT handler gets a valid pointer.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

int CWnd::GetWindowText(LPSTR text, int max) const {
    // Rejected before any message is sent, which leaves the buffer untouched and not even
    // terminated.
    if (text == nullptr || max <= 0)
        return 0;
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(
        WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(text)));
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // Only the font's handle travels in the message, so GetFont has to map the answer back to a
    // CFont.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr),
                redraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(
        reinterpret_cast<HFONT>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT)));
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
    return reinterpret_cast<HICON>(
        const_cast<CWnd*>(this)->SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL));
}

BOOL CWnd::IsIconic() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    // The top-level window is asked, so a child counts as iconic while the window around it is
    // minimized.
    return widget != nullptr && widget->window()->isMinimized();
}

BOOL CWnd::IsWindowEnabled() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    return widget != nullptr && widget->isEnabled();
}

BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return FALSE;
    // Read before the change, since it is the return value. Qt also reports a widget as disabled
    // while its parent is, so enabling a child of a disabled parent returns TRUE each time.
    const BOOL wasDisabled = !widget->isEnabled();
    widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

CWnd* CWnd::SetFocus() {
    // Must be read before the focus moves. An object without a window moves nothing but still gets
    // the current focus window back.
    CWnd* previous = GetFocus();
    if (QWidget* widget = ui_detail::WidgetOf(this))
        widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? FromHandle(ui_detail::HandleOf(focus)) : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
    QWidget* widget = ui_detail::WidgetOf(this);
    return widget != nullptr ? FromHandle(ui_detail::HandleOf(widget->window())) : nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* /*unused*/) {
    QWidget* widget = ui_detail::WidgetOf(this);
    if (widget == nullptr)
        return 0;
    QTimer* timer = FindTimer(widget, id);
    ui_detail::WindowRecord* record = ui_detail::RecordOf(widget);
    // An existing timer keeps its connection and is only restarted below, so one tick never sends
    // two messages: SetTimer(1, 100) followed by SetTimer(1, 500) leaves one timer firing every
    // 500 ms.
    if (timer == nullptr && record != nullptr) {
        // A child of the widget: it stops when the window goes.
        timer = new QTimer(widget);
        record->timers[id] = timer;
        // The callback captures the handle instead of this, because a subclassed widget and its
        // timers can outlive the object. Each tick then finds the window anew through
        // SendMessageA.
        HWND hWnd = m_hWnd;
        QObject::connect(timer, &QTimer::timeout, timer,
                         [hWnd, id] { SendMessageA(hWnd, WM_TIMER, id, 0); });
    }
    if (timer == nullptr)
        return 0;
    timer->start(static_cast<int>(elapseMs));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    QWidget* widget = ui_detail::WidgetOf(this);
    QTimer* timer = widget != nullptr ? FindTimer(widget, id) : nullptr;
    if (timer == nullptr)
        return FALSE;
    // The entry goes before the timer is deleted, so the record never holds a dangling pointer.
    // The record exists here because FindTimer has just found the timer in it.
    ui_detail::FindRecord(widget)->timers.erase(id);
    delete timer;
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) {
    return FALSE;
}

// The arguments are ignored here and in the handlers below: Default() works on the message being
// handled, so an override cannot alter the default processing by passing on different values.
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

void CWnd::OnClose() {
    Default();
}

void CWnd::OnSize(UINT, int, int) {
    Default();
}

void CWnd::OnTimer(UINT_PTR) {
    Default();
}

void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}

int GetSystemMetrics(int index) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QStyle* style = QApplication::style();
    switch (index) {
    case SM_CXSCREEN:
        return screen != nullptr ? screen->geometry().width() : 0;
    case SM_CYSCREEN:
        return screen != nullptr ? screen->geometry().height() : 0;
    case SM_CXVSCROLL:
        return style != nullptr ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYCAPTION:
        return style != nullptr ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    case SM_CYMENU:
        return QFontMetrics(QApplication::font()).height() + 8;
    default:
        return 0;
    }
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    // A null icon and one that yields no picture both end in FALSE before the device context is
    // touched.
    const QImage image = icon != nullptr ? IconImage(icon, 32, 32) : QImage();
    if (image.isNull())
        return FALSE;
    if (auto* sink = dynamic_cast<ui_detail::PainterSink*>(SinkOf(dc))) {
        sink->Painter().drawImage(QPoint(x, y), image);
        return TRUE;
    }
    // A memory context: paint straight into its bitmap.
    DCPixels pixels;
    if (!GetDCPixels(dc, &pixels) || pixels.bits == nullptr)
        return FALSE;
    // The image wraps the bitmap's memory without copying or owning it, so drawing changes the
    // bitmap directly. The pixels must stay valid until the painter, destroyed before the image,
    // has finished.
    QImage memory(reinterpret_cast<uchar*>(pixels.bits), pixels.width, pixels.height,
                  static_cast<qsizetype>(pixels.bytesPerRow), QImage::Format_RGB32);
    QPainter painter(&memory);
    // In a bottom-up bitmap both the position and the icon are flipped. With height 100 and y 10,
    // a 32-pixel icon starts at memory row 100 - 10 - 32 = 58 and ends at row 89, which is picture
    // row 10, its top edge.
    if (pixels.bottomUp) {
        // Memory holds the picture upside down.
        painter.drawImage(QPoint(x, static_cast<int>(pixels.height) - y - image.height()),
                          image.mirrored(false, true));
    } else {
        painter.drawImage(QPoint(x, y), image);
    }
    return TRUE;
}
