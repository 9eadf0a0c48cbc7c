// A dialog of the layer's own controls: messages to a control through
// GetDlgItem with and without a bound object, Enter pressing a real push
// button, and a group box that leaves the mouse to the dialog.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QWidget>

#include "platform/ui/button.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/resources.h"
#include "ui_test_support.h"

namespace {

constexpr UINT kDialog = 510;
constexpr int kGroup = 1100;
constexpr int kCheck = 1010;
constexpr int kPush = 1011;

// The group box comes first and so lies on top of the controls inside it.
const DialogItemTemplate kItems[] = {
    {"Button", "Group", kGroup, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 5, 5, 150, 80, 0},
    {"Button", "Check", kCheck, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 12, 20, 60,
     12, 0},
    {"Button", "Push", kPush, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 80, 20, 50, 14,
     0},
};

const DialogTemplate kDialogs[] = {
    {kDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 200, 100, 0, "Controls",
     "MS Sans Serif", 8, FW_NORMAL, 0, 0, kItems, 3},
};

const ResourceTable kResources{kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};

class ControlsDialog : public CDialog {
public:
    ControlsDialog() : CDialog(kDialog) {}
    std::vector<std::string> log;
    CButton m_check;
    bool bindCheck = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        if (bindCheck)
            DDX_Control(pDX, kCheck, m_check);
    }
    void OnPush() { log.push_back("push"); }
    void OnOK() override {
        log.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnLButtonDown(UINT, CPoint point) {
        log.push_back("down " + std::to_string(point.x) + "," + std::to_string(point.y));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlsDialog, CDialog)
ON_BN_CLICKED(kPush, &ControlsDialog::OnPush)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class DialogControls : public ::testing::Test {
protected:
    void SetUp() override { AfxSetResourceTable(&kResources); }
    void TearDown() override {
        AfxSetResourceTable(nullptr);
        ui_test::ProcessEvents();
    }
};

TEST_F(DialogControls, MessagesThroughGetDlgItemWorkBoundAndUnbound) {
    for (bool bound : {false, true}) {
        ControlsDialog dialog;
        dialog.bindCheck = bound;
        ASSERT_TRUE(dialog.Create(kDialog));
        ASSERT_EQ(CWnd::FromHandlePermanent(dialog.GetDlgItem(kCheck)->m_hWnd) != nullptr, bound);
        EXPECT_EQ(dialog.GetDlgItem(kCheck)->SendMessage(BM_SETCHECK, BST_CHECKED), 0);
        EXPECT_EQ(dialog.GetDlgItem(kCheck)->SendMessage(BM_GETCHECK), BST_CHECKED) << bound;
        EXPECT_TRUE(
            qobject_cast<QCheckBox*>(ui_test::WidgetOf(*dialog.GetDlgItem(kCheck)))->isChecked());
        // The dialog font reached every control.
        EXPECT_NE(dialog.GetDlgItem(kPush)->SendMessage(WM_GETFONT), 0);
        dialog.DestroyWindow();
    }
}

TEST_F(DialogControls, EnterPressesTheFocusedPushButton) {
    ControlsDialog dialog;
    const INT_PTR result = ui_test::RunModal(dialog, [&] {
        dialog.GetDlgItem(kPush)->SetFocus();
        ui_test::Key(dialog, Qt::Key_Return);
        dialog.GetDlgItem(kCheck)->SetFocus();
        ui_test::Key(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"push", "OnOK"}));
}

TEST_F(DialogControls, TheGroupBoxLeavesTheMouseToTheDialogAndItsControls) {
    ControlsDialog dialog;
    ui_test::RunModal(dialog, [&] {
        auto centre = [&](int id) { return ui_test::CentreOf(dialog, *dialog.GetDlgItem(id)); };
        // Inside the group box but on no control: the dialog's own press.
        CRect group(0, 0, 0, 0);
        dialog.GetDlgItem(kGroup)->ClientToScreen(&group);
        dialog.ScreenToClient(&group);
        const QPoint inGroup(group.left + 20, group.top + 60);
        ui_test::Click(dialog, inGroup);
        dialog.log.push_back("then");
        // On the push button beneath the group box: the button's click.
        ui_test::Click(dialog, centre(kPush));
        dialog.EndDialog(IDCANCEL);
        EXPECT_EQ(dialog.log, (std::vector<std::string>{"down " + std::to_string(inGroup.x()) +
                                                            "," + std::to_string(inGroup.y()),
                                                        "then", "push"}));
    });
}

} // namespace
