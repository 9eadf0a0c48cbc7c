// Dialogs from templates: placement in dialog units, the client area below
// the menu bar, fitting the screen, and modal runs ended by keys, the close
// box and handlers, through the dialog's messages.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// Builds dialogs from in-memory templates and checks their pixel layout, keyboard handling and end
// results. The fixture registers two window classes and installs one resource table, from which
// the dialogs take their controls and menus. RecordingDialog logs its handler calls as strings, so
// a test compares a whole run with one expected list and catches a wrong order as well as a
// missing call. Modal tests hand ui_test::RunModal a lambda that acts on the running dialog and
// has to bring about its end. The others call Create, inspect the window or feed it messages, and
// destroy it themselves.
constexpr UINT kButtonClick = 0x00F5;
constexpr UINT kPlainDialog = 500;
constexpr UINT kHugeDialog = 501;
constexpr UINT kMenu = 600;
constexpr int kAction = 1001;
constexpr int kEdit = 1002;
constexpr int kQuit = 1003;
constexpr UINT kCmdHandledHere = 40001;
constexpr UINT kCmdForTheApp = 40002;
// The low four bits are zero because OnSysCommand masks them off before logging: 0x0010 & 0xFFF0
// is still 0x0010, logged as 16.
constexpr UINT kSysAbout = 0x0010;

