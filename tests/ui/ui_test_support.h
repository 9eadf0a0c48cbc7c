// Real Qt input for test windows, and a window that records the mouse messages
// its handlers receive.
#pragma once

#include <ostream>
#include <vector>

#include <QPoint>
#include <Qt>

#include "platform/ui/wnd.h"

namespace ui_test {

// Mouse input as the platform delivers it, through the QWindow of top's widget:
// Qt picks the widget under the point and forms double clicks itself. Points are
// in top's client coordinates. Presses and releases should pair up, as Qt keeps
// track of the buttons held from one call to the next.
void Press(CWnd& top, QPoint point, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Release(CWnd& top, QPoint point, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Click(CWnd& top, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClick(CWnd& top, QPoint point);
// A move with whatever buttons are held.
void Move(CWnd& top, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A wheel turn by angleDelta (x, y) over point, as the platform delivers it.
void Wheel(CWnd& top, QPoint point, QPoint angleDelta,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Makes wnd a shown top-level window whose client area is rect on the screen.
void CreateTopLevel(CWnd& wnd, const RECT& rect);

struct MouseRecord {
    UINT message;
    UINT flags;
    CPoint point; // client coordinates; screen coordinates for the wheel
    short delta;  // wheel only

    bool operator==(const MouseRecord& other) const {
        return message == other.message && flags == other.flags && point == other.point &&
               delta == other.delta;
    }
};
void PrintTo(const MouseRecord& record, std::ostream* out);

// Records each mouse message that reaches one of its handlers, then lets the
// default processing run.
class RecordingWnd : public CWnd {
public:
    std::vector<MouseRecord> records;

protected:
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

    DECLARE_MESSAGE_MAP()
};

} // namespace ui_test
