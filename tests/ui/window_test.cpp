// Windows over widgets: coordinates, handles and ids, binding to an existing
// widget, and what happens when either side goes away.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/static_control.h"
#include "ui_test_support.h"

namespace {

// Client area of the top-level window at (120, 80) on the screen, the child's
// at (50, 40) in it, so the child's client origin is (170, 120) on the screen.
constexpr RECT kTopRect{120, 80, 520, 380};
// Relative to the client area of top, and 200 x 100 in size.
constexpr RECT kChildRect{50, 40, 250, 140};

class WindowGeometry : public ::testing::Test {
protected:
    // The null class name asks for a plain window. Id 10 is what the lookup tests search for.
    void SetUp() override {
        ui_test::CreateTopLevel(top, kTopRect);
        ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, kChildRect, &top, 10));
    }
    CWnd top;
    CWnd child;
};

TEST_F(WindowGeometry, ClientRectStartsAtTheOrigin) {
    CRect client;
    child.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 200, 100));
    top.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 400, 300));
}

TEST_F(WindowGeometry, ClientAndScreenPointsConvertBothWays) {
    struct Case {
        CWnd* wnd;
        CPoint client;
        CPoint screen;
    };
    // Each screen point is the client point plus the window's origin: (199, 99) + (170, 120) =
    // (369, 219), and (-60, -130) gives (110, -10), so negative results must survive as well.
    const Case cases[] = {
        {&top, {0, 0}, {120, 80}},
        {&child, {0, 0}, {170, 120}},
        {&child, {199, 99}, {369, 219}},
        // Points outside the client area convert the same way.
        {&child, {-60, -130}, {110, -10}},
        {&child, {500, 400}, {670, 520}},
    };
    for (const Case& c : cases) {
        CPoint point = c.client;
        c.wnd->ClientToScreen(&point);
        EXPECT_EQ(point, c.screen) << c.client.x << "," << c.client.y;
        // Converts the same variable back, so an error in either direction shows up as a changed
        // client point.
        c.wnd->ScreenToClient(&point);
        EXPECT_EQ(point, c.client) << c.client.x << "," << c.client.y;
    }
}

TEST_F(WindowGeometry, RectanglesConvertCornerByCorner) {
    CRect rect;
    child.GetClientRect(&rect);
    child.ClientToScreen(&rect);
    EXPECT_EQ(rect, CRect(170, 120, 370, 220));
    // Going through the screen turns the child's client rectangle into its place in the parent:
    // 170 - 120 = 50 and 120 - 80 = 40.
    top.ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(kChildRect));
}

TEST_F(WindowGeometry, MovingTheTopLevelMovesScreenPoints) {
    // Only the parent moves; the child's screen origin must follow as (200 + 50, 150 + 40).
    top.MoveWindow(200, 150, 400, 300);
    CPoint point(0, 0);
    child.ClientToScreen(&point);
    EXPECT_EQ(point, CPoint(250, 190));
}

TEST_F(WindowGeometry, HandlesIdsAndParents) {
    EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);
    EXPECT_EQ(CWnd::FromHandlePermanent(child.GetSafeHwnd()), &child);
    EXPECT_EQ(child.GetParent(), &top);
    EXPECT_EQ(top.GetDlgItem(10), &child);
    EXPECT_EQ(top.GetDlgItem(11), nullptr);
    EXPECT_EQ(child.GetDlgCtrlID(), 10);
    EXPECT_EQ(child.GetStyle(), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
}

TEST_F(WindowGeometry, GetDlgItemLooksAtDirectChildrenOnly) {
    CStatic grandchild;
    ASSERT_TRUE(grandchild.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &child, 20));
    EXPECT_EQ(child.GetDlgItem(20), &grandchild);
    EXPECT_EQ(top.GetDlgItem(20), nullptr);
}

TEST_F(WindowGeometry, WidgetWithoutObjectGetsATemporaryOne) {
    auto* plain = new QWidget(ui_test::WidgetOf(child)); // owned by the child's widget
    // The widget was made by Qt alone, yet HandleOf gives it a handle and FromHandle an object to
    // go with it. Asking again returns the same object, but FromHandlePermanent does not count it
    // as bound.
    CWnd* temporary = CWnd::FromHandle(ui_detail::HandleOf(plain));
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(ui_test::WidgetOf(*temporary), plain);
    EXPECT_EQ(temporary->GetParent(), &child);
    EXPECT_EQ(CWnd::FromHandle(ui_detail::HandleOf(plain)), temporary);
    EXPECT_EQ(CWnd::FromHandlePermanent(ui_detail::HandleOf(plain)), nullptr);
    // A temporary object may not destroy the window it stands for, so plain is still there to be
    // bound below.
    EXPECT_FALSE(temporary->DestroyWindow());

    // Binding an object of its own makes that the widget's object.
    CWnd own;
    ASSERT_TRUE(own.SubclassWidget(plain));
    EXPECT_EQ(CWnd::FromHandle(ui_detail::HandleOf(plain)), &own);
}

