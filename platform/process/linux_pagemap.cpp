#include "platform/process/linux_pagemap.h"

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

} // namespace

BYTE ResidencyOfEntry(std::uint64_t entry) {
    return kResidencyByBits[((entry >> 61) & 6) | ((entry >> 56) & 1)];
}

bool ReadPageResidency(int pagemapFd, std::uint64_t firstPage, DWORD pages, BYTE* out, int* error) {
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
        done += read;
        if (read == 0) {
            *error = EIO;
            std::fill(out + done, out + pages, PAGE_RESIDENCY_UNKNOWN);
            return false;
        }
    }
    return true;
}
