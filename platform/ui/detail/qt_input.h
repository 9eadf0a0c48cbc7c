// Turns Qt's paint and mouse events into window messages.
#pragma once

#include <memory>
#include <optional>

#include <Qt>

#include "platform/ui/win_messages.h"

class QEvent;
class QWidget;

namespace ui_detail {

struct WindowMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The virtual key code of a Qt key, 0 for keys without one here.
UINT VirtualKey(int key);
// The Qt key of a virtual key code, 0 for codes without one here.
int QtKey(UINT virtualKey);

// MK_ flags for the buttons held and the modifier keys down.
UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The message for a paint, mouse button, mouse move, vertical wheel, key or
// close event (the close box: WM_SYSCOMMAND SC_CLOSE),
// with points in the receiving widget's client coordinates (screen
// coordinates for the wheel); nothing for any other event, which the widget
// then handles as Qt would.
std::optional<WindowMessage> MessageFromEvent(const QEvent& event);

// The Qt event that a mouse button or key message stands for, as Qt would deliver the
// same input to target, whose own coordinates lParam's point is in; null for any other
// message. A key's modifiers are those held now (see HeldModifiers), as GetKeyState
// reads them while the message is handled.
std::unique_ptr<QEvent> InputEventFromMessage(QWidget& target, UINT message, WPARAM wParam,
                                              LPARAM lParam);

// The modifier keys held when the key message being handled on this thread was
// made, for as long as the scope lives: GetKeyState reads them, as the
// platform's key state is that of the message being handled.
class KeyStateScope {
public:
    explicit KeyStateScope(Qt::KeyboardModifiers modifiers);
    ~KeyStateScope();
    KeyStateScope(const KeyStateScope&) = delete;
    KeyStateScope& operator=(const KeyStateScope&) = delete;

private:
    std::optional<Qt::KeyboardModifiers> m_outer;
};
// The held modifiers of the innermost scope, or the application's last known ones.
Qt::KeyboardModifiers HeldModifiers();

} // namespace ui_detail
