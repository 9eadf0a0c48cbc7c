// Qt events of one widget, dispatched as window messages.
#include "platform/ui/detail/window_bridge.h"

#include <QEvent>

#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/message_frame.h"
#include "platform/ui/detail/qt_input.h"
#include "platform/ui/wnd.h"

namespace ui_detail {

namespace {

bool IsClientMouseMessage(UINT message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

} // namespace

WindowBridge::WindowBridge(CWnd* wnd, QWidget* widget)
    : m_wnd(wnd), m_widget(widget), m_hadMouseTracking(widget->hasMouseTracking()) {
    // A window is told of mouse moves with no button held as well; Qt sends
    // those only to widgets that track the mouse.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this] {
        m_widget = nullptr;
        m_wnd->OnWidgetDestroyed();
    });
}

WindowBridge::~WindowBridge() {
    if (m_widget == nullptr)
        return;
    m_widget->removeEventFilter(this);
    m_widget->setMouseTracking(m_hadMouseTracking);
}

bool WindowBridge::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget)
        return false;
    const std::optional<WindowMessage> message = MessageFromEvent(*event);
    if (!message)
        return false;

    MessageFrame frame;
    frame.message = message->message;
    frame.wParam = message->wParam;
    frame.lParam = message->lParam;
    if (IsClientMouseMessage(frame.message)) {
        // Mouse points are in client coordinates.
        const QPoint origin = ClientOrigin(m_widget);
        frame.lParam = MAKELPARAM(GET_X_LPARAM(frame.lParam) - origin.x(),
                                  GET_Y_LPARAM(frame.lParam) - origin.y());
    }
    frame.widget = m_widget;
    frame.event = event;
    CallWindowProc(m_wnd, frame);

    // A mouse message belongs to the window under the pointer alone, so it must
    // not travel on to the parent widget as an event that Qt sees ignored.
    // Only a wheel turn that the default processing left unhandled moves on to
    // the parent.
    if (event->type() != QEvent::Wheel || !frame.eventDelivered)
        event->accept();
    return true;
}

} // namespace ui_detail
