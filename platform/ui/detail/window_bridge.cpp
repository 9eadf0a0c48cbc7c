// Qt events of one widget, dispatched as window messages.
#include "platform/ui/detail/window_bridge.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>

#include "platform/ui/detail/message_frame.h"
#include "platform/ui/detail/nonclient.h"
#include "platform/ui/detail/qt_input.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/wnd.h"

namespace ui_detail {

namespace {

bool IsClientMouseMessage(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

bool IsMouseEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowBridge::WindowBridge(QWidget* widget)
    : m_widget(widget), m_hadMouseTracking(widget->hasMouseTracking()) {
    // A window is told of mouse moves with no button held as well; Qt sends
    // those only to widgets that track the mouse.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        m_viewport = area->viewport();
        if (m_viewport != nullptr) {
            m_viewportHadMouseTracking = m_viewport->hasMouseTracking();
            m_viewport->setMouseTracking(true);
            m_viewport->installEventFilter(this);
        }
    }
}

WindowBridge::~WindowBridge() {
    Detach();
}

void WindowBridge::Detach() {
    if (m_viewport != nullptr) {
        m_viewport->removeEventFilter(this);
        m_viewport->setMouseTracking(m_viewportHadMouseTracking);
    }
    if (m_widget != nullptr) {
        m_widget->removeEventFilter(this);
        m_widget->setMouseTracking(m_hadMouseTracking);
    }
    m_viewport = nullptr;
    m_widget = nullptr;
}

CWnd* WindowBridge::Target() const {
    return m_widget != nullptr ? CWnd::FromHandle(HandleOf(m_widget)) : nullptr;
}

void WindowBridge::Install(QWidget* widget) {
    WindowRecord* record = RecordOf(widget);
    if (record != nullptr && record->bridge == nullptr)
        record->bridge = std::make_unique<WindowBridge>(widget);
}

void WindowBridge::Remove(QWidget* widget) {
    if (WindowRecord* record = FindRecord(widget))
        Dispose(std::move(record->bridge));
}

void WindowBridge::Dispose(std::unique_ptr<WindowBridge> bridge) {
    if (bridge == nullptr)
        return;
    if (bridge->m_depth == 0)
        return; // deleted here
    bridge->Detach();
    bridge->m_orphaned = true;
    bridge.release(); // deletes itself once its filter returns
}

bool WindowBridge::RedirectUncaptured(QEvent* event, const WindowMessage& message) {
    // Qt hands the moves and the release that follow a press to the widget that took the
    // press. A top-level window holds no capture, so they belong to the window under the
    // pointer: a control of this one (as a message: it never had the press), this one
    // itself, or, beyond it, nothing of the program.
    if (!m_widget->isWindow() ||
        (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const bool inside = m_widget->rect().contains(at);
    QWidget* control = inside ? m_widget->childAt(at) : nullptr;
    if (inside && control == nullptr)
        return false;
    while (control != nullptr && control->parentWidget() != m_widget)
        control = control->parentWidget();
    if (control != nullptr) {
        const QPoint client = control->mapFrom(m_widget, at) - ClientOrigin(control);
        SendMessageA(HandleOf(control), message.message, message.wParam,
                     MAKELPARAM(client.x(), client.y()));
    }
    event->accept();
    return true;
}

bool WindowBridge::eventFilter(QObject* watched, QEvent* event) {
    const bool fromViewport = watched == m_viewport && m_viewport != nullptr;
    if (m_widget == nullptr || (watched != m_widget && !fromViewport))
        return false;
    // The viewport's own painting and the like stay with the scroll area.
    if (fromViewport && !IsMouseEvent(event->type()))
        return false;
    if (event->type() == QEvent::Resize) {
        SendSize(event);
        return true;
    }
    const std::optional<WindowMessage> message = MessageFromEvent(*event);
    if (!message)
        return false;
    if (RedirectUncaptured(event, *message))
        return true;

    MessageFrame frame;
    frame.message = message->message;
    frame.wParam = message->wParam;
    frame.lParam = message->lParam;
    if (IsClientMouseMessage(frame.message) && !fromViewport) {
        // Mouse points are in client coordinates; a viewport's are already.
        const QPoint origin = ClientOrigin(m_widget);
        frame.lParam = MAKELPARAM(GET_X_LPARAM(frame.lParam) - origin.x(),
                                  GET_Y_LPARAM(frame.lParam) - origin.y());
    }
    if (frame.message == WM_MOUSEWHEEL) {
        // Touchpads and fine wheels turn by fractions of a notch; messages
        // carry whole notches, and the rest waits for the next turn.
        const int turned = GET_WHEEL_DELTA_WPARAM(frame.wParam);
        if ((turned > 0) != (m_wheelRemainder > 0))
            m_wheelRemainder = 0;
        const int total = m_wheelRemainder + turned;
        const int whole = total / WHEEL_DELTA * WHEEL_DELTA;
        m_wheelRemainder = total - whole;
        if (whole == 0) {
            event->accept();
            return true;
        }
        frame.wParam = MAKEWPARAM(GET_KEYSTATE_WPARAM(frame.wParam), whole);
    }
    const bool close = event->type() == QEvent::Close;
    frame.widget = m_widget;
    frame.fromQt = true;
    // Closing is the window's own processing, never the widget's.
    frame.event = close ? nullptr : event;
    frame.viewport = fromViewport ? m_viewport.data() : nullptr;

    CWnd* wnd = Target();
    if (wnd == nullptr)
        return false;
    ++m_depth;
    CallWindowProc(wnd, frame);
    --m_depth;
    if (event->type() == QEvent::Paint && m_widget != nullptr)
        PaintNonClient(m_widget, !frame.eventDelivered);

    if (close) {
        // The window was closed, or not, by its messages; Qt must not hide it.
        event->ignore();
    } else if ((event->type() != QEvent::Wheel && event->type() != QEvent::KeyPress &&
                event->type() != QEvent::KeyRelease) ||
               !frame.eventDelivered) {
        // A mouse message belongs to the window under the pointer alone, and a
        // message a handler took is done with. Only a wheel turn or a key that
        // the default processing left unhandled moves on to the parent.
        event->accept();
    }
    if (m_orphaned && m_depth == 0)
        delete this;
    return true;
}

void WindowBridge::SendSize(QEvent* event) {
    // The size has changed by the time the window hears of it: the widget
    // lays itself out first, and the message follows with the new client area.
    MessageFrame frame;
    frame.widget = m_widget;
    frame.fromQt = true;
    frame.event = event;
    DeliverToWidget(frame);
    CWnd* wnd = Target();
    if (wnd == nullptr)
        return;
    const QWidget* window = m_widget->window();
    WPARAM type = SIZE_RESTORED;
    if (m_widget->isWindow() && window->isMinimized())
        type = SIZE_MINIMIZED;
    else if (m_widget->isWindow() && window->isMaximized())
        type = SIZE_MAXIMIZED;
    const QRect client = ClientArea(m_widget);
    frame.message = WM_SIZE;
    frame.wParam = type;
    frame.lParam = MAKELPARAM(client.width(), client.height());
    ++m_depth;
    CallWindowProc(wnd, frame);
    --m_depth;
    event->accept();
    if (m_orphaned && m_depth == 0)
        delete this;
}

} // namespace ui_detail
