#include "inventory/snapshot_file.h"

#include "inventory/snapshot_header.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

#include <xxhash.h>

#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

static_assert(std::endian::native == std::endian::little,
              "snapshot files are written and read as the little-endian bytes of memory");

namespace {

constexpr char kMagic[] = "memscape snapshot\n";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::size_t kPreambleSize = kMagicSize + 4 + 4;
// The largest file taken for a snapshot: a process of 512 GB read gives one of 1 GB.
constexpr std::size_t kFileLimit = std::size_t{1} << 30;

void Append(std::string& out, const void* bytes, std::size_t size) {
    // An empty vector's data may be null, which no copy may be given.
    if (size != 0) {
        out.append(static_cast<const char*>(bytes), size);
    }
}

template <typename T> void AppendNumber(std::string& out, T value) {
    Append(out, &value, sizeof value);
}

template <typename T> T NumberAt(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

std::string SerializeSnapshot(const Snapshot& snapshot) {
    const std::string header = SnapshotHeaderText(snapshot);
    if (header.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("its header would be larger than 4 GB");
    }
    std::string out;
    const std::uint64_t pages = snapshot.PageCount();
    out.reserve(kPreambleSize + header.size() + 8 + (pages / 64 + 1) * 8 + pages * 8 + 8);
    Append(out, kMagic, kMagicSize);
    AppendNumber<std::uint32_t>(out, kSnapshotFileVersion);
    AppendNumber<std::uint32_t>(out, static_cast<std::uint32_t>(header.size()));
    out += header;
    AppendNumber<std::uint64_t>(out, pages);
    Append(out, snapshot.readBits.data(), snapshot.readBits.size() * 8);
    Append(out, snapshot.hashes.data(), snapshot.hashes.size() * 8);
    AppendNumber<std::uint64_t>(out, XXH3_64bits(out.data(), out.size()));
    return out;
}

namespace {

bool ParseChecked(const unsigned char* bytes, std::size_t size, Snapshot* out, std::string* why) {
    if (size < kMagicSize || std::memcmp(bytes, kMagic, kMagicSize) != 0) {
        *why = "it is not a Memscape snapshot";
        return false;
    }
    if (size < kPreambleSize) {
        *why = "the file is truncated";
        return false;
    }
    const auto version = NumberAt<std::uint32_t>(bytes + kMagicSize);
    if (version != kSnapshotFileVersion) {
        *why = "it is a snapshot of format version " + std::to_string(version) +
               ", and this program reads version " + std::to_string(kSnapshotFileVersion);
        return false;
    }
    const std::size_t headerSize = NumberAt<std::uint32_t>(bytes + kMagicSize + 4);
    const std::size_t pagesAt = kPreambleSize + headerSize;
    if (size < pagesAt + 16) {
        *why = "the file is truncated";
        return false;
    }
    const auto pages = NumberAt<std::uint64_t>(bytes + pagesAt);
    const std::uint64_t words = pages / 64 + (pages % 64 != 0);
    if (pages > (size - pagesAt) / 8 || size - pagesAt - 16 < (words + pages) * 8) {
        *why = "the file is truncated";
        return false;
    }
    if (size - pagesAt - 16 != (words + pages) * 8) {
        *why = "the file runs on past the end of its snapshot";
        return false;
    }
    if (XXH3_64bits(bytes, size - 8) != NumberAt<std::uint64_t>(bytes + size - 8)) {
        *why = "the file is damaged: its checksum does not match its contents";
        return false;
    }
    Snapshot snapshot;
    if (!ReadSnapshotHeader(bytes + kPreambleSize, headerSize, pages, &snapshot, why)) {
        return false;
    }
    snapshot.LayOutPages();
    // A snapshot without pages has no records to copy, and its vectors no storage.
    if (pages != 0) {
        std::memcpy(snapshot.readBits.data(), bytes + pagesAt + 8, words * 8);
        std::memcpy(snapshot.hashes.data(), bytes + pagesAt + 8 + words * 8, pages * 8);
    }
    if (pages % 64 != 0 && snapshot.readBits.back() >> (pages % 64) != 0) {
        *why = "the file marks pages as read that it does not have";
        return false;
    }
    *out = std::move(snapshot);
    return true;
}

} // namespace

bool ParseSnapshot(const void* data, std::size_t size, Snapshot* out, std::string* why) {
    try {
        return ParseChecked(static_cast<const unsigned char*>(data), size, out, why);
    } catch (const std::bad_alloc&) {
        *why = "there is not enough memory to open it";
    } catch (const std::exception& e) {
        *why = e.what();
    }
    return false;
}

bool SaveSnapshotFile(const std::string& path, const Snapshot& snapshot, std::string* why) {
    try {
        const std::string bytes = SerializeSnapshot(snapshot);
        if (WriteFileAtomically(path, bytes, why, 0600)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        *why = "there is not enough memory to write it";
    } catch (const std::exception& e) {
        *why = e.what();
    }
    *why = "cannot write " + path + ": " + *why;
    return false;
}

bool LoadSnapshotFile(const std::string& path, Snapshot* out, std::string* why) {
    std::string bytes;
    try {
        if (!ReadWholeFile(path, kFileLimit, "a snapshot", &bytes, why)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        *why = "there is not enough memory to open " + path;
        return false;
    }
    if (!ParseSnapshot(bytes.data(), bytes.size(), out, why)) {
        *why = path + " cannot be opened as a snapshot: " + *why;
        return false;
    }
    return true;
}
