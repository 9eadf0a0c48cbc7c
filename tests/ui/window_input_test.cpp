// Input the layer shapes before handlers see it: wheel turns in whole notches,
// controls stacked in template order, timers.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <QFrame>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

using ui_test::MouseRecord;

// One row of the wheel table: the turns fed in, in order, and the messages that must come out. The
// two lists may differ in length, since several turns can make one message.
struct WheelCase {
    const char* name;
    std::vector<int> turns;  // angle deltas as the device reports them
    std::vector<short> sent; // WM_MOUSEWHEEL deltas the handler receives
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WheelCase. Failures then show the case name instead of raw bytes.
void PrintTo(const WheelCase& c, std::ostream* out) {
    *out << c.name;
}

class WheelNotches : public ::testing::TestWithParam<WheelCase> {};

// Each turn goes in as real Qt wheel input, so the layer's adding-up runs before the handler
// records a delta. The whole sequence goes to one window, because the remainder has to carry over
// from turn to turn.
TEST_P(WheelNotches, FineTurnsAddUpToWholeNotches) {
    ui_test::RecordingWnd top;
    ui_test::CreateTopLevel(top, RECT{30, 30, 230, 130});
    for (int turn : GetParam().turns)
        ui_test::Wheel(top, {20, 20}, {0, turn});
    std::vector<short> sent;
    for (const MouseRecord& record : top.records) {
        if (record.message == WM_MOUSEWHEEL)
            sent.push_back(record.delta);
    }
    EXPECT_EQ(sent, GetParam().sent);
}

// Remainders decide these cases. Nine turns of 15 make 135: the eighth completes 120 and the last
// 15 stays unsent. 200 sends 120 and keeps 80, which the next 40 completes. After 100, turning by
// -100 drops the 100 held, so -20 more reaches -120; a plain sum would stand at -20 and send
// nothing. 360 arrives as one message, not three. The last argument makes test names, so each name
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Turns, WheelNotches,
    ::testing::Values(WheelCase{"ThreeThirds", {40, 40, 40}, {120}},
                      WheelCase{"FineTouchpad", {15, 15, 15, 15, 15, 15, 15, 15, 15}, {120}},
                      WheelCase{"OverANotchKeepsTheRest", {200, 40}, {120, 120}},
                      WheelCase{"TwoNotchesAtOnce", {-250}, {-240}},
                      // Turning back forgets what was turned the other way.
                      WheelCase{"DirectionChangeStartsAfresh", {100, -100, -20}, {-120}},
                      WheelCase{"WholeNotchesGoAsTheyCome", {120, 360}, {120, 360}}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

TEST(WheelMessages, AHandlerGetsExactlyTheDeltaItIsSent) {
    ui_test::RecordingWnd top;
    ui_test::CreateTopLevel(top, RECT{30, 30, 230, 130});
    // The high word of wParam carries the delta. A message sent directly skips the adding-up of Qt
    // input, so even 7, far below a notch of 120, must arrive unchanged.
    top.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 7), MAKELPARAM(40, 40));
    ASSERT_EQ(top.records.size(), 1U);
    EXPECT_EQ(top.records[0].delta, 7);
}

// The name is the key that CreateWindowExA looks up, so it must match the string used there, and
// the class must be registered first.
const WindowClassInfo kPanelClass{
    "TestPanel", [](const WindowCreateInfo&) -> QWidget* { return new QWidget; }, nullptr, nullptr};

TEST(Stacking, EarlierControlsLieOnTopOfLaterOnes) {
    RegisterWindowClass(kPanelClass);
    ui_test::RecordingWnd top;
    ui_test::CreateTopLevel(top, RECT{30, 30, 330, 230});
    // This one covers 10 to 110 on both axes and the next covers 50 to 150, so they share 50 to
    // 110.
    HWND first = CreateWindowExA(0, "TestPanel", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100,
                                 top.m_hWnd, 1, nullptr);
    HWND second = CreateWindowExA(0, "TestPanel", "", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100,
                                  top.m_hWnd, 2, nullptr);
    ui_test::RecordingWnd firstWnd;
    ui_test::RecordingWnd secondWnd;
    ASSERT_TRUE(firstWnd.SubclassWindow(first));
    ASSERT_TRUE(secondWnd.SubclassWindow(second));
    // A press where the two overlap goes to the first; one on the second alone to it.
    ui_test::Click(top, {70, 70});
    ui_test::Click(top, {130, 130});
    ASSERT_EQ(firstWnd.records.size() >= 1 && secondWnd.records.size() >= 1, true);
    auto presses = [](const ui_test::RecordingWnd& wnd) {
        std::vector<CPoint> points;
        // Releases and other mouse messages are recorded too, so only the presses are compared.
        for (const MouseRecord& record : wnd.records)
            if (record.message == WM_LBUTTONDOWN)
                points.push_back(record.point);
        return points;
    };
    // Points are relative to each control: 70 - 10 = 60 here, and 130 - 50 = 80 below. With the
    // order reversed, the first click would show up in the second control at (20, 20).
    EXPECT_EQ(presses(firstWnd), (std::vector<CPoint>{CPoint(60, 60)}));
    EXPECT_EQ(presses(secondWnd), (std::vector<CPoint>{CPoint(80, 80)}));
    // The recorders are destroyed before top, which is the parent of both windows, so they let go
    // of them first.
    firstWnd.UnsubclassWindow();
    secondWnd.UnsubclassWindow();
}

