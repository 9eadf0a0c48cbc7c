/*
 * Turns a snapshot into checksummed bytes and back, in memory or in files. Saving builds all the
 * bytes first and hands them to an atomic write. Loading reads through a Source, so memory and
 * files share one parser, which checks the magic and version, then the sizes against the bytes
 * present, then the checksum, and only then takes in the header, runs and hashes. The caller's
 * snapshot is assigned at the very end, and standard exceptions on the way become refusals.
 */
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
// 18 + 4 + 4 = 26 bytes: the magic without its terminating null, the version and the header's
// size.
constexpr std::size_t kPreambleSize = kMagicSize + 4 + 4;
constexpr std::size_t kRunSize = 4 * 8;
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

std::string SnapshotVersionsRead() {
    std::string text = "versions";
    // The separator depends on the place in the list: a range of 1 to 3 would read "versions 1, 2
    // and 3".
    for (std::uint32_t v = kSnapshotFileOldestVersion; v <= kSnapshotFileVersion; ++v) {
        text += (v == kSnapshotFileOldestVersion ? " "
                 : v == kSnapshotFileVersion     ? " and "
                                                 : ", ") +
                std::to_string(v);
    }
    return text;
}

std::string SerializeSnapshot(const Snapshot& snapshot) {
    const std::string header = SnapshotHeaderText(snapshot);
    if (header.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("its header would be larger than 4 GB");
    }
    std::string out;
    const std::uint64_t listed = snapshot.hashes.size();
    // Room for the whole file, to avoid regrowth: 24 is for the three counts, listed / 64 + 1 is
    // at least the number of bit words, and the last 8 is the checksum.
    out.reserve(kPreambleSize + header.size() + 24 + snapshot.runs.size() * kRunSize +
                (listed / 64 + 1) * 8 + listed * 8 + 8);
    Append(out, kMagic, kMagicSize);
    AppendNumber<std::uint32_t>(out, kSnapshotFileVersion);
    AppendNumber<std::uint32_t>(out, static_cast<std::uint32_t>(header.size()));
    out += header;
    AppendNumber<std::uint64_t>(out, snapshot.PageCount());
    AppendNumber<std::uint64_t>(out, snapshot.runs.size());
    for (const AlikePageRun& run : snapshot.runs) {
        AppendNumber<std::uint64_t>(out, run.first);
        AppendNumber<std::uint64_t>(out, run.count);
        AppendNumber<std::uint64_t>(out, run.hash);
        AppendNumber<std::uint64_t>(out, run.read ? 1 : 0);
    }
    AppendNumber<std::uint64_t>(out, listed);
    // readBits must hold listed / 64 words, rounded up; the parser refuses a file whose size is
    // off by even one word.
    Append(out, snapshot.readBits.data(), snapshot.readBits.size() * 8);
    Append(out, snapshot.hashes.data(), listed * 8);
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
    // Fills all size bytes or throws. The range must lie within Size(), which callers check first.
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

// Borrows the descriptor, which LoadSnapshotFile closes. pread takes its own offset and leaves the
// file's position alone.
class FileSource : public Source {
public:
    FileSource(int fd, std::uint64_t size) : Source(size), m_fd(fd) {}
    void ReadAt(std::uint64_t offset, void* out, std::size_t size) override {
        auto* into = static_cast<char*>(out);
        while (size > 0) {
            // One call may return fewer bytes than asked for, so the loop goes on from where it
            // stopped; a call interrupted by a signal is repeated.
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
    // Needs a source of at least 8 bytes, which ParseFrom makes sure of. Pieces of at most 1 MiB
    // keep memory small, and counting braces on the way saves a second pass over the header.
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
        // The part of [from, to) inside this piece: with from 26 and to 2000000, the first piece
        // counts from 26 to 1048576 and the second the rest.
        const std::uint64_t low = std::max(at, from);
        const std::uint64_t high = std::min(at + size, to);
        if (low < high) {
            *braces += static_cast<std::uint64_t>(
                std::count(piece.data() + (low - at), piece.data() + (high - at), '{'));
        }
    }
    return XXH3_64bits_digest(state.get());
}

// The order of the checks matters: each count is shown to fit before it is used to read or
// allocate, and the layout is checked before the checksum, so a file cut short is called truncated
// and not damaged. why must not be null.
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
    if (version < kSnapshotFileOldestVersion || version > kSnapshotFileVersion) {
        *why = "it is a snapshot of format version " + std::to_string(version) +
               ", and this program reads " + SnapshotVersionsRead();
        return false;
    }
    const std::uint64_t headerSize = source.NumberAt<std::uint32_t>(kMagicSize + 4);
    const std::uint64_t pagesAt = kPreambleSize + headerSize;
    // Every count is checked against the bytes left before anything is made at its size.
    const std::uint64_t counts = version == 1 ? 1 : 3;
    if (size < pagesAt + counts * 8 + 8) {
        *why = "the file is truncated";
        return false;
    }
    const auto pages = source.NumberAt<std::uint64_t>(pagesAt);
    std::uint64_t runCount = 0;
    // Version 1 has no runs and lists each page, so its one count serves as both.
    std::uint64_t listed = pages;
    std::uint64_t listedAt = pagesAt + 8;
    if (version != 1) {
        runCount = source.NumberAt<std::uint64_t>(pagesAt + 8);
        // Dividing the room left avoids a product that could overflow. With 132 bytes from pagesAt
        // on, 100 remain after the counts and the checksum, so at most 3 runs fit.
        if (runCount > (size - pagesAt - counts * 8 - 8) / kRunSize) {
            *why = "the file is truncated";
            return false;
        }
        listedAt = pagesAt + 16 + runCount * kRunSize;
        listed = source.NumberAt<std::uint64_t>(listedAt);
        listedAt += 8;
    }
    const std::uint64_t left = size - listedAt - 8;
    // Rounds up without adding 63, which could overflow: 130 listed pages take 3 words.
    const std::uint64_t words = listed / 64 + (listed % 64 != 0);
    // The first test bounds listed so that the product in the second cannot overflow. 100 listed
    // pages need (2 + 100) * 8 = 816 bytes.
    if (listed > left / 8 || left < (words + listed) * 8) {
        *why = "the file is truncated";
        return false;
    }
    if (left != (words + listed) * 8) {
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
    if (!ReadSnapshotHeader(readHeader, headerSize, braces, pages, version, &snapshot, why)) {
        return false;
    }
    snapshot.LayOutPages();
    snapshot.runs.resize(runCount);
    std::uint64_t runPages = 0;
    for (std::uint64_t r = 0; r < runCount; ++r) {
        std::uint64_t record[4];
        source.ReadAt(pagesAt + 16 + r * kRunSize, record, sizeof record);
        const std::uint64_t from =
            r == 0 ? 0 : snapshot.runs[r - 1].first + snapshot.runs[r - 1].count;
        // A run may start right where the last one ended, but not before. Its start is tested
        // against pages ahead of the subtraction, which could wrap otherwise: of 100 pages, a run
        // at 90 may hold 10.
        if (record[1] == 0 || record[0] < from || record[0] >= pages ||
            record[1] > pages - record[0]) {
            *why = "the file's runs of pages are out of order or beyond its pages";
            return false;
        }
        if (record[3] > 1 || (record[3] == 0 && record[2] != 0)) {
            *why = "the file holds a run of pages that is neither read nor unread";
            return false;
        }
        // The last field is how many pages outside the runs come before this one. After a run of 5
        // pages at 10, a run at 20 has 20 - 5 = 15 before it.
        snapshot.runs[r] = {record[0], record[1], record[2], record[3] == 1, record[0] - runPages};
        runPages += record[1];
    }
    // The runs lie apart and within pages, so runPages cannot exceed it and the subtraction cannot
    // wrap.
    if (listed > pages - runPages) {
        *why = "the file lists more pages than its runs leave";
        return false;
    }
    snapshot.readBits.resize(words);
    snapshot.hashes.resize(listed);
    source.ReadAt(listedAt, snapshot.readBits.data(), words * 8);
    source.ReadAt(listedAt + words * 8, snapshot.hashes.data(), listed * 8);
    // The spare high bits of the last word must be 0: with 70 listed pages, those from bit 6 up. A
    // multiple of 64 leaves no spare bits, and with no listed pages back() would have no element.
    if (listed % 64 != 0 && snapshot.readBits.back() >> (listed % 64) != 0) {
        *why = "the file marks pages as read that it does not have";
        return false;
    }
    *out = std::move(snapshot);
    return true;
}

// ParseFrom, with whatever it throws as the refusal.
bool ParseCaught(Source& source, Snapshot* out, std::string* why) {
    // bad_alloc is also a std::exception, so it must be caught first to get its own message.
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

// Both a failed write and a caught exception reach the last lines, where the path is put before
// the reason.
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
    // ParseCaught turns standard exceptions into false, so the descriptor is still closed when a
    // read fails or memory runs out.
    const bool parsed = ParseCaught(source, out, why);
    ::close(fd);
    if (!parsed) {
        *why = path + " cannot be opened as a snapshot: " + *why;
    }
    return parsed;
}
