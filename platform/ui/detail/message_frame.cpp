// The per-thread chain of messages under way.
#include "platform/ui/detail/message_frame.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/qt_input.h"
#include "platform/ui/wnd.h"

namespace ui_detail {

namespace {

thread_local MessageFrame* currentFrame = nullptr;

// Restores the outer frame however the handler leaves.
class FrameScope {
public:
    explicit FrameScope(MessageFrame& frame) : m_frame(frame) {
        m_frame.outer = currentFrame;
        currentFrame = &m_frame;
    }
    ~FrameScope() { currentFrame = m_frame.outer; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    MessageFrame& m_frame;
};

} // namespace

MessageFrame* CurrentFrame() {
    return currentFrame;
}

LRESULT CallWindowProc(CWnd* wnd, MessageFrame& frame) {
    frame.wnd = wnd;
    FrameScope scope(frame);
    return wnd->WindowProc(frame.message, frame.wParam, frame.lParam);
}

bool InsideEventOf(const QWidget* widget) {
    for (MessageFrame* frame = currentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->widget != nullptr && frame->fromQt &&
            (frame->widget == widget || widget->isAncestorOf(frame->widget)))
            return true;
    }
    return false;
}

LRESULT DeliverToWidget(MessageFrame& frame) {
    if (frame.event == nullptr || frame.widget == nullptr || frame.eventDelivered)
        return 0;
    frame.eventDelivered = true;
    // QWidget::event is where the widget's own handlers run. Calling it here,
    // instead of letting the event go on past the event filter afterwards, has
    // the widget's handling done by the time Default() returns to the handler.
    bool handled = false;
    if (frame.viewport != nullptr) {
        // QAbstractScrollArea::viewportEvent is how the scroll area's handlers
        // see its viewport's input; it is protected, so it is reached through a
        // member pointer named in a derived class.
        struct Access : QAbstractScrollArea {
            using QAbstractScrollArea::viewportEvent;
        };
        auto* area = qobject_cast<QAbstractScrollArea*>(frame.widget.data());
        if (area == nullptr)
            return 0;
        handled = (area->*(&Access::viewportEvent))(frame.event);
    } else {
        QObject* target = frame.widget;
        handled = target->event(frame.event);
    }
    return handled && frame.event->isAccepted() ? 1 : 0;
}

MessageFrame* PendingInput(const QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageFrame* frame = CurrentFrame();
    if (frame != nullptr && frame->event != nullptr && !frame->eventDelivered &&
        frame->widget == widget && frame->message == message && frame->wParam == wParam &&
        frame->lParam == lParam)
        return frame;
    return nullptr;
}

LRESULT DeliverInput(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
    if (MessageFrame* pending = PendingInput(widget, message, wParam, lParam))
        return DeliverToWidget(*pending);
    if (widget == nullptr)
        return 0;
    const bool mouse = message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK;
    MessageFrame frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    frame.widget = widget;
    frame.fromQt = true;
    QWidget* target = widget;
    LPARAM at = lParam;
    if (mouse) {
        // A point in the client area: a scroll area's is its viewport, whose input the
        // scroll area handles; any other widget's lies at its client origin.
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        if (area != nullptr && area->viewport() != nullptr) {
            frame.viewport = area->viewport();
            target = area->viewport();
        } else {
            const QPoint origin = ClientOrigin(widget);
            at = MAKELPARAM(GET_X_LPARAM(lParam) + origin.x(), GET_Y_LPARAM(lParam) + origin.y());
        }
    }
    const std::unique_ptr<QEvent> event = InputEventFromMessage(*target, message, wParam, at);
    if (event == nullptr)
        return 0;
    if (mouse && event->type() != QEvent::MouseButtonRelease &&
        (widget->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus && widget->isEnabled())
        widget->setFocus(Qt::MouseFocusReason);
    frame.event = event.get();
    // Current while the widget handles it, so that deleting the widget waits, as it does
    // for real input; no object's Default() belongs to it.
    const FrameScope scope(frame);
    return frame.widget != nullptr ? DeliverToWidget(frame) : 0;
}

LRESULT LeaveInputUnhandled(const QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
    if (MessageFrame* pending = PendingInput(widget, message, wParam, lParam)) {
        pending->eventDelivered = true;
        pending->event->ignore();
    }
    return 0;
}

} // namespace ui_detail
