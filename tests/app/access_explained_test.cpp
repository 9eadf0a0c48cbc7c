// Why a process or a page cannot be read, where a person looks: the tree's labels, the
// hover read-out over a gray map and the line above the dump; and kernel threads, listed
// only on request. The causes come from the fake, Yama's scope among them.
#include <string>

#include "main_dialog_fixture.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

// Sets up a fake list of processes, one for each way a read can fail plus two that are open, and
// checks the wording the dialog gives in its tree, its hover text and the note over the dump.
// SetUp fills the fake but opens nothing; each test calls Open() itself and then picks processes
// by id through Select. The causes are stored with the fake processes, so the tests need no
// special rights and no real process of another user.
constexpr DWORD kReadable = 10;
// The lowest id, yet added second: its expected place after 0x0000000a shows that the tree follows
// the order of the list and does not sort by id.
constexpr DWORD kKernelThread = 2;
constexpr DWORD kYama = 11;
constexpr DWORD kOtherUser = 12;
constexpr DWORD kExited = 13;
// Comes after the others, so that showing the kernel thread shifts its place in the tree.
constexpr DWORD kLast = 14;

constexpr DWORD kPage = 0x10000;
constexpr DWORD kVvarPage = 0x20000;

// Sets the cause alone; SetUp adds the Yama scope and the owner's name where a text quotes them.
PROCESS_ACCESS_PROBLEM Problem(DWORD cause) {
    PROCESS_ACCESS_PROBLEM problem;
    problem.Cause = cause;
    return problem;
}

class AccessExplained : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        // The regions join without gaps over the lowest 2 GB: free up to 0x10000, one page, free
        // for 0xF000 bytes from 0x11000, one page at 0x20000, then free to 0x80000000.
        const std::vector<MEMORY_BASIC_INFORMATION> regions = {
            {0, 0, 0, kPage, MEM_FREE, PAGE_NOACCESS, 0},
            {kPage, kPage, PAGE_READWRITE, 0x1000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
            {kPage + 0x1000, 0, 0, kVvarPage - kPage - 0x1000, MEM_FREE, PAGE_NOACCESS, 0},
            {kVvarPage, kVvarPage, PAGE_READONLY, 0x1000, MEM_COMMIT, PAGE_READONLY, MEM_MAPPED},
            {kVvarPage + 0x1000, 0, 0, 0x80000000u - kVvarPage - 0x1000, MEM_FREE, PAGE_NOACCESS,
             0},
        };
        // Each reference is finished with before the next Add, so nothing here depends on the fake
        // keeping its entries in place as it grows.
        FakeProcess& readable = fake.Add(kReadable);
        readable.modules = {{0x400000, "/bin/ten"}};
        readable.regions = regions;
        readable.names[{0, kVvarPage}] = "[vvar]";
        // Bytes for kPage alone; the [vvar] page gets a name but no contents, for the note to
        // explain.
        readable.memory[kPage] = std::vector<BYTE>(0x1000, 0x11);

        // As root sees one: its maps can be read, and are empty.
        fake.Add(kKernelThread, {PROCESS_QUERY_INFORMATION}).problem =
            Problem(ACCESS_PROBLEM_KERNEL_THREAD);

        // The right to query without the right to read: the map can be scanned, but the dump is
        // refused. The processes added with {} lack both.
        FakeProcess& yama = fake.Add(kYama, {PROCESS_QUERY_INFORMATION});
        yama.regions = regions;
        yama.problem = Problem(ACCESS_PROBLEM_YAMA);
        yama.problem.YamaScope = 1;

        FakeProcess& other = fake.Add(kOtherUser, {});
        other.problem = Problem(ACCESS_PROBLEM_OTHER_USER);
        other.problem.OwnerName = "root";
        fake.Add(kExited, {}).problem = Problem(ACCESS_PROBLEM_EXITED);
        fake.Add(kLast).modules = {{0x400000, "/bin/fourteen"}};
    }

    // The item data is a row of the process table, which need not equal the place in the tree
    // while kernel threads are hidden. An id that is not listed fails the test but does not stop
    // it.
    void Select(DWORD pid) {
        CTreeCtrl& tree = dialog->m_processTree;
        for (HTREEITEM root = tree.GetRootItem(); root != nullptr;
             root = tree.GetNextSiblingItem(root)) {
            const auto row = static_cast<LONG>(tree.GetItemData(root));
            if (dialog->m_processTable.GetProcessEntry(row)->m_processId == pid) {
                tree.SelectItem(root);
                return;
            }
        }
        ADD_FAILURE() << "process " << pid << " is not listed";
    }

    std::vector<std::string> Roots() {
        std::vector<std::string> roots;
        for (const TreeNode& node : Tree())
            roots.push_back(node.text);
        return roots;
    }

    // The View menu's Show Kernel Threads item: its flags, or ~0 when there is none.
    UINT KernelThreadsItem() {
        // Looks one level deep, in the popups of the menu bar; a submenu inside a popup is not
        // entered.
        HMENU bar = dialog->GetMenu()->m_hMenu;
        for (int i = 0; i < ui_detail::MenuItemCount(bar); ++i) {
            ui_detail::MenuItemView top{};
            ui_detail::MenuItemAt(bar, i, &top);
            for (int j = 0; top.popup != nullptr && j < ui_detail::MenuItemCount(top.popup); ++j) {
                ui_detail::MenuItemView item{};
                ui_detail::MenuItemAt(top.popup, j, &item);
                if (item.id == ID_VIEW_SHOW_KERNEL_THREADS)
                    return item.flags;
            }
        }
        // This value has the MF_CHECKED bit set too, so a caller must rule it out before it tests
        // that bit.
        return ~0u;
    }
};