// A push button class of the test's own: BM_CLICK clicks it, a click tells
// the parent with WM_COMMAND (BN_CLICKED).
LRESULT PushProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kButtonClick) {
        // The cast is unchecked and holds because kPushClass, the class with this procedure,
        // creates nothing but QPushButtons. click() emits clicked at once, so the parent has
        // handled its WM_COMMAND before this returns 0.
        static_cast<QPushButton*>(ui_test::WidgetOf(*CWnd::FromHandle(hWnd)))->click();
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

const WindowClassInfo kPushClass{
    "TestPush", [](const WindowCreateInfo&) -> QWidget* { return new QPushButton; }, &PushProc,
    [](QWidget* widget) {
        auto* button = static_cast<QPushButton*>(widget);
        // Handles and the control id are looked up at click time. For Quit the WPARAM holds 1003
        // in its low word and 0, BN_CLICKED, in its high word, which ON_BN_CLICKED matches.
        // Nothing may follow the send that uses the button, since OnQuit can destroy the whole
        // dialog during it.
        QObject::connect(button, &QPushButton::clicked, button, [button] {
            CWnd* self = CWnd::FromHandle(ui_detail::HandleOf(button));
            SendMessageA(ui_detail::HandleOf(button->parentWidget()), WM_COMMAND,
                         MAKEWPARAM(self->GetDlgCtrlID(), 0),
                         reinterpret_cast<LPARAM>(self->m_hWnd));
        });
    }};

// A plain focusable field that takes no Enter of its own.
const WindowClassInfo kFieldClass{"TestField",
                                  [](const WindowCreateInfo&) -> QWidget* {
                                      auto* field = new QWidget;
                                      // A plain QWidget starts with Qt::NoFocus, so without this
                                      // Tab would pass the field by.
                                      field->setFocusPolicy(Qt::StrongFocus);
                                      return field;
                                  },
                                  nullptr, nullptr};

// Array order is tab order: Act, the field, Quit. The four numbers after the first 0 are x, y,
// width and height in dialog units. The layout test repeats them in its own cases, so a change
// here needs the same change there.
const DialogItemTemplate kItems[] = {
    {"TestPush", "Act", kAction, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 7, 50,
     14, 0},
    {"TestField", "", kEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 7, 30, 120, 40, 0},
    {"TestPush", "Quit", kQuit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 150, 80, 50,
     14, 0},
};

const MenuItemTemplate kFileItems[] = {
    {MF_STRING, kCmdHandledHere, "&Here\tF5", nullptr, 0},
    {MF_STRING, kCmdForTheApp, "&Application", nullptr, 0},
};
// The 2 is the length of kFileItems and the 1 in kMenus that of kBarItems. These counts are
// written by hand and have to follow their arrays.
const MenuItemTemplate kBarItems[] = {{MF_POPUP, 0, "&File", kFileItems, 2}};
const MenuTemplate kMenus[] = {{kMenu, kBarItems, 1}};

// Both templates share kItems, but the huge one takes only its first entry. With a horizontal base
// unit of 6 pixels it would be 3000 * 6 / 4 = 4500 pixels wide, which forces the scaling.
const DialogTemplate kDialogs[] = {
    {kPlainDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 220, 100, kMenu,
     "Test dialog", "MS Sans Serif", 8, FW_NORMAL, 0, 0, kItems, 3},
    {kHugeDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 3000, 2500, kMenu,
     "Huge", "MS Sans Serif", 8, FW_NORMAL, 0, 0, kItems, 1},
};

// SetUp installs this by address, so the table and the arrays it points to need static lifetime.
const ResourceTable kResources{kDialogs, 2, kMenus, 1, nullptr, 0, nullptr, 0, nullptr};

// Records what reaches the dialog's handlers, in order.
class RecordingDialog : public CDialog {
public:
    // Modal runs have only this id to find their template by; tests that call Create name the
    // template again there.
    explicit RecordingDialog(UINT id = kPlainDialog) : CDialog(id) {}
    std::vector<std::string> log;
    bool destroyOnQuit = false;

protected:
    BOOL OnInitDialog() override {
        log.push_back("init");
        // FALSE asks for the window's own system menu, to be changed; TRUE would reset it.
        // Choosing the added item arrives as WM_SYSCOMMAND, so it is logged by OnSysCommand and
        // needs no ON_COMMAND entry.
        CMenu* system = GetSystemMenu(FALSE);
        system->AppendMenu(MF_SEPARATOR);
        system->AppendMenu(MF_STRING, kSysAbout, "About...");
        return CDialog::OnInitDialog();
    }
    void OnOK() override {
        log.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        log.push_back("OnCancel");
        CDialog::OnCancel();
    }
    // Not an override: ON_WM_SYSCOMMAND in the message map leads here. The system may use the low
    // four bits of nID, hence the mask; SC_CLOSE, 0xF060, is logged as 61536. The base call must
    // stay, as it turns SC_CLOSE into Cancel and SC_KEYMENU into the open system menu.
    void OnSysCommand(UINT nID, LPARAM lParam) {
        log.push_back("syscommand " + std::to_string(nID & 0xFFF0));
        CWnd::OnSysCommand(nID, lParam);
    }
    void OnAction() { log.push_back("action"); }
    void OnQuit() {
        log.push_back("quit");
        // The result is set before the window can go, so a run whose dialog is destroyed on the
        // next step still returns 1003.
        EndDialog(kQuit);
        if (destroyOnQuit)
            DestroyWindow(); // inside the button's own click
    }
    void OnHere() { log.push_back("here"); }
    DECLARE_MESSAGE_MAP()
};

// kCmdForTheApp has no entry here, and that is what lets it travel on to TestApp.
BEGIN_MESSAGE_MAP(RecordingDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_BN_CLICKED(kAction, &RecordingDialog::OnAction)
ON_BN_CLICKED(kQuit, &RecordingDialog::OnQuit)
ON_COMMAND(kCmdHandledHere, &RecordingDialog::OnHere)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
public:
    std::vector<UINT> commands;

protected:
    void OnForTheApp() { commands.push_back(kCmdForTheApp); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(kCmdForTheApp, &TestApp::OnForTheApp)
END_MESSAGE_MAP()

class Dialogs : public ::testing::Test {
protected:
    // Runs before each test, while TearDown unregisters nothing, so registering the same class
    // again in one process has to be accepted.
    void SetUp() override {
        RegisterWindowClass(kPushClass);
        RegisterWindowClass(kFieldClass);
        AfxSetResourceTable(&kResources);
    }
    void TearDown() override {
        AfxSetResourceTable(nullptr);
        // Events still pending from the test are handled here instead of leaking into the next
        // one.
        ui_test::ProcessEvents();
    }
};

// The platform's base units of the system sans font at 8 points.
DialogUnits ExpectedUnits() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    // The width of all 52 letters divided by 26 is twice the average width, and adding 1 before
    // halving rounds it. A total of 320 gives 12, then 13 / 2 = 6; a total of 340 gives 13, then
    // 14 / 2 = 7.
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return DialogUnits{(letters / 26 + 1) / 2, metrics.height(), 1.0};
}

// Rounds to the nearest integer, halves away from zero: MulDiv(7, 6, 4) is 10.5 and gives 11,
// where integer division would give 10. The product is formed in double, so it cannot overflow
// int.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

TEST_F(Dialogs, ControlsLandAtTheirDialogUnitsBelowTheMenuBar) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(kPlainDialog));
    const DialogUnits units = ExpectedUnits();
    // A font without glyph widths would give (0 + 1) / 2 = 0, and every expected rectangle would
    // collapse to zero width.
    ASSERT_GT(units.baseX, 0);
    EXPECT_EQ(dialog.GetDialogUnits().baseX, units.baseX);
    EXPECT_EQ(dialog.GetDialogUnits().baseY, units.baseY);
    EXPECT_EQ(dialog.GetDialogUnits().scale, 1.0);

    // The client area is the template's size; the menu bar lies above it.
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, MulDiv(220, units.baseX, 4), MulDiv(100, units.baseY, 8)));
    auto* bar = ui_test::WidgetOf(dialog)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->height(), 0);
    EXPECT_EQ(ui_test::WidgetOf(dialog)->height(), client.Height() + bar->height());

    struct Case {
        int id;
        int x, y, cx, cy;
    };
    // With a base unit of 5, Act runs from 7 * 5 / 4 = 8.75, so 9, to 57 * 5 / 4 = 71.25, so 71.
    // That is 62 pixels wide, while converting its width of 50 alone would give 62.5, so 63.
    for (const Case& c :
         {Case{kAction, 7, 7, 50, 14}, Case{kEdit, 7, 30, 120, 40}, Case{kQuit, 150, 80, 50, 14}}) {
        CWnd* control = dialog.GetDlgItem(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        // The corners convert, so a control that ends at the dialog's edge in dialog units
        // ends at its edge in pixels.
        const CRect expected(MulDiv(c.x, units.baseX, 4), MulDiv(c.y, units.baseY, 8),
                             MulDiv(c.x + c.cx, units.baseX, 4),
                             MulDiv(c.y + c.cy, units.baseY, 8));
        // In client coordinates, through the screen.
        CRect place;
        control->GetWindowRect(&place);
        dialog.ScreenToClient(&place);
        EXPECT_EQ(place, expected) << c.id;
    }
    // Client coordinates start below the menu bar but the widget's own start at its top, so the
    // bar's height is added on the Qt side.
    CPoint origin(0, 0);
    dialog.ClientToScreen(&origin);
    EXPECT_EQ(QPoint(origin.x, origin.y),
              ui_test::WidgetOf(dialog)->mapToGlobal(QPoint(0, bar->height())));
    dialog.DestroyWindow();
}

