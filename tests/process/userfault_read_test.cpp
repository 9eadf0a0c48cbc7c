// Reads of pages that only a userfaultfd handler of the target could bring in: they come back
// at once as unreadable instead of waiting for a handler that never answers.
#include "platform/process/linux_userfault_ranges.h"
#include "platform/process/process_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <linux/userfaultfd.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct HeldCase {
    const char* flags;
    bool held;
};

TEST(UserfaultHeld, MissingAndMinorFaultsAreTheHandlersWriteProtectionIsNot) {
    const HeldCase cases[] = {{"rd wr mr mw me um ac", true},   {"rd mr mw me ui", true},
                              {"rd wr mr mw me uw ac", false},  {"rd wr mr mw me ac", false},
                              {"rd wr mr mw me umx ac", false}, {"", false}};
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string smaps = std::string("10000000-10002000 rw-p 00000000 00:00 0 \n"
                                              "Size:                  8 kB\n"
                                              "VmFlags: ") +
                                  c.flags +
                                  "\n"
                                  "10002000-10003000 rw-p 00000000 00:00 0 \n"
                                  "VmFlags: rd wr mr mw me ac\n";
        EXPECT_EQ(UserfaultHeld(smaps.data(), smaps.size(), 0x10001fff), c.held);
        // The flags belong to their own mapping only.
        EXPECT_FALSE(UserfaultHeld(smaps.data(), smaps.size(), 0x10002000));
        EXPECT_FALSE(UserfaultHeld(smaps.data(), smaps.size(), 0x0fffffff));
    }
}

// A child whose memory at `block` is registered with a userfaultfd that nobody serves: at
// once, or when told to with Register() (the pages present before stay readable).
class HeldChild {
public:
    HeldChild(char* block, std::size_t size, bool registerAtOnce = true) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            char sink = 0;
            if (!registerAtOnce) {
                (void)!::write(ready[1], "w", 1);
                (void)!::read(hold[0], &sink, 1);
            }
            char answer = 'n';
            const int fd = static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC));
            uffdio_api api{};
            api.api = UFFD_API;
            uffdio_register range{};
            range.range = {reinterpret_cast<unsigned long>(block), size};
            range.mode = UFFDIO_REGISTER_MODE_MISSING;
            if (fd >= 0 && ::ioctl(fd, UFFDIO_API, &api) == 0 &&
                ::ioctl(fd, UFFDIO_REGISTER, &range) == 0) {
                answer = 'y';
            }
            (void)!::write(ready[1], &answer, 1);
            (void)!::read(hold[0], &sink, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_ready = ready[0];
        m_hold = hold[1];
        char answer = 'n';
        if (m_pid > 0 && !registerAtOnce) {
            m_waiting = ::read(m_ready, &answer, 1) == 1 && answer == 'w';
        } else {
            m_registered = m_pid > 0 && ::read(m_ready, &answer, 1) == 1 && answer == 'y';
        }
    }
    ~HeldChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_hold);
        ::close(m_ready);
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    // Registers the block now, for a child made with registerAtOnce false.
    bool Register() {
        char answer = 'n';
        m_registered = m_waiting && ::write(m_hold, "g", 1) == 1 &&
                       ::read(m_ready, &answer, 1) == 1 && answer == 'y';
        return m_registered;
    }

    pid_t Pid() const { return m_pid; }
    bool Registered() const { return m_registered; }
    bool Started() const { return m_registered || m_waiting; }
    // Ends the child, which releases a read that waits on it.
    void Kill() { ::kill(m_pid, SIGKILL); }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
    int m_hold = -1;
    bool m_waiting = false;
    bool m_registered = false;
};

// Runs reads where a wait could be ended by ending the child, so that a failure does not hang.
template <typename Reads> auto WithinSeconds(HeldChild& child, int seconds, Reads reads) {
    auto running = std::async(std::launch::async, reads);
    if (running.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        child.Kill();
        running.wait();
        ADD_FAILURE() << "a read waited on the handler";
    }
    return running.get();
}

