// Addresses and sizes as every window and command writes them.
#pragma once

#include <string>

#include "platform/process/process_api.h"

// An address in full, 16 lower-case hexadecimal digits: "0x00007f0000001000".
std::string FullAddressText(ULONGLONG address);
// An offset in an address window as a person reads it: the offset alone, "0x%08x", in the
// lowest window (so that a 32-bit process reads as it always did), the whole address in any
// other.
std::string AddressText(ULONGLONG window, DWORD offset);
// A size in bytes: "16 KB" below a megabyte, "1.4 MB" from there on.
std::string SizeText(ULONGLONG bytes);
// A span of the address space, in the largest unit it fills: "41 TB", "1.5 GB", "12 KB".
std::string SpanText(ULONGLONG bytes);
