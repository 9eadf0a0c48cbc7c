// Qt mouse input as window messages: key flags, client and screen points, which
// window gets a message, and what the default processing does with it.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/static_control.h"
#include "platform/ui/ui_application.h"
#include "ui_test_support.h"

namespace {

using ui_test::Click;
using ui_test::DoubleClick;
using ui_test::MouseRecord;
using ui_test::Move;
using ui_test::Press;
using ui_test::RecordingWnd;
using ui_test::Release;
using ui_test::Wheel;
using Records = std::vector<MouseRecord>;

// The top-level window's client area lies at (120, 80) on the screen; the child
// window's at (50, 40) in it.
constexpr RECT kTopRect{120, 80, 520, 380};
// These are coordinates in the parent's client area. The parent's point (70, 65) is (20, 25) in
// the child and (190, 145) on the screen, numbers that the cases below use.
constexpr RECT kChildRect{50, 40, 250, 140};

using Action = std::function<void(CWnd& top)>;

// Qt reports the pointer's arrival at a new place with a move before a press
// there, as the platform does; each case starts with the pointer at its start
// point, so that only the moves it makes itself are recorded.
struct InputCase {
    // This becomes part of the test's name, so it has to be unique within the suite and made of
    // letters and digits.
    const char* name;
    // The start point is in the top-level window's client coordinates, even where it lies over the
    // child.
    QPoint start;
    // The action is always given the top-level window; the point decides whether the child gets
    // the message.
    Action action;
    // These are the exact messages expected, in order. An empty list means that the window must
    // get none.
    Records top;
    Records child;
};

// Names the case in test output.
void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gets a new pair of recording windows, one inside the other, so that a message to the
// wrong one shows as an extra record there and a missing record in the other.
class MouseMessages : public ::testing::TestWithParam<InputCase> {
protected:
    void SetUp() override {
        ui_test::CreateTopLevel(top, kTopRect);
        // A fatal failure here makes the test framework skip the test body, so no case runs
        // without its child window.
        ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, kChildRect, &top, 10));
    }
    RecordingWnd top;
    RecordingWnd child;
};

TEST_P(MouseMessages, CarryKeyFlagsAndPoints) {
    const InputCase& c = GetParam();
    // The records are cleared only after this move. In the other order the pointer's arrival would
    // count as a message of the case itself.
    Move(top, c.start);
    top.records.clear();
    child.records.clear();
    c.action(top);
    // Both windows are compared in every case, so a message delivered to both is caught as well as
    // one that went astray.
    EXPECT_EQ(top.records, c.top);
    EXPECT_EQ(child.records, c.child);
}

