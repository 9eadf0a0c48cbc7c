// The default processing that every window shares.
#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "platform/gdi/gdi.h"
#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/message_frame.h"
#include "platform/ui/detail/qt_pictures.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/font.h"
#include "platform/ui/images.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"

namespace ui_detail {

// Copies at most size - 1 bytes and always terminates them: "Hello" with size 4 gives "Hel" and
// returns 3. A null buffer or a zero size writes nothing and returns 0.
LRESULT CopyTextOut(const std::string& text, WPARAM size, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (out == nullptr || size == 0)
        return 0;
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<LRESULT>(length);
}

HFONT WindowFont(const QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    return record != nullptr ? record->font : nullptr;
}

void SetWindowFontHandle(QWidget* widget, HFONT font) {
    if (WindowRecord* record = RecordOf(widget))
        record->font = font;
}

HICON WindowIcon(const QWidget* widget, bool big) {
    const WindowRecord* record = FindRecord(widget);
    return record == nullptr ? nullptr : big ? record->bigIcon : record->smallIcon;
}

void SetWindowIconHandle(QWidget* widget, bool big, HICON icon) {
    if (WindowRecord* record = RecordOf(widget))
        (big ? record->bigIcon : record->smallIcon) = icon;
}

} // namespace ui_detail

namespace {

// A window with a CWnd object goes through DestroyWindow. The direct deletion below is reached
// without such an object, or when DestroyWindow returns FALSE.
void CloseWindow(QWidget* widget) {
    CWnd* wnd = CWnd::FromHandlePermanent(ui_detail::HandleOf(widget));
    if (wnd != nullptr && wnd->DestroyWindow())
        return;
    // A window without an object of its own is simply deleted.
    if (ui_detail::InsideEventOf(widget)) {
        // Deleting the widget while one of its own events is being handled would leave that
        // handler running on a freed object. Hiding takes it off the screen at once, and
        // deleteLater leaves the deletion to the event loop.
        widget->hide();
        widget->deleteLater();
    } else {
        delete widget;
    }
}

LRESULT SetIcon(QWidget* widget, WPARAM which, HICON icon) {
    const bool big = which == ICON_BIG;
    // Read before the new handle is stored, because the message returns the icon it replaces.
    const HICON previous = ui_detail::WindowIcon(widget, big);
    ui_detail::SetWindowIconHandle(widget, big, icon);
    QIcon shown;
    // setWindowIcon replaces the whole QIcon, so it is rebuilt from both stored handles; setting
    // the small icon thus keeps the big one. When neither yields an image, the empty QIcon clears
    // the window's own icon.
    for (bool size : {true, false}) {
        const HICON each = ui_detail::WindowIcon(widget, size);
        const int side = size ? 32 : 16;
        const QImage image = each != nullptr ? IconImage(each, side, side) : QImage();
        if (!image.isNull())
            shown.addPixmap(QPixmap::fromImage(image));
    }
    widget->setWindowIcon(shown);
    return reinterpret_cast<LRESULT>(previous);
}

// Fills the client area with the palette colour of the widget's background role. The brush exists
// only for this call, and the result is 1 when the fill succeeded, which tells the sender that the
// background is erased.
LRESULT EraseWith(QWidget* widget, HDC dc) {
    const QColor color = widget->palette().color(widget->backgroundRole());
    HBRUSH brush =
        CreateSolidBrush(RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
                             static_cast<BYTE>(color.blue())));
    const QRect area = ui_detail::ClientArea(widget);
    // Only the area's size is used: the rectangle starts at 0,0 in the device context's
    // coordinates, wherever the client area lies in the widget.
    const RECT rect{0, 0, area.width(), area.height()};
    const int filled = FillRect(dc, &rect, brush);
    DeleteObject(brush);
    return filled != 0 ? 1 : 0;
}

} // namespace

LRESULT DefWindowProcA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = ui_detail::LiveWidget(hWnd);
    // A handle without a live widget answers 0 to every message, so the cases below can use widget
    // unchecked.
    if (widget == nullptr)
        return 0;
    switch (message) {
    case WM_SETTEXT:
        widget->setWindowTitle(TextFromAnsi(reinterpret_cast<LPCSTR>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return ui_detail::CopyTextOut(AnsiFromText(widget->windowTitle()), wParam, lParam);
    case WM_GETTEXTLENGTH:
        // Counts the converted bytes without the terminator, so a buffer for WM_GETTEXT needs one
        // more.
        return static_cast<LRESULT>(AnsiFromText(widget->windowTitle()).size());
    case WM_SETFONT: {
        auto font = reinterpret_cast<HFONT>(wParam);
        // The handle itself is recorded beside the Qt font, so that WM_GETFONT can return exactly
        // what was set.
        ui_detail::SetWindowFontHandle(widget, font);
        if (const std::optional<QFont> qtFont = QtFontOf(font))
            widget->setFont(*qtFont);
        else
            widget->setFont(QFont()); // the system font, as a null handle asks
        if (lParam != 0)
            widget->update();
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(ui_detail::WindowFont(widget));
    case WM_SETICON:
        return SetIcon(widget, wParam, reinterpret_cast<HICON>(lParam));
    case WM_GETICON:
        // Any wParam other than ICON_BIG means the small icon, as it does in SetIcon.
        return reinterpret_cast<LRESULT>(ui_detail::WindowIcon(widget, wParam == ICON_BIG));
    case WM_CLOSE:
        // The widget may already be deleted when this returns, so nothing after it may use the
        // pointer.
        CloseWindow(widget);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked
        // off before comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as a message instead of calling CloseWindow, so the window's own WM_CLOSE
            // handling gets its turn first.
            return SendMessageA(hWnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
            widget->showMinimized();
            return 0;
        case SC_MAXIMIZE:
            widget->showMaximized();
            return 0;
        case SC_RESTORE:
            widget->showNormal();
            return 0;
        case SC_KEYMENU: {
            // The menu belongs to the top-level window, even when the message reached a child, and
            // opens at that window's top left corner in screen coordinates.
            const QPoint origin = widget->window()->mapToGlobal(QPoint(0, 0));
            ui_detail::OpenSystemMenu(widget->window(), origin.x(), origin.y());
            return 0;
        }
        default:
            return 0;
        }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
        // wParam carries the device context to paint on for both messages.
        return EraseWith(widget, reinterpret_cast<HDC>(wParam));
    default:
        // The widget's own handling of the input is the default processing of an input
        // message, the same for Qt input being handled now as for the message sent.
        return ui_detail::DeliverInput(widget, message, wParam, lParam);
    }
}