TEST_F(Dialogs, ATooLargeDialogShrinksEvenlyToFitTheScreen) {
    RecordingDialog dialog(kHugeDialog);
    ASSERT_TRUE(dialog.Create(kHugeDialog));
    // Taken from the dialog, not from ExpectedUnits, because the scale depends on the screen the
    // test runs on.
    const DialogUnits units = dialog.GetDialogUnits();
    EXPECT_LT(units.scale, 1.0);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(ui_test::WidgetOf(dialog)->width(), available.width());
    EXPECT_LE(ui_test::WidgetOf(dialog)->height(), available.height());
    // Both directions shrink by the same factor; the font stays as it is.
    EXPECT_EQ(units.ToPixelsX(400),
              static_cast<int>(std::lround(400 * units.baseX * units.scale / 4)));
    EXPECT_EQ(units.ToPixelsY(800),
              static_cast<int>(std::lround(800 * units.baseY * units.scale / 8)));
    EXPECT_EQ(ui_test::WidgetOf(dialog)->font().pointSize(), 8);
    dialog.DestroyWindow();
}

struct KeyCase {
    const char* name;
    int focusId; // 0: leave the focus where the dialog put it
    Qt::Key key;
    INT_PTR result;
    std::vector<std::string> log;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogKeys : public Dialogs, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, EndTheRunThroughTheDialogsMessages) {
    const KeyCase& c = GetParam();
    RecordingDialog dialog;
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        if (c.focusId != 0)
            dialog.GetDlgItem(c.focusId)->SetFocus();
        ui_test::Key(dialog, c.key);
        // A key that does not end the run is followed by Escape.
        QTimer::singleShot(0, ui_test::WidgetOf(dialog), [&] {
            // A run that has ended leaves no visible window, so no stray "OnCancel" gets into its
            // log.
            if (ui_test::WidgetOf(dialog) != nullptr && ui_test::WidgetOf(dialog)->isVisible())
                ui_test::Key(dialog, Qt::Key_Escape);
        });
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.log, c.log);
    EXPECT_EQ(dialog.m_hWnd, nullptr); // destroyed once the run is over
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeys,
    ::testing::Values(KeyCase{"Escape", 0, Qt::Key_Escape, IDCANCEL, {"init", "OnCancel"}},
                      KeyCase{"EnterOnAField", kEdit, Qt::Key_Return, IDOK, {"init", "OnOK"}},
                      // Enter on a push button presses it; the run goes on (Escape ends it).
                      KeyCase{"EnterOnAPushButton",
                              kAction,
                              Qt::Key_Return,
                              IDCANCEL,
                              {"init", "action", "OnCancel"}},
                      KeyCase{"EnterOnQuit", kQuit, Qt::Key_Return, kQuit, {"init", "quit"}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST_F(Dialogs, TabMovesTheFocusInTemplateOrder) {
    RecordingDialog dialog;
    std::vector<int> order;
    ui_test::RunModal(dialog, [&] {
        dialog.GetDlgItem(kAction)->SetFocus();
        // From Act, three Tabs reach the field, Quit, and then Act again by wrapping round. A
        // focus that is nowhere is recorded as 0, which is no control's id, so the comparison
        // fails without a null dereference.
        for (int i = 0; i < 3; ++i) {
            ui_test::Key(dialog, Qt::Key_Tab);
            order.push_back(CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
        }
        // Qt reports Shift+Tab as Key_Backtab. From Act it wraps backwards to Quit, the last entry
        // expected.
        ui_test::Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
        order.push_back(CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(order, (std::vector<int>{kEdit, kQuit, kAction, kQuit}));
}

TEST_F(Dialogs, TheCloseBoxIsCancelThroughSysCommand) {
    RecordingDialog dialog;
    const INT_PTR result = ui_test::RunModal(dialog, [&] { ui_test::CloseBox(dialog); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{
                              "init", "syscommand " + std::to_string(SC_CLOSE), "OnCancel"}));
}

// Chooses the item with that text from the open popup menu, once it is open.
void ChooseFromPopup(const QString& text) {
    // Call this before the key or click that opens the menu: the timer then still fires if opening
    // does not return until the menu closes. The text is captured by value because this function
    // returns long before the callback runs.
    QTimer::singleShot(20, qApp, [text] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr) << "no menu is open";
        for (QAction* action : popup->actions()) {
            if (action->text() == text) {
                action->trigger();
                // trigger() does not close the menu, so it is closed by hand here, and also below
                // when no item matches, so that an open popup cannot hold up the run.
                popup->close();
                return;
            }
        }
        popup->close();
        ADD_FAILURE() << "no item " << text.toStdString();
    });
}

TEST_F(Dialogs, AltSpaceAndARightClickOnTheMenuBarOpenTheSystemMenu) {
    RecordingDialog dialog;
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        ChooseFromPopup("About...");
        ui_test::Key(dialog, Qt::Key_Space, Qt::AltModifier);
        QTimer::singleShot(0, ui_test::WidgetOf(dialog), [&] {
            ChooseFromPopup("Close");
            QMenuBar* bar = ui_test::WidgetOf(dialog)->findChild<QMenuBar*>();
            ASSERT_NE(bar, nullptr);
            // Five pixels from the right end lies clear of File, the bar's single item, so the
            // click lands on empty bar.
            const QPoint onBar(bar->width() - 5, bar->height() / 2);
            QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, onBar);
        });
    });
    EXPECT_EQ(result, IDCANCEL);
    // SC_KEYMENU appears once because only Alt+Space sends it; the right click opens the same menu
    // without that command. Close then ends the run by the same path as the close box.
    EXPECT_EQ(dialog.log,
              (std::vector<std::string>{"init", "syscommand " + std::to_string(SC_KEYMENU),
                                        "syscommand " + std::to_string(kSysAbout),
                                        "syscommand " + std::to_string(SC_CLOSE), "OnCancel"}));
}

TEST_F(Dialogs, MenuCommandsTheDialogDoesNotTakeGoToTheApplication) {
    // Nothing below connects this object to the dialog: being the existing CWinApp is enough for
    // it to receive the commands.
    TestApp app;
    RecordingDialog dialog;
    ui_test::RunModal(dialog, [&] {
        QMenuBar* bar = ui_test::WidgetOf(dialog)->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        QMenu* file = bar->actions().at(0)->menu();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->actions().size(), 2);
        // "\t" begins the shortcut's label.
        EXPECT_EQ(file->actions().at(0)->text(), "&Here\tF5");
        file->actions().at(0)->trigger();
        file->actions().at(1)->trigger();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "here"}));
    EXPECT_EQ(app.commands, (std::vector<UINT>{kCmdForTheApp}));
}

