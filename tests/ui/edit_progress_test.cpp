// Edit controls and progress bars from a template: texts typed and set, the
// change notification, Enter on the default button, read-only fields, and the
// bar's range and position as a person sees them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>

#include "control_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/progress_ctrl.h"
#include "ui_test_support.h"

namespace {

using namespace control_test;

// Drives two edit fields and a progress bar made from a dialog template, and checks them both
// through the window-layer calls and on the Qt widgets behind them. The dialog binds its members
// to the template's controls in DoDataExchange and writes change notifications and OK into one
// log, so a test can compare the order of events. Keys are sent to the dialog and not to a field,
// so a test gives a field the focus before it types.
class EditDialog : public CDialog {
public:
    EditDialog() : CDialog(kControlsDialog) {}
    CEdit edit;
    CEdit fixed;
    CProgressCtrl progress;
    std::vector<std::string> log;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kEdit, edit);
        DDX_Control(pDX, kReadOnlyEdit, fixed);
        DDX_Control(pDX, kProgress, progress);
    }
    void OnEditChange() {
        char text[64];
        // The text is read inside the handler, so each log entry also shows that the control
        // already holds the new text when the notification arrives.
        edit.GetWindowText(text, sizeof text);
        log.push_back(std::string("change ") + text);
    }
    // The base OnOK is not called, so Enter does not close the dialog and the test can still read
    // the field afterwards.
    void OnOK() override { log.push_back("OK"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EditDialog, CDialog)
ON_EN_CHANGE(kEdit, &EditDialog::OnEditChange)
END_MESSAGE_MAP()

class EditsAndBars : public ShownDialog<EditDialog> {
protected:
    std::string Text(CWnd& wnd) {
        char text[64];
        wnd.GetWindowText(text, sizeof text);
        return text;
    }
    // The cast gives null when the widget is of another class, so the tests that use the result
    // assert it first.
    QLineEdit* Shown(CWnd& wnd) { return qobject_cast<QLineEdit*>(ui_test::WidgetOf(wnd)); }
};

TEST_F(EditsAndBars, TypedAndSetTextsAreTheWindowTextAndEachChangeIsTold) {
    ASSERT_NE(Shown(dialog.edit), nullptr);
    EXPECT_EQ(Text(dialog.edit), "first");
    EXPECT_EQ(dialog.edit.GetWindowTextLength(), 5);
    dialog.edit.SetFocus();
    // 0 to -1 selects the whole text, so the first key replaces "first" and the log begins with
    // "change a", not "change firsta".
    dialog.edit.SetSel(0, -1);
    ui_test::Key(dialog, Qt::Key_A);
    ui_test::Key(dialog, Qt::Key_B);
    EXPECT_EQ(Shown(dialog.edit)->text().toStdString(), "ab");
    dialog.edit.SetWindowText("set");
    EXPECT_EQ(Shown(dialog.edit)->text().toStdString(), "set");
    EXPECT_EQ(Text(dialog.edit), "set");
    // One entry for each key and one for SetWindowText; the template's own text and the selection
    // add none.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"change a", "change ab", "change set"}));
}

TEST_F(EditsAndBars, SelectionLimitAndReplacement) {
    dialog.edit.SetWindowText("0123456789");
    dialog.edit.SetSel(2, 5);
    int start = -1;
    int end = -1;
    dialog.edit.GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    dialog.edit.ReplaceSel("x");
    // The end of a selection is exclusive: 2 to 5 covers "234", so "01" + "x" + "56789" remains.
    EXPECT_EQ(Text(dialog.edit), "01x56789");
    dialog.edit.SetLimitText(4);
    EXPECT_EQ(dialog.edit.GetLimitText(), 4u);
    // Emptied first, so that the limit of 4 is reached by typing and the fifth key is the one
    // refused.
    dialog.edit.SetWindowText("");
    dialog.edit.SetFocus();
    for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5})
        ui_test::Key(dialog, key);
    EXPECT_EQ(Text(dialog.edit), "1234");
}

TEST_F(EditsAndBars, AReadOnlyEditTakesTheFocusButNoTyping) {
    ASSERT_NE(Shown(dialog.fixed), nullptr);
    EXPECT_TRUE(Shown(dialog.fixed)->isReadOnly());
    dialog.edit.SetFocus();
    ui_test::Key(dialog, Qt::Key_Tab); // the next tab stop in template order
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->m_hWnd, dialog.fixed.m_hWnd);
    ui_test::Key(dialog, Qt::Key_Z);
    EXPECT_EQ(Text(dialog.fixed), "fixed");
    dialog.fixed.SetReadOnly(FALSE);
    // End drops a selection and puts the caret behind the last character, so Z is appended and
    // does not replace the text.
    ui_test::Key(dialog, Qt::Key_End);
    ui_test::Key(dialog, Qt::Key_Z);
    EXPECT_EQ(Text(dialog.fixed), "fixedz");
}

TEST_F(EditsAndBars, EnterInAnEditPressesTheDefaultButton) {
    dialog.edit.SetFocus();
    ui_test::Key(dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.log, std::vector<std::string>{"OK"});
    EXPECT_EQ(Text(dialog.edit), "first");
}

TEST_F(EditsAndBars, TheBarShowsItsPositionWithinItsRange) {
    auto* bar = qobject_cast<QProgressBar*>(ui_test::WidgetOf(dialog.progress));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dialog.progress.GetPos(), 0);
    int lower = -1;
    int upper = -1;
    dialog.progress.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);

    dialog.progress.SetRange32(0, 1 << 20); // past a 16-bit range
    EXPECT_EQ(dialog.progress.SetPos(300000), 0);
    EXPECT_EQ(dialog.progress.GetPos(), 300000);
    EXPECT_EQ(bar->value(), 300000);
    EXPECT_EQ(bar->maximum(), 1 << 20);
    // Like SetPos, this returns the position before the move: 300000, while the bar goes on to
    // 301000.
    EXPECT_EQ(dialog.progress.OffsetPos(1000), 300000);
    EXPECT_EQ(dialog.progress.GetPos(), 301000);
    // Outside the range the bar stops at its ends.
    dialog.progress.SetPos(2 << 20);
    EXPECT_EQ(bar->value(), 1 << 20);
    dialog.progress.SetPos(-5);
    EXPECT_EQ(bar->value(), 0);
    // Only the position was clamped; the range is still the one set above.
    dialog.progress.GetRange(lower, upper);
    EXPECT_EQ(upper, 1 << 20);
}

} // namespace
