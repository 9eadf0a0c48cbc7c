/*
 * Turns a snapshot into one block of bytes and back, and moves that block to and from disk.
 * Writing puts the regions into a JSON header, followed by the read bits and hashes as raw memory
 * and a checksum over it all. Reading goes from the outside in: ReadWholeFile limits the size,
 * ParseSnapshot checks magic, version, lengths and checksum before it parses the header, and
 * ReadHeader checks the regions against the page count. Only then are the page records copied,
 * into arrays that LayOutPages sizes from those regions. Failures come back as false with a
 * sentence in why.
 */
#include "inventory/snapshot_file.h"

#include "platform/files/atomic_file.h"

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "snapshot files are written and read as the little-endian bytes of memory");

namespace {

using nlohmann::json;

constexpr char kMagic[] = "memscape snapshot\n";
// Leaves out the terminating null, which is not written: 18 bytes, so the preamble takes 18 + 4 +
// 4 = 26.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::size_t kPreambleSize = kMagicSize + 4 + 4;
// The largest file taken for a snapshot: a process of 512 GB read gives one of 1 GB.
constexpr std::size_t kFileLimit = std::size_t{1} << 30;

std::string Hex(ULONGLONG value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, static_cast<std::uint64_t>(value));
    return text;
}

// A whole 0x-prefixed hexadecimal number from the header, or an exception.
ULONGLONG ParseHex(const json& value, const char* key) {
    const std::string text = value.at(key).get<std::string>();
    ULONGLONG result = 0;
    // At most 18 characters are "0x" and 16 digits, which fill 64 bits exactly, so the shifts
    // below lose nothing. Digits are taken in lower case only, as Hex writes them.
    bool ok = text.size() > 2 && text.size() <= 18 && text[0] == '0' && text[1] == 'x';
    for (std::size_t i = 2; ok && i < text.size(); ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        ok = digit >= 0;
        // A bad digit is -1, and the mask keeps it within four bits. The result is then discarded,
        // since ok is false.
        result = result << 4 | static_cast<ULONGLONG>(digit & 15);
    }
    if (!ok) {
        // ParseSnapshot catches this and makes it part of its message, as it does with the JSON
        // library's own exceptions for absent or mistyped fields.
        throw std::invalid_argument(std::string("\"") + key + "\" is not an address: " + text);
    }
    return result;
}

bool ValidAccess(const std::string& access) {
    return access.size() == 4 && (access[0] == 'r' || access[0] == '-') &&
           (access[1] == 'w' || access[1] == '-') && (access[2] == 'x' || access[2] == '-') &&
           (access[3] == 'p' || access[3] == 's');
}

// The file holds kinds by name, so the numbers of the enum may change without harm to old files,
// but the names may not.
bool KindFromName(const std::string& name, RegionKind* kind) {
    for (int k = 0; k < kRegionKindCount; ++k) {
        if (name == RegionKindName(static_cast<RegionKind>(k))) {
            *kind = static_cast<RegionKind>(k);
            return true;
        }
    }
    return false;
}

// For people who look at the header: ReadHeader takes the time from takenAt and ignores this text.
// 0 gives 1970-01-01T00:00:00Z, and a time that gmtime_r cannot convert gives "".
std::string TimeText(std::int64_t seconds) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&at, &utc) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    return text;
}

void Append(std::string& out, const void* bytes, std::size_t size) {
    out.append(static_cast<const char*>(bytes), size);
}

template <typename T> void AppendNumber(std::string& out, T value) {
    Append(out, &value, sizeof value);
}

