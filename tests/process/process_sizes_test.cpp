// Every process's memory read from the real kernel: a helper whose pages a test writes or
// shares with a child, and the machine read as another user sees it.
#include "inventory/process_size_table.h"
#include "inventory/process_sizes.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/other_user.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>

namespace {

const ULONGLONG kPage = static_cast<ULONGLONG>(::sysconf(_SC_PAGESIZE));

// A tag of this run's own, so that a helper and its child are found by their command line.
std::string UniqueTag() {
    std::random_device random;
    return "memscape-sizes-" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

class MemoryHelper {
public:
    bool Start() {
        m_tag = UniqueTag();
        return m_helper.Start(MEMSCAPE_MEMORY_HELPER, {m_tag});
    }
    bool Tell(const std::string& command, const std::string& answer) {
        return m_helper.Tell(command, answer);
    }
    DWORD Pid() const { return static_cast<DWORD>(m_helper.Pid()); }
    const std::string& Error() const { return m_helper.Error(); }

    // The helper's row (child false) or its child's, from a reading of the machine.
    const ProcessSizes* Find(const MachineSizes& machine, bool child) const {
        for (const ProcessSizes& process : machine.processes) {
            const bool tagged = process.commandLine.ends_with(" " + m_tag);
            if (tagged && (process.processId == Pid()) != child) {
                return &process;
            }
        }
        return nullptr;
    }

private:
    HelperProcess m_helper;
    std::string m_tag;
};

MachineSizes ReadMachine() {
    MachineSizes machine;
    ReadMachineSizes(&machine);
    return machine;
}

TEST(ProcessSizes, PagesWrittenAddToTheUniqueSetExactly) {
    MemoryHelper helper;
    ASSERT_TRUE(helper.Start()) << helper.Error();
    // A first command has the helper's input buffer made and its code paths brought in, so
    // that the one measured adds nothing but its pages.
    ASSERT_TRUE(helper.Tell("write 0", "written")) << helper.Error();
    const MachineSizes before = ReadMachine();
    const ProcessSizes* was = helper.Find(before, false);
    ASSERT_NE(was, nullptr);
    ASSERT_TRUE(was->sized);
    EXPECT_EQ(was->program, "memscape_memory_helper");
    EXPECT_EQ(was->uid, ::geteuid());

    constexpr ULONGLONG kPages = 300;
    ASSERT_TRUE(helper.Tell("write " + std::to_string(kPages), "written")) << helper.Error();
    const MachineSizes after = ReadMachine();
    const ProcessSizes* now = helper.Find(after, false);
    ASSERT_NE(now, nullptr);
    // Exactly those pages, but for the few of its own program's file that it alone maps, which
    // become its own as other helpers (another suite's) that mapped them too end.
    const auto uss = static_cast<long long>(now->memory.uss - was->memory.uss);
    EXPECT_NEAR(uss, static_cast<long long>(kPages * kPage), 8 * kPage);
    // Its resident and proportional sets grow by them too, but also move with the files it
    // shares (the C library's), as other processes map them or the command brings more in.
}

TEST(ProcessSizes, PagesSharedWithAChildCountHalfInTheProportionalSetOfEach) {
    // Two helpers go the same way, one sharing no pages of its own with its child and one
    // sharing kPages: they differ by those pages alone, half of each in either process.
    constexpr ULONGLONG kPages = 1024;
    MemoryHelper alone, sharing;
    ASSERT_TRUE(alone.Start()) << alone.Error();
    ASSERT_TRUE(sharing.Start()) << sharing.Error();
    ASSERT_TRUE(alone.Tell("share 0", "shared")) << alone.Error();
    ASSERT_TRUE(sharing.Tell("share " + std::to_string(kPages), "shared")) << sharing.Error();
    const MachineSizes machine = ReadMachine();
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "child" : "parent");
        const ProcessSizes* base = alone.Find(machine, child);
        const ProcessSizes* shared = sharing.Find(machine, child);
        ASSERT_NE(base, nullptr);
        ASSERT_NE(shared, nullptr);
        const auto pss = static_cast<long long>(shared->memory.pss - base->memory.pss);
        // The two pairs' own stacks and libraries may differ by a page or two.
        EXPECT_NEAR(pss, static_cast<long long>(kPages * kPage / 2), 8 * kPage);
        // None of the pages is in either's unique set.
        const auto uss = static_cast<long long>(shared->memory.uss - base->memory.uss);
        EXPECT_NEAR(uss, 0, 8 * kPage);
    }
}

TEST(ProcessSizes, TotalsAreTheSumsOfTheRowsInEveryGrouping) {
    CProcessSizeTable table;
    table.SetMachine(ReadMachine());
    ASSERT_TRUE(table.Machine().listed);
    ASSERT_TRUE(table.Machine().memory.has_value());
    EXPECT_GT(table.Machine().memory->Total, table.Machine().memory->Available);
    for (const ProcessGrouping grouping :
         {ProcessGrouping::Process, ProcessGrouping::User, ProcessGrouping::Program}) {
        SCOPED_TRACE(ProcessGroupingName(grouping));
        table.SetGrouping(grouping);
        ProcessMemory sum;
        std::size_t processes = 0;
        for (std::size_t row = 0; row < table.RowCount(); ++row) {
            sum.Add(table.Row(row).memory);
            processes += table.Row(row).processes;
        }
        EXPECT_EQ(sum, table.Totals().memory);
        EXPECT_EQ(processes, table.Machine().processes.size());
    }
}

TEST(ProcessSizes, AnotherUsersProcessesAreListedWithWhyTheyCannotBeRead) {
    // The reading runs as a user that has no account, to whom this process belongs to
    // another user; its own process it may read.
    const uid_t user = UnusedUid();
    const pid_t self = ::getpid();
    const std::optional<int> status = RunAsUser(user, [self, user] {
        MachineSizes machine;
        ReadMachineSizes(&machine);
        bool sawSelf = false;
        bool sawParent = false;
        for (const ProcessSizes& process : machine.processes) {
            if (process.processId == static_cast<DWORD>(::getpid())) {
                sawSelf =
                    process.sized && process.uid == user && process.user == std::to_string(user);
            } else if (process.processId == static_cast<DWORD>(self)) {
                sawParent = !process.sized && process.uid != user &&
                            process.problem.Cause == ACCESS_PROBLEM_OTHER_USER &&
                            process.problem.OwnerUid == process.uid;
            }
        }
        return (sawSelf ? 0 : 1) | (sawParent ? 0 : 2);
    });
    if (!status) {
        GTEST_SKIP() << "this process cannot run a child as another user (it is not root)";
    }
    EXPECT_EQ(*status, 0) << "1: its own process not read; 2: this one not refused as another "
                             "user's";
}

} // namespace