TEST_F(Dialogs, AHandlerMayEndAndDestroyItsOwnDialog) {
    RecordingDialog dialog;
    dialog.destroyOnQuit = true;
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        CWnd* quit = dialog.GetDlgItem(kQuit);
        // The button's corner becomes a point in the dialog's client coordinates by way of the
        // screen. The click goes 2 pixels in from it, inside the button.
        CRect place(0, 0, 4, 4);
        quit->ClientToScreen(&place);
        dialog.ScreenToClient(&place);
        ui_test::Click(dialog, QPoint(place.left + 2, place.top + 2));
    });
    EXPECT_EQ(result, kQuit);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // The object can run again.
    const INT_PTR again = ui_test::RunModal(dialog, [&] { ui_test::Key(dialog, Qt::Key_Escape); });
    EXPECT_EQ(again, IDCANCEL);
}

TEST_F(Dialogs, WithoutAParentTheMainWindowOwnsTheRunAndTakesNoInput) {
    TestApp app;
    CWnd main;
    ui_test::CreateTopLevel(main, RECT{10, 10, 300, 200});
    app.m_pMainWnd = &main;
    RecordingDialog dialog;
    bool blocked = false;
    ui_test::RunModal(dialog, [&] {
        EXPECT_EQ(ui_test::WidgetOf(dialog)->parentWidget(), ui_test::WidgetOf(main));
        // Read during the run and checked afterwards, since the dialog is modal only while it
        // runs.
        blocked = QApplication::activeModalWidget() == ui_test::WidgetOf(dialog) &&
                  ui_test::WidgetOf(dialog)->windowModality() == Qt::ApplicationModal;
        dialog.EndDialog(IDOK);
    });
    EXPECT_TRUE(blocked);
    // Locals are destroyed in reverse order, main before app, so the pointer is cleared while main
    // still exists.
    app.m_pMainWnd = nullptr;
}

} // namespace

