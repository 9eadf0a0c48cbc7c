// Real Qt input for test windows, and a window that records the mouse messages
// its handlers receive.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QPoint>
#include <Qt>

#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"

class QMessageBox;
class QWidget;

namespace ui_test {

// The Qt widget of wnd's window (null when it has none), for driving real Qt input and
// reading what a person sees where the window layer has no call that shows it.
QWidget* WidgetOf(const CWnd& wnd);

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

// A key press and release as the platform delivers it to top's window: to the
// widget with the focus there.
void Key(CWnd& top, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Presses and releases of keys, one after another, left in the window system's queue as
// when they come faster than they are handled: they are delivered, in order, once the
// event loop runs (ProcessEvents).
void QueueKeys(CWnd& top, const std::vector<Qt::Key>& keys);
// Runs the event loop until the window system's queue is empty, and then the rounds that
// what the input set going (posted messages, timers of no delay) takes: however loaded the
// machine, what the queued input does has been done. False when the queue never empties.
bool ProcessQueuedInput();
// A key pressed and held long enough to repeat `repeats` times, as the platform delivers
// it: each repeat is a release and a press marked as repeated. LetGoOfKey releases it.
void HoldKey(CWnd& top, Qt::Key key, int repeats);
void LetGoOfKey(CWnd& top, Qt::Key key);
// The centre of control's window in top's client coordinates: where a click on it goes.
QPoint CentreOf(const CWnd& top, const CWnd& control);
// The close box of top's window.
void CloseBox(CWnd& top);

// Runs dialog.DoModal() and, once the dialog is shown and active, calls action from inside
// the run (queue further input there). A run still going after half a minute
// is a failure: it is ended with -2 so that the test goes on.
INT_PTR RunModal(CDialog& dialog, const std::function<void()>& action);
// Calls action once a modal widget other than the one active now is shown
// (a message box, a nested dialog).
void WhenModalShown(const std::function<void(QWidget*)>& action);

// The open message box (see MessageBoxA), or null.
QMessageBox* OpenMessageBox();
std::string MessageBoxText(QMessageBox* box);
// Presses the message box's OK button.
void CloseMessageBox(QMessageBox* box);

// Delivers waiting events, deferred deletions included.
void ProcessEvents();
// Delivers events, a few milliseconds apart, until done() holds or the limit has passed;
// says whether done() held.
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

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