TEST_F(WindowGeometry, ShowAndHide) {
    EXPECT_TRUE(child.IsWindowVisible());
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
    // true when hiding a shown window, false when showing a hidden one.
    EXPECT_TRUE(child.ShowWindow(SW_HIDE));
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.ShowWindow(SW_SHOW));
    EXPECT_TRUE(child.IsWindowVisible());
}

TEST(WindowCreate, ChildNeedsAParent) {
    CWnd child;
    EXPECT_FALSE(child.Create(nullptr, "child", WS_CHILD, CRect(0, 0, 10, 10), nullptr, 1));
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
}

TEST(WindowCreate, ChildWithoutVisibleStyleStaysHidden) {
    CWnd top;
    ui_test::CreateTopLevel(top, kTopRect);
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD, kChildRect, &top, 1));
    EXPECT_FALSE(child.IsWindowVisible());
}

TEST(WindowCreate, SecondCreateFails) {
    CWnd wnd;
    ui_test::CreateTopLevel(wnd, kTopRect);
    HWND first = wnd.GetSafeHwnd();
    // A refused second Create must leave the object on its first window.
    EXPECT_FALSE(wnd.Create(nullptr, "again", WS_POPUP, kTopRect, nullptr, 0));
    EXPECT_EQ(wnd.GetSafeHwnd(), first);
}

TEST(WindowSubclass, OneObjectPerWidgetAndOneWidgetPerObject) {
    QWidget first;
    QWidget second;
    // The objects are declared after the widgets, so they are destroyed first and let go while the
    // widgets still exist.
    CWnd wnd;
    CWnd other;
    ASSERT_TRUE(wnd.SubclassWidget(&first));
    // The refusals in turn: an object already bound, a widget already taken, then a null widget
    // and a null handle.
    EXPECT_FALSE(wnd.SubclassWidget(&second));
    EXPECT_FALSE(other.SubclassWidget(&first));
    EXPECT_FALSE(other.SubclassWidget(nullptr));
    EXPECT_FALSE(other.SubclassWindow(nullptr));
}

TEST(WindowSubclass, ByControlIdOfTheParent) {
    CWnd top;
    ui_test::CreateTopLevel(top, kTopRect);
    CStatic control;
    ASSERT_TRUE(control.Create("text", WS_CHILD | WS_VISIBLE, kChildRect, &top, 1002));
    // Unbinding hands back the handle and leaves the widget in place with its id, which is what
    // lets another object find it by 1002.
    HWND hWnd = control.UnsubclassWindow();
    ASSERT_NE(hWnd, nullptr);
    CWnd bound;
    EXPECT_FALSE(bound.SubclassDlgItem(1003, &top));
    ASSERT_TRUE(bound.SubclassDlgItem(1002, &top));
    EXPECT_EQ(bound.GetSafeHwnd(), hWnd);
    EXPECT_EQ(CWnd::FromHandle(hWnd), &bound);
}

