// Snapshot files (version 1), all numbers little-endian:
//   "memscape snapshot\n"   18 bytes
//   version                 u32, 1
//   header size H           u32
//   header                  H bytes of JSON: the process, the time, the page size and the
//                           regions (README lists the keys)
//   page count N            u64, the pages of the readable regions, in address order
//   read bits               ceil(N / 64) u64 words: bit i of word i / 64 set when page i was read
//   hashes                  N u64: XXH3-64 of each page read, 0 for a page not read
//   checksum                u64: XXH3-64 of every byte before it
// A file read back is outside input: anything that does not fit is refused with a message.
#pragma once

#include "inventory/snapshot.h"

#include <cstddef>
#include <string>

constexpr std::uint32_t kSnapshotFileVersion = 1;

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