// Copies instead of casting the pointer, because the header can have any length and the numbers
// after it need not be aligned.
template <typename T> T NumberAt(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Needs LayOutPages to have run on the snapshot, as it reads firstPage for each region. ReadHeader
// expects these same keys, so the two change together, and a changed meaning calls for a new
// version.
json HeaderOf(const Snapshot& snapshot) {
    json regions = json::array();
    for (std::size_t r = 0; r < snapshot.regions.regions.size(); ++r) {
        const Region& region = snapshot.regions.regions[r];
        regions.push_back({{"start", Hex(region.start)},
                           {"end", Hex(region.end)},
                           {"access", region.access},
                           {"kind", RegionKindName(region.kind)},
                           {"word", region.flags},
                           {"offset", Hex(region.offset)},
                           {"inode", region.inode},
                           {"name", region.name},
                           {"read", snapshot.firstPage[r] != Snapshot::kNoPages}});
    }
    return {{"format", "memscape snapshot"},   {"version", kSnapshotFileVersion},
            {"processId", snapshot.processId}, {"program", snapshot.program},
            {"takenAt", snapshot.takenAt},     {"taken", TimeText(snapshot.takenAt)},
            {"pageSize", snapshot.pageSize},   {"userTop", Hex(snapshot.regions.userTop)},
            {"pages", snapshot.PageCount()},   {"regions", std::move(regions)}};
}

// The header's fields into snapshot, checked against each other; false with why.
bool ReadHeader(const json& header, std::uint64_t pages, Snapshot* snapshot, std::string* why) {
    // An absent format yields "" here and is refused as a foreign header, without an exception.
    if (!header.is_object() || header.value("format", "") != "memscape snapshot") {
        *why = "the header is not that of a Memscape snapshot";
        return false;
    }
    snapshot->processId = header.at("processId").get<DWORD>();
    snapshot->program = header.at("program").get<std::string>();
    snapshot->takenAt = header.at("takenAt").get<std::int64_t>();
    snapshot->pageSize = header.at("pageSize").get<DWORD>();
    snapshot->regions.userTop = ParseHex(header, "userTop");
    const ULONGLONG pageSize = snapshot->pageSize;
    // Checked before the regions, whose tests and page counts divide by it. It must be a power of
    // two from 512 bytes to 16 MB.
    if (pageSize < 512 || pageSize > (1u << 24) || !std::has_single_bit(pageSize)) {
        *why = "the page size " + std::to_string(pageSize) + " is not one of a machine";
        return false;
    }
    if (header.at("pages").get<std::uint64_t>() != pages) {
        *why = "the header and the page records disagree on the number of pages";
        return false;
    }
    const json& regions = header.at("regions");
    if (!regions.is_array()) {
        *why = "the header's regions are not a list";
        return false;
    }
    std::uint64_t readPages = 0;
    // Starts at 0, so the first region may lie anywhere.
    ULONGLONG lastEnd = 0;
    std::vector<bool> read;
    for (const json& row : regions) {
        Region region;
        region.start = ParseHex(row, "start");
        region.end = ParseHex(row, "end");
        const std::string access = row.at("access").get<std::string>();
        const std::string kind = row.at("kind").get<std::string>();
        region.flags = row.at("word").get<PageFlags>();
        region.offset = ParseHex(row, "offset");
        region.inode = row.at("inode").get<ULONGLONG>();
        region.name = row.at("name").get<std::string>();
        const std::string where = "the region at " + Hex(region.start);
        // Regions may touch, with a start equal to the last end, but not overlap or go back. The
        // comparison of snapshots relies on this order, and PageIndex on whole pages.
        if (region.start >= region.end || region.start < lastEnd || region.start % pageSize != 0 ||
            region.end % pageSize != 0) {
            *why = where + " does not follow the one before it or is not whole pages";
            return false;
        }
        if (!ValidAccess(access) || !KindFromName(kind, &region.kind)) {
            *why = where + " has an access or a kind that no region has";
            return false;
        }
        // ValidAccess has fixed the length at 4, so five bytes are the letters and their
        // terminating null.
        std::memcpy(region.access, access.c_str(), 5);
        const bool hashed = row.at("read").get<bool>();
        // LayOutPages decides by access alone which regions have page records. A flag that
        // disagreed would mean hashes laid out differently from what the file's writer recorded.
        if (hashed != SnapshotReads(region)) {
            *why = where + " is recorded as read although it cannot be, or the other way round";
            return false;
        }
        if (hashed) {
            readPages += region.Size() / pageSize;
        }
        // The sum can only grow, so the outcome is settled. Leaving the loop leads to the refusal
        // below.
        if (readPages > pages) {
            break;
        }
        lastEnd = region.end;
        snapshot->regions.regions.push_back(std::move(region));
    }
    // This equality makes the copies in ParseSnapshot fit: LayOutPages adds up the same regions
    // and arrives at the same number of pages.
    if (readPages != pages) {
        *why = "the regions hold a number of pages other than the page records";
        return false;
    }
    return true;
}

// Reads the whole file at path, refusing anything larger than limit; false with why.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes,
                   std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // Asks about the open descriptor and not the path, so the answer concerns the very file that
    // is read below, even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &status) == 0;
    if (!ok || !S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > limit) {
        *why = !ok                        ? "cannot read " + path + ": " + std::strerror(errno)
               : !S_ISREG(status.st_mode) ? path + " is not a file"
                                          : path + " is too large to be a snapshot";
        ::close(fd);
        return false;
    }
    bytes->assign(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // read may return fewer bytes than asked for, so it is repeated from where it stopped. A
    // signal that interrupts it before any data arrives is no failure.
    while (ok && done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *why = "cannot read " + path + ": " + std::strerror(errno);
            ok = false;
        }
        // A file that shrank meanwhile is judged as it is.
        done += got > 0 ? static_cast<std::size_t>(got) : 0;
        if (got == 0) {
            break;
        }
    }
    // Cuts off the zeros that were not overwritten when the file ended early. ParseSnapshot then
    // judges the shorter length.
    bytes->resize(done);
    ::close(fd);
    return ok;
}

} // namespace

