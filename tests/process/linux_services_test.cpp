// The Linux process services on this process and on processes that do not exist or belong
// to someone else: access rights, handles, the process list and the argument checks.
#include "platform/process/process_services.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/other_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

DWORD Self() {
    return static_cast<DWORD>(::getpid());
}

// A pid that cannot name a process: pids stay below pid_max.
DWORD MissingPid() {
    std::ifstream file("/proc/sys/kernel/pid_max");
    DWORD pidMax = 4194304;
    file >> pidMax;
    return pidMax;
}

struct RightsCase {
    DWORD rights;
    bool granted;
};

void PrintTo(const RightsCase& c, std::ostream* out) {
    *out << std::hex << "0x" << c.rights << (c.granted ? " granted" : " refused");
}

class OwnProcessRightsTest : public testing::TestWithParam<RightsCase> {};

TEST_P(OwnProcessRightsTest, GrantedAsTheKernelAllowsIt) {
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(GetParam().rights, FALSE, Self());
    EXPECT_EQ(handle != nullptr, GetParam().granted);
    if (handle != nullptr) {
        EXPECT_TRUE(os.CloseHandle(handle));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, OwnProcessRightsTest,
    testing::Values(RightsCase{PROCESS_ALL_ACCESS, true},
                    RightsCase{PROCESS_QUERY_INFORMATION, true}, RightsCase{PROCESS_VM_READ, true},
                    RightsCase{PROCESS_TERMINATE, true}, RightsCase{PROCESS_CREATE_THREAD, true},
                    RightsCase{PROCESS_VM_OPERATION, true}, RightsCase{PROCESS_DUP_HANDLE, true},
                    RightsCase{PROCESS_CREATE_PROCESS, true},
                    RightsCase{PROCESS_SET_INFORMATION, true}, RightsCase{SYNCHRONIZE, true},
                    RightsCase{PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, true},
                    RightsCase{PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, true},
                    // Nothing here writes another process.
                    RightsCase{PROCESS_VM_WRITE, false},
                    RightsCase{PROCESS_VM_READ | PROCESS_VM_WRITE, false},
                    RightsCase{PROCESS_ALL_ACCESS & ~PROCESS_TERMINATE, false},
                    // No right, or one that does not exist.
                    RightsCase{0, false}, RightsCase{0x40000000, false},
                    RightsCase{PROCESS_QUERY_INFORMATION | 0x40000000, false}));

TEST(MissingProcess, NoRightIsGranted) {
    ProcessServices& os = LinuxProcessServices();
    for (const DWORD pid : {MissingPid(), 0u, 0xFFFFFFFFu, 0x80000000u}) {
        for (const DWORD rights :
             {PROCESS_ALL_ACCESS, PROCESS_QUERY_INFORMATION, PROCESS_VM_READ, PROCESS_TERMINATE}) {
            EXPECT_EQ(os.OpenProcess(rights, FALSE, pid), nullptr)
                << std::hex << "pid 0x" << pid << " rights 0x" << rights;
        }
    }
}

// As an unprivileged user, another user's process grants nothing while the user's own
// process grants everything. Checked in a child that gives up root.
TEST(OtherUsersProcess, NoRightIsGranted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process of another user";
    }
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    const DWORD target = static_cast<DWORD>(helper.Pid());

    constexpr uid_t kNobody = 65534;
    const std::optional<int> status = RunAsUser(kNobody, [&] {
        ProcessServices& os = LinuxProcessServices();
        int code = 0;
        const DWORD rights[] = {PROCESS_ALL_ACCESS, PROCESS_QUERY_INFORMATION, PROCESS_VM_READ,
                                PROCESS_TERMINATE};
        for (std::size_t i = 0; i < std::size(rights); ++i) {
            if (os.OpenProcess(rights[i], FALSE, target) != nullptr) {
                code |= 1 << i;
            }
            if (os.OpenProcess(rights[i], FALSE, static_cast<DWORD>(::getpid())) == nullptr) {
                code |= 16 << i;
            }
        }
        return code;
    });
    if (!status) {
        GTEST_SKIP() << "cannot change to an unprivileged user here";
    }
    // Bit i: right i granted on the other user's process; bit 4 + i: refused on its own.
    EXPECT_EQ(*status, 0);
}

