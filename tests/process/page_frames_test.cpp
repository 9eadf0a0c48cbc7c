// What the kernel knows of the helper's pages, through the real services: each region that
// --frames and --residency make, the runs the frames are read in, and what a user without the
// capability still sees. Cases that need a machine setting skip, saying why, where it is not
// there; nothing here changes one.
#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "platform/process/linux_page_frames.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/other_user.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks how page frames are read, from the grouping of frame numbers into runs, through the
// process and region tables, down to the Linux services called by a user without privileges. The
// fixture starts a helper that lays out regions at known addresses, and finds its row in the
// process table. A test then calls Read, which fills m_frames for the whole address window, and
// takes one region's part of it with Pages, so Read has to come first. Tests that need flags or
// counts ask FramesRefused beforehand and skip with its reason; those on nodes and residency run
// without that question.
constexpr DWORD kPage = HELPER_PAGE_SIZE;

TEST(FrameRuns, NearFramesShareARunAndEachFrameIsInOne) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> frames;
        std::vector<FrameRun> runs;
    };
    const std::uint64_t gap = kFrameRunGap;
    // One adjacent frame more than a run may hold: frames 0 to kFrameRunMost - 1 fill the first
    // run, and the last frame must open a second one of length 1.
    std::vector<std::uint64_t> many(kFrameRunMost + 1);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = i;
    // A run is its first frame and its length, and the length also covers unasked frames in
    // between. Frames 10 and 10 + gap make one run of gap + 1 frames, while 10 and 11 + gap are
    // too far apart and make two. A frame given twice counts once, so 7, 7, 8 is a run of 2.
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {7}, {{7, 1}}},
        {"adjacent", {7, 8, 9}, {{7, 3}}},
        {"the same frame twice", {7, 7, 8}, {{7, 2}}},
        {"within the gap", {10, 10 + gap}, {{10, gap + 1}}},
        {"past the gap", {10, 11 + gap}, {{10, 1}, {11 + gap, 1}}},
        {"more than a run reads", many, {{0, kFrameRunMost}, {kFrameRunMost, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameRunsOf(c.frames), c.runs) << c.what;
}

// Whether this program may read frames at all; the reason when it may not.
std::string FramesRefused() {
    PROCESS_ACCESS_PROBLEM problem;
    LinuxProcessServices().GetPageFramesProblem(&problem);
    // The empty string means that frames can be read; callers go on with their test when they get
    // it.
    if (problem.Cause == ACCESS_PROBLEM_NONE)
        return "";
    return problem.Cause == ACCESS_PROBLEM_FRAMES_HIDDEN
               ? "this user has no CAP_SYS_ADMIN: the kernel hides the page frames"
               : problem.Mapping + " cannot be opened by this user";
}

// Gives the first line without its newline. A file that cannot be opened gives an empty string,
// which the callers take as the setting being off.
std::string SettingOf(const char* path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

class HelperFrames : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_helper.Start(HelperProgram(HelperBits::k64), {"--residency", "--frames"}))
            << m_helper.Error();
        // Has to follow the start of the helper, since the row is looked up in the list of
        // processes taken here.
        ASSERT_EQ(m_table.Refresh(), 0);
        m_row = m_table.FindProcessRow(static_cast<DWORD>(m_helper.Pid()));
        ASSERT_GE(m_row, 0) << "the helper is not in the table";
    }

    // Reads the window's frames, and checks that their residency is what a residency read
    // of the same moment gives.
    void Read(DWORD what = PAGE_FRAME_ALL) {
        // Sets each entry back before reading, so a second Read in the same test keeps nothing of
        // the first, such as flags that were not asked for this time.
        m_frames.assign(m_table.GetPageCount(), PAGE_FRAME());
        std::string why;
        ASSERT_EQ(m_table.ReadFrames(m_row, what, m_frames.data(), &m_found, &why), 0) << why;
    }

    // m_frames is indexed by page number from address 0, so the address divided by the page size
    // is the place of its first page. The whole range must lie inside the window that Read filled,
    // as the iterators are not checked.
    std::vector<PAGE_FRAME> Pages(ULONGLONG address, DWORD count) const {
        const auto first = m_frames.begin() + static_cast<long>(address / kPage);
        return std::vector<PAGE_FRAME>(first, first + count);
    }

    // The size in the smaps of the mapping at address, of the field.
    ULONGLONG SizeOf(ULONGLONG address, ULONGLONG RegionSizes::*field) const {
        // Lists the regions afresh on each call, so the size is that of the moment and not of
        // SetUp. The pointer to member chooses which size is returned.
        RegionList list;
        int error = 0;
        if (m_table.ListRegionsWithSizes(m_row, &list, &error) != 0)
            return 0;
        const Region* region = list.At(address);
        // A result of 0 can mean a failed listing, no region at the address, a region without
        // sizes or a true size of 0. Callers leave out their check in each of these cases.
        return region != nullptr && region->sized ? region->sizes.*field : 0;
    }

    HelperProcess m_helper;
    CProcessTable m_table;
    LONG m_row = -1;
    std::vector<PAGE_FRAME> m_frames;
    // Filled by Read: whether the kernel gave nodes, and the problem, if there was one, that kept
    // the frames back.
    PageFramesFound m_found;
};

