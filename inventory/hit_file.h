// Hits kept in a file, to narrow against the process later (or against the same program run
// again): each hit's address, the type of its value and its bytes as last read, with the
// value as a person reads it and its region's name beside them. CSV or JSON, written through
// the one writer of files, read back as outside input: every field checked, the file's size
// and the number of hits bounded, anything else refused with the reason.
#pragma once

#include "inventory/hit_list.h"
#include "inventory/region_list.h"

#include <optional>
#include <string>
#include <string_view>

enum class HitFileFormat { Csv, Json };

// JSON for a name ending in ".json" (in any case), else CSV.
HitFileFormat HitFileFormatFor(std::string_view path);

// The largest file of hits that is read: about 8 million hits of CSV.
constexpr std::uint64_t kHitFileLimit = std::uint64_t{1} << 29;

// Who the hits belong to, for the heading.
struct HitOwner {
    DWORD processId = 0;
    std::string executable;
};

// The text of the file. CSV: "address,type,bytes,value,region" and a row for each hit;
// JSON: {"format": "memscape-hits", "version": 1, "pid", "executable", "type", "hits":
// [{"address", "bytes", "value", "region"}]}. Addresses as "0x" and 16 hex digits, bytes as
// hex in memory's order; names as every export writes them (CSV their bytes, JSON U+FFFD and
// the bytes in hex under "region_hex").
std::string FormatHits(const HitList& hits, const RegionList& regions, const HitOwner& owner,
                       HitFileFormat format);

// Writes the file, whole or not at all; false with the reason in *why.
bool SaveHits(const std::string& path, const HitList& hits, const RegionList& regions,
              const HitOwner& owner, std::string* why);

// Reads a file of hits (of either format, told by its first byte); false with the reason
// for a person in *why, naming the file.
bool OpenHits(const std::string& path, HitList* hits, HitOwner* owner, std::string* why);

// The same from the text itself: "" or the reason.
std::string ParseHits(std::string_view text, HitList* hits, HitOwner* owner);
