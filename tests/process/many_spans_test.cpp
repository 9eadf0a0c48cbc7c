// A read of many spans at once on real processes gives what reading each span run by run
// gives: the same bytes, the same zeros of untouched memory, the same stretches it cannot
// read, whichever way the kernel is asked; and a process that ends while it reads, or runs
// another program, is noticed.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "inventory/memory_reader.h"
#include "platform/process/linux_mapping_query.h"
#include "platform/process/linux_pagemap.h"
#include "platform/process/linux_proc.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

constexpr ULONGLONG kPage = HELPER_PAGE_SIZE;

struct Span {
    ULONGLONG address;
    SIZE_T size;
};

// n spans of size bytes, each step bytes after the one before.
std::vector<Span> Every(ULONGLONG from, std::size_t n, SIZE_T size, ULONGLONG step) {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < n; ++i) {
        spans.push_back({from + i * step, size});
    }
    return spans;
}

std::vector<Span> Joined(std::initializer_list<std::vector<Span>> parts) {
    std::vector<Span> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct Read {
    BOOL ok = FALSE;
    std::vector<BYTE> bytes;
    std::vector<PROCESS_READ_GAP> gaps;
};

// Reads the spans into buffers that hold zeros (zeroed) or a fill, the batched way or (with
// runByRun) through the services' plain way of reading each span with ReadProcessMemoryRun.
Read ReadAll(HANDLE handle, const std::vector<Span>& spans, bool zeroed, bool runByRun) {
    Read read;
    std::size_t total = 0;
    for (const Span& span : spans) {
        total += span.size;
    }
    read.bytes.assign(total, zeroed ? 0 : 0xA5);
    std::vector<PROCESS_READ_SPAN> asked;
    for (std::size_t i = 0, at = 0; i < spans.size(); at += spans[i++].size) {
        asked.push_back({spans[i].address, spans[i].size, read.bytes.data() + at});
    }
    ProcessServices& services = CurrentProcessServices();
    read.ok = runByRun
                  ? services.ProcessServices::ReadProcessMemorySpans(
                        handle, asked.data(), asked.size(), zeroed, &read.gaps)
                  : ReadProcessMemorySpans(handle, asked.data(), asked.size(), zeroed, &read.gaps);
    // What could not be read is not to be compared: it is left as it was.
    for (std::size_t i = 0, at = 0, gap = 0; i < spans.size(); at += spans[i++].size) {
        const ULONGLONG end =
            spans[i].address + std::min<ULONGLONG>(spans[i].size, ~0ULL - spans[i].address);
        for (; gap < read.gaps.size() && read.gaps[gap].Start >= spans[i].address &&
               read.gaps[gap].Start < end;
             ++gap) {
            const auto from = static_cast<std::size_t>(read.gaps[gap].Start - spans[i].address);
            const auto to = static_cast<std::size_t>(read.gaps[gap].End - spans[i].address);
            std::fill(read.bytes.begin() + static_cast<std::ptrdiff_t>(at + from),
                      read.bytes.begin() + static_cast<std::ptrdiff_t>(at + to), 0x5A);
        }
    }
    return read;
}

std::vector<std::pair<ULONGLONG, ULONGLONG>> Gaps(const Read& read) {
    std::vector<std::pair<ULONGLONG, ULONGLONG>> gaps;
    for (const PROCESS_READ_GAP& gap : read.gaps) {
        gaps.emplace_back(gap.Start, gap.End);
    }
    return gaps;
}

// Where the pages of [start, end) of the process are, by the pagemap.
std::vector<PageWhereRun> PagesInMemory(pid_t pid, ULONGLONG start, ULONGLONG end) {
    const UniqueFd pagemap = OpenProcEntry(static_cast<unsigned>(pid), "pagemap");
    std::vector<PageWhereRun> runs;
    std::uint64_t scanned = 0;
    EXPECT_TRUE(ScanPagesInMemory(pagemap.Get(), start, end, 1 << 20, &runs, &scanned));
    return runs;
}

constexpr ULONGLONG kSparseEnd = HELPER_SPARSE_BASE + (ULONGLONG{64} << 20);
constexpr ULONGLONG kUntouched = HELPER_SPARSE_BASE + HELPER_SPARSE_TOUCHED;
constexpr ULONGLONG kPastFile = HELPER_PAST_FILE_BASE + HELPER_FILE_SIZE;

struct SpansCase {
    const char* name;
    std::vector<Span> spans;
};

// The helper's regions of every kind: present, untouched, past a file's end, without access,
// apart from one another, and a page a userfaultfd holds among many small mappings.
const SpansCase* Cases(std::size_t* count) {
    static const SpansCase cases[] = {
        {"present runs apart, as hits are",
         Joined({Every(HELPER_SEARCH_WINDOW + 100, 300, 200, 20000),
                 Every(HELPER_SEARCH_WINDOW + (6 << 20) - 3000, 4, 5000, 9000)})},
        {"more runs than one read call takes", Every(HELPER_SEARCH_WINDOW + 7, 3000, 16, 1024)},
        {"untouched anonymous memory after touched",
         Joined({Every(kUntouched - 2 * kPage - 10, 1, 4 * kPage, 0),
                 Every(kUntouched + 3 * kPage + 1, 50, 300, 70000),
                 Every(kUntouched - 200, 40, 400, 8 * kPage)})},
        {"a file mapping past its file's end",
         Joined({Every(HELPER_PAST_FILE_BASE, 1, 2 * kPage, 0), Every(kPastFile - 100, 1, 200, 0),
                 Every(kPastFile + 5 * kPage, 20, 100, 3 * kPage),
                 Every(HELPER_PAST_FILE_BASE + kPage + 5, 1, 64, 0)})},
        {"unmapped gaps and pages without access between and inside spans",
         Joined({Every(HELPER_SEARCH_PAIR - 50, 1, 0x30000, 0),
                 Every(HELPER_SEARCH_PAIR + 2 * kPage + 3, 8, 100, 0x2000),
                 Every(HELPER_SEARCH_NO_ACCESS - 10, 1, 20, 0),
                 Every(HELPER_SEARCH_EXECUTE_ONLY, 1, kPage, 0)})},
        {"pages where they live: touched, untouched, forked, a shared file",
         Joined({Every(HELPER_RES_TOUCHED + 3, 24, 2000, 0x3000),
                 Every(HELPER_RES_UNTOUCHED - 100, 1, 0x30100, 0)})},
        {"a page a handler holds among many small mappings",
         Joined({Every(HELPER_HELD_PAGE - 8, 3, 16, kPage),
                 Every(HELPER_MANY_BASE + 10, 60, 100, kPage),
                 Every(HELPER_MANY_BASE, 1, 64 * kPage, 0)})},
        {"nothing, and the top and bottom of the address space",
         {{HELPER_SEARCH_WINDOW, 0}, {0, 64}, {~0ULL - 10, 100}, {HELPER_SEARCH_WINDOW, 0}}},
    };
    *count = std::size(cases);
    return cases;
}

class ManySpans : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_helper = new HelperProcess;
        if (!s_helper->Start(HelperProgram(HelperBits::k64),
                             {"--residency", "--search-region", "8", "--sparse", "64",
                              "--past-file", "4", "--mappings", "64"})) {
            s_error = s_helper->Error();
        }
    }
    static void TearDownTestSuite() {
        delete s_helper;
        s_helper = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_error.empty()) << s_error;
        m_handle = OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE,
                               static_cast<DWORD>(s_helper->Pid()));
        ASSERT_NE(m_handle, nullptr);
    }
    void TearDown() override {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
    }

    static HelperProcess* s_helper;
    static std::string s_error;
    HANDLE m_handle = nullptr;
};
HelperProcess* ManySpans::s_helper = nullptr;
std::string ManySpans::s_error;

