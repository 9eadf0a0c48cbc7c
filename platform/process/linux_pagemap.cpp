#include "platform/process/linux_pagemap.h"

#include "platform/process/linux_page_nodes.h"
#include "platform/process/process_api.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The residency by the present, swapped and exclusive bits. The kernel sets the exclusive bit
// when the page is mapped exactly once; a file's page or shared memory that another process
// maps too, and private pages that a fork left shared until one side writes, lack it. A
// table, since a gigabyte's entries mix present and absent pages without pattern.
constexpr BYTE kResidencyByBits[8] = {
    PAGE_RESIDENCY_NOT_PRESENT, PAGE_RESIDENCY_NOT_PRESENT, // neither present nor swapped
    PAGE_RESIDENCY_SWAPPED,     PAGE_RESIDENCY_SWAPPED,     // swapped
    PAGE_RESIDENCY_SHARED,      PAGE_RESIDENCY_EXCLUSIVE,   // present
    PAGE_RESIDENCY_SHARED,      PAGE_RESIDENCY_EXCLUSIVE,   // present (and swapped: never)
};

// Present, neither exclusive nor a file's: a page shared after a fork, or one with no memory
// of its own.
bool MayHaveNoMemory(std::uint64_t entry) {
    return (entry & (kPagemapPresent | kPagemapExclusive | kPagemapFileOrShared)) ==
           kPagemapPresent;
}

// Present, not exclusive, with the file bit: in private anonymous memory, where no file's
// page can be, the huge zero page.
bool MayBeHugeZero(std::uint64_t entry) {
    return (entry & (kPagemapPresent | kPagemapExclusive | kPagemapFileOrShared)) ==
           (kPagemapPresent | kPagemapFileOrShared);
}

// Of the pages of entries (from page number first) that may have no memory of their own,
// those the kernel finds none for become not present. When the kernel does not answer they
// keep what their entries say. With nodes, every page present is asked, in the same calls,
// and its status kept there (the node, or the kernel's negative errno); the others' are
// -ENOENT. The number of calls the kernel answered.
std::size_t SettlePagesWithoutMemory(pid_t pid, std::uint64_t first, const std::uint64_t* entries,
                                     DWORD count, BYTE* out, const std::vector<PageSpan>& anonymous,
                                     int* nodes) {
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t addresses[kPageNodesPerCall];
    DWORD indices[kPageNodesPerCall];
    int status[kPageNodesPerCall];
    bool settles[kPageNodesPerCall]; // the answer decides the page's residency
    std::size_t asked = 0;
    std::size_t answered = 0;
    auto ask = [&] {
        if (asked > 0 && QueryPageNodes(pid, addresses, asked, status)) {
            ++answered;
            for (std::size_t i = 0; i < asked; ++i) {
                if (status[i] == -EFAULT && settles[i]) {
                    out[indices[i]] = PAGE_RESIDENCY_NOT_PRESENT;
                }
                if (nodes != nullptr) {
                    nodes[indices[i]] = status[i];
                }
            }
        }
        asked = 0;
    };
    if (nodes != nullptr) {
        std::fill(nodes, nodes + count, -ENOENT);
    }
    // The first span that does not end before the page in hand.
    auto span =
        std::lower_bound(anonymous.begin(), anonymous.end(), first,
                         [](const PageSpan& s, std::uint64_t number) { return s.end <= number; });
    for (DWORD i = 0; i < count; ++i) {
        const std::uint64_t number = first + i;
        bool settle = MayHaveNoMemory(entries[i]);
        if (!settle && MayBeHugeZero(entries[i])) {
            while (span != anonymous.end() && span->end <= number) {
                ++span;
            }
            settle = span != anonymous.end() && span->first <= number;
        }
        if (!settle && (nodes == nullptr || (entries[i] & kPagemapPresent) == 0)) {
            continue;
        }
        settles[asked] = settle;
        addresses[asked] = number * page;
        indices[asked] = i;
        if (++asked == kPageNodesPerCall) {
            ask();
        }
    }
    ask();
    return answered;
}

// The kernel's PAGEMAP_SCAN request on a pagemap (Linux 6.7 on): the pages of a range whose
// categories match, as runs of pages with the same categories.
struct PagemapScanRegion {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t categories;
};
struct PagemapScanRequest {
    std::uint64_t size; // of this record
    std::uint64_t flags;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t walkEnd; // out: where the walk stopped
    std::uint64_t regions; // address of the PagemapScanRegion array
    std::uint64_t regionCount;
    std::uint64_t maxPages;
    std::uint64_t categoryInverted;
    std::uint64_t categoryMask;
    std::uint64_t categoryAnyOf;
    std::uint64_t returnMask;
};
static_assert(sizeof(PagemapScanRequest) == 96);
// _IOWR('f', 16, 96 bytes)
constexpr unsigned long kPagemapScan =
    (3UL << 30) | (sizeof(PagemapScanRequest) << 16) | (static_cast<unsigned long>('f') << 8) | 16;
