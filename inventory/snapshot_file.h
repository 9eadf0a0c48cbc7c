// Snapshot files, all numbers little-endian:
//   "memscape snapshot\n"   18 bytes
//   version                 u32, 2 (1 is read too)
//   header size H           u32
//   header                  H bytes of JSON: the process, the time, the page size and the
//                           regions (README lists the keys)
//   page count N            u64, the pages of the readable regions, in address order
//   run count R             u64 (not in version 1)
//   runs                    R records of 4 u64 (not in version 1): first page, page count,
//                           hash, 1 when read (0 with hash 0 when not): stretches of pages
//                           alike, rising and apart
//   listed count L          u64 (not in version 1, where it is N): the records that follow,
//                           of the pages outside the runs in page order, at most as many as
//                           there are such pages; those past L are unread
//   read bits               ceil(L / 64) u64 words: bit i of word i / 64 set when listed page
//                           i was read
//   hashes                  L u64: XXH3-64 of each listed page read, 0 for a page not read
//   checksum                u64: XXH3-64 of every byte before it
// A file read back is outside input: anything that does not fit is refused with a message.
#pragma once

#include "inventory/snapshot.h"

#include <cstddef>
#include <string>

// The version written, and the oldest read.
constexpr std::uint32_t kSnapshotFileVersion = 2;
constexpr std::uint32_t kSnapshotFileOldestVersion = 1;
// "versions 1 and 2", as a refusal names what this program reads.
std::string SnapshotVersionsRead();

// The file's bytes.
std::string SerializeSnapshot(const Snapshot& snapshot);
// A snapshot from a file's bytes: true, or false with why ("the file is truncated", ...) and
// out left as it was.
bool ParseSnapshot(const void* bytes, std::size_t size, Snapshot* out, std::string* why);

// Writes the file atomically, readable by its owner alone (its hashes tell something of the
// process's memory). False with why.
bool SaveSnapshotFile(const std::string& path, const Snapshot& snapshot, std::string* why);
// Reads and checks a file. False with why, which names the file.
bool LoadSnapshotFile(const std::string& path, Snapshot* out, std::string* why);
