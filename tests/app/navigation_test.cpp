// Moving over the map: buttons, wheel, Shift-drag and the resetting double
// click, with real Qt input where the input matters.
#include <cmath>
#include <limits>

#include <QWidget>

#include "main_dialog_fixture.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

constexpr DWORD kCommitted = 0x00400000;

class Navigation : public MainDialogFixture {
protected:
    void SetUp() override { OpenOnePageProcess(); }

    void ClickButton(int id) {
        ui_test::Click(*dialog, ui_test::CentreOf(*dialog, *dialog->GetDlgItem(id)));
    }

    float Zoom() { return dialog->m_addressMap.GetZoom(); }
    void Centre(float* x, float* y) { dialog->m_addressMap.GetCenter(x, y); }
    float CentreX() {
        float x = 0, y = 0;
        Centre(&x, &y);
        return x;
    }
    float CentreY() {
        float x = 0, y = 0;
        Centre(&x, &y);
        return y;
    }
    void SetView(float zoom, float x, float y) {
        dialog->m_addressMap.SetZoom(zoom);
        dialog->m_addressMap.SetCenter(x, y);
    }
    // A point on the dialog where nothing but the dialog itself lies: below the
    // indicators' group, beside the map.
    QPoint DialogSurface() {
        CRect map;
        dialog->m_addressMap.GetClientRect(&map);
        const QPoint mapCorner = MapPoint(map.right, map.bottom);
        return QPoint(mapCorner.x() + 4, mapCorner.y() - 2);
    }
    // A point of the map where its view shows no cell (beside the square picture).
    QPoint MapBackground() { return MapPoint(2, 2); }
};

TEST_F(Navigation, ZoomButtonsHalveAndDoubleExactly) {
    ClickButton(IDC_ZOOM_IN);
    EXPECT_EQ(Zoom(), 0.5f);
    ClickButton(IDC_ZOOM_OUT);
    EXPECT_EQ(Zoom(), 1.0f);
}

TEST_F(Navigation, ZoomInAtTheSmallestZoomChangesNothing) {
    const float smallest = std::numeric_limits<float>::denorm_min();
    dialog->m_addressMap.SetZoom(smallest);
    ClickButton(IDC_ZOOM_IN);
    EXPECT_EQ(Zoom(), smallest);
}

TEST_F(Navigation, PanButtonsStepATenthOfTheZoom) {
    struct Case {
        int button;
        float zoom;
        float x, y; // the centre after one press from (0.5, 0.5)
    };
    const Case cases[] = {
        {IDC_PAN_RIGHT, 1.0f, 0.6f, 0.5f}, {IDC_PAN_RIGHT, 0.5f, 0.55f, 0.5f},
        {IDC_PAN_LEFT, 1.0f, 0.4f, 0.5f},  {IDC_PAN_DOWN, 0.25f, 0.5f, 0.525f},
        {IDC_PAN_UP, 1.0f, 0.5f, 0.4f},
    };
    for (const Case& c : cases) {
        SetView(c.zoom, 0.5f, 0.5f);
        ClickButton(c.button);
        EXPECT_NEAR(CentreX(), c.x, 1e-6) << c.button << " at " << c.zoom;
        EXPECT_NEAR(CentreY(), c.y, 1e-6) << c.button << " at " << c.zoom;
        EXPECT_EQ(Zoom(), c.zoom);
    }
    // No limit holds the centre on the picture.
    SetView(1.0f, 0.5f, 0.5f);
    for (int i = 0; i < 6; ++i)
        ClickButton(IDC_PAN_RIGHT);
    EXPECT_NEAR(CentreX(), 1.1f, 1e-5);
}

TEST_F(Navigation, WheelDeltaIsTheFactorItself) {
    struct Case {
        short delta;
        double zoom; // from 1.0
    };
    const Case cases[] = {
        {120, 1 / 1.2}, {-120, 1.2}, {60, 1 / 0.6}, {-60, 0.6}, {100, 1.0}, {0, 1.0},
    };
    for (const Case& c : cases) {
        SetView(1.0f, 0.5f, 0.5f);
        dialog->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), MAKELPARAM(-5000, -5000));
        EXPECT_NEAR(Zoom(), c.zoom, 1e-5) << c.delta;
    }
}

TEST_F(Navigation, TouchpadDeltasZoomOnceTheyMakeANotch) {
    const QPoint over = DialogSurface();
    for (int i = 0; i < 3; ++i) {
        ui_test::Wheel(*dialog, over, QPoint(0, 30));
        EXPECT_EQ(Zoom(), 1.0f) << i;
    }
    ui_test::Wheel(*dialog, over, QPoint(0, 30));
    EXPECT_NEAR(Zoom(), 1 / 1.2, 1e-6);
}

