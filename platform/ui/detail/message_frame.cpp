// The per-thread chain of messages under way.
#include "platform/ui/detail/message_frame.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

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

} // namespace ui_detail