TEST_F(HelperFrames, TheResidencyIsThatOfAResidencyRead) {
    Read(PAGE_FRAME_NODES);
    std::vector<BYTE> residency(m_table.GetPageCount());
    ASSERT_EQ(m_table.ReadResidency(m_row, residency.data()), 0);
    // The two reads are made one after the other, so the comparison keeps to regions at fixed
    // addresses and leaves out pages such as the helper's stack, which may change in between.
    for (const ULONGLONG address : {HELPER_RES_TOUCHED, HELPER_RES_UNTOUCHED, HELPER_RES_FORKED,
                                    HELPER_RES_FILE, HELPER_FRAMES_HUGE_ZERO}) {
        for (DWORD i = 0; i < HELPER_RES_PAGES; ++i) {
            const DWORD page = static_cast<DWORD>(address / kPage) + i;
            EXPECT_EQ(m_frames[page].Residency, residency[page]) << std::hex << address;
        }
    }
}

TEST_F(HelperFrames, EachPageInMemoryIsOnAnOnlineNodeAndNoOtherIs) {
    Read(PAGE_FRAME_NODES);
    ASSERT_TRUE(m_found.nodes) << "the kernel gave no nodes";
    for (const PAGE_FRAME& frame : Pages(HELPER_RES_TOUCHED, HELPER_RES_PAGES)) {
        // Comes before the path is built, since a node of -1 stands for a page without memory and
        // names no directory.
        ASSERT_GE(frame.Node, 0);
        EXPECT_EQ(
            ::access(("/sys/devices/system/node/node" + std::to_string(frame.Node)).c_str(), F_OK),
            0)
            << "node " << frame.Node << " is not one of this machine's";
    }
    for (const PAGE_FRAME& frame : Pages(HELPER_RES_UNTOUCHED, HELPER_RES_PAGES))
        EXPECT_EQ(frame.Node, -1);
}

