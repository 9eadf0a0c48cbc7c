// Qt events as window messages.
#include "platform/ui/detail/qt_input.h"

#include <algorithm>
#include <limits>

#include <QMouseEvent>
#include <QWheelEvent>

namespace ui_detail {

namespace {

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

} // namespace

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
    default:
        return std::nullopt;
    }
}

} // namespace ui_detail