// Stops its own timer from inside the tick handler, the case where a tick already under way must
// not lead to another.
class TimerWnd : public CWnd {
public:
    std::vector<UINT_PTR> ticks;

protected:
    void OnTimer(UINT_PTR id) {
        ticks.push_back(id);
        if (ticks.size() == 2)
            KillTimer(id);
    }
    DECLARE_MESSAGE_MAP()
};

// This entry is what routes WM_TIMER to OnTimer; without it ticks stays empty.
BEGIN_MESSAGE_MAP(TimerWnd, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(Timers, TickAsWmTimerUntilKilled) {
    TimerWnd wnd;
    ui_test::CreateTopLevel(wnd, RECT{0, 0, 50, 50});
    EXPECT_EQ(wnd.SetTimer(7, 5), 7U);
    // The wait ends at the second tick; the long limit only matters on failure or a very slow
    // machine.
    EXPECT_TRUE(ui_test::ProcessEventsUntil([&] { return wnd.ticks.size() >= 2; },
                                            std::chrono::seconds(30)));
    // Killed at the second tick: no third comes, however long it would take.
    QTest::qWait(50);
    EXPECT_EQ(wnd.ticks, (std::vector<UINT_PTR>{7, 7}));
    // The handler has already removed timer 7, so there is nothing left to kill.
    EXPECT_FALSE(wnd.KillTimer(7));
}

} // namespace

namespace {

// A list widget is a scroll area: its content is drawn in an inner viewport, which differs from
// the outer widget whenever there is a frame or a scroll bar.
const WindowClassInfo kListClass{"TestList",
                                 [](const WindowCreateInfo&) -> QWidget* {
                                     auto* list = new QListWidget;
                                     for (const char* text : {"one", "two", "three"})
                                         list->addItem(text);
                                     return list;
                                 },
                                 nullptr, nullptr};

const WindowClassInfo kFrameClass{"TestFrame",
                                  [](const WindowCreateInfo&) -> QWidget* {
                                      auto* frame = new QFrame;
                                      // For a Panel frame the border is as thick as the line
                                      // width, so the 3 set below is taken from each side.
                                      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                                      frame->setLineWidth(3);
                                      return frame;
                                  },
                                  nullptr, nullptr};

TEST(ClientAreas, AScrollAreasIsItsViewportAndItsInputComesAsMessages) {
    RegisterWindowClass(kListClass);
    ui_test::RecordingWnd top;
    ui_test::CreateTopLevel(top, RECT{30, 30, 330, 230});
    ui_test::RecordingWnd list;
    ASSERT_TRUE(
        list.Create("TestList", "", WS_CHILD | WS_VISIBLE, RECT{20, 20, 220, 170}, &top, 5));
    // The unchecked cast holds because the TestList factory creates a QListWidget.
    auto* widget = static_cast<QListWidget*>(ui_test::WidgetOf(list));
    const QRect viewport = widget->viewport()->geometry();
    CRect client;
    list.GetClientRect(&client);
    // The expected size is read from the widget, so the test does not depend on the style's frame
    // width.
    EXPECT_EQ(client, CRect(0, 0, viewport.width(), viewport.height()));
    CPoint origin(0, 0);
    list.ClientToScreen(&origin);
    EXPECT_EQ(QPoint(origin.x, origin.y), widget->viewport()->mapToGlobal(QPoint(0, 0)));

    // A press on the second row: the window's message in client coordinates,
    // and the list's own handling still selects the row.
    const QRect row = widget->visualItemRect(widget->item(1));
    // visualItemRect gives viewport coordinates, which are also the list's client coordinates.
    // Click wants top's, hence the way through the screen below.
    const QPoint inRow = row.center();
    POINT screen{inRow.x(), inRow.y()};
    list.ClientToScreen(&screen);
    top.ScreenToClient(&screen);
    ui_test::Click(top, QPoint(screen.x, screen.y));
    const auto press =
        std::find_if(list.records.begin(), list.records.end(),
                     [](const MouseRecord& r) { return r.message == WM_LBUTTONDOWN; });
    ASSERT_NE(press, list.records.end());
    EXPECT_EQ(press->point, CPoint(inRow.x(), inRow.y()));
    EXPECT_EQ(widget->currentRow(), 1);
}

TEST(ClientAreas, AFramesIsInsideItsBorder) {
    RegisterWindowClass(kFrameClass);
    CWnd top;
    ui_test::CreateTopLevel(top, RECT{30, 30, 330, 230});
    CWnd frame;
    ASSERT_TRUE(
        frame.Create("TestFrame", "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 60}, &top, 6));
    CRect client;
    frame.GetClientRect(&client);
    // The window is 100 by 50; 3 off each side leaves 94 by 44.
    EXPECT_EQ(client, CRect(0, 0, 94, 44));
    CPoint origin(0, 0);
    frame.ClientToScreen(&origin);
    CRect window;
    frame.GetWindowRect(&window);
    EXPECT_EQ(origin, CPoint(window.left + 3, window.top + 3));
}

} // namespace