// Counts the presses its handler sees.
class PressCountingWnd : public CWnd {
public:
    int presses = 0;

protected:
    // The base handler is not called, so the press ends here and only the count changes.
    void OnLButtonDown(UINT, CPoint) { ++presses; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PressCountingWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(WindowSubclass, DestroyingTheObjectLetsTheWidgetGo) {
    QWidget widget;
    widget.setGeometry(100, 100, 50, 50);
    widget.show();
    {
        PressCountingWnd wnd;
        ASSERT_TRUE(wnd.SubclassWidget(&widget));
        // Qt leaves mouse tracking off by default, so binding must have switched it on; the check
        // after the block expects it to be off again.
        EXPECT_TRUE(widget.hasMouseTracking());
    }
    // The widget lives on, with its own mouse tracking back, and its input no
    // longer goes anywhere near the destroyed object.
    EXPECT_FALSE(widget.hasMouseTracking());
    EXPECT_EQ(CWnd::FromHandlePermanent(ui_detail::HandleOf(&widget)), nullptr);
    PressCountingWnd next;
    ASSERT_TRUE(next.SubclassWidget(&widget));
    ui_test::Click(next, {5, 5});
    EXPECT_EQ(next.presses, 1);
}

TEST(WindowSubclass, DeletingTheWidgetDetachesTheObject) {
    PressCountingWnd wnd;
    // On the heap, so that the test can delete it while the object is still bound.
    auto* widget = new QWidget;
    ASSERT_TRUE(wnd.SubclassWidget(widget));
    HWND hWnd = wnd.GetSafeHwnd();
    delete widget;
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    // With its widget gone the object has no window, so the message is dropped with result 0 and
    // the handler does not run.
    EXPECT_EQ(wnd.SendMessage(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(wnd.presses, 0);
    EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
}

TEST(WindowLifetime, ChildObjectOutlivingItsParentsWidget) {
    CStatic child;
    {
        CWnd top;
        ui_test::CreateTopLevel(top, kTopRect);
        ASSERT_TRUE(child.Create("text", WS_CHILD | WS_VISIBLE, kChildRect, &top, 1));
    }
    // The parent's widget took the child's with it.
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    // Starts with non-zero values, so the empty result proves that GetClientRect wrote to the
    // rectangle even without a window.
    CRect client(1, 2, 3, 4);
    child.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 0, 0));
}

// Logs its WM_DESTROY under its name.
class DestroyLoggingWnd : public CWnd {
public:
    // The log is held by reference and shared between windows, so it must outlive each of them;
    // the name is copied.
    DestroyLoggingWnd(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}

protected:
    void OnDestroy() {
        // Logged before the base handler runs, so the list shows the order in which the windows
        // received the message.
        m_log.push_back(m_name);
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

BEGIN_MESSAGE_MAP(DestroyLoggingWnd, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(WindowLifetime, DestroyWindowSendsDestroyToTheWindowThenTheOnesBelow) {
    std::vector<std::string> log;
    DestroyLoggingWnd top(log, "top");
    DestroyLoggingWnd child(log, "child");
    DestroyLoggingWnd grandchild(log, "grandchild");
    ui_test::CreateTopLevel(top, kTopRect);
    ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD | WS_VISIBLE, kChildRect, &top, 1));
    ASSERT_TRUE(
        grandchild.Create(nullptr, "g", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &child, 2));

    EXPECT_TRUE(top.DestroyWindow());
    // Parents come before their children. All three objects lose their handles, which is why a
    // second DestroyWindow reports failure.
    EXPECT_EQ(log, (std::vector<std::string>{"top", "child", "grandchild"}));
    EXPECT_EQ(top.GetSafeHwnd(), nullptr);
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    EXPECT_EQ(grandchild.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(top.DestroyWindow());
}

TEST(WindowLifetime, DestroyWindowOfASubclassedWidgetLeavesItAlive) {
    std::vector<std::string> log;
    QWidget widget;
    DestroyLoggingWnd wnd(log, "bound");
    ASSERT_TRUE(wnd.SubclassWidget(&widget));
    // The widget lives on the stack and was only bound, not created, by the object. WM_DESTROY is
    // still sent and the binding ends, but deleting the widget would be an error.
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(log, std::vector<std::string>{"bound"});
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_EQ(ui_test::WidgetOf(*CWnd::FromHandle(ui_detail::HandleOf(&widget))), &widget);
}

} // namespace

namespace {

// Handles are slots of the window table, not pointers: a destroyed window's handle is
// refused from then on, even when a later window's widget takes the same memory.
TEST(WindowHandles, ADestroyedWindowsHandleNeverNamesALaterWindow) {
    CWnd first;
    ui_test::CreateTopLevel(first, RECT{0, 0, 50, 50});
    const HWND stale = first.m_hWnd;
    ASSERT_NE(stale, nullptr);
    EXPECT_NE(static_cast<void*>(stale), static_cast<void*>(ui_test::WidgetOf(first)));
    ASSERT_TRUE(first.DestroyWindow());
    // Lets any deferred deletion finish, so the widget's memory is free for reuse by the windows
    // made in the loop.
    ui_test::ProcessEvents();
    EXPECT_EQ(ui_detail::LiveWidget(stale), nullptr);
    EXPECT_EQ(CWnd::FromHandle(stale), nullptr);
    // Many rounds give both the memory and the table slots a chance to be used again; in every one
    // the old handle must stay unmatched and messages to it must return 0.
    for (int i = 0; i < 50; ++i) {
        CWnd later;
        ui_test::CreateTopLevel(later, RECT{0, 0, 50, 50});
        EXPECT_NE(later.m_hWnd, stale);
        EXPECT_EQ(ui_detail::LiveWidget(stale), nullptr) << i;
        EXPECT_EQ(::SendMessageA(stale, WM_GETTEXTLENGTH, 0, 0), 0) << i;
        later.DestroyWindow();
        ui_test::ProcessEvents();
    }
    // Small integers and pointers are never handles.
    QWidget plain;
    // The address belongs to a living widget, so it is refused because it is not a handle, not
    // because the widget is gone.
    EXPECT_EQ(ui_detail::LiveWidget(reinterpret_cast<HWND>(&plain)), nullptr);
    EXPECT_EQ(ui_detail::LiveWidget(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(1))),
              nullptr);
}

} // namespace