TEST_F(AccessExplained, TreeLabelsSayWhyAndKernelThreadsShowOnRequest) {
    Open();
    const std::vector<std::string> without = {
        "[0x0000000a]   /bin/ten",
        "[0x0000000b]   <Data Unavailable> (Yama ptrace scope 1)",
        "[0x0000000c]   <Data Unavailable> (another user's process)",
        "[0x0000000d]   <Data Unavailable> (exited)",
        "[0x0000000e]   /bin/fourteen",
    };
    EXPECT_EQ(Roots(), without);
    ASSERT_NE(KernelThreadsItem(), ~0u);
    EXPECT_EQ(KernelThreadsItem() & MF_CHECKED, 0u);

    // The process on show stays selected while the tree changes under it.
    Select(kLast);
    // A table row, which must stay the same while the place in the tree goes from fifth to sixth
    // and back.
    const LONG shown = dialog->Shown().process;
    dialog->SendMessage(WM_COMMAND, ID_VIEW_SHOW_KERNEL_THREADS);
    std::vector<std::string> with = without;
    with.insert(with.begin() + 1, "[0x00000002]   <Data Unavailable> (kernel thread)");
    EXPECT_EQ(Roots(), with);
    EXPECT_NE(KernelThreadsItem() & MF_CHECKED, 0u);
    CTreeCtrl& tree = dialog->m_processTree;
    EXPECT_EQ(static_cast<LONG>(tree.GetItemData(tree.GetSelectedItem())), shown);
    EXPECT_EQ(dialog->Shown().process, shown);

    // The same command again switches the kernel threads off.
    dialog->SendMessage(WM_COMMAND, ID_VIEW_SHOW_KERNEL_THREADS);
    EXPECT_EQ(Roots(), without);
    EXPECT_EQ(KernelThreadsItem() & MF_CHECKED, 0u);

    // Refresh finds the process on show by its row, not by its place in the tree.
    dialog->SendMessage(WM_COMMAND, ID_VIEW_REFRESH);
    EXPECT_EQ(Roots(), without);
    EXPECT_EQ(std::string(tree.GetItemText(tree.GetSelectedItem())), without.back());
}