namespace {

// Records the key downs its PreTranslateMessage sees; takes Escape.
class FilteringDialog : public RecordingDialog {
public:
    class Field : public CWnd {
    public:
        // Borrowed from the enclosing dialog and null until DoDataExchange sets it, which has to
        // happen before the first key arrives.
        std::vector<std::string>* log = nullptr;
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message == WM_KEYDOWN)
                log->push_back("field " + std::to_string(msg->wParam));
            return FALSE;
        }
    };
    Field field;

    // TRUE for Escape stops the key before the dialog manager can turn it into Cancel. The base
    // version is not called, yet Enter still ends in OnOK, so the modal run itself passes on keys
    // that nobody took.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_KEYDOWN)
            return FALSE;
        log.push_back("dialog " + std::to_string(msg->wParam));
        return msg->wParam == VK_ESCAPE;
    }

protected:
    // CDialog::OnInitDialog triggers this exchange. DDX_Control ties the field object to the kEdit
    // control; without it the key would not reach Field's override and no "field" entries would be
    // logged.
    void DoDataExchange(CDataExchange* pDX) override {
        field.log = &log;
        DDX_Control(pDX, kEdit, field);
    }
};

TEST_F(Dialogs, KeysGoThroughPreTranslateMessageFromTheFocusUpToTheDialog) {
    FilteringDialog dialog;
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        dialog.GetDlgItem(kEdit)->SetFocus();
        ui_test::Key(dialog, Qt::Key_Escape); // taken: the run goes on
        ui_test::Key(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    // 27 is VK_ESCAPE and 13 is VK_RETURN. The missing "OnCancel" after "dialog 27" shows that
    // Escape went no further.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "field 27", "dialog 27", "field 13",
                                                    "dialog 13", "OnOK"}));
}

} // namespace

