// The message being handled on this thread, so that Default() and a paint
// context know which message and which Qt event they belong to.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/win_messages.h"

class CWnd;
class QEvent;

namespace ui_detail {

struct MessageFrame {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // The widget the Qt event went to and the event itself; both null for a
    // message that was sent rather than translated from input. The widget turns
    // null if a handler deletes it.
    QPointer<QWidget> widget;
    QEvent* event = nullptr;
    // Set when the event went to a scroll area's viewport: the scroll area's
    // own handling of viewport events is then what runs.
    QPointer<QWidget> viewport;
    // Set for every message translated from a Qt event, even one (closing)
    // whose event is not handed on.
    bool fromQt = false;
    // Set once the widget's own handling of the event has run.
    bool eventDelivered = false;
    // Filled in by CallWindowProc.
    CWnd* wnd = nullptr;
    MessageFrame* outer = nullptr;
};

// The innermost message under way on this thread, or null.
MessageFrame* CurrentFrame();

// Makes frame the current message while wnd's WindowProc handles it; a message
// sent from inside a handler nests, and the outer one is current again after it.
LRESULT CallWindowProc(CWnd* wnd, MessageFrame& frame);

// Runs the widget's own handling of the frame's Qt event, at most once per
// event. Gives 1 when the widget accepted the event, 0 otherwise.
LRESULT DeliverToWidget(MessageFrame& frame);

// The frame of the Qt input now under way that this message of widget stands for, or null
// for a message that was sent (or whose input was handed on already).
MessageFrame* PendingInput(const QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);

// The widget's own handling of the input this message stands for: the pending Qt event
// when the message came from one, else, for a mouse button or key message that was sent,
// the Qt event of the same input, made for the purpose; 0 for any other message. Gives
// what DeliverToWidget gives. A press sent to a widget that takes the focus on a click
// gives it the focus first, as Qt does for a real one.
LRESULT DeliverInput(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);

// Leaves the pending Qt input that this message stands for unhandled, as a widget that
// ignores it does (a key then goes on to the parent). Gives 0.
LRESULT LeaveInputUnhandled(const QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);

// Whether a Qt event of widget, or of a widget inside it, is being handled on
// this thread: deleting the widget must then wait until that is over.
bool InsideEventOf(const QWidget* widget);

} // namespace ui_detail
