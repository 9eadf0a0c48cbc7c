// The JSON header of a snapshot file: the process, the time, the page size and the regions
// (README lists the keys). Read back, it is outside input: it is parsed as a stream into the
// snapshot without building a tree of it, so that opening a file takes memory in proportion
// to its size, and every value is checked against what a snapshot can hold.
#pragma once

#include "inventory/snapshot.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The most regions a header may list, far beyond what a process is let have by default
// (vm.max_map_count, 65,530), and the longest name of a region or program: a path is at
// most 4,096 bytes and the kernel may add " (deleted)".
constexpr std::size_t kSnapshotRegionsAtMost = std::size_t{1} << 22;
constexpr std::size_t kSnapshotNameAtMost = 8192;
// The latest time a header may hold: 9999-12-31 23:59:59 UTC, the last one of four digits.
constexpr std::int64_t kSnapshotTimeAtMost = 253402300799;
// Process ids reach at most 2^22 on Linux.
constexpr std::uint64_t kSnapshotProcessIdAtMost = std::uint64_t{1} << 22;

// The header's text. Names are kept exactly: one that is not UTF-8 (a file name is any
// bytes) is written with U+FFFD for each byte that does not decode, and exactly, as
// hexadecimal digits, under the same key with "Hex" after it.
std::string SnapshotHeaderText(const Snapshot& snapshot);

// Gives size bytes of the header's text from offset into out, or throws (a failure to read).
using SnapshotHeaderRead = std::function<void(std::uint64_t offset, char* out, std::size_t size)>;

// The fields and regions of the header's text (size bytes, read in pieces through read) into
// *snapshot (not its page records), checked against pages, the number of pages the file
// records, and version, the file's format version, which the header must give too: true, or
// false with why. braces is the number of '{' in the text, which bounds the number of
// regions before they are read. Throws only what read and the memory allocator throw.
bool ReadSnapshotHeader(const SnapshotHeaderRead& read, std::uint64_t size, std::uint64_t braces,
                        std::uint64_t pages, std::uint32_t version, Snapshot* snapshot,
                        std::string* why);