constexpr std::uint64_t kCategoryPresent = 1 << 3;
constexpr std::uint64_t kCategorySwapped = 1 << 4;
constexpr std::uint64_t kCategoryGuard = 1 << 8; // newer kernels refuse it as unknown

// What this kernel's PAGEMAP_SCAN takes: 2 guard regions too, 1 only the rest, 0 nothing (no
// such request); -1 until the first request has learned it.
std::atomic<int> g_scanKind{-1};
std::atomic<bool> g_scanAllowed{true};

std::uint64_t PagemapPageSize() {
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Adds [start, end) to the runs, joined to the last one when it goes on from it alike.
void AddRun(std::vector<PageWhereRun>* runs, std::uint64_t start, std::uint64_t end,
            PageWhere where) {
    if (!runs->empty() && runs->back().end == start && runs->back().where == where) {
        runs->back().end = end;
    } else {
        runs->push_back({start, end, where});
    }
}

// One PAGEMAP_SCAN request after another from start; false (errno set) when the kernel
// refuses it, which ENOTTY says for a kernel without it and EINVAL for one without guards.
// With firstOnly, the walk stops at the first page it would report, which is all it reports.
bool ScanWithIoctl(int fd, std::uint64_t start, std::uint64_t end, std::size_t maxRuns,
                   bool firstOnly, bool guards, std::vector<PageWhereRun>* runs,
                   std::uint64_t* scanned) {
    constexpr std::size_t kRegions = 64;
    PagemapScanRegion regions[kRegions];
    const std::uint64_t wanted =
        kCategoryPresent | kCategorySwapped | (guards ? kCategoryGuard : 0);
    std::uint64_t at = start;
    while (at < end) {
        PagemapScanRequest request{};
        request.size = sizeof request;
        request.start = at;
        request.end = end;
        request.regions = reinterpret_cast<std::uintptr_t>(regions);
        request.regionCount = kRegions;
        request.categoryAnyOf = wanted;
        request.returnMask = wanted;
        request.maxPages = firstOnly ? 1 : 0;
        const int got = ::ioctl(fd, kPagemapScan, &request);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The walk may say it stopped below the end of a run it has reported: the highest of
        // them is how far the answer goes.
        std::uint64_t reached = std::max(request.walkEnd, at);
        for (int i = 0; i < got; ++i) {
            const PagemapScanRegion& region = regions[i];
            const std::uint64_t from = std::max(region.start, at);
            if (region.end <= from) {
                continue;
            }
            const PageWhere where =
                (region.categories & kCategoryGuard) != 0 ? PageWhere::Guard : PageWhere::InMemory;
            const bool joins =
                !runs->empty() && runs->back().end == from && runs->back().where == where;
            if (!joins && runs->size() == maxRuns) {
                *scanned = from;
                return true;
            }
            AddRun(runs, from, region.end, where);
            reached = std::max(reached, region.end);
        }
        if (firstOnly && !runs->empty()) {
            *scanned = runs->back().end;
            return true;
        }
        if (reached <= at) {
            break; // the walk made no progress: the answer ends here
        }
        at = std::min(reached, end);
    }
    *scanned = at;
    return true;
}

// The same answers from the entries, read a block at a time.
bool ScanWithReads(int fd, std::uint64_t start, std::uint64_t end, std::size_t maxRuns,
                   bool firstOnly, std::vector<PageWhereRun>* runs, std::uint64_t* scanned) {
    constexpr std::size_t kBlock = 4096;
    std::uint64_t entries[kBlock];
    const std::uint64_t page = PagemapPageSize();
    std::uint64_t at = start;
    while (at < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>((end - at) / page, kBlock));
        const ssize_t got =
            ::pread(fd, entries, want * sizeof entries[0], static_cast<off_t>(at / page * 8));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = ESRCH; // a pagemap gives nothing once its process has no memory
            }
            return false;
        }
        const std::size_t count = static_cast<std::size_t>(got) / sizeof entries[0];
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t entry = entries[i];
            const PageWhere where = (entry & kPagemapGuard) != 0 ? PageWhere::Guard
                                    : (entry & (kPagemapPresent | kPagemapSwapped)) != 0
                                        ? PageWhere::InMemory
                                        : PageWhere::Neither;
            if (where == PageWhere::Neither) {
                continue;
            }
            const std::uint64_t address = at + i * page;
            const bool joins =
                !runs->empty() && runs->back().end == address && runs->back().where == where;
            if (!joins && runs->size() == maxRuns) {
                *scanned = address;
                return true;
            }
            AddRun(runs, address, address + page, where);
            if (firstOnly) {
                *scanned = address + page;
                return true;
            }
        }
        at += count * page;
    }
    *scanned = end;
    return true;
}

} // namespace