namespace {

// The dialog manager decides from the message alone: the window the key came to, not
// where Qt's focus happens to be.
TEST_F(Dialogs, TheDialogManagerGoesByTheMessageAlone) {
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(kPlainDialog));
    const HWND action = dialog.GetDlgItem(kAction)->m_hWnd;
    const HWND field = dialog.GetDlgItem(kEdit)->m_hWnd;
    const HWND quit = dialog.GetDlgItem(kQuit)->m_hWnd;
    dialog.GetDlgItem(kEdit)->SetFocus();

    // Tab moves on from the window the message names.
    MSG tab{action, WM_KEYDOWN, VK_TAB, 0, 0, POINT{0, 0}};
    EXPECT_TRUE(IsDialogMessageA(dialog.m_hWnd, &tab));
    EXPECT_EQ(ui_test::WidgetOf(dialog)->focusWidget(),
              ui_test::WidgetOf(*dialog.GetDlgItem(kEdit)));
    // FALSE asks for the next control and TRUE for the previous one, with wrapping: before Act
    // comes Quit. A null start gives the first tab stop.
    EXPECT_EQ(GetNextDlgTabItem(dialog.m_hWnd, field, FALSE), quit);
    EXPECT_EQ(GetNextDlgTabItem(dialog.m_hWnd, action, TRUE), quit);
    EXPECT_EQ(GetNextDlgTabItem(dialog.m_hWnd, nullptr, FALSE), action);
    // Other messages are not the dialog manager's.
    MSG other{field, WM_KEYDOWN, 'A', 0, 0, POINT{0, 0}};
    EXPECT_FALSE(IsDialogMessageA(dialog.m_hWnd, &other));
    struct Case {
        HWND to;
        WPARAM key;
        std::vector<std::string> log;
    };
    // Enter on a push button presses it; on anything else it is OK (no default button
    // here); Escape is Cancel wherever it comes.
    const Case cases[] = {
        {action, VK_RETURN, {"action"}},
        {field, VK_RETURN, {"OnOK"}},
        {dialog.m_hWnd, VK_ESCAPE, {"OnCancel"}},
        {action, VK_ESCAPE, {"OnCancel"}},
    };
    // OnOK and OnCancel end a dialog that has no modal run here. Its window has to outlive that,
    // because later cases use the same handles.
    for (const Case& c : cases) {
        // Drops "init" from Create and the entries of earlier cases, so each log holds the effect
        // of one key.
        dialog.log.clear();
        MSG msg{c.to, WM_KEYDOWN, c.key, 0, 0, POINT{0, 0}};
        EXPECT_TRUE(IsDialogMessageA(dialog.m_hWnd, &msg));
        EXPECT_EQ(dialog.log, c.log) << c.key;
    }
    dialog.DestroyWindow();
}

} // namespace
