// Memory in huge pages as the kernel counts it, on real processes: the transparent huge zero
// page has no memory of its own, as smaps has it, and shared memory mapped in huge pages is
// in the Huge Pages column. Each case needs what the machine's settings give it, and is
// skipped, saying why, where they do not (the tests never change them).
#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "platform/process/linux_pagemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kHuge = 2 * 1024 * 1024;
constexpr std::uint64_t kWindow = 0x100000000ULL;

// What a child made, or the step at which it failed and why.
struct ChildReport {
    std::uint64_t address = 0;
    const char* failedStep = nullptr; // points into the child's copy of the program's texts
    int error = 0;
};

// A child that runs body (which makes its memory and says where) and then waits to be killed.
// body runs after fork in a copy of a process that may have threads, so it makes system
// calls only, into buffers made before.
class Child {
public:
    explicit Child(const std::function<ChildReport()>& body) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const ChildReport report = body();
            (void)!::write(ready[1], &report, sizeof report);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        m_started = m_pid > 0 && ::read(ready[0], &m_report, sizeof m_report) ==
                                     static_cast<ssize_t>(sizeof m_report);
        ::close(ready[0]);
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Started() const { return m_started; }
    const ChildReport& Report() const { return m_report; }
    // Why the child could not make its memory, "" when it did.
    std::string Failure() const {
        if (!m_started) {
            return "the child did not start";
        }
        if (m_report.failedStep == nullptr) {
            return "";
        }
        return std::string(m_report.failedStep) + ": " + std::strerror(m_report.error);
    }

private:
    pid_t m_pid = -1;
    bool m_started = false;
    ChildReport m_report;
};

ChildReport Failed(const char* step) {
    return ChildReport{0, step, errno};
}

// The whole of a small file of the kernel's, "" when it cannot be read.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The setting a file of /sys/kernel/mm/transparent_hugepage chooses: the word in brackets.
std::string ChosenSetting(const std::string& text) {
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open);
    return open == std::string::npos || close == std::string::npos
               ? std::string()
               : text.substr(open + 1, close - open - 1);
}

// The kB of one field of the smaps entry of the mapping that begins at start; -1 when absent.
long SmapsField(pid_t pid, std::uint64_t start, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    char header[32];
    std::snprintf(header, sizeof header, "%llx-", static_cast<unsigned long long>(start));
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(header, 0) == 0) {
            inEntry = true;
        } else if (inEntry && line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        } else if (inEntry && line.rfind("VmFlags:", 0) == 0) {
            return -1;
        }
    }
    return -1;
}