void UsePagemapScan(bool use) {
    g_scanAllowed.store(use);
}

namespace {

bool Scan(int pagemapFd, std::uint64_t start, std::uint64_t end, std::size_t maxRuns,
          bool firstOnly, std::vector<PageWhereRun>* runs, std::uint64_t* scanned) {
    runs->clear();
    *scanned = start;
    if (start >= end || maxRuns == 0) {
        *scanned = std::max(start, end);
        return true;
    }
    if (g_scanAllowed.load()) {
        int kind = g_scanKind.load();
        if (kind < 0) {
            kind = 2;
        }
        while (kind > 0) {
            if (ScanWithIoctl(pagemapFd, start, end, maxRuns, firstOnly, kind == 2, runs,
                              scanned)) {
                g_scanKind.store(kind);
                return true;
            }
            const int error = errno;
            runs->clear();
            if (error == EINVAL && kind == 2) {
                kind = 1; // a kernel that does not know guard regions yet
            } else if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL) {
                kind = 0;
            } else {
                return false;
            }
            g_scanKind.store(kind);
        }
    }
    return ScanWithReads(pagemapFd, start, end, maxRuns, firstOnly, runs, scanned);
}

} // namespace

bool ScanPagesInMemory(int pagemapFd, std::uint64_t start, std::uint64_t end, std::size_t maxRuns,
                       std::vector<PageWhereRun>* runs, std::uint64_t* scanned) {
    return Scan(pagemapFd, start, end, maxRuns, false, runs, scanned);
}

bool FirstPageInMemory(int pagemapFd, std::uint64_t start, std::uint64_t end,
                       std::uint64_t* first) {
    std::vector<PageWhereRun> runs;
    std::uint64_t scanned = start;
    if (!Scan(pagemapFd, start, end, 1, true, &runs, &scanned)) {
        return false;
    }
    *first = runs.empty() ? std::max(scanned, start) : runs.front().start;
    return true;
}

BYTE ResidencyOfEntry(std::uint64_t entry) {
    return kResidencyByBits[((entry >> 61) & 6) | ((entry >> 56) & 1)];
}

bool ReadPageResidency(int pagemapFd, std::uint64_t firstPage, DWORD pages, BYTE* out, int* error,
                       pid_t pid, const std::vector<PageSpan>& privateAnonymous,
                       const PagemapKeep& keep) {
    // Big enough that a gigabyte takes a few reads, small enough to stay in the cache.
    constexpr DWORD kChunk = 32 * 1024;
    thread_local std::vector<std::uint64_t> buffer;
    if (keep.entries == nullptr) {
        buffer.resize(std::min(pages, kChunk));
    }
    DWORD done = 0;
    while (done < pages) {
        const DWORD want = std::min(pages - done, kChunk);
        std::uint64_t* entries = keep.entries != nullptr ? keep.entries + done : buffer.data();
        const auto offset = static_cast<off_t>((firstPage + done) * sizeof(std::uint64_t));
        const ssize_t got = ::pread(pagemapFd, entries, want * sizeof(std::uint64_t), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Nothing at all is what the kernel gives once the process has no memory left.
            *error = got < 0 ? errno : ESRCH;
            std::fill(out + done, out + pages, PAGE_RESIDENCY_UNKNOWN);
            return false;
        }
        const DWORD read = static_cast<DWORD>(got / sizeof(std::uint64_t));
        for (DWORD i = 0; i < read; ++i) {
            out[done + i] = ResidencyOfEntry(entries[i]);
        }
        const std::size_t answered = SettlePagesWithoutMemory(
            pid, firstPage + done, entries, read, out + done, privateAnonymous,
            keep.nodes != nullptr ? keep.nodes + done : nullptr);
        if (keep.nodesAnswered != nullptr) {
            *keep.nodesAnswered += answered;
        }
        done += read;
        if (read == 0) {
            *error = EIO;
            std::fill(out + done, out + pages, PAGE_RESIDENCY_UNKNOWN);
            return false;
        }
    }
    return true;
}
