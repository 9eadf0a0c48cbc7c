// Accelerator tables: keys with modifiers become commands wherever the focus
// is in a dialog, and in the windows it owns.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control_dialogs.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/dialog.h"
#include "platform/ui/win_app.h"
#include "ui_test_support.h"

namespace {

using namespace control_test;

// Translates its table's keys and records the commands that reach it.
class ShortcutDialog : public CDialog {
public:
    ShortcutDialog() : CDialog(kControlsDialog) {}
    std::vector<UINT> commands;
    HACCEL accelerators = nullptr;

    BOOL OnInitDialog() override {
        // The table is looked up by number, packed into the name parameter. An unknown number
        // gives null, so the tests assert on the handle before they rely on it.
        accelerators = LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCEA(kShortcuts));
        return CDialog::OnInitDialog();
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // The table sees the message first. A nonzero result means the key was taken, and || then
        // skips the base class, so the dialog's own key handling does not act on it too. Commands
        // go to this dialog whichever window the message was for.
        return TranslateAccelerator(m_hWnd, accelerators, msg) != 0 ||
               CDialog::PreTranslateMessage(msg);
    }

protected:
    void OnShortcut(UINT id) { commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

// The range takes in kCmdDisabled, so a command wrongly sent for the disabled menu item would be
// recorded and fail the Ctrl+D case.
BEGIN_MESSAGE_MAP(ShortcutDialog, CDialog)
ON_COMMAND_RANGE(kCmdRefresh, kCmdDisabled, &ShortcutDialog::OnShortcut)
END_MESSAGE_MAP()

using Accelerators = ShownDialog<ShortcutDialog>;

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Empty where the key must produce no command.
    std::vector<UINT> commands;
};

TEST_F(Accelerators, KeysWithExactlyTheirModifiersSendTheirCommands) {
    const KeyCase cases[] = {
        {"F5", Qt::Key_F5, Qt::NoModifier, {kCmdRefresh}},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, {kCmdRegions}},
        {"F3", Qt::Key_F3, Qt::NoModifier, {kCmdNext}},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, {kCmdPrevious}},
        {"Ctrl+Shift+R has no entry", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, {}},
        {"Ctrl+F3 has no entry", Qt::Key_F3, Qt::ControlModifier, {}},
        {"R alone has no entry", Qt::Key_R, Qt::NoModifier, {}},
        // Its menu item is disabled: the key is taken, the command not sent.
        {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, {}},
    };
    ASSERT_NE(dialog.accelerators, nullptr);
    // From any control with the focus.
    for (int focus : {kList, kRadioOther}) {
        for (const KeyCase& c : cases) {
            // Cleared for each case, so the comparison sees what this one key sent and nothing
            // from the key before.
            dialog.commands.clear();
            // Set again for each case, so no earlier key decides where this one starts.
            dialog.GetDlgItem(focus)->SetFocus();
            ui_test::Key(dialog, c.key, c.modifiers);
            EXPECT_EQ(dialog.commands, c.commands) << c.name << " from " << focus;
        }
    }
}

TEST_F(Accelerators, OnlyKeyDownsAreTranslated) {
    ASSERT_NE(dialog.accelerators, nullptr);
    // F5 has an entry in the table, so only the kind of message can make the translation refuse
    // it.
    MSG up{dialog.m_hWnd, WM_KEYUP, VK_F5, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAccelerator(dialog.m_hWnd, dialog.accelerators, &up), 0);
    // A character message carries a character code, not a virtual key; for 'R' the two are the
    // same number, so the message kind has to be checked.
    MSG character{dialog.m_hWnd, WM_CHAR, 'R', 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAccelerator(dialog.m_hWnd, dialog.accelerators, &character), 0);
    EXPECT_TRUE(dialog.commands.empty());
    // A number without a table gives null, not some other table.
    EXPECT_EQ(LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCEA(kShortcuts + 1)), nullptr);
}

TEST_F(Accelerators, KeysInAnOwnedWindowReachTheOwnersShortcuts) {
    CDialog owned(kSizableDialog);
    ASSERT_TRUE(owned.Create(kSizableDialog, &dialog));
    owned.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    owned.GetDlgItem(kEdit)->SetFocus(); // an edit: typing keys stay its own
    ui_test::Key(owned, Qt::Key_R, Qt::ControlModifier);
    ui_test::Key(owned, Qt::Key_F3, Qt::ShiftModifier);
    // Both commands arrive at the owner, in the order of the keys, although the focus was in the
    // owned window.
    EXPECT_EQ(dialog.commands, (std::vector<UINT>{kCmdRegions, kCmdPrevious}));
    owned.DestroyWindow();
}

} // namespace
