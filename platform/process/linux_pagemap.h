// Reading /proc/<pid>/pagemap: one 64-bit entry per page of the process's address space,
// turned into the residency values of process_api.h. Only the entries' flags are used (and,
// for pages they leave in doubt, the kernel's page query): the kernel hides the frame
// numbers from a reader without CAP_SYS_ADMIN, but keeps the flags.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <sys/types.h>
#include <vector>

// The flag bits of a pagemap entry.
constexpr std::uint64_t kPagemapPresent = 1ULL << 63;
constexpr std::uint64_t kPagemapSwapped = 1ULL << 62;
constexpr std::uint64_t kPagemapFileOrShared = 1ULL << 61;
constexpr std::uint64_t kPagemapExclusive = 1ULL << 56;

// The residency value of one entry.
BYTE ResidencyOfEntry(std::uint64_t entry);

// Pages [first, end) by page number.
struct PageSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Reads the entries of pages [firstPage, firstPage + pages) (page numbers, address / page
// size) from an open pagemap into one value each. False, with the rest left unknown and
// errno's value in error, when the file cannot be read whole; a process that has ended
// reads as nothing, which gives ESRCH.
//
// An entry alone does not tell a page that has memory of its own from one that has none:
// the shared zero page (a private page read but never written) and a device's pages are
// present with neither the exclusive nor the file bit, and the huge zero page (the same for
// a transparent huge page) is present with the file bit, as any page not of anonymous memory
// is. Such pages are asked of the kernel for pid, the process the pagemap belongs to, and
// those without memory of their own are not present, as the kernel's own count of resident
// memory (smaps) has them. privateAnonymous (rising) are the pages of private anonymous
// mappings, the only ones in which a page with the file bit can be the huge zero page.
bool ReadPageResidency(int pagemapFd, std::uint64_t firstPage, DWORD pages, BYTE* out, int* error,
                       pid_t pid, const std::vector<PageSpan>& privateAnonymous);
