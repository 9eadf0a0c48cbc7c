/*
 * Drives windows under test with the input a person or the window system would give, injected at
 * the QWindow so that Qt itself finds the widget concerned. A window must therefore be shown
 * before it gets keys or mouse events. Points are client coordinates of the given window and are
 * converted on the way in. Modal dialogs block their caller, so what should happen inside one is
 * run from a timer. Queued input and deferred deletions take effect when the event helpers run,
 * and a recording window logs the mouse messages that arrive.
 */
#include "ui_test_support.h"

#include <thread>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <qpa/qwindowsysteminterface.h>

#include "platform/ui/detail/window_registry.h"

namespace ui_test {

namespace {

// Only a widget with a native window of its own has a QWindow. A missing one is noted as a test
// failure, but null is still returned: ASSERT_NE cannot be used in a function that returns a
// value.
QWindow* WindowOf(CWnd& top) {
    QWidget* widget = WidgetOf(top);
    QWindow* window = widget != nullptr ? widget->windowHandle() : nullptr;
    EXPECT_NE(window, nullptr) << "the top-level window is not shown";
    return window;
}

// top's client point in its window's coordinates.
QPoint InWindow(CWnd& top, QPoint point) {
    POINT screen{point.x(), point.y()};
    // Goes by way of the screen because the client area need not start at the window's corner.
    // With the window at screen (100, 50) and its client area 20 lower, client (5, 5) is screen
    // (105, 75) and window (5, 25).
    top.ClientToScreen(&screen);
    QWidget* widget = WidgetOf(top);
    return widget != nullptr ? widget->window()->mapFromGlobal(QPoint(screen.x, screen.y)) : point;
}

} // namespace

QWidget* WidgetOf(const CWnd& wnd) {
    return ui_detail::WidgetOf(&wnd);
}

void Key(CWnd& top, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(WindowOf(top), key, modifiers);
}

// Asynchronous delivery only queues the events, a press and a release for each key, so three keys
// leave six events waiting. Nothing reaches the window until events are processed, as by
// ProcessQueuedInput.
void QueueKeys(CWnd& top, const std::vector<Qt::Key>& keys) {
    QWindow* window = WindowOf(top);
    for (Qt::Key key : keys) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, type, key, Qt::NoModifier);
    }
}

namespace {

// Delivered synchronously: the window has handled the key when this returns. The last argument
// marks the event as an auto-repeat.
void SendKey(CWnd& top, QEvent::Type type, Qt::Key key, bool repeated) {
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        WindowOf(top), type, key, Qt::NoModifier, QString(), repeated);
}

} // namespace

// A repeat is a release and a press, both marked as auto-repeat, so two repeats make five events
// with the first press. The key stays down until LetGoOfKey sends the one unmarked release.
void HoldKey(CWnd& top, Qt::Key key, int repeats) {
    SendKey(top, QEvent::KeyPress, key, false);
    for (int i = 0; i < repeats; ++i) {
        SendKey(top, QEvent::KeyRelease, key, true);
        SendKey(top, QEvent::KeyPress, key, true);
    }
}

void LetGoOfKey(CWnd& top, Qt::Key key) {
    SendKey(top, QEvent::KeyRelease, key, false);
}

// The control's screen rectangle is brought into top's client coordinates, which is what Click and
// the other mouse helpers take. Halves are dropped: edges 80 and 131 give 105.
QPoint CentreOf(const CWnd& top, const CWnd& control) {
    CRect place;
    control.GetWindowRect(&place);
    top.ScreenToClient(&place);
    return QPoint((place.left + place.right) / 2, (place.top + place.bottom) / 2);
}

void CloseBox(CWnd& top) {
    // What the window system sends when the close box is pressed.
    WindowOf(top)->close();
}

// DoModal does not return until the dialog ends, so the timer is started first and its ticks run
// inside the dialog's own event loop. The action is expected to lead to the dialog's end.
INT_PTR RunModal(CDialog& dialog, const std::function<void()>& action) {
    QTimer poll;
    bool done = false;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* widget = WidgetOf(dialog);
        // Shown and active, so that the focus and keys go where a person's would.
        if (!done && widget != nullptr && widget->isVisible() &&
            (widget->isActiveWindow() || waited.elapsed() > 1000)) {
            // Set before the action, which may process events itself, so that no later tick runs
            // it again.
            done = true;
            action();
        } else if (waited.elapsed() > 30000) {
            // Also reached when the action ran but left the dialog open. Stopping the timer keeps
            // the failure to a single report, and -2 ends the run.
            poll.stop();
            ADD_FAILURE() << "the modal run did not end";
            dialog.EndDialog(-2);
        }
    });
    poll.start(5);
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(done) << "the dialog was never shown";
    return result;
}