TEST_F(ManySpans, GiveWhatReadingEachRunByRunGivesWhicheverWayTheKernelIsAsked) {
    const auto pagesBefore = PagesInMemory(s_helper->Pid(), HELPER_SPARSE_BASE, kSparseEnd);
    std::size_t count = 0;
    const SpansCase* cases = Cases(&count);
    for (const bool query : {true, false}) {
        for (const bool scan : {true, false}) {
            UseMappingQuery(query);
            UsePagemapScan(scan);
            for (std::size_t c = 0; c < count; ++c) {
                for (const bool zeroed : {false, true}) {
                    SCOPED_TRACE(std::string(cases[c].name) + (query ? "" : ", mappings listed") +
                                 (scan ? "" : ", pagemap read") + (zeroed ? ", zeroed" : ""));
                    const Read plain = ReadAll(m_handle, cases[c].spans, zeroed, true);
                    const Read batched = ReadAll(m_handle, cases[c].spans, zeroed, false);
                    ASSERT_TRUE(plain.ok);
                    ASSERT_TRUE(batched.ok);
                    EXPECT_EQ(Gaps(batched), Gaps(plain));
                    EXPECT_TRUE(batched.bytes == plain.bytes);
                }
            }
        }
    }
    UseMappingQuery(true);
    UsePagemapScan(true);
    // Untouched memory was given as zeros without a read that would have touched it.
    EXPECT_EQ(PagesInMemory(s_helper->Pid(), HELPER_SPARSE_BASE, kSparseEnd), pagesBefore);
}

