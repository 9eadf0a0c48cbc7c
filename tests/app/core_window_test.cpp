// A core file in the window: File > Open Core... makes it a root of the process tree, named
// by what it says of its process, and shows its map and its pages.
#include "tests/app/main_dialog_fixture.h"

#include "app/regions_window.h"
#include "inventory/region_table.h"
#include "platform/process/core_processes.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

#include <algorithm>

namespace {

// A small core of a process "crashy" (pid 42, ended by SIGSEGV) that the core reader's fuzz
// corpus keeps: /bin/crashy's code at 0x10000000 in the core, a page of libc left to its file
// at 0x10002000, [vdso] and [stack].
std::string SmallCore() {
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../process/core_corpus/kernel64";
}

class CoreWindow : public MainDialogFixture {};

TEST_F(CoreWindow, OpenCoreAddsARootAndShowsItsMapAndPages) {
    Open();
    std::string error;
    ASSERT_TRUE(dialog->OpenCore(SmallCore(), &error)) << error;
    ui_test::ProcessEvents();
    const std::string label = "[core] " + SmallCore() + ": crashy (pid 42, signal 11 SIGSEGV)";
    const std::vector<TreeNode> tree = Tree();
    EXPECT_NE(std::find_if(tree.begin(), tree.end(),
                           [&](const TreeNode& node) { return node.text == label; }),
              tree.end());
    // The live processes are listed beside it.
    EXPECT_GT(tree.size(), 1u);

    const ProcessEntry* shown = dialog->Document().Table().GetProcessEntry(dialog->Shown().process);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(IsCoreProcessId(shown->m_processId));
    dialog->ShowPageContents(0x10000000);
    EXPECT_EQ(NoteAboveDump(), "");
    EXPECT_EQ(ListColumn(1).front(), "00 07 0e 15 1c 23 2a 31 38 3f 46 4d 54 5b 62 69 ");
    // The core's file is on no disk here: its symbol service says it is gone.
    EXPECT_EQ(SettledReadOut(0x10000000),
              "0x10000000\nCommitted, image, read, execute\n/bin/crashy\n"
              "crashy: the file was deleted since it was mapped");

    // Residency is a live process's: a core says why it has none.
    dialog->Document().SetColourByResidency(true);
    ui_test::ProcessEventsUntil([this] { return !dialog->ResidencyText(0x10000000).empty(); },
                                std::chrono::seconds(10));
    EXPECT_EQ(dialog->ResidencyText(0x10000000),
              "Residency unknown: a core file does not record where pages lived");

    dialog->ShowPageContents(0x10002000);
    EXPECT_EQ(NoteAboveDump(), "Reading refused: the page is not in the core file: the program "
                               "that wrote it left the page out, or the file ends before it.");
}

TEST_F(CoreWindow, RegionsSayWhatTheCoreHoldsOfEachAndWhySizesAreMissing) {
    Open();
    std::string error;
    ASSERT_TRUE(dialog->OpenCore(SmallCore(), &error)) << error;
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REGIONS);
    CRegionsWindow* window = dialog->GetRegionsWindow();
    ASSERT_NE(window, nullptr);
    ui_test::ProcessEventsUntil([window] { return !window->IsLoading(); },
                                std::chrono::seconds(30));
    ui_test::ProcessEvents();
    ASSERT_EQ(window->m_table.GetItemCount(), 5);
    const auto& shown = window->m_model.ShownColumns();
    const int inCore = static_cast<int>(
        std::find(shown.begin(), shown.end(), CRegionTable::kInCore) - shown.begin());
    ASSERT_LT(static_cast<std::size_t>(inCore), shown.size());
    // The code page is in the core; the library's pages were left to its file.
    EXPECT_EQ(std::string(window->m_table.GetItemText(0, CRegionTable::kName)), "/bin/crashy");
    EXPECT_EQ(std::string(window->m_table.GetItemText(0, CRegionTable::kSize)), "4");
    EXPECT_EQ(std::string(window->m_table.GetItemText(0, inCore)), "4");
    EXPECT_EQ(std::string(window->m_table.GetItemText(2, inCore)), "0");
    EXPECT_EQ(std::string(window->m_table.GetItemText(0, CRegionTable::kResident)), "");
    char note[256] = "";
    window->m_note.GetWindowText(note, sizeof note);
    EXPECT_STREQ(note, "Sizes are not shown: a core file does not record how much memory each "
                       "mapping used. Active, Inactive and Unevictable cannot be read: a core "
                       "file records nothing of the page frames behind its pages.");
}

} // namespace
