// Cores that systemd-coredump keeps compressed (zstd, lz4 or xz), unpacked into a file of
// their own that no one else can see, so that they are read as an uncompressed core is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class CoreCompression { None, Zstd, Lz4, Xz };

// The format the bytes begin as (by their magic numbers, not the file's name).
CoreCompression CompressionOf(const unsigned char* data, std::size_t size);

// Unpacks data into a new unnamed file (O_TMPFILE in $TMPDIR or /tmp, else memory when the
// frames state their size): its descriptor and size in *unpacked, or -1 with the reason for a
// person in *error. Never writes more than the frames' stated size, when they state one.
int UnpackCore(CoreCompression format, const unsigned char* data, std::size_t size,
               std::uint64_t* unpacked, std::string* error);
