// Templates of the tests of the newer controls: a dialog with an edit, a
// progress bar, radio buttons, check boxes and an owner-data list, and a
// resizable modeless window; the accelerator table of their shortcuts; and a
// fixture that shows the first dialog.
#pragma once

#include <iterator>

#include <gtest/gtest.h>

#include "platform/ui/commctrl.h"
#include "platform/ui/font.h"
#include "platform/ui/resource_types.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_styles.h"
#include "ui_test_support.h"

namespace control_test {

// Builds a chain of constant tables that ends in kResources and gives tests a window made from it.
// The item arrays are pointed to by kDialogs, the menu arrays by kMenus and the key entries by
// kAccelerators, and kResources points to those three with their counts. ShownDialog installs
// kResources before it creates its dialog, because the templates are looked up by number. It takes
// the table away again only after the window is gone.
constexpr UINT kControlsDialog = 700;
constexpr UINT kSizableDialog = 701;
constexpr UINT kShortcuts = 800;
constexpr UINT kMenu = 801;

constexpr int kEdit = 1101;
constexpr int kReadOnlyEdit = 1102;
constexpr int kProgress = 1103;
constexpr int kRadioA = 1104;
constexpr int kRadioB = 1105;
constexpr int kRadioC = 1106;
constexpr int kRadioOther = 1107;
constexpr int kAutoCheck = 1108;
constexpr int kPushCheck = 1109;
constexpr int kList = 1110;
constexpr int kSizableList = 1111;

// Commands of the shortcuts; the menu holds the last one, disabled.
constexpr UINT kCmdRefresh = 40101;
constexpr UINT kCmdRegions = 40102;
constexpr UINT kCmdNext = 40103;
constexpr UINT kCmdPrevious = 40104;
// Reached by Ctrl+D in kShortcutEntries and by the grayed item of kMenuItems, so both must keep
// using this one number.
constexpr UINT kCmdDisabled = 40105;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Order matters: WS_GROUP starts a new group that runs to the next WS_GROUP. A, B and C therefore
// exclude one another, while Other stands in a group of its own that Auto closes.
inline constexpr DialogItemTemplate kControlItems[] = {
    {"Edit", "first", kEdit, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 7, 7, 100, 12, 0},
    {"Edit", "fixed", kReadOnlyEdit, kChild | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, 0, 7, 22,
     100, 12, 0},
    {"msctls_progress32", "", kProgress, kChild | WS_BORDER, 0, 7, 37, 100, 10, 0},
    {"Button", "A", kRadioA, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 7, 50, 40, 10,
     0},
    {"Button", "B", kRadioB, kChild | BS_AUTORADIOBUTTON, 0, 7, 62, 40, 10, 0},
    {"Button", "C", kRadioC, kChild | BS_AUTORADIOBUTTON, 0, 7, 74, 40, 10, 0},
    {"Button", "Other", kRadioOther, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 60, 50,
     40, 10, 0},
    {"Button", "Auto", kAutoCheck, kChild | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0, 60, 62, 40,
     10, 0},
    {"Button", "Push", kPushCheck, kChild | BS_CHECKBOX | BS_PUSHLIKE | WS_TABSTOP, 0, 60, 74, 40,
     12, 0},
    {"SysListView32", "", kList,
     kChild | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP, 0, 110, 7,
     150, 80, 0},
    {"Button", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 90, 40, 14, 0},
    {"Button", "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 50, 90, 40, 14, 0},
};

// The list ends at y 60 and the edit spans 64 to 76, inside the template's height of 80. kEdit can
// be used again because an id need only be unique within its dialog.
inline constexpr DialogItemTemplate kSizableItems[] = {
    {"SysListView32", "", kSizableList, kChild | WS_BORDER | LVS_REPORT | WS_TABSTOP, 0, 0, 0, 100,
     60, 0},
    {"Edit", "", kEdit, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 0, 64, 100, 12, 0},
};

// The text after the tab is only shown; the key itself works through kShortcutEntries.
inline constexpr MenuItemTemplate kMenuItems[] = {
    {MF_STRING | MF_GRAYED, kCmdDisabled, "&Disabled\tCtrl+D", nullptr, 0},
};
inline constexpr MenuItemTemplate kBarItems[] = {{MF_POPUP, 0, "&File", kMenuItems, 1}};
inline constexpr MenuTemplate kMenus[] = {{kMenu, kBarItems, 1}};

inline constexpr DialogTemplate kDialogs[] = {
    {kControlsDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 270, 110, kMenu,
     "Controls", "MS Sans Serif", 8, FW_NORMAL, 0, 0, kControlItems, std::size(kControlItems)},
    {kSizableDialog,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
         DS_SETFONT,
     0, 0, 0, 100, 80, 0, "Sizable", "MS Sans Serif", 8, FW_NORMAL, 0, 0, kSizableItems,
     std::size(kSizableItems)},
};

// With FVIRTKEY the key is a virtual-key code, which for a letter is its capital, hence 'R' and
// 'D'. The two VK_F3 entries differ by FSHIFT alone.
inline constexpr ACCEL kShortcutEntries[] = {
    {FVIRTKEY, VK_F5, kCmdRefresh},
    {FVIRTKEY | FCONTROL, 'R', kCmdRegions},
    {FVIRTKEY, VK_F3, kCmdNext},
    {FVIRTKEY | FSHIFT, VK_F3, kCmdPrevious},
    {FVIRTKEY | FCONTROL, 'D', kCmdDisabled},
};
inline constexpr AcceleratorTemplate kAccelerators[] = {
    {kShortcuts, kShortcutEntries, std::size(kShortcutEntries)}};

// Menus and accelerator tables are counted by a literal 1, so a second entry in either array needs
// its count raised here.
inline constexpr ResourceTable kResources{
    kDialogs, std::size(kDialogs), kMenus, 1, nullptr, 0, nullptr, 0, nullptr, kAccelerators, 1};

// A dialog of type Dialog made from kControlsDialog and shown, modeless.
template <typename Dialog> class ShownDialog : public ::testing::Test {
protected:
    // A failed ASSERT_TRUE skips the test body, but TearDown still runs. Events are processed last
    // so that the test starts with the showing dealt with.
    void SetUp() override {
        AfxSetResourceTable(&kResources);
        ASSERT_TRUE(dialog.Create(kControlsDialog));
        dialog.ShowWindow(SW_SHOW);
        ui_test::ProcessEvents();
    }
    // Events are processed between destroying the window and removing the table, so work still
    // queued for the dialog finds its resources in place.
    void TearDown() override {
        dialog.DestroyWindow();
        ui_test::ProcessEvents();
        AfxSetResourceTable(nullptr);
    }
    Dialog dialog;
};

} // namespace control_test
