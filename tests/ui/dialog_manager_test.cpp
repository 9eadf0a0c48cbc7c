// The dialog manager, driven by messages alone: the default push button (DM_GETDEFID,
// DM_SETDEFID) and what Enter and Escape make of it, the tab order over tab stops that
// can take the focus, WM_NEXTDLGCTL, and the focus a dialog keeps while inactive.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/commctrl.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

constexpr UINT kDialog = 520;
constexpr int kFirst = 1201;
constexpr int kDisabled = 1202;
constexpr int kLabel = 1203;
constexpr int kHidden = 1204;
constexpr int kApply = 1205;
constexpr int kSecond = 1206;
constexpr int kCheck = 1207;
constexpr int kRadio = 1208;
constexpr int kGroup = 1209;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// In tab order: an edit, a disabled and a hidden button and a static between tab stops,
// the buttons, and controls of other kinds that are no push buttons.
const DialogItemTemplate kItems[] = {
    {"Edit", "", kFirst, kChild | WS_BORDER | WS_TABSTOP, 0, 7, 7, 100, 12, 0},
    {"Button", "Off", kDisabled, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 7, 22, 50,
     14, 0},
    {"Static", "Label", kLabel, kChild, 0, 7, 40, 50, 8, 0},
    {"Button", "Hidden", kHidden, WS_CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, 60, 22, 50, 14, 0},
    {"Button", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 80, 50, 14, 0},
    {"Button", "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 60, 80, 50, 14, 0},
    {"Button", "Apply", kApply, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 113, 80, 50, 14, 0},
    {"Edit", "", kSecond, kChild | WS_BORDER | WS_TABSTOP, 0, 7, 52, 100, 12, 0},
    {"Button", "Check", kCheck, kChild | BS_AUTOCHECKBOX, 0, 113, 7, 50, 10, 0},
    {"Button", "Radio", kRadio, kChild | BS_AUTORADIOBUTTON, 0, 113, 20, 50, 10, 0},
    {"Button", "Group", kGroup, kChild | BS_GROUPBOX, 0, 113, 35, 50, 30, 0},
};

const DialogTemplate kDialogs[] = {
    {kDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 170, 100, 0, "Manager",
     "MS Sans Serif", 8, FW_NORMAL, 0, 0, kItems, sizeof(kItems) / sizeof(kItems[0])},
};

const ResourceTable kResources{kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};

// Records the dialog manager's messages and the commands that reach the dialog, in order;
// OK and Cancel leave the dialog where it is.
class ManagedDialog : public CDialog {
public:
    ManagedDialog() : CDialog(kDialog) {}
    std::vector<std::string> log;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == DM_GETDEFID)
            log.push_back("DM_GETDEFID");
        else if (message == DM_SETDEFID)
            log.push_back("DM_SETDEFID " + std::to_string(wParam));
        else if (message == WM_NEXTDLGCTL)
            log.push_back("WM_NEXTDLGCTL");
        else if (message == WM_COMMAND)
            log.push_back("WM_COMMAND " + std::to_string(LOWORD(wParam)) +
                          (lParam != 0 ? " from control" : ""));
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void OnOK() override {}
    void OnCancel() override {}
};

class DialogManager : public ::testing::Test {
protected:
    void SetUp() override {
        AfxSetResourceTable(&kResources);
        ASSERT_TRUE(dialog.Create(kDialog));
    }
    void TearDown() override {
        dialog.DestroyWindow();
        AfxSetResourceTable(nullptr);
        ui_test::ProcessEvents();
    }

    HWND Item(int id) const { return dialog.GetDlgItem(id)->m_hWnd; }
    // The control that has the dialog's focus, or null.
    HWND Focus() const {
        QWidget* focus = ui_detail::LiveWidget(dialog.m_hWnd)->focusWidget();
        return focus != nullptr ? ui_detail::HandleOf(focus) : nullptr;
    }
    void FocusOn(int id) { dialog.GetDlgItem(id)->SetFocus(); }
    DWORD ButtonType(int id) const { return dialog.GetDlgItem(id)->GetStyle() & BS_TYPEMASK; }
    BOOL Key(HWND to, WPARAM key) {
        MSG msg{to, WM_KEYDOWN, key, 0, 0, POINT{0, 0}};
        return IsDialogMessageA(dialog.m_hWnd, &msg);
    }

    ManagedDialog dialog;
};