INSTANTIATE_TEST_SUITE_P(
    Input, MouseMessages,
    ::testing::Values(InputCase{"ShiftLeftPress",
                                {10, 20},
                                [](CWnd& top) {
                                    // The flags tell the state after the event: the press already
                                    // counts its own button, so it carries MK_LBUTTON and
                                    // MK_SHIFT, while the release no longer does and carries
                                    // MK_SHIFT alone.
                                    Press(top, {10, 20}, Qt::LeftButton, Qt::ShiftModifier);
                                    Release(top, {10, 20}, Qt::LeftButton, Qt::ShiftModifier);
                                },
                                {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, {10, 20}, 0},
                                 {WM_LBUTTONUP, MK_SHIFT, {10, 20}, 0}},
                                {}},
                      InputCase{"ClickOverChildInChildCoordinates",
                                {70, 65},
                                [](CWnd& top) {
                                    // The child's corner is taken off the point: 70 - 50 is 20 and
                                    // 65 - 40 is 25. The parent sees neither the press nor the
                                    // release.
                                    Click(top, {70, 65});
                                },
                                {},
                                {{WM_LBUTTONDOWN, MK_LBUTTON, {20, 25}, 0},
                                 {WM_LBUTTONUP, 0, {20, 25}, 0}}},
                      InputCase{"ControlRightPress",
                                {300, 5},
                                [](CWnd& top) {
                                    // The point lies right of the child, which ends at 250, and
                                    // above it, so the message belongs to the top-level window.
                                    Press(top, {300, 5}, Qt::RightButton, Qt::ControlModifier);
                                    Release(top, {300, 5}, Qt::RightButton, Qt::ControlModifier);
                                },
                                {{WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, {300, 5}, 0},
                                 {WM_RBUTTONUP, MK_CONTROL, {300, 5}, 0}},
                                {}},
                      // The second press of a double click arrives as the double click.
                      InputCase{"DoubleClick",
                                {399, 299},
                                [](CWnd& top) {
                                    // The client area is 400 by 300, so this is its last pixel. It
                                    // checks that the far corner still belongs to the window.
                                    DoubleClick(top, {399, 299});
                                },
                                {{WM_LBUTTONDOWN, MK_LBUTTON, {399, 299}, 0},
                                 {WM_LBUTTONUP, 0, {399, 299}, 0},
                                 {WM_LBUTTONDBLCLK, MK_LBUTTON, {399, 299}, 0},
                                 {WM_LBUTTONUP, 0, {399, 299}, 0}},
                                {}},
                      InputCase{"DragWithShift",
                                {10, 20},
                                [](CWnd& top) {
                                    Press(top, {10, 20}, Qt::LeftButton, Qt::ShiftModifier);
                                    // The move names no button, yet its message must carry
                                    // MK_LBUTTON, because the press before it is still in force.
                                    Move(top, {15, 25}, Qt::ShiftModifier);
                                    Release(top, {15, 25}, Qt::LeftButton, Qt::ShiftModifier);
                                },
                                {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, {10, 20}, 0},
                                 {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, {15, 25}, 0},
                                 {WM_LBUTTONUP, MK_SHIFT, {15, 25}, 0}},
                                {}},
                      // Moves reach a window with no button held, too.
                      InputCase{"HoverMove",
                                {5, 5},
                                [](CWnd& top) {
                                    // The pointer goes from the parent onto the child. Only the
                                    // window at the new place is told, at (60 - 50, 50 - 40),
                                    // which is (10, 10).
                                    Move(top, {60, 50});
                                },
                                {},
                                {{WM_MOUSEMOVE, 0, {10, 10}, 0}}},
                      InputCase{"WheelForwardWithScreenPoint",
                                {30, 40},
                                [](CWnd& top) {
                                    // Unlike the button messages, a wheel message carries a screen
                                    // point: 120 + 30 is 150 and 80 + 40 is 120. The last number
                                    // in the record is the delta of the turn.
                                    Wheel(top, {30, 40}, {0, 120}, Qt::ShiftModifier);
                                },
                                {{WM_MOUSEWHEEL, MK_SHIFT, {150, 120}, 120}},
                                {}},
                      InputCase{"WheelBackwardTwoNotches",
                                {30, 40},
                                [](CWnd& top) {
                                    // A turn of two notches arrives as one message with the whole
                                    // delta of -240, not as two messages of -120.
                                    Wheel(top, {30, 40}, {0, -240});
                                },
                                {{WM_MOUSEWHEEL, 0, {150, 120}, -240}},
                                {}},
                      // The child's default processing leaves the turn unhandled, so the
                      // parent gets it next, with the same screen point.
                      InputCase{"WheelOverChildGoesOnToParent",
                                {70, 65},
                                [](CWnd& top) {
                                    // The screen point is (120 + 70, 80 + 65). Being a screen
                                    // point, it needs no conversion on its way from child to
                                    // parent, so both records are equal.
                                    Wheel(top, {70, 65}, {0, 120});
                                },
                                {{WM_MOUSEWHEEL, 0, {190, 145}, 120}},
                                {{WM_MOUSEWHEEL, 0, {190, 145}, 120}}},
                      // No handler is ever told of a turn with a vertical delta of 0.
                      InputCase{"HorizontalWheelIsNoMessage",
                                {30, 40},
                                [](CWnd& top) {
                                    // The first number of the pair is the horizontal delta and the
                                    // second the vertical one, so this turn moves nothing up or
                                    // down.
                                    Wheel(top, {30, 40}, {120, 0});
                                },
                                {},
                                {}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// A wheel handler that does not pass the turn on keeps it from the parent.
class WheelKeepingWnd : public CWnd {
public:
    // Counting the turns shows that the child was reached, so an empty record in the parent can't
    // simply mean that the wheel event got lost.
    int turns = 0;

protected:
    // The base class is not called and TRUE says that the turn is dealt with, so nothing is left
    // to pass on.
    BOOL OnMouseWheel(UINT, short, CPoint) {
        ++turns;
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WheelKeepingWnd, CWnd)
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

TEST(MouseWheel, HandledWithoutDefaultStaysWithTheChild) {
    RecordingWnd top;
    ui_test::CreateTopLevel(top, kTopRect);
    WheelKeepingWnd child;
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, kChildRect, &top, 10));
    // This is the same turn at the same place as in the case where the parent does get it. The
    // child's handler is the only difference.
    Wheel(top, {70, 65}, {0, 120});
    EXPECT_EQ(child.turns, 1);
    EXPECT_TRUE(top.records.empty());
}