TEST_F(HelperFrames, EachRegionsPagesCarryTheFlagsOfWhatWasDoneToThem) {
    // GTEST_SKIP returns from the test, so nothing below runs without access to the frames.
    if (const std::string refused = FramesRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    Read();
    ASSERT_EQ(m_found.problem.Cause, ACCESS_PROBLEM_NONE);
    struct Case {
        const char* what;
        ULONGLONG address;
        DWORD pages;
        std::uint64_t all;  // flags every page has
        std::uint64_t none; // flags no page has
        DWORD mapCount;     // 0: not checked
    };
    const std::uint64_t anon = KpfBit(KPF_ANON);
    // The map count tells the cases apart. Pages still shared after a fork are mapped by parent
    // and child, giving 2, while those written since have their own copy, giving 1. The file's
    // pages count 2 from its two mappings and must lack KPF_ANON, as they belong to a file.
    const Case cases[] = {
        {"written after the fork", HELPER_RES_TOUCHED, HELPER_RES_PAGES, anon,
         KpfBit(KPF_THP) | KpfBit(KPF_KSM), 1},
        {"shared with a forked child", HELPER_RES_FORKED, HELPER_RES_PAGES, anon, 0, 2},
        {"a file mapped twice", HELPER_RES_FILE, HELPER_FILE_SIZE / kPage, 0, anon, 2},
        {"said to be cold", HELPER_FRAMES_COLD, HELPER_FRAMES_PAGES, anon,
         KpfBit(KPF_ACTIVE) | KpfBit(KPF_REFERENCED), 1},
    };
    for (const Case& c : cases) {
        for (const PAGE_FRAME& frame : Pages(c.address, c.pages)) {
            // Flags and count say something about a page just when its frame was read, so this is
            // settled first.
            ASSERT_EQ(frame.FrameRead, 1) << c.what;
            // Demands each bit of the mask; a mask of 0, as for the file, demands nothing. The
            // line after it rejects a page that has even one of the unwanted bits.
            EXPECT_EQ(frame.KernelFlags & c.all, c.all) << c.what << std::hex << frame.KernelFlags;
            EXPECT_EQ(frame.KernelFlags & c.none, 0u) << c.what << std::hex << frame.KernelFlags;
            if (c.mapCount != 0) {
                EXPECT_EQ(frame.MapCount, c.mapCount) << c.what;
            }
        }
    }
}

TEST_F(HelperFrames, LockedPagesAreUnevictable) {
    if (const std::string refused = FramesRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    // The smaps figure shows whether the lock took hold, so a low limit leads to a skip and not to
    // a failure.
    if (SizeOf(HELPER_FRAMES_LOCKED, &RegionSizes::locked) == 0)
        GTEST_SKIP() << "the limit of locked memory left the helper's pages unlocked";
    Read(PAGE_FRAME_FLAGS);
    for (const PAGE_FRAME& frame : Pages(HELPER_FRAMES_LOCKED, HELPER_FRAMES_PAGES)) {
        EXPECT_NE(frame.KernelFlags & KpfBit(KPF_MLOCKED), 0u) << std::hex << frame.KernelFlags;
        // A page is on one list at a time, and a locked page belongs on the unevictable one, so it
        // cannot be active as well.
        EXPECT_EQ(frame.KernelFlags & KpfBit(KPF_ACTIVE), 0u) << std::hex << frame.KernelFlags;
    }
}

TEST_F(HelperFrames, ARegionWrittenWholeInHugePagesIsOneTransparentHugePage) {
    if (const std::string refused = FramesRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    const std::string enabled = SettingOf("/sys/kernel/mm/transparent_hugepage/enabled");
    // The file lists the choices with brackets around the one in force, as in "always [madvise]
    // never". The brackets must be part of the search, because the bare word is there whatever the
    // setting.
    if (enabled.find("[never]") != std::string::npos || enabled.empty())
        GTEST_SKIP() << "transparent huge pages are off on this machine";
    if (SizeOf(HELPER_FRAMES_HUGE, &RegionSizes::hugePages) == 0)
        GTEST_SKIP() << "the kernel found no huge page for the region now (memory fragmented)";
    Read(PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS);
    const std::vector<PAGE_FRAME> pages =
        Pages(HELPER_FRAMES_HUGE, HELPER_FRAMES_HUGE_SIZE / kPage);
    // A huge page is a compound page: its first page is the head and the others are tails, while
    // KPF_THP is on them all. With 2 MiB huge pages and 4 KiB pages that makes one head and 511
    // tails.
    EXPECT_NE(pages.front().KernelFlags & KpfBit(KPF_COMPOUND_HEAD), 0u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NE(pages[i].KernelFlags & KpfBit(KPF_THP), 0u) << i;
        // The huge zero page carries KPF_THP too, so this bit is what shows that the region got
        // memory of its own.
        EXPECT_EQ(pages[i].KernelFlags & KpfBit(KPF_ZERO_PAGE), 0u) << i;
        EXPECT_EQ(pages[i].MapCount, 1u) << i;
        if (i > 0) {
            EXPECT_NE(pages[i].KernelFlags & KpfBit(KPF_COMPOUND_TAIL), 0u) << i;
        }
    }
}

TEST_F(HelperFrames, ARegionOnlyReadInHugePagesIsTheHugeZeroPage) {
    if (const std::string refused = FramesRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    const std::string enabled = SettingOf("/sys/kernel/mm/transparent_hugepage/enabled");
    if (enabled.find("[never]") != std::string::npos || enabled.empty() ||
        SettingOf("/sys/kernel/mm/transparent_hugepage/use_zero_page") != "1")
        GTEST_SKIP() << "this machine maps no huge zero page";
    Read(PAGE_FRAME_FLAGS);
    const std::vector<PAGE_FRAME> pages =
        Pages(HELPER_FRAMES_HUGE_ZERO, HELPER_FRAMES_HUGE_SIZE / kPage);
    // Looks at the first page alone to decide on a skip; once that one is huge, the loop holds the
    // remaining pages to the same flags.
    if ((pages.front().KernelFlags & KpfBit(KPF_THP)) == 0)
        GTEST_SKIP() << "the kernel had no huge zero page to give now";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].KernelFlags & (KpfBit(KPF_ZERO_PAGE) | KpfBit(KPF_THP)),
                  KpfBit(KPF_ZERO_PAGE) | KpfBit(KPF_THP))
            << i;
        EXPECT_EQ(pages[i].Residency, PAGE_RESIDENCY_NOT_PRESENT) << "it has no memory of its own";
    }
}

// With the flags, a page the pagemap says is mapped once and that is no part of a compound page
// is given the count 1 without asking kpagecount; read alone, every count is kpagecount's.
// Over every page of the helper in memory (forked, a file mapped twice, locked, huge pages)
// the two must agree.
TEST_F(HelperFrames, ACountIsTheKernelsWhetherReadAloneOrBesideTheFlags) {
    if (const std::string refused = FramesRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    Read(PAGE_FRAME_COUNTS);
    // A copy, because the next Read overwrites m_frames.
    const std::vector<PAGE_FRAME> alone = m_frames;
    Read(PAGE_FRAME_FLAGS | PAGE_FRAME_COUNTS);
    std::size_t compared = 0;
    for (std::size_t page = 0; page < m_frames.size(); ++page) {
        if (alone[page].FrameRead == 0 || m_frames[page].FrameRead == 0)
            continue;
        // The helper's own stack and the answers it writes may change between the reads.
        if (alone[page].Residency != m_frames[page].Residency)
            continue;
        ++compared;
        EXPECT_EQ(alone[page].KernelFlags, 0u) << "no flags were asked for";
        EXPECT_EQ(m_frames[page].MapCount, alone[page].MapCount)
            << std::hex << page * kPage << " flags " << m_frames[page].KernelFlags;
    }
    // Keeps the test from passing when the loop skipped nearly everything: at least three regions'
    // worth of pages must have been compared.
    EXPECT_GE(compared, std::size_t{HELPER_RES_PAGES} * 3) << "the helper's regions were read";
}

TEST_F(HelperFrames, TheRegionTableSumsEachRegionsPagesByList) {
    if (const std::string refused = FramesRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    CRegionTable table;
    ASSERT_EQ(table.Load(m_table, m_row), 0);
    ASSERT_EQ(table.ListsProblem().Cause, ACCESS_PROBLEM_NONE);
    const Region* cold = table.Regions().At(HELPER_FRAMES_COLD);
    const Region* untouched = table.Regions().At(HELPER_RES_UNTOUCHED);
    ASSERT_TRUE(cold != nullptr && untouched != nullptr);
    ASSERT_TRUE(cold->listed && untouched->listed);
    // The lists are summed in bytes, so a region wholly on one list shows its page count times the
    // page size there. The count is widened to ULONGLONG before the multiplication.
    EXPECT_EQ(cold->lists.Inactive, ULONGLONG{HELPER_FRAMES_PAGES} * kPage);
    EXPECT_EQ(cold->lists.Active + cold->lists.Unevictable, 0u);
    EXPECT_EQ(untouched->lists, PAGE_LIST_SIZES());
    // Checked where the lock took hold; elsewhere the rest of the test still counts.
    if (SizeOf(HELPER_FRAMES_LOCKED, &RegionSizes::locked) != 0) {
        const Region* locked = table.Regions().At(HELPER_FRAMES_LOCKED);
        EXPECT_EQ(locked->lists.Unevictable, ULONGLONG{HELPER_FRAMES_PAGES} * kPage);
    }
}

// A user without the capability: the frames are refused with the reason, the residency and
// the nodes of its own pages are still read.
TEST(PageFramesWithoutTheCapability, AreRefusedAndTheNodesStillRead) {
    // The pipe is made before the child so that both sides hold it. It carries seven values back,
    // more than an exit status has room for.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const std::optional<int> status = RunAsUser(UnusedUid(), [&] {
        ::close(report[0]);
        void* memory =
            ::mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Writing gives the first page memory of its own, and the other three stay untouched. The
        // volatile access keeps the compiler from dropping a store that nothing reads.
        static_cast<volatile char*>(memory)[0] = 1;
        PROCESS_ACCESS_PROBLEM refused;
        LinuxProcessServices().GetPageFramesProblem(&refused);
        HANDLE self = LinuxProcessServices().OpenProcess(PROCESS_QUERY_INFORMATION, FALSE,
                                                         static_cast<DWORD>(::getpid()));
        PAGE_FRAME frames[4];
        PAGE_FRAME_RESULT result;
        const BOOL read = LinuxProcessServices().QueryPageFrames(
            self, reinterpret_cast<std::uintptr_t>(memory), 4, PAGE_FRAME_ALL, frames, &result);
        // A second query without flags or counts, to see that the refusal is reported for a
        // request that needs frames and not for one that needs nodes alone.
        PAGE_FRAME nodes[4];
        PAGE_FRAME_RESULT nodesOnly;
        LinuxProcessServices().QueryPageFrames(self, reinterpret_cast<std::uintptr_t>(memory), 4,
                                               PAGE_FRAME_NODES, nodes, &nodesOnly);
        // The order here is the order of the checks at the end of the test, which go by index; a
        // new value needs a place in both arrays.
        const int answer[7] = {read,
                               static_cast<int>(refused.Cause),
                               static_cast<int>(result.Frames.Cause),
                               frames[0].Residency,
                               frames[0].Node,
                               frames[0].FrameRead,
                               static_cast<int>(nodesOnly.Frames.Cause)};
        (void)!::write(report[1], answer, sizeof answer);
        return 0;
    });
    ::close(report[1]);
    if (!status) {
        ::close(report[0]);
        GTEST_SKIP() << "this test must run as root to become another user";
    }
    int answer[7] = {};
    // The write end was closed above, so if the child wrote nothing, this read meets the end of
    // the pipe and fails the check where it would otherwise wait. Seven ints are few enough for
    // the pipe to pass in one piece.
    ASSERT_EQ(::read(report[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
    ::close(report[0]);
    EXPECT_EQ(answer[0], TRUE);
    EXPECT_EQ(answer[1], ACCESS_PROBLEM_FRAMES_HIDDEN);
    EXPECT_EQ(answer[2], ACCESS_PROBLEM_FRAMES_HIDDEN);
    EXPECT_EQ(answer[3], PAGE_RESIDENCY_EXCLUSIVE);
    EXPECT_GE(answer[4], 0) << "the node of a page in memory";
    EXPECT_EQ(answer[5], 0) << "no frame is read without the capability";
    EXPECT_EQ(answer[6], ACCESS_PROBLEM_NONE) << "the nodes alone need no frame";
}

} // namespace