TEST_F(ManySpans, SayWhatCannotBeReadAndWriteTheZerosOfUntouchedMemory) {
    // Known answers, so that the two ways cannot agree on a wrong one.
    const std::vector<Span> spans = {
        {kPastFile - 100, 200},             // the file's last bytes, then past its end
        {HELPER_SEARCH_NO_ACCESS - 10, 20}, // a gap, then a page without access
        {kUntouched - 8, 16},               // the touched pages' fill, then zeros
        {HELPER_SEARCH_WINDOW, 12},         // the text the region begins with
    };
    const Read read = ReadAll(m_handle, spans, false, false);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Gaps(read), (std::vector<std::pair<ULONGLONG, ULONGLONG>>{
                              {kPastFile, kPastFile + 100},
                              {HELPER_SEARCH_NO_ACCESS - 10, HELPER_SEARCH_NO_ACCESS},
                              {HELPER_SEARCH_NO_ACCESS, HELPER_SEARCH_NO_ACCESS + 10}}));
    const BYTE* untouched = read.bytes.data() + 220;
    const BYTE fill = static_cast<BYTE>(HELPER_SPARSE_TOUCHED / kPage - 1) % 251 + 1;
    EXPECT_EQ(std::vector<BYTE>(untouched, untouched + 16),
              (std::vector<BYTE>{fill, fill, fill, fill, fill, fill, fill, fill, 0, 0, 0, 0, 0, 0,
                                 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.bytes.data()) + 236, 12),
              HELPER_SEARCH_TEXT);
}

// A page the test pushes out to swap, where the machine has swap and lets it: it is still
// given as the process holds it, the same both ways.
TEST_F(ManySpans, GiveAPageInSwapAsTheProcessHoldsIt) {
    const ULONGLONG page = HELPER_RES_TOUCHED + kPage;
#if defined(SYS_process_madvise) && defined(MADV_PAGEOUT) && defined(SYS_pidfd_open)
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, s_helper->Pid(), 0));
    ASSERT_GE(pidfd, 0);
    const iovec range{reinterpret_cast<void*>(page), kPage};
    const long advised = ::syscall(SYS_process_madvise, pidfd, &range, 1, MADV_PAGEOUT, 0);
    ::close(pidfd);
    if (advised < 0) {
        GTEST_SKIP() << "pages of another process cannot be pushed out here: "
                     << std::strerror(errno);
    }
#endif
    const UniqueFd pagemap = OpenProcEntry(static_cast<unsigned>(s_helper->Pid()), "pagemap");
    std::uint64_t entry = 0;
    ASSERT_EQ(::pread(pagemap.Get(), &entry, sizeof entry, static_cast<off_t>(page / kPage * 8)),
              8);
    if ((entry & kPagemapSwapped) == 0) {
        GTEST_SKIP() << "the page stayed in memory: the machine has no swap to put it in";
    }
    const std::vector<Span> spans = {{page - 100, 200}, {page + 64, 64}};
    const Read plain = ReadAll(m_handle, spans, false, true);
    const Read batched = ReadAll(m_handle, spans, false, false);
    ASSERT_TRUE(batched.ok);
    EXPECT_EQ(Gaps(batched), Gaps(plain));
    EXPECT_TRUE(batched.bytes == plain.bytes);
}

