// The hover read-out over the map: it goes when the pointer leaves the map, and stays away
// while a box or a menu is open, so that it never covers one.
#include <string>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include "main_dialog_fixture.h"
#include "platform/ui/tool_tip.h"
#include "ui_test_support.h"

namespace {

constexpr DWORD kCommitted = 0x00400000;
constexpr UINT_PTR kHoverTimer = 1;
const char* const kReadOut = "0x00400000\nCommitted, private, read, write";

class Hover : public MainDialogFixture {
protected:
    void SetUp() override {
        OpenOnePageProcess();
        ShowPage(kCommitted);
    }

    // Rests the pointer on the page until the read-out shows.
    void RestOnPage() {
        ui_test::Move(*dialog, PageCellPoint(kCommitted) + QPoint(1, 0));
        ui_test::Move(*dialog, PageCellPoint(kCommitted));
        EXPECT_TRUE(QTest::qWaitFor([] { return !ToolTipTextShown().empty(); }, 30000));
        ASSERT_EQ(ToolTipTextShown(), kReadOut);
    }

    // The hover timer running out now, as it may while a box is open.
    void HoverTimerFires() { dialog->SendMessage(WM_TIMER, kHoverTimer); }

    QPoint TreePoint() { return ui_test::CentreOf(*dialog, dialog->m_processTree); }
};

// After a click on the page, the pointer leaves the window, comes back onto the page and
// right-clicks: the information box shows without the read-out over it.
TEST_F(Hover, NoReadOutWhileTheInformationBoxIsOpen) {
    ui_test::Click(*dialog, PageCellPoint(kCommitted));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ui_test::WidgetOf(*dialog), &leave);
    RestOnPage();
    std::string whileOpen = "not seen";
    std::string afterTimer = "not seen";
    ui_test::WhenModalShown([&](QWidget*) {
        whileOpen = ToolTipTextShown();
        HoverTimerFires();
        afterTimer = ToolTipTextShown();
        if (QMessageBox* box = ui_test::OpenMessageBox())
            ui_test::CloseMessageBox(box);
    });
    ui_test::Press(*dialog, PageCellPoint(kCommitted), Qt::RightButton);
    ui_test::Release(*dialog, PageCellPoint(kCommitted), Qt::RightButton);
    EXPECT_EQ(whileOpen, "");
    EXPECT_EQ(afterTimer, "");
}

TEST_F(Hover, NoReadOutWhileAMenuIsOpen) {
    RestOnPage();
    QMenu* menu = nullptr;
    for (QMenu* candidate : ui_test::WidgetOf(*dialog)->findChildren<QMenu*>())
        menu = menu == nullptr ? candidate : menu;
    ASSERT_NE(menu, nullptr);
    menu->popup(ui_test::WidgetOf(*dialog)->mapToGlobal(QPoint(10, 10)));
    QTest::qWait(20);
    EXPECT_EQ(ToolTipTextShown(), "");
    HoverTimerFires();
    EXPECT_EQ(ToolTipTextShown(), "");
    menu->close();
}

TEST_F(Hover, ReadOutGoesWhenThePointerLeavesTheMap) {
    RestOnPage();
    ui_test::Move(*dialog, TreePoint());
    EXPECT_EQ(ToolTipTextShown(), "");

    RestOnPage();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ui_test::WidgetOf(*dialog), &leave);
    EXPECT_EQ(ToolTipTextShown(), "");
}

} // namespace