TEST_F(DialogManager, EachButtonSaysWhatItIsToTheDialogManager) {
    const struct {
        int id;
        LRESULT code;
    } cases[] = {
        {IDOK, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {IDCANCEL, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {kCheck, DLGC_BUTTON},
        {kRadio, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {kGroup, DLGC_STATIC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendMessageA(Item(c.id), WM_GETDLGCODE, 0, 0), c.code) << c.id;
}

// The default button is the dialog's state: DM_SETDEFID moves it, restyling the old one as
// a plain push button and the new one as the default, and Enter then gives the new id's
// command, from wherever it comes but a push button, which takes Enter itself.
TEST_F(DialogManager, TheDefaultButtonMovesWithDmSetDefIdAndEnterFollowsIt) {
    EXPECT_EQ(dialog.GetDefID(), MAKELONG(IDOK, DC_HASDEFID)); // the template's
    constexpr int kLeave = -1;
    struct Case {
        const char* what;
        int setDefault; // kLeave: as it is
        HWND to;
        WPARAM key;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"Enter in an edit is the template's default button",
         kLeave,
         Item(kFirst),
         VK_RETURN,
         {"DM_GETDEFID", "WM_COMMAND 1 from control"}},
        {"Enter to the dialog itself",
         kLeave,
         dialog.m_hWnd,
         VK_RETURN,
         {"DM_GETDEFID", "WM_COMMAND 1 from control"}},
        {"after DM_SETDEFID, Enter is the new default's",
         kApply,
         Item(kSecond),
         VK_RETURN,
         {"DM_SETDEFID 1205", "DM_GETDEFID", "WM_COMMAND 1205 from control"}},
        {"a focused push button takes Enter itself",
         kLeave,
         Item(IDCANCEL),
         VK_RETURN,
         {"WM_COMMAND 2 from control"}},
        {"a disabled default button takes Enter and does nothing",
         kDisabled,
         Item(kFirst),
         VK_RETURN,
         {"DM_SETDEFID 1202", "DM_GETDEFID"}},
        {"a default id with no control gives its command all the same",
         0x7FFF,
         Item(kFirst),
         VK_RETURN,
         {"DM_SETDEFID 32767", "DM_GETDEFID", "WM_COMMAND 32767"}},
        {"with no default button Enter is OK",
         0,
         Item(kFirst),
         VK_RETURN,
         {"DM_SETDEFID 0", "DM_GETDEFID", "WM_COMMAND 1"}},
        {"Escape is Cancel from a control",
         kLeave,
         Item(kFirst),
         VK_ESCAPE,
         {"WM_COMMAND 2 from control"}},
        {"Escape is Cancel from a push button",
         kLeave,
         Item(kApply),
         VK_ESCAPE,
         {"WM_COMMAND 2 from control"}},
    };
    for (const Case& c : cases) {
        dialog.log.clear();
        if (c.setDefault != kLeave)
            dialog.SetDefID(static_cast<UINT>(c.setDefault));
        EXPECT_TRUE(Key(c.to, c.key)) << c.what;
        EXPECT_EQ(dialog.log, c.log) << c.what;
    }

    // Only push buttons are restyled: the one the default left, and the one it came to.
    dialog.SetDefID(kApply);
    EXPECT_EQ(ButtonType(IDOK), BS_PUSHBUTTON);
    EXPECT_EQ(ButtonType(kApply), BS_DEFPUSHBUTTON);
    dialog.SetDefID(kCheck);
    EXPECT_EQ(ButtonType(kApply), BS_PUSHBUTTON);
    EXPECT_EQ(ButtonType(kCheck), BS_AUTOCHECKBOX);
    EXPECT_EQ(dialog.GetDefID(), MAKELONG(kCheck, DC_HASDEFID));
    dialog.SetDefID(IDOK);
    EXPECT_EQ(ButtonType(IDOK), BS_DEFPUSHBUTTON);
}

TEST_F(DialogManager, RealEnterGoesToTheDefaultButtonDmSetDefIdNamed) {
    dialog.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    dialog.SetDefID(kApply);
    FocusOn(kSecond);
    dialog.log.clear();
    ui_test::Key(dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.log,
              (std::vector<std::string>{"DM_GETDEFID", "WM_COMMAND 1205 from control"}));
}

// Tab goes over the visible, enabled WS_TABSTOP controls in template order, round the end;
// a control that becomes enabled or shown joins.
TEST_F(DialogManager, TabGoesOverTheTabStopsThatCanTakeTheFocus) {
    struct Case {
        HWND from;
        BOOL previous;
        HWND to;
    };
    const Case cases[] = {
        {Item(kFirst), FALSE, Item(IDOK)},
        {Item(IDOK), FALSE, Item(IDCANCEL)},
        {Item(kApply), FALSE, Item(kSecond)},
        {Item(kSecond), FALSE, Item(kFirst)},
        {Item(kFirst), TRUE, Item(kSecond)},
        {Item(IDOK), TRUE, Item(kFirst)},
        {nullptr, FALSE, Item(kFirst)},
        {nullptr, TRUE, Item(kSecond)},
        // From a control that is no tab stop, as from none.
        {Item(kLabel), FALSE, Item(kFirst)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNextDlgTabItem(dialog.m_hWnd, c.from, c.previous), c.to)
            << c.from << (c.previous ? " back" : "");

    dialog.GetDlgItem(kDisabled)->EnableWindow(TRUE);
    dialog.GetDlgItem(kHidden)->ShowWindow(SW_SHOW);
    EXPECT_EQ(GetNextDlgTabItem(dialog.m_hWnd, Item(kFirst), FALSE), Item(kDisabled));
    EXPECT_EQ(GetNextDlgTabItem(dialog.m_hWnd, Item(kDisabled), FALSE), Item(kHidden));
}

// Tab moves from the control the message names, through WM_NEXTDLGCTL; WM_NEXTDLGCTL moves
// from the focus, or to the control it names when that is the dialog's.
TEST_F(DialogManager, TheFocusMovesThroughWmNextDlgCtl) {
    FocusOn(kFirst);
    dialog.log.clear();
    EXPECT_TRUE(Key(Item(kApply), VK_TAB));
    EXPECT_EQ(Focus(), Item(kSecond));
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"WM_NEXTDLGCTL"}));

    CWnd outsider;
    ui_test::CreateTopLevel(outsider, RECT{0, 0, 50, 50});
    struct Step {
        const char* what;
        void (*move)(CDialog&, CWnd&);
        int focus;
    };
    const Step steps[] = {
        {"next, round the end", [](CDialog& d, CWnd&) { d.NextDlgCtrl(); }, kFirst},
        {"previous", [](CDialog& d, CWnd&) { d.PrevDlgCtrl(); }, kSecond},
        {"to a named control", [](CDialog& d, CWnd&) { d.GotoDlgCtrl(d.GetDlgItem(IDCANCEL)); },
         IDCANCEL},
        {"not to a window of another dialog",
         [](CDialog& d, CWnd& other) { d.GotoDlgCtrl(&other); }, IDCANCEL},
        {"next from the named one", [](CDialog& d, CWnd&) { d.NextDlgCtrl(); }, kApply},
    };
    for (const Step& step : steps) {
        step.move(dialog, outsider);
        EXPECT_EQ(Focus(), Item(step.focus)) << step.what;
    }
    outsider.DestroyWindow();
}

// A control of the test's own that keeps the keys its id says, and notes the key it was
// asked about.
WPARAM askedAbout = 0;
LRESULT KeeperProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_GETDLGCODE)
        return DefWindowProcA(hWnd, message, wParam, lParam);
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    askedAbout = msg != nullptr ? msg->wParam : 0;
    return CWnd::FromHandle(hWnd)->GetDlgCtrlID() - 1300;
}
const WindowClassInfo kKeeperClass{"TestKeeper",
                                   [](const WindowCreateInfo&) -> QWidget* {
                                       auto* keeper = new QWidget;
                                       keeper->setFocusPolicy(Qt::StrongFocus);
                                       return keeper;
                                   },
                                   &KeeperProc, nullptr};