// A process killed while it is read: a read under way when it ended gives nothing (never
// stretches it could not read), and the first read begun after its end does too.
TEST(ManySpansOfAnEndingProcess, AreNoticedAtOnce) {
    for (const bool reap : {true, false}) {
        SCOPED_TRACE(reap ? "reaped" : "a zombie");
        HelperProcess helper;
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--gigabyte"})) << helper.Error();
        CMemoryReader reader;
        ASSERT_EQ(reader.OpenProcessId(static_cast<DWORD>(helper.Pid())), 0);
        // A page of each written run of the gigabyte: 8,192 spans, a few reads of each batch.
        std::vector<BYTE> buffer(std::size_t{HELPER_GIGABYTE_PAGES / 2 / HELPER_GIGABYTE_RUN} *
                                 kPage);
        std::vector<PROCESS_READ_SPAN> spans;
        for (std::size_t i = 0; i * kPage < buffer.size(); ++i) {
            spans.push_back({HELPER_GIGABYTE_BASE + i * 2 * HELPER_GIGABYTE_RUN * kPage, kPage,
                             buffer.data() + i * kPage});
        }
        std::atomic<bool> reading{false};
        std::atomic<bool> killed{false};
        std::thread killer([&] {
            while (!reading) {
                std::this_thread::yield();
            }
            helper.Kill(reap);
            killed = true;
        });
        int begunAfterTheEnd = 0;
        for (;;) {
            const bool after = killed;
            std::vector<PROCESS_READ_GAP> gaps;
            reading = true;
            const bool ok = reader.ReadSpans(spans, false, &gaps);
            begunAfterTheEnd += after ? 1 : 0;
            if (!ok) {
                break;
            }
            EXPECT_TRUE(gaps.empty()) << std::hex << gaps[0].Start;
            ASSERT_EQ(begunAfterTheEnd, 0);
        }
        killer.join();
        EXPECT_TRUE(reader.Ended());
        EXPECT_LE(begunAfterTheEnd, 1);
    }
}

// Bytes of this program's own, at the same address in a child forked from it.
alignas(4096) BYTE g_block[4 * HELPER_PAGE_SIZE];

std::string ExeOf(pid_t pid) {
    char path[4096];
    const ssize_t got =
        ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : "";
}

// A child that runs another program after it was opened is not read on: the addresses it had
// hold the new program's memory, or nothing, and neither is given as its.
TEST(ManySpansOfAnEndingProcess, AreNotReadInTheProgramItRunsNext) {
    for (std::size_t i = 0; i < sizeof g_block; ++i) {
        g_block[i] = static_cast<BYTE>(i % 249 + 3);
    }
    for (const bool query : {true, false}) {
        SCOPED_TRACE(query ? "asking about an address" : "from the listed mappings");
        UseMappingQuery(query);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char byte = 0;
            if (::read(go[0], &byte, 1) == 1) {
                ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(go[0]);
        const std::string before = ExeOf(child);
        CMemoryReader reader;
        ASSERT_EQ(reader.OpenProcessId(static_cast<DWORD>(child)), 0);
        std::vector<BYTE> out(2 * HELPER_PAGE_SIZE);
        const auto at = reinterpret_cast<ULONGLONG>(g_block);
        const std::vector<PROCESS_READ_SPAN> spans = {{at + 10, 100, out.data()},
                                                      {at + 3 * kPage, kPage, out.data() + kPage}};
        std::vector<PROCESS_READ_GAP> gaps;
        ASSERT_TRUE(reader.ReadSpans(spans, false, &gaps));
        EXPECT_TRUE(gaps.empty());
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, g_block + 10));

        ASSERT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        while (ExeOf(child) == before) {
            std::this_thread::yield();
        }
        EXPECT_FALSE(reader.ReadSpans(spans, false, &gaps));
        EXPECT_TRUE(reader.Ended());
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    UseMappingQuery(true);
}

} // namespace