TEST_F(Navigation, ShiftDragMovesTheCentreByTheMapsShare) {
    // A client area of 400 x 400 inside the map's sunken frame.
    CRect map;
    dialog->m_addressMap.GetWindowRect(&map);
    dialog->ScreenToClient(&map);
    CRect client;
    dialog->m_addressMap.GetClientRect(&client);
    dialog->m_addressMap.MoveWindow(map.left, map.top, 400 + map.Width() - client.Width(),
                                    400 + map.Height() - client.Height());
    dialog->m_addressMap.GetClientRect(&client);
    ASSERT_EQ(client.Width(), 400);
    ASSERT_EQ(client.Height(), 400);
    const QPoint start = MapPoint(100, 100);

    ui_test::Press(*dialog, start, Qt::LeftButton, Qt::ShiftModifier);
    ui_test::Move(*dialog, start + QPoint(40, 0), Qt::ShiftModifier);
    EXPECT_NEAR(CentreX(), 0.4f, 1e-6);
    EXPECT_NEAR(CentreY(), 0.5f, 1e-6);
    ui_test::Release(*dialog, start + QPoint(40, 0), Qt::LeftButton, Qt::ShiftModifier);

    SetView(0.5f, 0.5f, 0.5f);
    ui_test::Press(*dialog, start, Qt::LeftButton, Qt::ShiftModifier);
    ui_test::Move(*dialog, start + QPoint(0, 10), Qt::ShiftModifier);
    EXPECT_NEAR(CentreY(), 0.4875f, 1e-6);
    ui_test::Release(*dialog, start + QPoint(0, 10), Qt::LeftButton, Qt::ShiftModifier);

    // Without Shift a move is no drag step.
    ui_test::Press(*dialog, start, Qt::LeftButton);
    ui_test::Move(*dialog, start + QPoint(30, 30));
    ui_test::Release(*dialog, start + QPoint(30, 30));
    EXPECT_NEAR(CentreY(), 0.4875f, 1e-6);
    EXPECT_NEAR(CentreX(), 0.5f, 1e-6);
}

// A drag from the map down over the tree and out of the window: the dialog hears the moves
// only while the pointer is over the map or its own background, as it holds no capture.
TEST_F(Navigation, ShiftDragStopsWhereTheDialogStopsHearingTheMouse) {
    CRect client;
    dialog->m_addressMap.GetClientRect(&client);
    const QPoint start = MapPoint(client.Width() / 2, client.Height() - 40);
    CRect tree;
    dialog->m_processTree.GetWindowRect(&tree);
    dialog->ScreenToClient(&tree);
    ASSERT_GT(tree.top, start.y());
    const QPoint overTree(start.x(),
                          tree.top + 320 <= tree.bottom ? tree.top + 320 : tree.bottom - 5);
    ASSERT_GT(tree.right, overTree.x());
    ASSERT_LT(tree.left, overTree.x());

    ui_test::Press(*dialog, start, Qt::LeftButton, Qt::ShiftModifier);
    ui_test::Move(*dialog, start + QPoint(0, 20), Qt::ShiftModifier);
    const float onMap = CentreY();
    EXPECT_LT(onMap, 0.5f);
    // Over the tree, and on past the dialog's lower edge.
    for (int y = tree.top + 5; y <= overTree.y(); y += 40)
        ui_test::Move(*dialog, QPoint(start.x(), y), Qt::ShiftModifier);
    ui_test::Move(*dialog, overTree, Qt::ShiftModifier);
    EXPECT_EQ(CentreY(), onMap);
    CRect whole;
    dialog->GetClientRect(&whole);
    const QPoint below(start.x(), whole.bottom + 30);
    ui_test::Move(*dialog, below, Qt::ShiftModifier);
    EXPECT_EQ(CentreY(), onMap);
    ui_test::Release(*dialog, below, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(CentreY(), onMap);
}

TEST_F(Navigation, PressesThatSelectNothing) {
    ShowPage(kCommitted);
    const QPoint page = PageCellPoint(kCommitted);
    const PageFlags before = Indicators();

    ui_test::Press(*dialog, page, Qt::LeftButton, Qt::ShiftModifier);
    ui_test::Release(*dialog, page, Qt::LeftButton, Qt::ShiftModifier);
    for (const QPoint& point : {DialogSurface(), MapBackground()}) {
        ui_test::Click(*dialog, point);
    }
    EXPECT_EQ(dialog->m_contentsList.GetItemCount(), 0);
    EXPECT_EQ(Indicators(), before);

    // The same page without Shift is selected.
    ui_test::Click(*dialog, page);
    EXPECT_EQ(dialog->m_contentsList.GetItemCount(), 256);
    EXPECT_EQ(Indicators(), static_cast<PageFlags>(0x843));
}

TEST_F(Navigation, DoubleClickResetsTheViewOnlyOverTheMap) {
    SetView(0.125f, 0.2f, 0.9f);
    ui_test::DoubleClick(*dialog, DialogSurface());
    EXPECT_EQ(Zoom(), 0.125f);

    ui_test::DoubleClick(*dialog, MapBackground());
    EXPECT_EQ(Zoom(), 1.0f);
    EXPECT_EQ(CentreX(), 0.5f);
    EXPECT_EQ(CentreY(), 0.5f);
}

} // namespace
