// The per-thread chain of messages under way.
#include "platform/ui/detail/message_frame.h"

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

LRESULT DeliverToWidget(MessageFrame& frame) {
    if (frame.event == nullptr || frame.widget == nullptr || frame.eventDelivered)
        return 0;
    frame.eventDelivered = true;
    // QWidget::event is where the widget's own handlers run. Calling it here,
    // instead of letting the event go on past the event filter afterwards, has
    // the widget's handling done by the time Default() returns to the handler.
    QObject* target = frame.widget;
    const bool handled = target->event(frame.event);
    return handled && frame.event->isAccepted() ? 1 : 0;
}

} // namespace ui_detail