// Call this before opening the modal window; it returns at once. The timer lives on after the
// call, so the action is captured by copy. A modal window already open is remembered and passed
// over, and the QPointer turns null should that one be deleted meanwhile.
void WhenModalShown(const std::function<void(QWidget*)>& action) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, before, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != before && modal->isVisible()) {
            // Stopped first, since the action may run an event loop in which the timer would fire
            // again.
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start(5);
}

QMessageBox* OpenMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The object name tells this message box from any other QMessageBox. Only the active modal
    // widget is looked at.
    return box != nullptr && box->objectName() == QLatin1String("memscape_message_box") ? box
                                                                                        : nullptr;
}

std::string MessageBoxText(QMessageBox* box) {
    return box != nullptr ? box->text().toStdString() : std::string();
}

void CloseMessageBox(QMessageBox* box) {
    if (box == nullptr)
        return;
    // A box without an OK button is left open.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
}

void ProcessEvents() {
    QCoreApplication::processEvents();
    // Outside a running event loop processEvents leaves deleteLater objects alone, so their
    // deletion is asked for explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool ProcessQueuedInput() {
    const bool drained =
        ProcessEventsUntil([] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; },
                           std::chrono::seconds(30));
    // An empty input queue does not mean that all has settled: handlers may have posted events of
    // their own, and these rounds let them run.
    for (int round = 0; round < 3; ++round)
        ProcessEvents();
    return drained;
}

void Press(CWnd& top, QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(WindowOf(top), button, modifiers, InWindow(top, point));
}

void Release(CWnd& top, QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QTest::mouseRelease(WindowOf(top), button, modifiers, InWindow(top, point));
}

void Click(CWnd& top, QPoint point, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(WindowOf(top), Qt::LeftButton, modifiers, InWindow(top, point));
}

void DoubleClick(CWnd& top, QPoint point) {
    QTest::mouseDClick(WindowOf(top), Qt::LeftButton, Qt::NoModifier, InWindow(top, point));
}

void Move(CWnd& top, QPoint point, Qt::KeyboardModifiers modifiers) {
    QTest::mouseEvent(QTest::MouseMove, WindowOf(top), Qt::NoButton, modifiers,
                      InWindow(top, point));
}

void Wheel(CWnd& top, QPoint point, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    QWindow* window = WindowOf(top);
    // Converted first, because the event takes its local position in window coordinates and
    // mapToGlobal starts from them too. In angleDelta one notch of a common wheel is 120, in
    // eighths of a degree.
    point = InWindow(top, point);
    QWheelEvent event(point, window->mapToGlobal(point), QPoint(), angleDelta, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    // Marked as coming from the platform, so that Qt hands a turn that a widget
    // ignores on to its parent; sendEvent would clear the mark, notify keeps it.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(window, &event);
}

void CreateTopLevel(CWnd& wnd, const RECT& rect) {
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(wnd.Create(nullptr, "test", WS_POPUP | WS_VISIBLE, rect, nullptr, 0));
}

// GoogleTest finds this through the record's namespace and uses it to print records in failed
// comparisons. Message and flags are hexadecimal, so a mouse move shows as 0x200.
void PrintTo(const MouseRecord& record, std::ostream* out) {
    *out << "{message 0x" << std::hex << record.message << ", flags 0x" << record.flags << std::dec
         << ", point " << record.point.x << "," << record.point.y << ", delta " << record.delta
         << "}";
}

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

void RecordingWnd::OnMouseMove(UINT nFlags, CPoint point) {
    // Recorded before the base class acts, here and in the other handlers, so the log keeps the
    // order of arrival even if the base causes further messages.
    records.push_back({WM_MOUSEMOVE, nFlags, point, 0});
    CWnd::OnMouseMove(nFlags, point);
}

void RecordingWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    records.push_back({WM_LBUTTONDOWN, nFlags, point, 0});
    CWnd::OnLButtonDown(nFlags, point);
}

void RecordingWnd::OnLButtonUp(UINT nFlags, CPoint point) {
    records.push_back({WM_LBUTTONUP, nFlags, point, 0});
    CWnd::OnLButtonUp(nFlags, point);
}

void RecordingWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
    records.push_back({WM_LBUTTONDBLCLK, nFlags, point, 0});
    CWnd::OnLButtonDblClk(nFlags, point);
}

void RecordingWnd::OnRButtonDown(UINT nFlags, CPoint point) {
    records.push_back({WM_RBUTTONDOWN, nFlags, point, 0});
    CWnd::OnRButtonDown(nFlags, point);
}

void RecordingWnd::OnRButtonUp(UINT nFlags, CPoint point) {
    records.push_back({WM_RBUTTONUP, nFlags, point, 0});
    CWnd::OnRButtonUp(nFlags, point);
}

BOOL RecordingWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    records.push_back({WM_MOUSEWHEEL, nFlags, pt, zDelta});
    // The base's answer is passed on, so recording does not change whether the turn counts as
    // handled.
    return CWnd::OnMouseWheel(nFlags, zDelta, pt);
}

} // namespace ui_test
