// The non-client part of a window: the frame around its client area and its menu bar, and
// the client area that is left: the part its messages, its painting and its children's
// places are measured from.
#pragma once

#include <QPoint>
#include <QRect>

#include "platform/ui/win_messages.h"

class QWidget;

namespace ui_detail {

// The client rectangle within a window's rectangle, as the frame that style and exStyle
// give it and a menu bar menuBarHeight pixels high leave it: a child's WS_BORDER (one
// pixel; a top-level window's border and caption are the window manager's, outside its
// rectangle), then the menu bar, then WS_EX_CLIENTEDGE (two pixels) or WS_EX_STATICEDGE
// (one). Never smaller than empty.
RECT CalcClientRect(const RECT& window, DWORD style, DWORD exStyle, int menuBarHeight);

// The client area in the widget's own coordinates. Qt's scroll areas and frames lay out
// their client themselves (a viewport inside the frame, the header and the scroll bars;
// the contents inside the frame), and the built-in controls draw their borders inside
// themselves; every other window's is what CalcClientRect leaves of it.
QRect ClientArea(const QWidget* widget);
inline QPoint ClientOrigin(const QWidget* widget) {
    return ClientArea(widget).topLeft();
}

// Paints the frame around the client area, over whatever the window's painting left
// there: the edges that CalcClientRect measures, and a Qt frame's own frame when the
// window's painting (windowPainted) took the place of the frame's.
void PaintNonClient(QWidget* widget, bool windowPainted);

// The widget that shows a dialog's menu bar; marks the bar so that ClientArea finds it.
void MarkMenuBar(QWidget* bar);
// The window's marked menu bar, or null.
QWidget* MenuBarOf(const QWidget* window);
// Puts the bar, height pixels high, at the top of the window, across it inside its border.
void PlaceMenuBar(QWidget* window, QWidget* bar, int height);

} // namespace ui_detail
