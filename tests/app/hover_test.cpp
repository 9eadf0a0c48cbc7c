// The hover read-out over the map: it goes when the pointer leaves the map, and stays away
// while a box or a menu is open, so that it never covers one.
#include <string>

#include <QApplication>
#include <QEvent>
#include <QLabel>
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

// Qt's label that shows the tip on show, null when none shows.
const QLabel* ShownTip() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            return static_cast<const QLabel*>(window);
    return nullptr;
}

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

// The read-out is sized again for every text it is given while it follows the pointer:
// from a free cell (two lines) onto the committed one in Residency colours (more, and
// wider), every line shows.
TEST_F(Hover, TheReadOutGrowsWithItsTextAsThePointerMoves) {
    fake.processes[0].residency[kCommitted] = PAGE_RESIDENCY_EXCLUSIVE;
    dialog->SetColourByResidency(true);
    ShowPage(kCommitted);
    const DWORD free = kCommitted + 0x1000;
    ui_test::Move(*dialog, PageCellPoint(free) + QPoint(1, 0));
    ui_test::Move(*dialog, PageCellPoint(free));
    ASSERT_TRUE(QTest::qWaitFor([] { return !ToolTipTextShown().empty(); }, 30000));
    const QLabel* label = ShownTip();
    ASSERT_NE(label, nullptr);
    const int twoLines = label->height();
    ui_test::Move(*dialog, PageCellPoint(kCommitted));
    const std::string text = ToolTipTextShown();
    ASSERT_NE(text.find("Residency:"), std::string::npos) << text;
    label = ShownTip();
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->height(), twoLines);
    // Every line of the text fits in the label as it is now.
    EXPECT_GE(label->height(), label->sizeHint().height()) << text;
    EXPECT_GE(label->width(), label->sizeHint().width()) << text;
}

} // namespace