TEST(Handles, ClosedOnceAndOnlyIfOpen) {
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, Self());
    ASSERT_NE(handle, nullptr);
    HANDLE other = os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, Self());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, handle);

    EXPECT_TRUE(os.CloseHandle(handle));
    EXPECT_FALSE(os.CloseHandle(handle));
    EXPECT_FALSE(os.CloseHandle(nullptr));
    EXPECT_FALSE(os.CloseHandle(reinterpret_cast<HANDLE>(0x1234)));

    // The closed handle is refused by every call; the other one still works.
    MEMORY_BASIC_INFORMATION record{};
    EXPECT_EQ(os.VirtualQueryEx(handle, nullptr, &record, sizeof record), 0u);
    EXPECT_EQ(os.VirtualQueryEx(other, nullptr, &record, sizeof record), sizeof record);
    char byte = 0;
    SIZE_T read = 0;
    EXPECT_FALSE(os.ReadProcessMemory(handle, &byte, &byte, 1, &read));
    HMODULE modules[4];
    DWORD needed = 0;
    EXPECT_FALSE(os.EnumProcessModules(handle, modules, sizeof modules, &needed));
    EXPECT_TRUE(os.CloseHandle(other));

    // A new handle never takes a closed one's value.
    HANDLE again = os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, Self());
    EXPECT_NE(again, handle);
    EXPECT_TRUE(os.CloseHandle(again));
}

TEST(Query, RefusesBadArguments) {
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, Self());
    ASSERT_NE(handle, nullptr);
    MEMORY_BASIC_INFORMATION record{};
    EXPECT_EQ(os.VirtualQueryEx(handle, nullptr, &record, sizeof record), sizeof record);
    EXPECT_EQ(os.VirtualQueryEx(handle, nullptr, &record, sizeof record - 1), 0u);
    EXPECT_EQ(os.VirtualQueryEx(handle, nullptr, nullptr, sizeof record), 0u);
    EXPECT_EQ(os.VirtualQueryEx(handle, reinterpret_cast<LPCVOID>(&record), &record, sizeof record),
              0u)
        << "a stack address of a 64-bit process lies above 4 GB";
    EXPECT_TRUE(os.CloseHandle(handle));
}

TEST(Read, OwnMemory) {
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, Self());
    ASSERT_NE(handle, nullptr);
    const char source[] = "memscape";
    char copy[sizeof source] = {};
    SIZE_T read = 0;
    EXPECT_TRUE(os.ReadProcessMemory(handle, source, copy, sizeof source, &read));
    EXPECT_EQ(read, sizeof source);
    EXPECT_STREQ(copy, source);
    EXPECT_TRUE(os.ReadProcessMemory(handle, source, copy, sizeof source, nullptr));
    EXPECT_FALSE(os.ReadProcessMemory(handle, source, nullptr, sizeof source, &read));
    EXPECT_TRUE(os.CloseHandle(handle));
}

// A page dump reads one page 4 bytes at a time, each read with a handle of its own; whatever
// the layer does to make that cheap, every read gives the bytes as they are when it is made.
TEST(Read, EveryReadGivesTheBytesOfItsTime) {
    ProcessServices& os = LinuxProcessServices();
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* block = static_cast<std::uint32_t*>(
        ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    volatile std::uint32_t* value = block + 5;
    for (std::uint32_t round = 0; round < 50; ++round) {
        *value = round;
        HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, Self());
        ASSERT_NE(handle, nullptr);
        std::uint32_t copy = 0;
        SIZE_T read = 0;
        ASSERT_TRUE(os.ReadProcessMemory(handle, block + 5, &copy, 4, &read));
        EXPECT_EQ(copy, round);
        // A second read of the same handle, and one made a while after the handle was
        // opened, both see a change made after the opening.
        *value = round + 1000;
        ASSERT_TRUE(os.ReadProcessMemory(handle, block + 5, &copy, 4, &read));
        EXPECT_EQ(copy, round + 1000);
        EXPECT_TRUE(os.CloseHandle(handle));

        handle = os.OpenProcess(PROCESS_VM_READ, FALSE, Self());
        ASSERT_NE(handle, nullptr);
        ::usleep(1000);
        *value = round + 2000;
        ASSERT_TRUE(os.ReadProcessMemory(handle, block + 5, &copy, 4, &read));
        EXPECT_EQ(copy, round + 2000);
        EXPECT_TRUE(os.CloseHandle(handle));
    }
    ::munmap(block, page);
}