// The pagemap entries of the child's pages [address, address + bytes).
std::vector<std::uint64_t> PagemapEntries(pid_t pid, std::uint64_t address, std::uint64_t bytes) {
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(bytes / page);
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
    const auto size = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (fd < 0 || ::pread(fd, entries.data(), static_cast<std::size_t>(size),
                          static_cast<off_t>(address / page * sizeof(std::uint64_t))) != size) {
        entries.clear();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return entries;
}

// The residency of the child's pages [address, address + bytes) through the program's table,
// read from each 4 GB window the pages lie in (wherever the child's mmap put them, they may
// run on past the end of one).
std::vector<BYTE> Residency(pid_t pid, std::uint64_t address, std::uint64_t bytes,
                            std::string* why) {
    CProcessTable table;
    if (table.Refresh() != 0) {
        *why = "the process table cannot be read";
        return {};
    }
    const LONG row = table.FindProcessRow(static_cast<DWORD>(pid));
    if (row < 0) {
        *why = "the child is not in the table";
        return {};
    }
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::vector<BYTE> residency;
    for (std::uint64_t at = address; at < address + bytes;) {
        const std::uint64_t window = at / kWindow * kWindow;
        const std::uint64_t end = std::min(address + bytes, window + kWindow);
        table.SetAddressWindow(window);
        std::vector<BYTE> values(table.GetPageCount());
        if (table.ReadResidency(row, values.data(), why) != 0) {
            return {};
        }
        const auto first = values.begin() + static_cast<long>((at - window) / page);
        residency.insert(residency.end(), first, first + static_cast<long>((end - at) / page));
        at = end;
    }
    return residency;
}

// Two 2 MB-aligned blocks of anonymous memory that ask for transparent huge pages: the first
// only read, which maps the huge zero page there where the kernel uses one, the second
// written.
ChildReport MakeReadAndWrittenBlocks() {
    void* area =
        ::mmap(nullptr, 3 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        return Failed("mmap");
    }
    const std::uint64_t aligned =
        (reinterpret_cast<std::uint64_t>(area) + kHuge - 1) & ~(kHuge - 1);
    auto* block = reinterpret_cast<char*>(aligned);
    if (::madvise(block, 2 * kHuge, MADV_HUGEPAGE) != 0) {
        return Failed("madvise");
    }
    volatile char sum = 0;
    for (std::uint64_t at = 0; at < kHuge; at += 4096) {
        sum = static_cast<char>(sum + block[at]);
    }
    for (std::uint64_t at = kHuge; at < 2 * kHuge; at += 4096) {
        block[at] = 1;
    }
    return ChildReport{aligned, nullptr, 0};
}

TEST(HugeZeroPage, HasNoMemoryOfItsOwnAsTheKernelsCountSays) {
    const std::string enabled =
        ChosenSetting(ReadAll("/sys/kernel/mm/transparent_hugepage/enabled"));
    const std::string zero = ReadAll("/sys/kernel/mm/transparent_hugepage/use_zero_page");
    if (enabled != "always" && enabled != "madvise") {
        GTEST_SKIP() << "transparent huge pages are not enabled on this machine ('" << enabled
                     << "')";
    }
    if (zero.rfind("1", 0) != 0) {
        GTEST_SKIP() << "this machine does not use the huge zero page (use_zero_page is not 1)";
    }
    const Child child(MakeReadAndWrittenBlocks);
    ASSERT_EQ(child.Failure(), "");
    const std::uint64_t block = child.Report().address;
    // Whether the kernel did map the huge zero page: present, with the file bit (it is no
    // page of anonymous memory), in every entry of the block read.
    const std::vector<std::uint64_t> entries = PagemapEntries(child.Pid(), block, kHuge);
    ASSERT_FALSE(entries.empty()) << "the child's pagemap cannot be read";
    for (const std::uint64_t entry : entries) {
        if ((entry & (kPagemapPresent | kPagemapFileOrShared)) !=
            (kPagemapPresent | kPagemapFileOrShared)) {
            GTEST_SKIP() << "the kernel did not map the huge zero page into the block read";
        }
    }
    std::string why;
    const std::vector<BYTE> residency = Residency(child.Pid(), block, 2 * kHuge, &why);
    ASSERT_FALSE(residency.empty()) << why;
    const std::size_t pages = residency.size() / 2;
    EXPECT_EQ(std::vector<BYTE>(residency.begin(), residency.begin() + pages),
              std::vector<BYTE>(pages, PAGE_RESIDENCY_NOT_PRESENT));
    EXPECT_EQ(std::vector<BYTE>(residency.begin() + pages, residency.end()),
              std::vector<BYTE>(pages, PAGE_RESIDENCY_EXCLUSIVE));
    // The kernel's count agrees: the resident pages are the written block's.
    long rss = 0;
    for (std::uint64_t start = block; start < block + 2 * kHuge;) {
        // One mapping or two, as the kernel merged them.
        const long part = SmapsField(child.Pid(), start, "Rss");
        const long size = SmapsField(child.Pid(), start, "Size");
        ASSERT_GE(part, 0);
        ASSERT_GT(size, 0);
        rss += part;
        start += static_cast<std::uint64_t>(size) * 1024;
    }
    EXPECT_EQ(rss, static_cast<long>(kHuge / 1024));
}

// An 8 MB file on a tmpfs that gives huge pages, mounted in a mount namespace of the child's
// own (a user namespace too where this user may not mount), mapped shared and written.
struct TmpfsTexts {
    std::string folder;
    std::string file;
    std::string uidMap;
    std::string gidMap;
};

ChildReport MakeHugeTmpfsMapping(const TmpfsTexts& texts) {
    if (::unshare(CLONE_NEWNS) != 0) {
        if (errno != EPERM || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return Failed("unshare");
        }
        const int setgroups = ::open("/proc/self/setgroups", O_WRONLY);
        if (setgroups < 0 || ::write(setgroups, "deny", 4) != 4) {
            return Failed("setgroups");
        }
        ::close(setgroups);
        const int uid = ::open("/proc/self/uid_map", O_WRONLY);
        const int gid = ::open("/proc/self/gid_map", O_WRONLY);
        if (uid < 0 || gid < 0 ||
            ::write(uid, texts.uidMap.data(), texts.uidMap.size()) !=
                static_cast<ssize_t>(texts.uidMap.size()) ||
            ::write(gid, texts.gidMap.data(), texts.gidMap.size()) !=
                static_cast<ssize_t>(texts.gidMap.size())) {
            return Failed("uid_map");
        }
        ::close(uid);
        ::close(gid);
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failed("making the mounts private");
    }
    if (::mount("memscape", texts.folder.c_str(), "tmpfs", 0, "huge=always,size=16m") != 0) {
        return Failed("mount");
    }
    const int fd = ::open(texts.file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, 8 * 1024 * 1024) != 0) {
        return Failed("creating the file");
    }
    void* map = ::mmap(nullptr, 8 * 1024 * 1024, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        return Failed("mmap");
    }
    std::memset(map, 0x5A, 8 * 1024 * 1024);
    return ChildReport{reinterpret_cast<std::uint64_t>(map), nullptr, 0};
}