TEST(UserfaultRead, PagesHeldByAHandlerReadAsUnreadableAtOnce) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* block = static_cast<char*>(
        ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 0x6B, page);
    HeldChild child(block, 3 * page);
    if (!child.Registered()) {
        ::munmap(block, 3 * page);
        GTEST_SKIP() << "userfaultfd for kernel faults needs privilege here";
    }

    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(child.Pid()));
    ASSERT_NE(handle, nullptr);
    const auto reads = WithinSeconds(child, 20, [&] {
        std::vector<char> copy(3 * page);
        SIZE_T across = 99;
        const BOOL acrossOk =
            os.ReadProcessMemory(handle, block, copy.data(), copy.size(), &across);
        SIZE_T held = 99;
        const BOOL heldOk = os.ReadProcessMemory(handle, block + page, copy.data(), 4, &held);
        return std::vector<SIZE_T>{static_cast<SIZE_T>(acrossOk), across,
                                   static_cast<SIZE_T>(heldOk), held,
                                   static_cast<SIZE_T>(copy[0] == 0x6B)};
    });
    // The present page reads whole, the read stops before the first held one, which alone
    // does not read at all.
    EXPECT_EQ(reads, (std::vector<SIZE_T>{TRUE, page, FALSE, 0, 1}));
    EXPECT_TRUE(os.CloseHandle(handle));
    ::munmap(block, 3 * page);
}

// A page dump's reads go page after page: a read of the present page, and right after it
// (while what was learned of that page still holds) one of a held page of the same process.
TEST(UserfaultRead, AHeldPageRightAfterAPresentOneStillReadsAsUnreadable) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* block = static_cast<char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 0x5A, page);
    HeldChild child(block, 2 * page);
    if (!child.Registered()) {
        ::munmap(block, 2 * page);
        GTEST_SKIP() << "userfaultfd for kernel faults needs privilege here";
    }
    ProcessServices& os = LinuxProcessServices();
    const auto results = WithinSeconds(child, 20, [&] {
        std::vector<int> got;
        for (int round = 0; round < 50; ++round) {
            for (char* at : {block + 8, block + page + 8}) {
                HANDLE handle =
                    os.OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(child.Pid()));
                char copy[4] = {};
                SIZE_T read = 0;
                got.push_back(handle && os.ReadProcessMemory(handle, at, copy, 4, &read)
                                  ? static_cast<int>(read)
                                  : -1);
                os.CloseHandle(handle);
            }
        }
        return got;
    });
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], i % 2 == 0 ? 4 : -1) << "read " << i;
    }
    ::munmap(block, 2 * page);
}

// A handler that takes a range after the program has learned the ranges: the first read of
// an absent page there gives up after a moment instead of waiting for ever, and later ones
// fail at once. Shared memory, whose absent pages are read (private anonymous ones are zeros
// and never read at all).
TEST(UserfaultRead, ARangeHeldAfterItWasLearnedHoldsAReadOnlyMoments) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* block = static_cast<char*>(
        ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 0x3C, page);
    HeldChild child(block, 3 * page, false);
    ASSERT_TRUE(child.Started());
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(child.Pid()));
    ASSERT_NE(handle, nullptr);
    char copy[4] = {};
    SIZE_T read = 0;
    // An absent page, read before any handler: the ranges are learned then.
    ASSERT_TRUE(os.ReadProcessMemory(handle, block + page, copy, 4, &read));
    if (!child.Register()) {
        os.CloseHandle(handle);
        ::munmap(block, 3 * page);
        GTEST_SKIP() << "userfaultfd for kernel faults needs privilege here";
    }
    using Clock = std::chrono::steady_clock;
    const auto timed = WithinSeconds(child, 20, [&] {
        std::vector<double> seconds;
        for (int i = 0; i < 2; ++i) {
            const auto start = Clock::now();
            SIZE_T held = 99;
            const BOOL ok = os.ReadProcessMemory(handle, block + 2 * page, copy, 4, &held);
            seconds.push_back(ok || held != 0
                                  ? -1.0
                                  : std::chrono::duration<double>(Clock::now() - start).count());
        }
        return seconds;
    });
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_GE(timed[0], 0.0) << "the held page read as readable";
    EXPECT_LT(timed[0], 1.0);
    EXPECT_GE(timed[1], 0.0);
    EXPECT_LT(timed[1], 0.01);
    // The page read before stays readable.
    EXPECT_TRUE(os.ReadProcessMemory(handle, block + page, copy, 4, &read));
    EXPECT_TRUE(os.CloseHandle(handle));
    ::munmap(block, 3 * page);
}

} // namespace
