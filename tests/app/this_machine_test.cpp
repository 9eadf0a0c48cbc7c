// The program on this machine's real processes: its own process in the tree,
// and the helper program's known regions in the map.
#include <climits>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "main_dialog_fixture.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Opens the main dialog with no fake installed, so the tree and the map are filled from the
// running system. What to expect comes from outside the dialog as well: from /proc for this
// process and the kernel's threads, and from the helper's region table for the map. Each test
// finds its process through RootOf, which reads the dialog's tree and so needs Open to have run.
class ThisMachine : public MainDialogFixture {
protected:
    // The root whose label begins with this process id, or null.
    HTREEITEM RootOf(pid_t pid) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "[0x%08x]   ", static_cast<unsigned>(pid));
        CTreeCtrl& tree = dialog->m_processTree;
        for (HTREEITEM root = tree.GetRootItem(); root != nullptr;
             root = tree.GetNextSiblingItem(root)) {
            // With position 0, rfind can match only at the very start, so an id inside a path is
            // not taken for the label's own.
            if (std::string(tree.GetItemText(root)).rfind(prefix, 0) == 0)
                return root;
        }
        return nullptr;
    }
};

TEST_F(ThisMachine, ListsThisProcessWithItsExecutable) {
    Open();
    char path[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed array and the byte held back keep the path
    // terminated.
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    HTREEITEM self = RootOf(getpid());
    ASSERT_NE(self, nullptr);
    char expected[PATH_MAX + 32];
    std::snprintf(expected, sizeof expected, "[0x%08x]   %s", static_cast<unsigned>(getpid()),
                  path);
    EXPECT_EQ(std::string(dialog->m_processTree.GetItemText(self)), expected);
    // The libraries follow as children.
    EXPECT_NE(dialog->m_processTree.GetChildItem(self), nullptr);
}

TEST_F(ThisMachine, KernelThreadsAreListedOnlyOnRequest) {
    // kthreadd, where the kernel's threads are visible at all.
    std::FILE* status = std::fopen("/proc/2/status", "r");
    char line[256] = {};
    // fgets keeps the newline, so it is part of the comparison. Where process 2 is absent or is
    // something else, the test is skipped.
    const bool kernel = status != nullptr && std::fgets(line, sizeof line, status) != nullptr &&
                        std::string(line) == "Name:\tkthreadd\n";
    if (status != nullptr)
        std::fclose(status);
    if (!kernel)
        GTEST_SKIP() << "no kernel thread is visible here";
    Open();
    EXPECT_EQ(RootOf(2), nullptr);
    // Shows that the tree was filled, so the missing thread above is not just an empty list.
    ASSERT_NE(RootOf(getpid()), nullptr);
    dialog->ShowKernelThreads(true);
    HTREEITEM thread = RootOf(2);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(std::string(dialog->m_processTree.GetItemText(thread)),
              "[0x00000002]   <Data Unavailable> (kernel thread)");
    ASSERT_NE(RootOf(getpid()), nullptr);
}

TEST_F(ThisMachine, PickingTheHelperShowsItsRegionsInTheMap) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    Open();
    ASSERT_NE(RootOf(helper.Pid()), nullptr);
    // Its regions are known by their addresses in the lowest window.
    ASSERT_TRUE(SelectProcessInLowestWindow(static_cast<DWORD>(helper.Pid())));

    constexpr unsigned kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;
    for (const HelperRegion& region : kHelperRegions) {
        const unsigned colour = (region.expectedWord & 0x100) ? kBlue : kRed;
        const DWORD last = static_cast<DWORD>(region.address + (region.pages - 1) * 4096ul);
        for (DWORD address : {static_cast<DWORD>(region.address), last}) {
            ShowPage(address);
            EXPECT_EQ(PixelAt(PageCellPoint(address)), colour) << std::hex << address;
            EXPECT_EQ(dialog->m_addressMap.GetPageFlagsAt(address), region.expectedWord);
        }
    }
    // The gap between the first two regions is free.
    ShowPage(0x10010000);
    EXPECT_EQ(PixelAt(PageCellPoint(0x10010000)), kGreen);
}

} // namespace