TEST(HugePagesColumn, CountsSharedMemoryMappedInHugePages) {
    if (ChosenSetting(ReadAll("/sys/kernel/mm/transparent_hugepage/shmem_enabled")) == "deny") {
        GTEST_SKIP() << "this machine denies huge pages to shared memory (shmem_enabled)";
    }
    std::string pattern = testing::TempDir() + "memscape-huge-XXXXXX";
    char* folder = ::mkdtemp(pattern.data());
    ASSERT_NE(folder, nullptr) << std::strerror(errno);
    const TmpfsTexts texts{folder, std::string(folder) + "/shared",
                           "0 " + std::to_string(::getuid()) + " 1",
                           "0 " + std::to_string(::getgid()) + " 1"};
    std::string failure;
    long shmemPmd = -1;
    ULONGLONG column = 0;
    ULONGLONG resident = 0;
    {
        const Child child([&texts] { return MakeHugeTmpfsMapping(texts); });
        failure = child.Failure();
        if (failure.empty()) {
            const std::uint64_t start = child.Report().address;
            shmemPmd = SmapsField(child.Pid(), start, "ShmemPmdMapped");
            CProcessTable table;
            ASSERT_EQ(table.Refresh(), 0);
            CRegionTable regions;
            ASSERT_EQ(regions.Load(table, table.FindProcessRow(static_cast<DWORD>(child.Pid()))),
                      0);
            const auto row = regions.RowOfAddress(start);
            ASSERT_TRUE(row.has_value());
            ASSERT_TRUE(regions.RowRegion(*row).sized) << regions.SizesNote();
            column = regions.RowRegion(*row).sizes.hugePages;
            resident = regions.RowRegion(*row).sizes.resident;
        }
    }
    // The mount was the child's alone and ended with it: the folder is an empty one again.
    EXPECT_EQ(::rmdir(folder), 0) << std::strerror(errno);
    if (!failure.empty()) {
        GTEST_SKIP() << "a tmpfs with huge pages cannot be mounted here (" << failure << ")";
    }
    if (shmemPmd <= 0) {
        GTEST_SKIP() << "the kernel gave the tmpfs no huge pages (ShmemPmdMapped " << shmemPmd
                     << ")";
    }
    EXPECT_EQ(column, static_cast<ULONGLONG>(shmemPmd) * 1024);
    EXPECT_EQ(resident, 8u * 1024 * 1024);
}

} // namespace