// The dump's rhythm at full speed: a read, a write, a new handle, another write and the
// handle's first read, all within microseconds. The read sees the last write every time.
TEST(Read, AReadRightAfterOpeningSeesAWriteMadeAfterTheOpening) {
    ProcessServices& os = LinuxProcessServices();
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* block = static_cast<std::uint32_t*>(
        ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    volatile std::uint32_t* value = block + 9;
    constexpr std::uint32_t kRounds = 3000;
    std::uint32_t stale = 0;
    for (std::uint32_t round = 0; round < kRounds; ++round) {
        std::uint32_t copy = 0;
        SIZE_T read = 0;
        HANDLE first = os.OpenProcess(PROCESS_VM_READ, FALSE, Self());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(os.ReadProcessMemory(first, block + 9, &copy, 4, &read));
        EXPECT_TRUE(os.CloseHandle(first));
        *value = 2 * round;
        HANDLE second = os.OpenProcess(PROCESS_VM_READ, FALSE, Self());
        ASSERT_NE(second, nullptr);
        *value = 2 * round + 1;
        ASSERT_TRUE(os.ReadProcessMemory(second, block + 9, &copy, 4, &read));
        EXPECT_TRUE(os.CloseHandle(second));
        stale += copy != 2 * round + 1 ? 1 : 0;
    }
    EXPECT_EQ(stale, 0u) << "stale reads in " << kRounds << " rounds";
    ::munmap(block, page);
}

// Reads longer than one batch of pages, whole and stopping at a page that cannot be read.
TEST(Read, LongReadsStopAtTheFirstUnreadablePage) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 700;
    auto* block = static_cast<unsigned char*>(
        ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    for (std::size_t i = 0; i < kPages * page; ++i) {
        block[i] = static_cast<unsigned char>(i * 13 + i / page);
    }
    const std::size_t readable = kPages - 1;
    ASSERT_EQ(::mprotect(block + readable * page, page, PROT_NONE), 0);

    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, Self());
    ASSERT_NE(handle, nullptr);
    const struct {
        std::size_t from;
        std::size_t size;
        std::size_t expected;
    } cases[] = {{100, readable * page - 200, readable * page - 200},
                 {100, kPages * page - 100, readable * page - 100},
                 {readable * page, page, 0}};
    for (const auto& c : cases) {
        std::vector<unsigned char> copy(c.size);
        SIZE_T read = 99;
        const BOOL ok = os.ReadProcessMemory(handle, block + c.from, copy.data(), c.size, &read);
        EXPECT_EQ(ok != FALSE, c.expected > 0);
        ASSERT_EQ(read, c.expected);
        EXPECT_TRUE(
            std::equal(copy.begin(), copy.begin() + static_cast<long>(read), block + c.from));
    }
    EXPECT_TRUE(os.CloseHandle(handle));
    ::munmap(block, kPages * page);
}

TEST(ProcessList, HoldsThisProcessAndFillsWhatFits) {
    ProcessServices& os = LinuxProcessServices();
    std::vector<DWORD> ids(10240);
    DWORD bytes = 0;
    ASSERT_TRUE(
        os.EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    ASSERT_EQ(bytes % sizeof(DWORD), 0u);
    ids.resize(bytes / sizeof(DWORD));
    EXPECT_NE(std::find(ids.begin(), ids.end(), Self()), ids.end());

    DWORD two[3] = {0, 0, 0xAAAA};
    DWORD twoBytes = 0;
    ASSERT_TRUE(os.EnumProcesses(two, 2 * sizeof(DWORD), &twoBytes));
    EXPECT_EQ(twoBytes, 2 * sizeof(DWORD));
    EXPECT_EQ(two[2], 0xAAAAu);
    // The kernel lists processes by id; the oldest ones stay.
    EXPECT_EQ(two[0], ids[0]);
    EXPECT_LT(two[0], two[1]);

    DWORD none = 99;
    ASSERT_TRUE(os.EnumProcesses(nullptr, 0, &none));
    EXPECT_EQ(none, 0u);
}

TEST(ProcessList, OneProcessIsAskedAboutAsTheWholeListingWouldAnswer) {
    ProcessServices& os = LinuxProcessServices();
    // A thread's own id opens under /proc too, but is not listed there.
    DWORD thread = 0;
    std::thread([&] { thread = static_cast<DWORD>(::gettid()); }).join();
    std::vector<DWORD> ids(10240);
    DWORD bytes = 0;
    ASSERT_TRUE(
        os.EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    ids.resize(bytes / sizeof(DWORD));
    for (const DWORD pid : {Self(), thread, DWORD{0}, DWORD{0xFFFFFFFF}}) {
        BOOL listed = TRUE;
        ASSERT_TRUE(os.IsProcessListed(pid, &listed));
        EXPECT_EQ(listed != FALSE, std::find(ids.begin(), ids.end(), pid) != ids.end()) << pid;
    }
    EXPECT_FALSE(os.IsProcessListed(Self(), nullptr));
}

TEST(SystemInfo, PageSize) {
    SYSTEM_INFO info{};
    LinuxProcessServices().GetSystemInfo(&info);
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(::sysconf(_SC_PAGESIZE)));
}

} // namespace
