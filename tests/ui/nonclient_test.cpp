// The non-client part: the client rectangle that a window's border, menu bar and edges
// leave it, the edges painted around the client area, and a dialog sized so that its
// client area is its template's whatever frame it has.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include "platform/ui/detail/nonclient.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// RECT is a plain struct without a comparison of its own, so the table test needs this one.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(NonClient, TheClientRectangleIsWhatTheFrameAndMenuBarLeave) {
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kTop = WS_POPUP | WS_CAPTION | WS_SYSMENU; // WS_CAPTION holds WS_BORDER
    const RECT window{0, 0, 100, 60};
    const struct {
        const char* what;
        DWORD style;
        DWORD exStyle;
        // This is the height of the menu bar in pixels. It comes off the top only, inside whatever
        // the edges take.
        int menu;
        RECT client;
    } cases[] = {
        {"a plain child", kChild, 0, 0, {0, 0, 100, 60}},
        {"a child's border", kChild | WS_BORDER, 0, 0, {1, 1, 99, 59}},
        {"a client edge", kChild, WS_EX_CLIENTEDGE, 0, {2, 2, 98, 58}},
        {"a static edge", kChild, WS_EX_STATICEDGE, 0, {1, 1, 99, 59}},
        {"a border round a client edge", kChild | WS_BORDER, WS_EX_CLIENTEDGE, 0, {3, 3, 97, 57}},
        {"a top-level window's border is the window manager's", kTop, 0, 0, {0, 0, 100, 60}},
        {"below the menu bar", kTop, 0, 20, {0, 20, 100, 60}},
        {"a client edge below the menu bar", kTop, WS_EX_CLIENTEDGE, 20, {2, 22, 98, 58}},
        {"a menu bar taller than the window", kTop, 0, 80, {0, 60, 100, 60}},
    };
    // The insets add up. A border takes 1 on each side and a client edge 2, so both together leave
    // 3 to 97 of a width of 100. A menu bar of 20 inside a client edge puts the top at 22. One of
    // 80 is cut off at the window's bottom, 60, which leaves a height of 0.
    for (const auto& c : cases) {
        const RECT client = ui_detail::CalcClientRect(window, c.style, c.exStyle, c.menu);
        EXPECT_TRUE(client == c.client) << c.what << ": " << client.left << "," << client.top << ","
                                        << client.right << "," << client.bottom;
    }
    // A window too small for its frame has an empty client area inside it.
    const RECT tiny =
        ui_detail::CalcClientRect(RECT{0, 0, 3, 3}, kChild | WS_BORDER, WS_EX_CLIENTEDGE, 0);
    // The frame would take 3 from each side of a window 3 wide, which is 6 in all. The size must
    // stop at 0 and not turn into -3.
    EXPECT_EQ(tiny.right - tiny.left, 0);
    EXPECT_EQ(tiny.bottom - tiny.top, 0);
}

// A window of a class of the program's own: its frame is the layer's.
const WindowClassInfo kPlainClass{"TestPlainWindow",
                                  [](const WindowCreateInfo&) -> QWidget* { return new QWidget; },
                                  nullptr, nullptr};

