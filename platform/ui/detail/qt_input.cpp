// Qt events as window messages.
#include "platform/ui/detail/qt_input.h"

#include <algorithm>
#include <limits>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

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

namespace {

struct KeyPair {
    int qt;
    UINT virtualKey;
};

// Keys outside the runs of letters, digits and function keys; the first of two Qt keys
// with the same virtual key is the one a message stands for.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Plus, VK_ADD},
    {Qt::Key_Minus, VK_SUBTRACT},
};

} // namespace

UINT VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    for (const KeyPair& pair : kKeys) {
        if (pair.qt == key)
            return pair.virtualKey;
    }
    return 0;
}

int QtKey(UINT virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return Qt::Key_A + static_cast<int>(virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return Qt::Key_0 + static_cast<int>(virtualKey - '0');
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24)
        return Qt::Key_F1 + static_cast<int>(virtualKey - VK_F1);
    for (const KeyPair& pair : kKeys) {
        if (pair.virtualKey == virtualKey)
            return pair.qt;
    }
    return 0;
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
        // A key held down repeats its key-down message alone: the key comes up once.
        if (release && key.isAutoRepeat())
            return std::nullopt;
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

std::unique_ptr<QEvent> InputEventFromMessage(QWidget& target, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
        static constexpr Qt::MouseButton kButtons[] = {Qt::LeftButton, Qt::RightButton,
                                                       Qt::MiddleButton};
        static constexpr QEvent::Type kTypes[] = {
            QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick};
        const UINT index = message - WM_LBUTTONDOWN;
        const UINT flags = static_cast<UINT>(wParam);
        Qt::MouseButtons buttons;
        buttons.setFlag(Qt::LeftButton, (flags & MK_LBUTTON) != 0);
        buttons.setFlag(Qt::RightButton, (flags & MK_RBUTTON) != 0);
        buttons.setFlag(Qt::MiddleButton, (flags & MK_MBUTTON) != 0);
        Qt::KeyboardModifiers modifiers = HeldModifiers() & Qt::AltModifier;
        modifiers.setFlag(Qt::ShiftModifier, (flags & MK_SHIFT) != 0);
        modifiers.setFlag(Qt::ControlModifier, (flags & MK_CONTROL) != 0);
        const QPointF local(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return std::make_unique<QMouseEvent>(
            kTypes[index % 3], local, target.mapTo(target.window(), local),
            target.mapToGlobal(local), kButtons[index / 3], buttons, modifiers);
    }
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP) {
        const int key = QtKey(static_cast<UINT>(wParam));
        if (key == 0)
            return nullptr;
        const bool release = message == WM_KEYUP || message == WM_SYSKEYUP;
        const auto bits = static_cast<DWORD>(lParam);
        Qt::KeyboardModifiers modifiers = HeldModifiers();
        modifiers.setFlag(Qt::AltModifier, (bits & (1U << 29)) != 0);
        // A sent key carries no text: characters are messages of their own.
        return std::make_unique<QKeyEvent>(release ? QEvent::KeyRelease : QEvent::KeyPress, key,
                                           modifiers, QString(),
                                           !release && (bits & (1U << 30)) != 0);
    }
    return nullptr;
}

} // namespace ui_detail