// What a control keeps for itself (WM_GETDLGCODE) the dialog manager leaves to it.
TEST_F(DialogManager, AControlKeepsTheKeysItAsksFor) {
    RegisterWindowClass(kKeeperClass);
    struct Case {
        UINT keeps;
        WPARAM key;
        BOOL taken;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {DLGC_WANTTAB, VK_TAB, FALSE, {}},
        {DLGC_WANTTAB, VK_RETURN, TRUE, {"DM_GETDEFID", "WM_COMMAND 1 from control"}},
        {DLGC_WANTALLKEYS, VK_RETURN, FALSE, {}},
        {DLGC_WANTALLKEYS, VK_ESCAPE, FALSE, {}},
        {DLGC_WANTALLKEYS, VK_TAB, FALSE, {}},
        {DLGC_WANTARROWS | DLGC_RADIOBUTTON, VK_DOWN, FALSE, {}},
        {DLGC_WANTARROWS, VK_ESCAPE, TRUE, {"WM_COMMAND 2 from control"}},
        {0, VK_TAB, TRUE, {"WM_NEXTDLGCTL"}},
    };
    for (const Case& c : cases) {
        const HWND keeper =
            CreateWindowExA(0, kKeeperClass.name, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 20,
                            20, dialog.m_hWnd, static_cast<int>(1300 + c.keeps), nullptr);
        ASSERT_NE(keeper, nullptr);
        dialog.log.clear();
        askedAbout = 0;
        EXPECT_EQ(Key(keeper, c.key), c.taken) << c.keeps << " " << c.key;
        EXPECT_EQ(askedAbout, c.key) << c.keeps << " " << c.key;
        EXPECT_EQ(dialog.log, c.log) << c.keeps << " " << c.key;
        delete ui_detail::LiveWidget(keeper);
    }
}

// Deactivated, the dialog keeps its focus; activated, it gives it back; when that control
// can no longer take it, the first tab stop has it.
TEST_F(DialogManager, TheFocusIsKeptOverDeactivation) {
    FocusOn(IDCANCEL);
    dialog.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    FocusOn(kSecond);
    dialog.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(Focus(), Item(IDCANCEL));

    dialog.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    dialog.GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    FocusOn(kSecond);
    dialog.SendMessage(WM_SETFOCUS, 0, 0);
    EXPECT_EQ(Focus(), Item(kFirst));
}

} // namespace
