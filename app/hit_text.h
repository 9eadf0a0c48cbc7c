// How a search hit is written, the same in the Find window's list and on the command line.
#pragma once

#include <string>

#include "inventory/memory_search.h"

// The address in full: "0x00007f0000001000".
std::string HitAddressText(ULONGLONG address);
// The bytes around the hit in hex, "6d 65 4d 65 ...".
std::string HitContextText(const SearchHit& hit);
