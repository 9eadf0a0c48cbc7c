// The track bar as the Usage box's divider: vertical, disabled, never taking
// the focus or any input; and its position and range messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTest>

#include "platform/ui/button.h"
#include "platform/ui/slider_ctrl.h"
#include "ui_test_support.h"

namespace {

// RECT holds left, top, right, bottom, so the parent is 300 x 400 and the slider a strip 12 wide
// and 390 high.
constexpr RECT kTopRect{100, 100, 400, 500};
constexpr RECT kSliderRect{100, 0, 112, 390};

class Divider : public ::testing::Test {
protected:
    // The slider is created between the two buttons and has WS_TABSTOP, so it sits in the middle
    // of the tab order and only WS_DISABLED keeps the focus from it.
    void SetUp() override {
        ui_test::CreateTopLevel(parent, kTopRect);
        ASSERT_TRUE(before.Create("before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, {0, 0, 80, 30},
                                  &parent, 1));
        ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | TBS_VERT |
                                      TBS_BOTH | TBS_NOTICKS,
                                  kSliderRect, &parent, 1029));
        ASSERT_TRUE(after.Create("after", WS_CHILD | WS_VISIBLE | WS_TABSTOP, {150, 0, 230, 30},
                                 &parent, 2));
    }
    // Gives null when the control is not backed by a QSlider.
    QSlider* Widget() { return qobject_cast<QSlider*>(ui_test::WidgetOf(slider)); }

    ui_test::RecordingWnd parent;
    CButton before;
    CSliderCtrl slider;
    CButton after;
};

TEST_F(Divider, IsAVerticalLineWithoutTicks) {
    ASSERT_NE(Widget(), nullptr);
    EXPECT_EQ(Widget()->orientation(), Qt::Vertical);
    EXPECT_EQ(Widget()->tickPosition(), QSlider::NoTicks);
    EXPECT_FALSE(Widget()->isEnabled());
}

TEST_F(Divider, NeverTakesTheFocusOrInput) {
    // The middle of the default range of 0 to 100, so a step in either direction would show.
    slider.SetPos(50);
    // Qt gives a widget the keyboard focus only in an active window, so the focus checks mean
    // nothing until this has happened.
    ui_test::WidgetOf(parent)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui_test::WidgetOf(parent)));
    ui_test::WidgetOf(before)->setFocus();
    ASSERT_TRUE(ui_test::WidgetOf(before)->hasFocus());
    // Tabbing goes round the buttons only.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // The key goes to whichever widget has the focus at the time. With two buttons, four
        // presses pass the slider's place more than once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(Widget()->hasFocus());
    }
    Widget()->setFocus();
    EXPECT_FALSE(Widget()->hasFocus());
    // In the parent's coordinates: x = 106 is midway between 100 and 112, and 300 lies within the
    // height of 390.
    const QPoint onSlider(106, 300);
    ui_test::Click(parent, onSlider);
    ui_test::Wheel(parent, onSlider, QPoint(0, 120));
    // Sent straight to the slider, since without the focus it would not be given the key.
    QTest::keyClick(Widget(), Qt::Key_Up);
    EXPECT_FALSE(Widget()->hasFocus());
    EXPECT_EQ(slider.GetPos(), 50);
}

TEST_F(Divider, KeepsPositionAndRange) {
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 100);
    slider.SetRange(-10, 10);
    EXPECT_EQ(slider.GetRangeMin(), -10);
    EXPECT_EQ(slider.GetRangeMax(), 10);
    slider.SetPos(7);
    EXPECT_EQ(slider.GetPos(), 7);
    // With the range -10 to 10 set above, 70 becomes 10.
    slider.SetPos(70); // kept inside the range
    EXPECT_EQ(slider.GetPos(), 10);
}

} // namespace
