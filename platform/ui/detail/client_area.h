// The client area of a window: the part its messages, its painting and its
// children's places are measured from.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace ui_detail {

// The client area in the widget's own coordinates: below a dialog's menu bar,
// a scroll area's viewport, inside a frame's border; the whole widget otherwise.
QRect ClientArea(const QWidget* widget);
inline QPoint ClientOrigin(const QWidget* widget) {
    return ClientArea(widget).topLeft();
}

// The widget that shows a dialog's menu bar; marks the bar so that ClientArea finds it.
void MarkMenuBar(QWidget* bar);
// The window's marked menu bar, or null.
QWidget* MenuBarOf(const QWidget* window);

} // namespace ui_detail