TEST_F(AccessExplained, HoverOverAGrayMapSaysWhyAndWhatWouldHelp) {
    Open();
    Select(kOtherUser);
    // Asks for the text directly, without pointer or delay. The owner's name comes from the fake;
    // the last line is the advice, which the exited process and the kernel thread do not get.
    EXPECT_EQ(dialog->DescribePage(kPage),
              "0x00010000\nNot visible: the process belongs to another user (uid 0, root)\n"
              "To read it, run Memscape as root, or give it cap_sys_ptrace (see README)");
    Select(kExited);
    EXPECT_EQ(dialog->DescribePage(kPage), "0x00010000\nNot visible: the process has exited");

    // Has to come before Select, which cannot find a hidden kernel thread.
    dialog->ShowKernelThreads(true);
    Select(kKernelThread);
    EXPECT_EQ(dialog->DescribePage(kPage),
              "0x00010000\nNot visible: a kernel thread has no user address space");
    // A map that could be scanned keeps its plain read-out.
    Select(kYama);
    EXPECT_EQ(dialog->DescribePage(kPage), "0x00010000\nCommitted, private, read, write");
}

TEST_F(AccessExplained, NoteAboveTheDumpSaysWhyItCannotBeRead) {
    struct Case {
        DWORD pid;
        DWORD page;
        const char* note;
    };
    const Case cases[] = {
        {kYama, kPage,
         "Reading refused: Yama's ptrace scope is 1: only Memscape's own children can be read. "
         "Start the program under Memscape (memscape -- PROGRAM), or run Memscape as root, or "
         "give it cap_sys_ptrace (see README)."},
        {kReadable, kVvarPage,
         "Reading refused: the kernel lets no other process read [vvar] (r--s)."},
        {kReadable, kPage + 0x1000, "Reading refused: nothing is mapped at this page."},
    };
    Open();
    for (const Case& c : cases) {
        Select(c.pid);
        dialog->ShowPageContents(c.page);
        std::size_t above = 0;
        EXPECT_EQ(NoteAboveDump(&above), c.note);
        const auto hex = ListColumn(1);
        ASSERT_EQ(hex.size(), 256u + above) << c.note;
        EXPECT_EQ(hex[above], "?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ");
    }
    // The same note in a narrower column, and in the first one again: broken to fit each
    // (the fixture checks that every line fits its column).
    CListCtrl& list = dialog->m_contentsList;
    const int width = list.GetColumnWidth(1);
    std::vector<std::size_t> rows;
    for (const int now : {width, width / 2, width}) {
        list.SetColumnWidth(1, now);
        Select(cases[0].pid);
        dialog->ShowPageContents(cases[0].page);
        std::size_t above = 0;
        EXPECT_EQ(NoteAboveDump(&above), cases[0].note) << now;
        rows.push_back(above);
    }
    EXPECT_GT(rows[1], rows[0]);
    EXPECT_EQ(rows[2], rows[0]);
    // A page whose second half is refused: the words that were read, then question marks
    // from the first word that was not, in the middle of a row too.
    fake.processes[0].memory[kPage] = std::vector<BYTE>(0x808, 'A');
    Select(kReadable);
    dialog->ShowPageContents(kPage);
    std::size_t above = 0;
    NoteAboveDump(&above);
    const auto hex = ListColumn(1);
    const auto chars = ListColumn(2);
    ASSERT_EQ(hex.size(), 256u + above);
    const std::string read = "41 41 41 41 ";
    const std::string refused = "?? ?? ?? ?? ";
    EXPECT_EQ(hex[above + 127], read + read + read + read);
    EXPECT_EQ(chars[above + 127], "AAAAAAAAAAAAAAAA");
    EXPECT_EQ(hex[above + 128], read + read + refused + refused);
    EXPECT_EQ(chars[above + 128], "AAAAAAAA ?  ?  ?  ?  ?  ?  ?  ? ");
    EXPECT_EQ(hex[above + 255], refused + refused + refused + refused);
    EXPECT_EQ(ListColumn(0)[above + 128], "0x00010800");
    fake.processes[0].memory[kPage] = std::vector<BYTE>(0x1000, 0x11);

    // A page that can be read has no such note.
    Select(kReadable);
    dialog->ShowPageContents(kPage);
    EXPECT_EQ(NoteAboveDump(), "");
    EXPECT_EQ(ListColumn(1).size(), 256u);
}

} // namespace
