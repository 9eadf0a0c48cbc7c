// A core file in the window: File > Open Core... makes it a root of the process tree, named
// by what it says of its process, and shows its map and its pages.
#include "tests/app/main_dialog_fixture.h"

#include "platform/process/core_processes.h"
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
    EXPECT_EQ(dialog->DescribePage(0x10000000),
              "0x10000000\nCommitted, image, read, execute\n/bin/crashy");

    dialog->ShowPageContents(0x10002000);
    EXPECT_EQ(NoteAboveDump(), "Reading refused: the page is not in the core file: the program "
                               "that wrote it left the page out, or the file ends before it.");
}

} // namespace
