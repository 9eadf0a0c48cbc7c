// The menu bar's popups by name, in their order before Help, and the main
// dialog's keyboard shortcuts.
#include <string>
#include <utility>
#include <vector>

#include <QMenuBar>
#include <QWidget>

#include "main_dialog_fixture.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

// The titles of the bar's popups as a person sees them.
std::vector<std::string> BarTitles(CMainDialog& dialog) {
    std::vector<std::string> titles;
    auto* bar = ui_test::WidgetOf(dialog)->findChild<QMenuBar*>();
    if (bar == nullptr)
        return titles;
    for (QAction* action : bar->actions())
        titles.push_back(action->text().toStdString());
    return titles;
}

class MainMenus : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        fake.processes.clear();
        Open();
    }
};

TEST_F(MainMenus, PopupsAreMadeOnFirstUseInTheirPlaceBeforeHelp) {
    // At start File (Save Map As..., the snapshots), Edit (Find) and View have items.
    EXPECT_EQ(BarTitles(*dialog), (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));

    CMenu* file = dialog->GetTopMenu("&File");
    ASSERT_NE(file, nullptr);
    file->AppendMenu(MF_STRING, ID_FILE_TAKE_SNAPSHOT, "&Take Snapshot\tCtrl+T");
    CMenu* edit = dialog->GetTopMenu("&Edit");
    ASSERT_NE(edit, nullptr);
    edit->AppendMenu(MF_STRING, ID_EDIT_FIND, "&Find...\tCtrl+F");
    dialog->DrawMenuBar();
    ui_test::ProcessEvents();
    EXPECT_EQ(BarTitles(*dialog), (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));

    // Asking again gives the same popup, with what was added to it.
    EXPECT_EQ(dialog->GetTopMenu("&Edit")->m_hMenu, edit->m_hMenu);
    EXPECT_EQ(dialog->GetTopMenu("&Edit")->GetMenuItemID(0), ID_EDIT_FIND);
    CMenu* view = dialog->GetTopMenu("&View");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetMenuItemID(2), ID_VIEW_REFRESH);
    EXPECT_EQ(BarTitles(*dialog).size(), 4u);

    EXPECT_EQ(dialog->GetTopMenu("&Help"), nullptr);
    EXPECT_EQ(dialog->GetTopMenu("&Tools"), nullptr);
}

TEST_F(MainMenus, EditMadeAloneGoesBeforeView) {
    for (const char* name : {"&Edit", "&File"}) {
        CMenu* menu = dialog->GetTopMenu(name);
        ASSERT_NE(menu, nullptr) << name;
        menu->AppendMenu(MF_STRING, ID_FILE_SAVE_MAP, "Item");
    }
    dialog->DrawMenuBar();
    ui_test::ProcessEvents();
    EXPECT_EQ(BarTitles(*dialog), (std::vector<std::string>{"&File", "&Edit", "&View", "&Help"}));
}

TEST_F(MainMenus, TheShortcutOfACommandThatCannotRunNowDoesNothing) {
    dialog->m_contentsList.SetFocus();
    const std::vector<std::string> before = BarTitles(*dialog);
    for (auto [key, modifiers] : {std::pair{Qt::Key_T, Qt::ControlModifier}})
        ui_test::Key(*dialog, key, modifiers);
    ui_test::ProcessEvents();
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(BarTitles(*dialog), before);
    EXPECT_EQ(CWnd::GetFocus()->m_hWnd, dialog->m_contentsList.m_hWnd);
}

} // namespace
