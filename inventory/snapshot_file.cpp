#include "inventory/snapshot_file.h"

#include "inventory/snapshot_header.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <unistd.h>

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

// Where a snapshot's bytes are read from: memory, or a file read piece by piece as it is
// checked and parsed, so that the file is never held whole. A failure to read throws.
class Source {
public:
    explicit Source(std::uint64_t size) : m_size(size) {}
    virtual ~Source() = default;
    std::uint64_t Size() const { return m_size; }
    virtual void ReadAt(std::uint64_t offset, void* out, std::size_t size) = 0;

    template <typename T> T NumberAt(std::uint64_t offset) {
        T value;
        ReadAt(offset, &value, sizeof value);
        return value;
    }

private:
    std::uint64_t m_size;
};

class MemorySource : public Source {
public:
    MemorySource(const void* bytes, std::size_t size)
        : Source(size), m_bytes(static_cast<const char*>(bytes)) {}
    void ReadAt(std::uint64_t offset, void* out, std::size_t size) override {
        if (size != 0) {
            std::memcpy(out, m_bytes + offset, size);
        }
    }

private:
    const char* m_bytes;
};

class FileSource : public Source {
public:
    FileSource(int fd, std::uint64_t size) : Source(size), m_fd(fd) {}
    void ReadAt(std::uint64_t offset, void* out, std::size_t size) override {
        auto* into = static_cast<char*>(out);
        while (size > 0) {
            const ssize_t got = ::pread(m_fd, into, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw std::runtime_error(std::string("reading it failed: ") + std::strerror(errno));
            }
            if (got == 0) {
                throw std::runtime_error("the file became shorter while it was read");
            }
            into += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
    }

private:
    int m_fd;
};

// The checksum of every byte before the last eight, and the number of '{' in [from, to).
std::uint64_t Checksum(Source& source, std::uint64_t from, std::uint64_t to,
                       std::uint64_t* braces) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, source.Size())),
                      '\0');
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(),
                                                                         &XXH3_freeState);
    if (state == nullptr) {
        throw std::bad_alloc();
    }
    XXH3_64bits_reset(state.get());
    *braces = 0;
    const std::uint64_t end = source.Size() - 8;
    for (std::uint64_t at = 0; at < end; at += piece.size()) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
        source.ReadAt(at, piece.data(), size);
        XXH3_64bits_update(state.get(), piece.data(), size);
        const std::uint64_t low = std::max(at, from);
        const std::uint64_t high = std::min(at + size, to);
        if (low < high) {
            *braces += static_cast<std::uint64_t>(
                std::count(piece.data() + (low - at), piece.data() + (high - at), '{'));
        }
    }
    return XXH3_64bits_digest(state.get());
}

bool ParseFrom(Source& source, Snapshot* out, std::string* why) {
    const std::uint64_t size = source.Size();
    char magic[kMagicSize];
    if (size >= kMagicSize) {
        source.ReadAt(0, magic, kMagicSize);
    }
    if (size < kMagicSize || std::memcmp(magic, kMagic, kMagicSize) != 0) {
        *why = "it is not a Memscape snapshot";
        return false;
    }
    if (size < kPreambleSize) {
        *why = "the file is truncated";
        return false;
    }
    const auto version = source.NumberAt<std::uint32_t>(kMagicSize);
    if (version != kSnapshotFileVersion) {
        *why = "it is a snapshot of format version " + std::to_string(version) +
               ", and this program reads version " + std::to_string(kSnapshotFileVersion);
        return false;
    }
    const std::uint64_t headerSize = source.NumberAt<std::uint32_t>(kMagicSize + 4);
    const std::uint64_t pagesAt = kPreambleSize + headerSize;
    if (size < pagesAt + 16) {
        *why = "the file is truncated";
        return false;
    }
    const auto pages = source.NumberAt<std::uint64_t>(pagesAt);
    const std::uint64_t words = pages / 64 + (pages % 64 != 0);
    if (pages > (size - pagesAt) / 8 || size - pagesAt - 16 < (words + pages) * 8) {
        *why = "the file is truncated";
        return false;
    }
    if (size - pagesAt - 16 != (words + pages) * 8) {
        *why = "the file runs on past the end of its snapshot";
        return false;
    }
    std::uint64_t braces = 0;
    if (Checksum(source, kPreambleSize, pagesAt, &braces) !=
        source.NumberAt<std::uint64_t>(size - 8)) {
        *why = "the file is damaged: its checksum does not match its contents";
        return false;
    }
    Snapshot snapshot;
    const auto readHeader = [&](std::uint64_t offset, char* into, std::size_t count) {
        source.ReadAt(kPreambleSize + offset, into, count);
    };
    if (!ReadSnapshotHeader(readHeader, headerSize, braces, pages, &snapshot, why)) {
        return false;
    }
    snapshot.LayOutPages();
    source.ReadAt(pagesAt + 8, snapshot.readBits.data(), words * 8);
    source.ReadAt(pagesAt + 8 + words * 8, snapshot.hashes.data(), pages * 8);
    if (pages % 64 != 0 && snapshot.readBits.back() >> (pages % 64) != 0) {
        *why = "the file marks pages as read that it does not have";
        return false;
    }
    *out = std::move(snapshot);
    return true;
}

// ParseFrom, with whatever it throws as the refusal.
bool ParseCaught(Source& source, Snapshot* out, std::string* why) {
    try {
        return ParseFrom(source, out, why);
    } catch (const std::bad_alloc&) {
        *why = "there is not enough memory to open it";
    } catch (const std::exception& e) {
        *why = e.what();
    }
    return false;
}

} // namespace

bool ParseSnapshot(const void* data, std::size_t size, Snapshot* out, std::string* why) {
    MemorySource source(data, size);
    return ParseCaught(source, out, why);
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
    std::uint64_t size = 0;
    const int fd = OpenFileToRead(path, &size, why);
    if (fd < 0) {
        return false;
    }
    if (size > kFileLimit) {
        *why = path + " is too large to be a snapshot: it holds " + std::to_string(size) +
               " bytes, and at most " + std::to_string(kFileLimit) + " are taken";
        ::close(fd);
        return false;
    }
    FileSource source(fd, size);
    const bool parsed = ParseCaught(source, out, why);
    ::close(fd);
    if (!parsed) {
        *why = path + " cannot be opened as a snapshot: " + *why;
    }
    return parsed;
}
