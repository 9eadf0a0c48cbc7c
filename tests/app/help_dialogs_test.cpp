// The About and Usage boxes: how they open, what they show, how they close, and
// that the main dialog is the same afterwards.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/about_box.h"
#include "app/usage_box.h"
#include "main_dialog_fixture.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

// What a dialog shows: its caption and the texts of its labels, in order.
std::vector<std::string> Shown(QWidget* dialog) {
    std::vector<std::string> texts{dialog->windowTitle().toStdString()};
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts.push_back(label->text().toStdString());
    return texts;
}

class HelpDialogs : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        fake.Add(7).modules = {{0x400000, "/bin/seven"}};
        Open();
    }

    // Runs send() and closes each dialog it opens; what the last one showed, or
    // nothing when none opened. The watch ends with the call, so a dialog that
    // never opens leaves nothing behind for later tests.
    std::vector<std::string> OpenedBy(const std::function<void()>& send) {
        std::vector<std::string> shown;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* opened = QApplication::activeModalWidget();
            if (opened == nullptr || opened == ui_test::WidgetOf(*dialog))
                return;
            shown = Shown(opened);
            opened->close();
        });
        watch.start();
        send();
        ui_test::ProcessEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        return shown;
    }
};

TEST_F(HelpDialogs, SystemCommandsOfTheAboutItemOpenTheAboutBox) {
    struct Case {
        UINT command;
        bool opens;
    };
    const Case cases[] = {
        {0x0010, true}, {0x001F, true}, {0x10010, true}, {0x000F, false}, {0x0020, false},
    };
    for (const Case& c : cases) {
        const auto shown = OpenedBy([&] { dialog->SendMessage(WM_SYSCOMMAND, c.command); });
        EXPECT_EQ(!shown.empty(), c.opens) << std::hex << c.command;
        EXPECT_TRUE(dialog->IsWindowVisible());
    }
}

TEST_F(HelpDialogs, HelpMenuAndSystemMenuShowTheSameAboutBox) {
    QAction* about = nullptr;
    QAction* usage = nullptr;
    for (QAction* action : ui_test::WidgetOf(*dialog)->findChildren<QAction*>()) {
        if (action->text() == "About")
            about = action;
        if (action->text() == "Usage")
            usage = action;
    }
    ASSERT_NE(about, nullptr);
    ASSERT_NE(usage, nullptr);

    const auto fromMenu = OpenedBy([&] { about->trigger(); });
    const auto fromSystemMenu = OpenedBy([&] { dialog->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX); });
    ASSERT_FALSE(fromMenu.empty());
    EXPECT_EQ(fromMenu, fromSystemMenu);
    EXPECT_EQ(fromMenu[0], "About Memscape");

    const auto usageShown = OpenedBy([&] { usage->trigger(); });
    ASSERT_FALSE(usageShown.empty());
    EXPECT_NE(usageShown, fromMenu);
}

TEST_F(HelpDialogs, EnterEscapeAndTheCloseBoxCloseEitherBox) {
    struct Case {
        const char* how;
        std::function<void(CDialog&)> close;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Enter", [](CDialog& box) { ui_test::Key(box, Qt::Key_Return); }, IDOK},
        {"Escape", [](CDialog& box) { ui_test::Key(box, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](CDialog& box) { ui_test::CloseBox(box); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        CAboutBox about;
        EXPECT_EQ(ui_test::RunModal(about, [&] { c.close(about); }), c.result) << c.how;
        CUsageBox usage;
        EXPECT_EQ(ui_test::RunModal(usage, [&] { c.close(usage); }), c.result) << c.how;
    }
}

TEST_F(HelpDialogs, TheDividerNeverTakesTheFocus) {
    CUsageBox usage;
    ui_test::RunModal(usage, [&] {
        CWnd* divider = usage.GetDlgItem(IDC_USAGE_DIVIDER);
        ASSERT_NE(divider, nullptr);
        for (int i = 0; i < 4; ++i) {
            ui_test::Key(usage, Qt::Key_Tab);
            EXPECT_NE(CWnd::GetFocus(), divider);
        }
        ui_test::Click(usage, ui_test::CentreOf(usage, *divider));
        EXPECT_NE(CWnd::GetFocus(), divider);
        usage.EndDialog(IDOK);
    });
}

// The OK button ends where the box ends, both in dialog units: its last row still shows. The
// divider is a track bar at position 0, whose thumb sits at the top.
TEST_F(HelpDialogs, UsageBoxShowsItsWholeOkButtonAndTheDividersThumbAtTheTop) {
    CUsageBox usage;
    ui_test::RunModal(usage, [&] {
        CRect client;
        usage.GetClientRect(&client);
        CRect ok;
        usage.GetDlgItem(IDOK)->GetWindowRect(&ok);
        usage.ScreenToClient(&ok);
        EXPECT_EQ(ok.bottom, client.bottom);

        auto* divider =
            qobject_cast<QSlider*>(ui_test::WidgetOf(*usage.GetDlgItem(IDC_USAGE_DIVIDER)));
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->value(), 0);
        // The thumb is the widest thing along the bar: find the row where the most pixels
        // differ from the background.
        const QImage picture = divider->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = picture.pixel(0, 0);
        int widestRow = -1;
        int widest = 0;
        for (int y = 0; y < picture.height(); ++y) {
            int drawn = 0;
            for (int x = 0; x < picture.width(); ++x)
                drawn += picture.pixel(x, y) != background ? 1 : 0;
            if (drawn > widest) {
                widest = drawn;
                widestRow = y;
            }
        }
        EXPECT_GE(widestRow, 0);
        EXPECT_LT(widestRow, picture.height() / 4) << "of " << picture.height();
        usage.EndDialog(IDOK);
    });
}

TEST_F(HelpDialogs, OpeningAndClosingAgainLeavesTheMainDialogAsItWas) {
    dialog->m_processTree.SelectItem(Root(0));
    dialog->ShowPageContents(0x1000);
    // The list lays out its scroll bars a few events later.
    QTest::qWait(100);
    const auto before =
        std::make_tuple(Tree(), ListColumn(1), Indicators(), dialog->Shown().process, GrabClient());
    for (int i = 0; i < 3; ++i) {
        OpenedBy([&] { dialog->SendMessage(WM_COMMAND, ID_HELP_ABOUT); });
        OpenedBy([&] { dialog->SendMessage(WM_COMMAND, ID_HELP_USAGE); });
    }
    EXPECT_TRUE(dialog->IsWindowEnabled());
    EXPECT_EQ(std::get<0>(before), Tree());
    EXPECT_EQ(std::get<1>(before), ListColumn(1));
    EXPECT_EQ(std::get<2>(before), Indicators());
    EXPECT_EQ(std::get<3>(before), dialog->Shown().process);
    EXPECT_TRUE(std::get<4>(before) == GrabClient());
}

TEST(MainDialogRun, EscapeEndsTheRunAtOnce) {
    FakeProcessServices fake;
    ScopedProcessServices installed(fake);
    CMainDialog dialog;
    EXPECT_EQ(ui_test::RunModal(dialog, [&] { ui_test::Key(dialog, Qt::Key_Escape); }), IDCANCEL);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

} // namespace
