// Qt events as window messages.
#include "platform/ui/detail/qt_input.h"

#include <algorithm>
#include <limits>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace ui_detail {

namespace {

thread_local std::optional<Qt::KeyboardModifiers> keyStateModifiers;

// Message parameters carry 16-bit coordinates and deltas.
int ToShort(int value) {
    return std::clamp<int>(value, std::numeric_limits<short>::min(),
                           std::numeric_limits<short>::max());
}

LPARAM PackPoint(QPoint point) {
    return MAKELPARAM(ToShort(point.x()), ToShort(point.y()));
}

// The down, up and double-click messages of one button, or none for buttons
// that have no messages here.
std::optional<UINT> ButtonMessage(Qt::MouseButton button, QEvent::Type type) {
    int index = 0;
    if (type == QEvent::MouseButtonRelease)
        index = 1;
    else if (type == QEvent::MouseButtonDblClick)
        index = 2;
    switch (button) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN + index;
    case Qt::RightButton:
        return WM_RBUTTONDOWN + index;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN + index;
    default:
        return std::nullopt;
    }
}

// lParam of a key message: repeat count 1, the Alt state in bit 29, bit 30 set
// when the key was already down, bit 31 on release.
LPARAM KeyLParam(const QKeyEvent& key, bool release) {
    DWORD value = 1;
    if (key.modifiers().testFlag(Qt::AltModifier))
        value |= 1U << 29;
    if (key.isAutoRepeat() || release)
        value |= 1U << 30;
    if (release)
        value |= 1U << 31;
    return static_cast<LPARAM>(value);
}

} // namespace

KeyStateScope::KeyStateScope(Qt::KeyboardModifiers modifiers) : m_outer(keyStateModifiers) {
    keyStateModifiers = modifiers;
}

KeyStateScope::~KeyStateScope() {
    keyStateModifiers = m_outer;
}

Qt::KeyboardModifiers HeldModifiers() {
    return keyStateModifiers ? *keyStateModifiers : QGuiApplication::keyboardModifiers();
}

UINT VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    default:
        return 0;
    }
}

UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons.testFlag(Qt::LeftButton))
        flags |= MK_LBUTTON;
    if (buttons.testFlag(Qt::RightButton))
        flags |= MK_RBUTTON;
    if (buttons.testFlag(Qt::MiddleButton))
        flags |= MK_MBUTTON;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= MK_SHIFT;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= MK_CONTROL;
    return flags;
}

std::optional<WindowMessage> MessageFromEvent(const QEvent& event) {
    switch (event.type()) {
    case QEvent::Paint:
        return WindowMessage{WM_PAINT, 0, 0};
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        UINT message = WM_MOUSEMOVE;
        if (event.type() != QEvent::MouseMove) {
            const std::optional<UINT> button = ButtonMessage(mouse.button(), event.type());
            if (!button)
                return std::nullopt;
            message = *button;
        }
        // A press reports its own button as held and a release no longer does,
        // which is how Qt's buttons() reads too.
        return WindowMessage{message, KeyFlags(mouse.buttons(), mouse.modifiers()),
                             PackPoint(mouse.position().toPoint())};
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        // A turn of a horizontal wheel, or a touchpad event with no vertical
        // part, has no vertical delta: handlers never see a delta of 0.
        const int delta = ToShort(wheel.angleDelta().y());
        if (delta == 0)
            return std::nullopt;
        return WindowMessage{
            WM_MOUSEWHEEL,
            MAKEWPARAM(static_cast<int>(KeyFlags(wheel.buttons(), wheel.modifiers())), delta),
            PackPoint(wheel.globalPosition().toPoint())};
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        const UINT code = VirtualKey(key.key());
        if (code == 0)
            return std::nullopt;
        const bool release = event.type() == QEvent::KeyRelease;
        // With Alt held (and for Alt itself, or F10) the keys are system keys.
        const bool system = key.modifiers().testFlag(Qt::AltModifier) || code == VK_MENU;
        const UINT message =
            system ? (release ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (release ? WM_KEYUP : WM_KEYDOWN);
        return WindowMessage{message, code, KeyLParam(key, release)};
    }
    case QEvent::Close:
        // The close box: the window decides what closing means.
        return WindowMessage{WM_SYSCOMMAND, SC_CLOSE, 0};
    default:
        return std::nullopt;
    }
}

} // namespace ui_detail
