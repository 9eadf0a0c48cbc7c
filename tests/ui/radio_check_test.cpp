// Radio buttons and check boxes that toggle: groups from WS_GROUP, arrow keys
// within a group, the button messages and BN_CLICKED; check boxes that are not
// automatic keep their state when clicked.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "control_dialogs.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "ui_test_support.h"

namespace {

using namespace control_test;

class ButtonDialog : public CDialog {
public:
    ButtonDialog() : CDialog(kControlsDialog) {}
    // Control ids in the order their BN_CLICKED arrived, repeats included.
    std::vector<int> clicks;

protected:
    void OnClicked(UINT id) { clicks.push_back(static_cast<int>(id)); }
    DECLARE_MESSAGE_MAP()
};

// One handler serves the whole id range, which is why OnClicked is passed the id.
BEGIN_MESSAGE_MAP(ButtonDialog, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, kRadioA, kPushCheck, &ButtonDialog::OnClicked)
END_MESSAGE_MAP()

class TogglingButtons : public ShownDialog<ButtonDialog> {
protected:
    QPoint Centre(int id) { return ui_test::CentreOf(dialog, *dialog.GetDlgItem(id)); }
    // Which of the ids show checked.
    std::vector<int> Checked(std::initializer_list<int> ids) {
        // Keeps the order of the ids asked for, so results can be compared directly with a written
        // list.
        std::vector<int> checked;
        for (int id : ids) {
            if (dialog.IsDlgButtonChecked(id) == BST_CHECKED)
                checked.push_back(id);
        }
        return checked;
    }
    std::vector<int> Radios() { return Checked({kRadioA, kRadioB, kRadioC, kRadioOther}); }
};

TEST_F(TogglingButtons, AClickChecksARadioAndClearsTheRestOfItsGroupOnly) {
    // Checks the third id and clears the others between the first two, giving the clicks below a
    // known start.
    dialog.CheckRadioButton(kRadioA, kRadioC, kRadioA);
    dialog.CheckDlgButton(kRadioOther, BST_CHECKED);
    EXPECT_EQ(Radios(), (std::vector<int>{kRadioA, kRadioOther}));

    ui_test::Click(dialog, Centre(kRadioB));
    EXPECT_EQ(Radios(), (std::vector<int>{kRadioB, kRadioOther}));
    // A checked one stays checked.
    ui_test::Click(dialog, Centre(kRadioB));
    EXPECT_EQ(Radios(), (std::vector<int>{kRadioB, kRadioOther}));
    ui_test::Click(dialog, Centre(kRadioC));
    EXPECT_EQ(Radios(), (std::vector<int>{kRadioC, kRadioOther}));
    // The second click on kRadioB changed nothing but is still reported. Checks set by the program
    // are not in the list.
    EXPECT_EQ(dialog.clicks, (std::vector<int>{kRadioB, kRadioB, kRadioC}));

    // The messages only set what they are told.
    CButton radioA;
    ASSERT_TRUE(radioA.SubclassDlgItem(kRadioA, &dialog));
    // SetCheck does not clear the rest of the group, so kRadioA and kRadioC are checked together
    // until CheckRadioButton clears the range down to kRadioB.
    radioA.SetCheck(BST_CHECKED);
    EXPECT_EQ(Radios(), (std::vector<int>{kRadioA, kRadioC, kRadioOther}));
    dialog.CheckRadioButton(kRadioA, kRadioC, kRadioB);
    EXPECT_EQ(Radios(), (std::vector<int>{kRadioB, kRadioOther}));
}

TEST_F(TogglingButtons, ArrowKeysMoveWithinTheGroupAndCheckAsTheyGo) {
    dialog.CheckRadioButton(kRadioA, kRadioC, kRadioA);
    // Arrow keys start from the focused button, so the focus has to be on the checked one first.
    dialog.GetDlgItem(kRadioA)->SetFocus();
    struct Step {
        Qt::Key key;
        int focus;
    };
    // Each step starts where the last one ended. Down and Right go forward, Up and Left go back,
    // and both ends wrap: Down from kRadioC reaches kRadioA, and Up from there returns to kRadioC.
    for (const Step& step :
         {Step{Qt::Key_Down, kRadioB}, Step{Qt::Key_Right, kRadioC}, Step{Qt::Key_Down, kRadioA},
          Step{Qt::Key_Up, kRadioC}, Step{Qt::Key_Left, kRadioB}}) {
        ui_test::Key(dialog, step.key);
        ASSERT_NE(CWnd::GetFocus(), nullptr);
        EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), step.focus);
        // Exactly one radio may be checked, so this also shows that the button left was cleared
        // and that kRadioOther was not touched.
        EXPECT_EQ(Radios(), std::vector<int>{step.focus});
    }
    // Moving by key reports a click for each button reached, just as the mouse does.
    EXPECT_EQ(dialog.clicks, (std::vector<int>{kRadioB, kRadioC, kRadioA, kRadioC, kRadioB}));
    // A group of one stays where it is.
    dialog.GetDlgItem(kRadioOther)->SetFocus();
    ui_test::Key(dialog, Qt::Key_Down);
    EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), kRadioOther);
}

TEST_F(TogglingButtons, AnAutomaticCheckBoxTogglesAndAPushLikeOneDoesNot) {
    CButton automatic;
    ASSERT_TRUE(automatic.SubclassDlgItem(kAutoCheck, &dialog));
    EXPECT_EQ(automatic.GetCheck(), BST_UNCHECKED);
    ui_test::Click(dialog, Centre(kAutoCheck));
    EXPECT_EQ(automatic.GetCheck(), BST_CHECKED);
    // The space key goes to the focused control, and the click before it left the box checked, so
    // this press has to clear it.
    automatic.SetFocus();
    ui_test::Key(dialog, Qt::Key_Space);
    EXPECT_EQ(automatic.GetCheck(), BST_UNCHECKED);

    // Not automatic: the click is told, the state is the program's to set.
    ui_test::Click(dialog, Centre(kPushCheck));
    EXPECT_EQ(dialog.IsDlgButtonChecked(kPushCheck), static_cast<UINT>(BST_UNCHECKED));
    dialog.CheckDlgButton(kPushCheck, BST_CHECKED);
    // Clicked once unchecked and once checked: the first click must not set the state and this one
    // must not clear it.
    ui_test::Click(dialog, Centre(kPushCheck));
    EXPECT_EQ(dialog.IsDlgButtonChecked(kPushCheck), static_cast<UINT>(BST_CHECKED));
    // The space key counts as a click too, hence kAutoCheck twice.
    EXPECT_EQ(dialog.clicks, (std::vector<int>{kAutoCheck, kAutoCheck, kPushCheck, kPushCheck}));
}

} // namespace
