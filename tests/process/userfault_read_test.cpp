// Reads of pages that only a userfaultfd handler of the target could bring in: they come back
// at once as unreadable instead of waiting for a handler that never answers.
#include "platform/process/linux_remote_read.h"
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

// A child whose memory at `block` is registered with a userfaultfd that nobody serves: the
// first page was present before, the rest never were.
class HeldChild {
public:
    explicit HeldChild(char* block, std::size_t size) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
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
            char sink = 0;
            (void)!::read(hold[0], &sink, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char answer = 'n';
        m_registered = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~HeldChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_hold >= 0) {
            ::close(m_hold);
        }
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Registered() const { return m_registered; }
    // Ends the child, which releases a read that waits on it.
    void Kill() { ::kill(m_pid, SIGKILL); }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    bool m_registered = false;
};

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
    // Run where a wait could be ended by ending the child, so that a failure does not hang.
    auto reads = std::async(std::launch::async, [&] {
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
    if (reads.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        child.Kill();
        reads.wait();
        FAIL() << "a read waited on the handler";
    }
    // The present page reads whole, the read stops before the first held one, which alone
    // does not read at all.
    EXPECT_EQ(reads.get(), (std::vector<SIZE_T>{TRUE, page, FALSE, 0, 1}));
    EXPECT_TRUE(os.CloseHandle(handle));
    ::munmap(block, 3 * page);
}

} // namespace
