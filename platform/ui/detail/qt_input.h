// Turns Qt's paint and mouse events into window messages.
#pragma once

#include <optional>

#include <Qt>

#include "platform/ui/win_messages.h"

class QEvent;

namespace ui_detail {

struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// MK_ flags for the buttons held and the modifier keys down.
UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The message for a paint, mouse button, mouse move or vertical wheel event,
// with points in the receiving widget's client coordinates (screen
// coordinates for the wheel); nothing for any other event, which the widget
// then handles as Qt would.
std::optional<WindowMessage> MessageFromEvent(const QEvent& event);

} // namespace ui_detail
