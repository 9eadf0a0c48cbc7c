#include "platform/process/linux_pagemap.h"

#include "platform/process/linux_page_nodes.h"
#include "platform/process/process_api.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
// keep what their entries say.
void SettlePagesWithoutMemory(pid_t pid, std::uint64_t first, const std::uint64_t* entries,
                              DWORD count, BYTE* out, const std::vector<PageSpan>& anonymous) {
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t addresses[kPageNodesPerCall];
    DWORD indices[kPageNodesPerCall];
    int status[kPageNodesPerCall];
    std::size_t asked = 0;
    auto ask = [&] {
        if (asked > 0 && QueryPageNodes(pid, addresses, asked, status)) {
            for (std::size_t i = 0; i < asked; ++i) {
                if (status[i] == -EFAULT) {
                    out[indices[i]] = PAGE_RESIDENCY_NOT_PRESENT;
                }
            }
        }
        asked = 0;
    };
    // The first span that does not end before the page in hand.
    auto span =
        std::lower_bound(anonymous.begin(), anonymous.end(), first,
                         [](const PageSpan& s, std::uint64_t number) { return s.end <= number; });
    for (DWORD i = 0; i < count; ++i) {
        const std::uint64_t number = first + i;
        if (!MayHaveNoMemory(entries[i])) {
            if (!MayBeHugeZero(entries[i])) {
                continue;
            }
            while (span != anonymous.end() && span->end <= number) {
                ++span;
            }
            if (span == anonymous.end() || span->first > number) {
                continue;
            }
        }
        addresses[asked] = number * page;
        indices[asked] = i;
        if (++asked == kPageNodesPerCall) {
            ask();
        }
    }
    ask();
}

} // namespace

BYTE ResidencyOfEntry(std::uint64_t entry) {
    return kResidencyByBits[((entry >> 61) & 6) | ((entry >> 56) & 1)];
}

bool ReadPageResidency(int pagemapFd, std::uint64_t firstPage, DWORD pages, BYTE* out, int* error,
                       pid_t pid, const std::vector<PageSpan>& privateAnonymous) {
    // Big enough that a gigabyte takes a few reads, small enough to stay in the cache.
    constexpr DWORD kChunk = 32 * 1024;
    thread_local std::vector<std::uint64_t> entries;
    entries.resize(std::min(pages, kChunk));
    DWORD done = 0;
    while (done < pages) {
        const DWORD want = std::min(pages - done, kChunk);
        const auto offset = static_cast<off_t>((firstPage + done) * sizeof(std::uint64_t));
        const ssize_t got =
            ::pread(pagemapFd, entries.data(), want * sizeof(std::uint64_t), offset);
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
        SettlePagesWithoutMemory(pid, firstPage + done, entries.data(), read, out + done,
                                 privateAnonymous);
        done += read;
        if (read == 0) {
            *error = EIO;
            std::fill(out + done, out + pages, PAGE_RESIDENCY_UNKNOWN);
            return false;
        }
    }
    return true;
}
