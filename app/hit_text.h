// How a search and its hits are written, the same in the Find window and on the command line.
#pragma once

#include <string>

#include "inventory/memory_search.h"

// The address in full: "0x00007f0000001000".
std::string HitAddressText(ULONGLONG address);
// The hit's region as one line: its name with control characters written out.
std::string HitRegionText(const SearchHit& hit);
// The bytes around the hit in hex, "6d 65 4d 65 ...", "??" for each that could not be read.
std::string HitContextText(const SearchHit& hit);
// What a search could not read: "20 KB could not be read".
std::string UnreadableText(ULONGLONG bytes);