TEST(NonClient, EdgesArePaintedAroundTheClientAreaThatMessagesMeasureFrom) {
    // The class must be known before CreateWindowExA below asks for it by name.
    RegisterWindowClass(kPlainClass);
    CWnd top;
    ui_test::CreateTopLevel(top, RECT{30, 30, 330, 230});
    struct Case {
        DWORD style;
        DWORD exStyle;
        // The width in pixels that the edge takes on each side.
        int inset;
        QPalette::ColorRole outer; // top left pixel
    };
    const Case cases[] = {
        {WS_BORDER, 0, 1, QPalette::WindowText},
        {0, WS_EX_CLIENTEDGE, 2, QPalette::Dark},
        {0, WS_EX_STATICEDGE, 1, QPalette::Dark},
    };
    for (const Case& c : cases) {
        CWnd child;
        // The window is made through the plain API call and then attached to the CWnd, so its
        // styles reach the frame code just as given.
        ASSERT_TRUE(child.SubclassWindow(CreateWindowExA(c.exStyle, kPlainClass.name, "",
                                                         WS_CHILD | WS_VISIBLE | c.style, 10, 10,
                                                         100, 60, top.m_hWnd, 7, nullptr)));
        CRect client;
        child.GetClientRect(&client);
        // The client rectangle starts at (0, 0) whatever the frame is. With an inset of 2 it is 96
        // by 56.
        EXPECT_EQ(client, CRect(0, 0, 100 - 2 * c.inset, 60 - 2 * c.inset)) << c.inset;
        QWidget* widget = ui_detail::LiveWidget(child.m_hWnd);
        CPoint origin(0, 0);
        child.ClientToScreen(&origin);
        // The client origin lies one inset inside the widget's corner, so points in messages are
        // not the widget's own coordinates.
        EXPECT_EQ(QPoint(origin.x, origin.y), widget->mapToGlobal(QPoint(c.inset, c.inset)));

        // The picture covers the whole widget, frame included, so its pixel (0, 0) belongs to the
        // edge.
        const QImage shown = widget->grab().toImage();
        const QPalette& palette = widget->palette();
        EXPECT_EQ(shown.pixel(0, 0), palette.color(c.outer).rgb()) << c.inset;
        // The frame stays outside the client area: its middle is the window's background.
        EXPECT_EQ(shown.pixel(50, 30), palette.color(widget->backgroundRole()).rgb()) << c.inset;
        // The last pixel of the left edge and the first of the client area must differ. With an
        // inset of 2 these are columns 1 and 2.
        EXPECT_NE(shown.pixel(c.inset - 1, 30), shown.pixel(c.inset, 30)) << c.inset;
        // The next case puts its window at the same place under the same parent, so this one goes
        // first.
        child.DestroyWindow();
    }
    top.DestroyWindow();
}

constexpr UINT kEdgedDialog = 540;
const DialogItemTemplate kEdgedItems[] = {
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, 0, 40, 14, 0},
};
const DialogTemplate kEdgedDialogs[] = {
    {kEdgedDialog, WS_POPUP | WS_CAPTION | DS_SETFONT, WS_EX_CLIENTEDGE, 0, 0, 120, 60, 0, "Edged",
     "MS Sans Serif", 8, FW_NORMAL, 0, 0, kEdgedItems, 1},
};
// The table holds the one dialog and no other resources.
const ResourceTable kEdgedResources{kEdgedDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};

TEST(NonClient, ADialogsClientAreaIsItsTemplatesSizeInsideItsEdge) {
    // Create looks its template up in this table, so the table has to be set first.
    AfxSetResourceTable(&kEdgedResources);
    CDialog dialog(kEdgedDialog);
    ASSERT_TRUE(dialog.Create(kEdgedDialog));
    RECT units{0, 0, 120, 60};
    // The template's size is in dialog units, whose size in pixels depends on the dialog's font.
    // The dialog converts them itself, so the test holds for any font.
    dialog.MapDialogRect(&units);
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, units.right, units.bottom));
    QWidget* widget = ui_detail::LiveWidget(dialog.m_hWnd);
    // The client edge takes 2 pixels on each side, so the widget is 4 larger both ways than the
    // client area.
    EXPECT_EQ(widget->size(), QSize(units.right + 4, units.bottom + 4));
    // The control at (0, 0) in dialog units sits at the client area's corner.
    EXPECT_EQ(ui_detail::LiveWidget(dialog.GetDlgItem(IDOK)->m_hWnd)->pos(), QPoint(2, 2));
    dialog.DestroyWindow();
    // The table is taken away only when the dialog that was made from it has been destroyed.
    AfxSetResourceTable(nullptr);
    ui_test::ProcessEvents();
}

} // namespace
