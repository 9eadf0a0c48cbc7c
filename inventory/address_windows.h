// The 4 GB windows of a process's address space that hold a mapping, and what each holds in
// a few words, worked out from the process's regions.
#pragma once

#include "inventory/region_list.h"
#include "platform/process/process_api.h"

#include <string>
#include <string_view>
#include <vector>

// One 4 GB window of a process's address space that holds a mapping, and what it holds in a
// few words: the executable's file name, the other files' names, "[heap]", "[stack]", at
// most 60 characters, with ", ..." where names were left out ("libc.so.6, ld-linux-x86-64.so.2,
// [stack]"); "anonymous memory" when no mapping there has a name.
// The size of an address window, and the base of the window that holds an address: windows
// are aligned to their size, so the base is the address with its low 32 bits cleared.
constexpr ULONGLONG kAddressWindowSize = 0x100000000ULL;
constexpr ULONGLONG WindowBaseOf(ULONGLONG address) {
    return address & ~(kAddressWindowSize - 1);
}

// A process whose user space is larger than one window (any 64-bit one) is shown first in
// Whole Process; one whose address space is one window (a 32-bit one) through that window.
inline bool OpensWhole(const RegionList& list) {
    return list.userTop > kAddressWindowSize;
}

struct AddressWindow {
    ULONGLONG base;
    std::string summary;
};

// The windows below the end of user space that hold a region, rising (none when no region is
// there), each with its summary; executable is the path of the process's executable ("" when it is
// not known).
std::vector<AddressWindow> DescribeWindows(const RegionList& list, std::string_view executable);