std::string SerializeSnapshot(const Snapshot& snapshot) {
    const std::string header = HeaderOf(snapshot).dump();
    std::string out;
    const std::uint64_t pages = snapshot.PageCount();
    // The bytes after the header: 8 for the page count, the read bits with at most one word to
    // spare, 8 for each hash and 8 for the checksum. It only saves reallocations.
    out.reserve(kPreambleSize + header.size() + 8 + (pages / 64 + 1) * 8 + pages * 8 + 8);
    Append(out, kMagic, kMagicSize);
    AppendNumber<std::uint32_t>(out, kSnapshotFileVersion);
    AppendNumber<std::uint32_t>(out, static_cast<std::uint32_t>(header.size()));
    out += header;
    AppendNumber<std::uint64_t>(out, pages);
    Append(out, snapshot.readBits.data(), snapshot.readBits.size() * 8);
    Append(out, snapshot.hashes.data(), snapshot.hashes.size() * 8);
    // The hash is computed before AppendNumber adds to out, so it covers everything but itself,
    // just as ParseSnapshot leaves out the last 8 bytes.
    AppendNumber<std::uint64_t>(out, XXH3_64bits(out.data(), out.size()));
    return out;
}

bool ParseSnapshot(const void* data, std::size_t size, Snapshot* out, std::string* why) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < kMagicSize || std::memcmp(bytes, kMagic, kMagicSize) != 0) {
        *why = "it is not a Memscape snapshot";
        return false;
    }
    if (size < kPreambleSize) {
        *why = "the file is truncated";
        return false;
    }
    const auto version = NumberAt<std::uint32_t>(bytes + kMagicSize);
    // Comes before any other field is used, since another version may arrange the rest
    // differently.
    if (version != kSnapshotFileVersion) {
        *why = "it is a snapshot of format version " + std::to_string(version) +
               ", and this program reads version " + std::to_string(kSnapshotFileVersion);
        return false;
    }
    // The version is at byte 18, this size at 22 and the header itself at 26.
    const std::size_t headerSize = NumberAt<std::uint32_t>(bytes + kMagicSize + 4);
    const std::size_t pagesAt = kPreambleSize + headerSize;
    // After the header come at least the page count and the checksum, 8 bytes each. This also
    // keeps the subtractions below from going under zero.
    if (size < pagesAt + 16) {
        *why = "the file is truncated";
        return false;
    }
    const auto pages = NumberAt<std::uint64_t>(bytes + pagesAt);
    // Rounds up without adding 63 first, which could overflow for a huge count from the file: 130
    // pages give 2 + 1 = 3 words.
    const std::uint64_t words = pages / 64 + (pages % 64 != 0);
    // The first test bounds pages by what the file could hold, so that the multiplication in the
    // second cannot overflow. For 130 pages the records must take (3 + 130) * 8 = 1064 bytes.
    if (pages > (size - pagesAt) / 8 || size - pagesAt - 16 < (words + pages) * 8) {
        *why = "the file is truncated";
        return false;
    }
    if (size - pagesAt - 16 != (words + pages) * 8) {
        *why = "the file runs on past the end of its snapshot";
        return false;
    }
    // A match shows only that the bytes are as they were written, so the header's fields are still
    // checked one by one afterwards.
    if (XXH3_64bits(bytes, size - 8) != NumberAt<std::uint64_t>(bytes + size - 8)) {
        *why = "the file is damaged: its checksum does not match its contents";
        return false;
    }
    // The last argument turns parse exceptions off, and bad JSON comes back as a discarded value.
    const json header = json::parse(bytes + kPreambleSize, bytes + pagesAt, nullptr, false);
    if (header.is_discarded()) {
        *why = "the file's header is not JSON";
        return false;
    }
    // Filled apart from out, which is replaced only after the last check has passed.
    Snapshot snapshot;
    try {
        if (!ReadHeader(header, pages, &snapshot, why)) {
            return false;
        }
    } catch (const std::exception& e) {
        *why = std::string("the file's header lacks a field or has one of the wrong type (") +
               e.what() + ")";
        return false;
    }
    // Sizes both arrays from the regions just read, and has to come before the copies into them.
    snapshot.LayOutPages();
    std::memcpy(snapshot.readBits.data(), bytes + pagesAt + 8, words * 8);
    std::memcpy(snapshot.hashes.data(), bytes + pagesAt + 8 + words * 8, pages * 8);
    // Bits past the last page must be clear, or ReadPageCount would count them. With 70 pages the
    // second word uses bits 0 to 5, and shifting it right by 70 % 64 = 6 must leave 0.
    if (pages % 64 != 0 && snapshot.readBits.back() >> (pages % 64) != 0) {
        *why = "the file marks pages as read that it does not have";
        return false;
    }
    *out = std::move(snapshot);
    return true;
}

bool SaveSnapshotFile(const std::string& path, const Snapshot& snapshot, std::string* why) {
    const std::string bytes = SerializeSnapshot(snapshot);
    // On failure why already holds the cause, and the path is put in front of it. Mode 0600 lets
    // only the owner read and write.
    if (!WriteFileAtomically(path, bytes, why, 0600)) {
        *why = "cannot write " + path + ": " + *why;
        return false;
    }
    return true;
}

bool LoadSnapshotFile(const std::string& path, Snapshot* out, std::string* why) {
    std::string bytes;
    if (!ReadWholeFile(path, kFileLimit, &bytes, why)) {
        return false;
    }
    if (!ParseSnapshot(bytes.data(), bytes.size(), out, why)) {
        *why = path + " cannot be opened as a snapshot: " + *why;
        return false;
    }
    return true;
}