// A widget whose own handling shows in a log.
class ProbeWidget : public QWidget {
public:
    // This points at the log of the window object, so that entries of the widget and of the
    // handler land in one list and their order can be compared. It must be set before the first
    // event arrives, as the handlers use it unchecked.
    std::vector<std::string>* log = nullptr;

protected:
    void mousePressEvent(QMouseEvent*) override { log->push_back("widget press"); }
    void mouseReleaseEvent(QMouseEvent*) override { log->push_back("widget release"); }
    void wheelEvent(QWheelEvent* event) override {
        log->push_back("widget wheel");
        // Accepting the event is the widget's way of saying that it handled the turn. Default()
        // returns this answer to the wheel handler as 1.
        event->accept();
    }
    void paintEvent(QPaintEvent*) override { log->push_back("widget paint"); }
};

// Handles presses and wheel turns, with or without the default processing;
// releases and painting have no entry.
class ProbeWnd : public CWnd {
public:
    std::vector<std::string> log;
    // The test sets this from its case before acting. When false, the widget's own handling of a
    // press or a turn must not run.
    bool callDefault = true;

protected:
    // The entries on both sides of Default() show when the widget runs. A "widget press" between
    // them means that the default processing is done by the time the call returns.
    void OnLButtonDown(UINT, CPoint) {
        log.push_back("handler");
        if (callDefault)
            Default();
        log.push_back("after");
    }
    BOOL OnMouseWheel(UINT, short, CPoint) {
        // Without the default processing the handler answers FALSE, which leaves the turn
        // unhandled.
        const BOOL result = callDefault ? static_cast<BOOL>(Default()) : FALSE;
        // The result is logged after the call, so "widget wheel" comes before "wheel default 1".
        log.push_back("wheel default " + std::to_string(result));
        return result;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

struct DefaultCase {
    const char* name;
    // This chooses whether ProbeWnd's handlers call Default(). It has no bearing on messages
    // without an entry in the map.
    bool callDefault;
    Action action;
    // The expected entries of widget and handler are mixed in one list, in the order in which they
    // must occur.
    std::vector<std::string> log;
};

// Names the case in test output.
void PrintTo(const DefaultCase& c, std::ostream* out) {
    *out << c.name;
}

// Here the widget exists first, as a plain Qt widget, and the window object is attached to it
// afterwards. The cases then show which events still reach the widget's own functions.
class DefaultProcessing : public ::testing::TestWithParam<DefaultCase> {
protected:
    void SetUp() override {
        // This has to come before show(), because the first paint already writes to the log.
        widget.log = &wnd.log;
        widget.setGeometry(100, 100, 200, 150);
        widget.show();
        // The first paint happens now rather than in the middle of a case.
        UiApplication::ProcessEvents();
        ASSERT_TRUE(wnd.SubclassWidget(&widget));
        // The entry of that first paint is dropped, so each case starts with an empty log.
        wnd.log.clear();
    }
    ProbeWidget widget;
    ProbeWnd wnd;
};

TEST_P(DefaultProcessing, RunsTheWidgetsOwnHandling) {
    const DefaultCase& c = GetParam();
    wnd.callDefault = c.callDefault;
    c.action(wnd);
    EXPECT_EQ(wnd.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Default, DefaultProcessing,
                         ::testing::Values(
                             // The release has no entry, so it goes to the widget in any case.
                             DefaultCase{"InsideTheHandler",
                                         true,
                                         [](CWnd& top) {
                                             // A click is a press and a release. The press gives
                                             // "handler", "widget press" and "after"; the release
                                             // adds "widget release".
                                             Click(top, {5, 5});
                                         },
                                         {"handler", "widget press", "after", "widget release"}},
                             DefaultCase{"NotWithoutDefault",
                                         false,
                                         [](CWnd& top) {
                                             // The same click without Default() lacks only the
                                             // "widget press" entry.
                                             Click(top, {5, 5});
                                         },
                                         {"handler", "after", "widget release"}},
                             DefaultCase{"WheelResultIsTheWidgetsAnswer",
                                         true,
                                         [](CWnd& top) {
                                             // The handler logs nothing before it calls Default(),
                                             // so the widget's entry comes first.
                                             Wheel(top, {5, 5}, {0, 120});
                                         },
                                         {"widget wheel", "wheel default 1"}},
                             DefaultCase{"PaintWithNoEntry",
                                         true,
                                         [](CWnd& top) { ui_test::WidgetOf(top)->grab(); },
                                         {"widget paint"}}),
                         [](const ::testing::TestParamInfo<DefaultCase>& info) {
                             return info.param.name;
                         });

// Records the mouse messages that reach the static control, whatever handles them.
class RecordingStatic : public CStatic {
public:
    // Points are kept as they arrive: in the control's client coordinates for buttons and moves,
    // in screen coordinates for the wheel.
    Records records;

protected:
    // Recording in the window procedure catches a message before the message map or the default
    // processing can act on it, so an empty list proves that the message never came to the
    // control.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The wheel needs its own branch because its wParam holds two values, the key flags and
        // the delta. For the other mouse messages wParam is the key flags alone. The wheel's
        // number also lies outside the range tested below.
        if (message == WM_MOUSEWHEEL)
            records.push_back({message, GET_KEYSTATE_WPARAM(wParam),
                               CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
                               GET_WHEEL_DELTA_WPARAM(wParam)});
        else if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
            records.push_back({message, static_cast<UINT>(wParam),
                               CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), 0});
        // Every message goes on unchanged, recorded or not. Without this the control would lose
        // its default processing, which the case of the passed-on wheel turn relies on.
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

// The static control covers (60, 50)-(260, 150) of the parent's client area;
// the point (100, 80) lies on it, at (40, 30) in its own client coordinates.
constexpr RECT kStaticRect{60, 50, 260, 150};
// The point is given in the parent's coordinates, since the events are sent to the parent.
constexpr QPoint kOverStatic{100, 80};

struct StaticCase {
    const char* name;
    // These bits are added to WS_CHILD and WS_VISIBLE. The cases use either 0 or SS_NOTIFY, which
    // decides who gets the mouse.
    DWORD style;
    QPoint start;
    Action action;
    Records parent;
    Records control;
};

// Names the case in test output.
void PrintTo(const StaticCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case creates its control with its own style, because SS_NOTIFY must be there from the
// start. The parent records what the control lets through.
class StaticControlMouse : public ::testing::TestWithParam<StaticCase> {
protected:
    void SetUp() override {
        ui_test::CreateTopLevel(parent, kTopRect);
        ASSERT_TRUE(control.Create("MAP", WS_CHILD | WS_VISIBLE | GetParam().style, kStaticRect,
                                   &parent, 1002));
    }
    RecordingWnd parent;
    RecordingStatic control;
};

// A control without SS_NOTIFY is as good as absent for the mouse: the parent gets the messages in
// its own client coordinates. With the style the control gets them, in its coordinates.
TEST_P(StaticControlMouse, ReachesTheParentUnlessTheControlNotifies) {
    const StaticCase& c = GetParam();
    // As in the cases above, the pointer's arrival is recorded first and then thrown away. Both
    // lists need clearing, since the style decides which of them it went to.
    Move(parent, c.start);
    parent.records.clear();
    control.records.clear();
    c.action(parent);
    EXPECT_EQ(parent.records, c.parent);
    EXPECT_EQ(control.records, c.control);
}

INSTANTIATE_TEST_SUITE_P(
    Routing, StaticControlMouse,
    ::testing::Values(
        StaticCase{"ClickGoesToParent",
                   0,
                   kOverStatic,
                   [](CWnd& top) { Click(top, kOverStatic); },
                   {{WM_LBUTTONDOWN, MK_LBUTTON, {100, 80}, 0}, {WM_LBUTTONUP, 0, {100, 80}, 0}},
                   {}},
        StaticCase{"RightPressGoesToParent",
                   0,
                   kOverStatic,
                   [](CWnd& top) {
                       // No modifier is given, so the press carries just MK_RBUTTON and the
                       // release carries 0.
                       Press(top, kOverStatic, Qt::RightButton);
                       Release(top, kOverStatic, Qt::RightButton);
                   },
                   {{WM_RBUTTONDOWN, MK_RBUTTON, {100, 80}, 0}, {WM_RBUTTONUP, 0, {100, 80}, 0}},
                   {}},
        StaticCase{"DoubleClickGoesToParent",
                   0,
                   kOverStatic,
                   [](CWnd& top) { DoubleClick(top, kOverStatic); },
                   {{WM_LBUTTONDOWN, MK_LBUTTON, {100, 80}, 0},
                    {WM_LBUTTONUP, 0, {100, 80}, 0},
                    {WM_LBUTTONDBLCLK, MK_LBUTTON, {100, 80}, 0},
                    {WM_LBUTTONUP, 0, {100, 80}, 0}},
                   {}},
        StaticCase{"HoverGoesToParent",
                   0,
                   QPoint(5, 5),
                   [](CWnd& top) { Move(top, kOverStatic); },
                   {{WM_MOUSEMOVE, 0, {100, 80}, 0}},
                   {}},
        StaticCase{"ShiftDragGoesToParent",
                   0,
                   kOverStatic,
                   [](CWnd& top) {
                       Press(top, kOverStatic, Qt::LeftButton, Qt::ShiftModifier);
                       // The new point is still over the control, which reaches to (260, 150), so
                       // the whole drag takes place on it and yet goes to the parent.
                       Move(top, {140, 120}, Qt::ShiftModifier);
                       Release(top, {140, 120}, Qt::LeftButton, Qt::ShiftModifier);
                   },
                   {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, {100, 80}, 0},
                    {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, {140, 120}, 0},
                    {WM_LBUTTONUP, MK_SHIFT, {140, 120}, 0}},
                   {}},
        StaticCase{"WheelGoesToParent",
                   0,
                   kOverStatic,
                   [](CWnd& top) {
                       // The control has no record at all here, so the parent got the turn
                       // directly and not by way of the control. The screen point is (120 + 100,
                       // 80 + 80).
                       Wheel(top, kOverStatic, {0, 120});
                   },
                   {{WM_MOUSEWHEEL, 0, {220, 160}, 120}},
                   {}},
        StaticCase{"NotifyingControlKeepsTheClick",
                   SS_NOTIFY,
                   kOverStatic,
                   [](CWnd& top) { Click(top, kOverStatic); },
                   {},
                   {{WM_LBUTTONDOWN, MK_LBUTTON, {40, 30}, 0}, {WM_LBUTTONUP, 0, {40, 30}, 0}}},
        StaticCase{"NotifyingControlKeepsTheMove",
                   SS_NOTIFY,
                   QPoint(5, 5),
                   [](CWnd& top) { Move(top, kOverStatic); },
                   {},
                   {{WM_MOUSEMOVE, 0, {40, 30}, 0}}},
        // Its default processing passes an unhandled turn on to the parent.
        StaticCase{"NotifyingControlPassesTheWheelOn",
                   SS_NOTIFY,
                   kOverStatic,
                   [](CWnd& top) {
                       // With SS_NOTIFY the turn does come to the control first, so both windows
                       // record it. The point stays (220, 160) in both, being a screen point.
                       Wheel(top, kOverStatic, {0, -120});
                   },
                   {{WM_MOUSEWHEEL, 0, {220, 160}, -120}},
                   {{WM_MOUSEWHEEL, 0, {220, 160}, -120}}}),
    [](const ::testing::TestParamInfo<StaticCase>& info) { return info.param.name; });

} // namespace
