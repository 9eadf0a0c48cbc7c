/*
 * Writes a snapshot's description as one JSON object and reads such an object back as a stream. On
 * reading, the text is fetched piece by piece and fed to the library's event parser, whose events
 * fill a fixed set of slots: a region joins the snapshot when its object closes, while the
 * top-level values wait in their slots. Once the text has parsed to its end, those values are
 * checked, then the regions' order and page totals. Refusals come as false with a stored text or
 * as exceptions, which the entry point turns into the caller's message. A refused header can leave
 * the snapshot partly filled.
 */
#include "inventory/snapshot_header.h"

#include "platform/process/core_processes.h"

#include "inventory/hex_text.h"
#include "inventory/name_text.h"
#include "inventory/snapshot_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

using nlohmann::json;

// A value of the header that no snapshot holds; its text is the refusal.
struct OutOfRange : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The longest result is "0x", 16 digits and the terminator, 19 bytes, so the buffer cannot cut a
// value short. 4096 gives "0x1000".
std::string Hex(ULONGLONG value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, static_cast<std::uint64_t>(value));
    return text;
}

// A name under key into object: as it is when it is UTF-8, else shown with U+FFFD for each
// byte that does not decode (the library's "replace" on writing) and kept exactly as hex.
void PutName(json& object, const char* key, const std::string& name) {
    // Bytes that are not UTF-8 may sit in the JSON value for now; they are replaced only when the
    // header is dumped.
    object[key] = name;
    // The extra key appears only when it is needed, and Name prefers it on reading, so the
    // replaced text is there just to be looked at.
    if (!IsUtf8(name)) {
        object[std::string(key) + "Hex"] = HexOfBytes(name);
    }
}

// Second 0 gives "1970-01-01T00:00:00Z". A time that gmtime_r cannot break down gives an empty
// text rather than an error.
std::string TimeText(std::int64_t seconds) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&at, &utc) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    return text;
}

// Exactly four characters, such as "r-xp". The length is tested first, so the indexing stays
// inside the text, and AddRegion relies on it when it copies the characters.
bool ValidAccess(const std::string& access) {
    return access.size() == 4 && (access[0] == 'r' || access[0] == '-') &&
           (access[1] == 'w' || access[1] == '-') && (access[2] == 'x' || access[2] == '-') &&
           (access[3] == 'p' || access[3] == 's');
}

// Finds the kind by trying the name of each one, the same names the writer puts out. When none
// matches, *kind is left as it was.
bool KindFromName(const std::string& name, RegionKind* kind) {
    for (int k = 0; k < kRegionKindCount; ++k) {
        if (name == RegionKindName(static_cast<RegionKind>(k))) {
            *kind = static_cast<RegionKind>(k);
            return true;
        }
    }
    return false;
}

// The values of one object's known keys as the parser meets them; values of other keys are
// passed over unkept, so that no header can make memory grow by what it adds.
template <std::size_t N> class Fields {
public:
    // The keys are held by reference, so the array must outlive this object; the two arrays used
    // here are constants that last as long as the program.
    explicit Fields(const std::array<const char*, N>& keys) : m_keys(keys) { Clear(); }

    // A discarded value marks a key that has not been met. No parsed value is of that type, so a
    // key given as null still counts as present.
    void Clear() { m_values.fill(json(json::value_t::discarded)); }
    // The slot of a key, or null for a key not kept.
    json* Slot(const std::string& key) {
        // The pointer returned stays good for the life of the object: the slots are a fixed array,
        // and Clear refills them in place.
        for (std::size_t i = 0; i < N; ++i) {
            if (key == m_keys[i]) {
                return &m_values[i];
            }
        }
        return nullptr;
    }
    bool Has(std::size_t i) const { return !m_values[i].is_discarded(); }
    // The value of key i, or an exception naming the key that is missing.
    const json& At(std::size_t i) const {
        // The exception is a std::logic_error, which ReadSnapshotHeader reports as a lacking
        // field.
        if (!Has(i)) {
            throw std::out_of_range(std::string("no \"") + m_keys[i] + "\"");
        }
        return m_values[i];
    }
    const char* Key(std::size_t i) const { return m_keys[i]; }

private:
    const std::array<const char*, N>& m_keys;
    std::array<json, N> m_values;
};

// The enumerators index kTopNames, so both must keep the same order, and the last one is their
// count. "regions" has no slot because HeaderReader handles it itself.
enum TopKey {
    kFormat,
    kVersion,
    kProcessId,
    kProgram,
    kProgramHex,
    kTakenAt,
    kPageSize,
    kUserTop,
    kPages,
    kTopKeys
};
// A name too many does not compile, but one too few leaves a null pointer at the end, which Slot
// would then compare with a string. Add the enumerator and the name together.
constexpr std::array<const char*, kTopKeys> kTopNames = {"format",   "version",    "processId",
                                                         "program",  "programHex", "takenAt",
                                                         "pageSize", "userTop",    "pages"};
// Paired with kRegionNames by position in the same way.
enum RegionKey {
    kStart,
    kEnd,
    kAccess,
    kKind,
    kWord,
    kOffset,
    kInode,
    kName,
    kNameHex,
    kRead,
    kRegionKeys
};
constexpr std::array<const char*, kRegionKeys> kRegionNames = {
    "start", "end", "access", "kind", "word", "offset", "inode", "name", "nameHex", "read"};

// A whole number from low to high, or an exception that says what the header holds instead.
template <std::size_t N>
std::uint64_t WholeNumber(const Fields<N>& fields, std::size_t key, std::uint64_t low,
                          std::uint64_t high) {
    const json& value = fields.At(key);
    // A value of another type is an ill-formed header and goes out as std::invalid_argument; a
    // number outside the limits goes out as OutOfRange below, whose text reaches the caller
    // unchanged.
    if (!value.is_number()) {
        throw std::invalid_argument(std::string("\"") + fields.Key(key) + "\" is not a number");
    }
    // The library keeps non-negative integers unsigned; anything else is out of range.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < low ||
        value.get<std::uint64_t>() > high) {
        // With limits 512 and 16777216, a "pageSize" of 100 gives: its "pageSize" is 100, and it
        // must be a whole number from 512 to 16777216. -1 and 4096.0 end here too, since neither
        // is kept as unsigned.
        throw OutOfRange(std::string("its \"") + fields.Key(key) + "\" is " + value.dump() +
                         ", and it must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    }
    return value.get<std::uint64_t>();
}

// A value that is not a string makes the library throw its own type error, which
// ReadSnapshotHeader catches separately.
template <std::size_t N> std::string Text(const Fields<N>& fields, std::size_t key) {
    return fields.At(key).template get<std::string>();
}

// A whole 0x-prefixed hexadecimal number, or an exception.
template <std::size_t N> ULONGLONG Address(const Fields<N>& fields, std::size_t key) {
    const std::string text = Text(fields, key);
    ULONGLONG result = 0;
    if (!ParseHexAddress(text, &result)) {
        throw std::invalid_argument(std::string("\"") + fields.Key(key) +
                                    "\" is not an address: " + text);
    }
    return result;
}

// A name kept by PutName, no longer than a name can be.
template <std::size_t N>
std::string Name(const Fields<N>& fields, std::size_t key, std::size_t hexKey,
                 const std::string& where) {
    std::string name;
    // When the hex key is present it alone decides the name, and the plain key is neither read nor
    // required.
    if (!fields.Has(hexKey)) {
        name = Text(fields, key);
    } else {
        if (!AppendBytesOfHex(Text(fields, hexKey), &name)) {
            throw std::invalid_argument(std::string("\"") + fields.Key(hexKey) +
                                        "\" is not hexadecimal digits");
        }
    }
    // The limit applies to the decoded bytes, so the hex text itself may be longer. A name of 8192
    // bytes passes and one of 8193 is refused.
    if (name.size() > kSnapshotNameAtMost) {
        throw OutOfRange(where + " has a name of " + std::to_string(name.size()) +
                         " bytes, longer than any path (at most " +
                         std::to_string(kSnapshotNameAtMost) + ")");
    }
    return name;
}

// Receives the header from the JSON library's event parser. The top object's known values
// are kept; each object of "regions" becomes a region as soon as it ends.
class HeaderReader {
public:
    // Regions are appended to those the snapshot already has, while CheckHeader pairs them with
    // the read flags by index, so both lists must come in empty.
    HeaderReader(std::size_t regionsExpected, Snapshot* snapshot, std::vector<bool>* read)
        : m_top(kTopNames), m_row(kRegionNames), m_snapshot(snapshot), m_read(read) {
        // The count sets only the capacity: a wrong one costs memory or a reallocation, not a
        // wrong result.
        m_snapshot->regions.regions.reserve(regionsExpected);
        m_read->reserve(regionsExpected);
    }

    // Set when the list opens, so an empty list can be told from a missing one.
    bool SawRegions() const { return m_sawRegions; }
    const std::string& Refusal() const { return m_refusal; }
    const Fields<kTopKeys>& Top() const { return m_top; }

    // The parser calls these members by name. Returning false from one stops the parse and makes
    // sax_parse return false.
    bool null() { return Scalar(json(nullptr)); }
    bool boolean(bool value) { return Scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return Scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return Scalar(json(value)); }
    bool number_float(json::number_float_t value, const std::string&) {
        return Scalar(json(value));
    }
    bool string(std::string& value) { return Scalar(json(std::move(value))); }
    // JSON text has no binary values, but the library requires the member.
    bool binary(json::binary_t&) { return Scalar(json(nullptr)); }
    // Keys inside a passed-over value are ignored even when spelled like a known one. A known key
    // given twice uses the same slot, so its last value wins. "regions" has a meaning only in the
    // top object; within a region it is one more unknown key.
    bool key(std::string& key) {
        if (m_skipping == 0) {
            m_slot = m_place == Place::Top ? m_top.Slot(key) : m_row.Slot(key);
            m_regionsNext = m_place == Place::Top && key == "regions";
        }
        return true;
    }
    bool start_object(std::size_t) {
        // An object is expected in two places, as the whole text and as an element of the region
        // list. Anywhere else it is a value to pass over.
        if (m_skipping > 0 || (m_place != Place::Outside && m_place != Place::Regions)) {
            return Nested();
        }
        if (m_place == Place::Outside) {
            m_place = Place::Top;
            return true;
        }
        // Tested before the region is read: with 4194304 regions already kept, the opening brace
        // of the next one ends the parse.
        if (m_snapshot->regions.regions.size() >= kSnapshotRegionsAtMost) {
            return Refuse("the header lists more than " + std::to_string(kSnapshotRegionsAtMost) +
                          " regions, more than this program takes");
        }
        // Without this, a key missing from this region would silently take the value of the region
        // before it.
        m_row.Clear();
        m_place = Place::Region;
        return true;
    }
    bool end_object() {
        if (m_skipping > 0) {
            --m_skipping;
            return true;
        }
        if (m_place == Place::Region) {
            // This may throw; the exception passes through the parser and ends the whole read.
            AddRegion();
            m_place = Place::Regions;
        } else {
            m_place = Place::Done;
        }
        return true;
    }
    bool start_array(std::size_t) {
        if (m_skipping == 0 && m_place == Place::Top && m_regionsNext) {
            // Other repeated keys just overwrite their slot, but a second list would be appended
            // to the first.
            if (m_sawRegions) {
                return Refuse("the header lists its regions twice");
            }
            m_sawRegions = true;
            m_place = Place::Regions;
            return true;
        }
        // A list directly inside the list of regions, as in [[...]], is refused rather than passed
        // over.
        if (m_skipping == 0 && m_place == Place::Regions) {
            return Refuse("the header's regions are not a list of objects");
        }
        return Nested();
    }
    bool end_array() {
        // Every array but the list of regions was counted by Nested, so with nothing being skipped
        // the one that closes is that list.
        if (m_skipping > 0) {
            --m_skipping;
        } else {
            m_place = Place::Top;
        }
        return true;
    }
    // No refusal is stored here, and the empty text is how ReadSnapshotHeader knows that the text
    // was not JSON.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // Goes from Outside to Top, to Regions, back and forth between Regions and Region, back to Top
    // and at last to Done. Values being passed over do not change it; m_skipping follows those.
    enum class Place { Outside, Top, Regions, Region, Done };

    bool Refuse(std::string text) {
        m_refusal = std::move(text);
        return false;
    }
    // A value at the point where the parser is.
    bool Scalar(json value) {
        if (m_skipping > 0) {
            return true;
        }
        switch (m_place) {
        case Place::Outside:
            return Refuse("the header is not that of a Memscape snapshot");
        case Place::Regions:
            return Refuse("the header's regions are not a list of objects");
        case Place::Top:
            // The key was "regions", and a plain value came where the list must open.
            if (m_regionsNext) {
                return Refuse("the header's regions are not a list");
            }
            [[fallthrough]];
        // Inside a region, or in the top object after a key other than "regions". A null slot
        // means the key is unknown, and its value is dropped.
        default:
            if (m_slot != nullptr) {
                *m_slot = std::move(value);
            }
            return true;
        }
    }
    // An object or array where the header has none: a known key takes a value of the wrong
    // type, whose contents are passed over.
    bool Nested() {
        // Only the outermost opening of a passed-over value is judged and marked; whatever opens
        // within it just deepens the count.
        if (m_skipping == 0) {
            if (m_place == Place::Outside) {
                return Refuse("the header is not that of a Memscape snapshot");
            }
            if (m_place == Place::Top && m_regionsNext) {
                return Refuse("the header's regions are not a list");
            }
            // The empty array stands for a value of the wrong type, so that the later reading of
            // this key fails on its type instead of calling the key missing.
            if (m_slot != nullptr) {
                *m_slot = json::array();
            }
        }
        // Each closing event counts down again: for {"a": [1]} under an unknown key the count goes
        // 1, 2, 1, 0, and parsing goes on with the next key.
        ++m_skipping;
        return true;
    }
    // Turns the slots of the finished region into a Region. An exception may leave at any step, so
    // nothing is added to either list before all values have passed.
    void AddRegion() {
        Region region;
        // Read first because the refusals below name the region by its start.
        region.start = Address(m_row, kStart);
        const std::string where = "the region at " + Hex(region.start);
        region.end = Address(m_row, kEnd);
        const std::string access = Text(m_row, kAccess);
        const std::string kind = Text(m_row, kKind);
        // The limit is the largest value of PageFlags, so the cast loses no bits.
        region.flags = static_cast<PageFlags>(
            WholeNumber(m_row, kWord, 0, std::numeric_limits<PageFlags>::max()));
        region.offset = Address(m_row, kOffset);
        region.inode = WholeNumber(m_row, kInode, 0, std::numeric_limits<ULONGLONG>::max());
        region.name = Name(m_row, kName, kNameHex, where);
        if (!ValidAccess(access) || !KindFromName(kind, &region.kind)) {
            throw OutOfRange(where + " has an access or a kind that no region has");
        }
        // Four characters and the terminator; ValidAccess has just made sure of that length.
        std::memcpy(region.access, access.c_str(), 5);
        // A "read" that is not a boolean throws before either list grows, so flag r always belongs
        // to region r.
        m_read->push_back(m_row.At(kRead).get<bool>());
        m_snapshot->regions.regions.push_back(std::move(region));
    }

    Fields<kTopKeys> m_top;
    Fields<kRegionKeys> m_row;
    Snapshot* m_snapshot;
    std::vector<bool>* m_read;
    Place m_place = Place::Outside;
    int m_skipping = 0;     // objects and arrays open inside a value passed over
    json* m_slot = nullptr; // where the value of the last key goes
    // True from the key "regions" until the next key in the same object.
    bool m_regionsNext = false;
    bool m_sawRegions = false;
    std::string m_refusal;
};

// The header's fields, checked, and its regions checked against each other and the pages.
bool CheckHeader(const HeaderReader& reader, const std::vector<bool>& read, std::uint64_t pages,
                 std::uint32_t fileVersion, Snapshot* snapshot, std::string* why) {
    const Fields<kTopKeys>& top = reader.Top();
    // Asked before the other fields, so that JSON of some other kind is called that rather than a
    // header lacking a field.
    if (!top.Has(kFormat) || !top.At(kFormat).is_string() ||
        top.At(kFormat).get<std::string>() != "memscape snapshot") {
        *why = "the header is not that of a Memscape snapshot";
        return false;
    }
    if (!reader.SawRegions()) {
        throw std::out_of_range("no \"regions\"");
    }
    // Compared before the remaining top-level fields, so a header of another version is refused
    // for its version and not for a field it may lack.
    const json& version = top.At(kVersion);
    if (!version.is_number_unsigned() ||
        version.get<std::uint64_t>() < kSnapshotFileOldestVersion ||
        version.get<std::uint64_t>() > kSnapshotFileVersion) {
        *why = "its header is of format version " + version.dump() + ", and this program reads " +
               SnapshotVersionsRead();
        return false;
    }
    if (version.get<std::uint64_t>() != fileVersion) {
        *why = "its header is of format version " + version.dump() +
               ", and its page records of version " + std::to_string(fileVersion);
        return false;
    }
    snapshot->processId =
        static_cast<DWORD>(WholeNumber(top, kProcessId, 1, kSnapshotProcessIdAtMost));
    snapshot->program = Name(top, kProgram, kProgramHex, "the program");
    snapshot->takenAt = static_cast<std::int64_t>(
        WholeNumber(top, kTakenAt, 0, static_cast<std::uint64_t>(kSnapshotTimeAtMost)));
    // The lower limit also keeps the divisions by the page size below from dividing by zero.
    const ULONGLONG pageSize = WholeNumber(top, kPageSize, 512, 1u << 24);
    snapshot->regions.userTop = Address(top, kUserTop);
    // A power of two has a single bit set: 4096 passes, while 12288, which is 8192 + 4096, is
    // within the limits but refused here.
    if (!std::has_single_bit(pageSize)) {
        *why = "the page size " + std::to_string(pageSize) + " is not one of a machine";
        return false;
    }
    snapshot->pageSize = static_cast<DWORD>(pageSize);
    if (WholeNumber(top, kPages, 0, std::numeric_limits<std::uint64_t>::max()) != pages) {
        *why = "the header and the page records disagree on the number of pages";
        return false;
    }
    std::uint64_t readPages = 0;
    ULONGLONG lastEnd = 0;
    const std::vector<Region>& regions = snapshot->regions.regions;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const Region& region = regions[r];
        const std::string where = "the region at " + Hex(region.start);
        // Regions must be non-empty, ascending and apart, though they may touch. With pages of
        // 4096 bytes, after 0x1000-0x3000 a region may start at 0x3000 but not at 0x2000. lastEnd
        // begins at 0, so the first may start anywhere on a page boundary.
        if (region.start >= region.end || region.start < lastEnd || region.start % pageSize != 0 ||
            region.end % pageSize != 0) {
            *why = where + " does not follow the one before it or is not whole pages";
            return false;
        }
        // Whether a region is read follows from the region itself, so the recorded flag must agree
        // with what SnapshotReads says.
        if (read[r] != SnapshotReads(region)) {
            *why = where + " is recorded as read although it cannot be, or the other way round";
            return false;
        }
        // Only read regions have page records: one of 0x2000 bytes adds 2 pages of 4096 bytes, an
        // unread one adds none.
        readPages += read[r] ? region.Size() / pageSize : 0;
        // The sum only grows, so the comparison after the loop is bound to fail, and the remaining
        // regions need no look.
        if (readPages > pages) {
            break;
        }
        lastEnd = region.end;
    }
    if (readPages != pages) {
        *why = "the regions hold a number of pages other than the page records";
        return false;
    }
    return true;
}

// The header's text as the JSON parser takes it, one character at a time, from pieces read
// as they are reached: the whole text is never held.
class HeaderText {
public:
    // The read function is held by reference and must outlive this object and its iterators.
    HeaderText(const SnapshotHeaderRead& read, std::uint64_t size) : m_read(read), m_size(size) {}

    // Copies share the one piece held by the HeaderText, so the text is meant to be walked once,
    // forwards; going back would read a piece again.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Iterator(HeaderText* text, std::uint64_t at) : m_text(text), m_at(at) {}
        // The reference points into the current piece and lasts only until a character outside
        // that piece is asked for.
        reference operator*() const { return m_text->At(m_at); }
        // Moves the position only; reading waits until the character is wanted, so reaching the
        // end reads nothing.
        Iterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        HeaderText* m_text;
        std::uint64_t m_at;
    };

    Iterator begin() { return Iterator(this, 0); }
    Iterator end() { return Iterator(this, m_size); }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    const char& At(std::uint64_t at) {
        // The piece starts out empty, so the first call always loads one. The position must be
        // below m_size, which holds as long as the end iterator is not dereferenced.
        if (at < m_pieceAt || at >= m_pieceAt + m_piece.size()) {
            m_pieceAt = at;
            // A text of 100000 bytes is read as a piece of 65536 and one of 34464.
            m_piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, m_size - at)));
            m_read(at, m_piece.data(), m_piece.size());
        }
        return m_piece[static_cast<std::size_t>(at - m_pieceAt)];
    }

    const SnapshotHeaderRead& m_read;
    std::uint64_t m_size;
    std::uint64_t m_pieceAt = 0;
    std::string m_piece;
};

// The fewest bytes of header text one region takes: its ten keys but "nameHex", with the
// shortest values each can have.
constexpr std::size_t kRegionTextAtLeast = 100;

} // namespace

std::string SnapshotHeaderText(const Snapshot& snapshot) {
    json regions = json::array();
    // Pages must have been laid out already: firstPage needs an entry for every region, and
    // whether it is kNoPages becomes the "read" flag.
    for (std::size_t r = 0; r < snapshot.regions.regions.size(); ++r) {
        const Region& region = snapshot.regions.regions[r];
        json row = {
            {"start", Hex(region.start)}, {"end", Hex(region.end)},
            {"access", region.access},    {"kind", RegionKindName(region.kind)},
            {"word", region.flags},       {"offset", Hex(region.offset)},
            {"inode", region.inode},      {"read", snapshot.firstPage[r] != Snapshot::kNoPages}};
        PutName(row, "name", region.name);
        regions.push_back(std::move(row));
    }
    // The library sorts the keys of an object, so the text does not follow this order; "regions"
    // comes before "version", for example. "taken" is for people and is passed over on reading.
    json header = {{"format", "memscape snapshot"},
                   {"version", kSnapshotFileVersion},
                   {"processId", RecordedProcessId(snapshot.processId)},
                   {"takenAt", snapshot.takenAt},
                   {"taken", TimeText(snapshot.takenAt)},
                   {"pageSize", snapshot.pageSize},
                   {"userTop", Hex(snapshot.regions.userTop)},
                   {"pages", snapshot.PageCount()},
                   {"regions", std::move(regions)}};
    PutName(header, "program", snapshot.program);
    // Without the replace handler the library throws on a name that is not UTF-8.
    return header.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parses first and checks afterwards, since keys may come in any order. The regions reserved are
// the least of three bounds: for 1000 bytes of text with 500 braces, 1000 / 100 + 1 = 11.
bool ReadSnapshotHeader(const SnapshotHeaderRead& read, std::uint64_t size, std::uint64_t braces,
                        std::uint64_t pages, std::uint32_t version, Snapshot* snapshot,
                        std::string* why) {
    // The list of regions is made once at its size: growing it would hold it twice over for a
    // moment. Every region opens with a brace; a brace in a name makes the count larger, but
    // never beyond what the text could hold.
    const auto expected = static_cast<std::size_t>(
        std::min<std::uint64_t>({braces, size / kRegionTextAtLeast + 1, kSnapshotRegionsAtMost}));
    std::vector<bool> readFlags;
    // Wraps messages that name only a key or a type, which would mean little to the caller alone.
    const auto lacks = [why](const std::exception& e) {
        *why = std::string("the file's header lacks a field or has one of the wrong type (") +
               e.what() + ")";
        return false;
    };
    try {
        HeaderReader reader(expected, snapshot, &readFlags);
        HeaderText text(read, size);
        // False covers both a refusal by the reader and a syntax error; anything but white space
        // after the closing brace is a syntax error too.
        if (!json::sax_parse(text.begin(), text.end(), &reader)) {
            *why = reader.Refusal().empty() ? "the file's header is not JSON" : reader.Refusal();
            return false;
        }
        return CheckHeader(reader, readFlags, pages, version, snapshot, why);
    } catch (const OutOfRange& e) {
        *why = e.what();
        // These texts are whole sentences already and are passed on as they are.
        return false;
    } catch (const nlohmann::json::exception& e) {
        // The library's exceptions do not derive from std::logic_error, so they need a handler of
        // their own.
        return lacks(e);
    } catch (const std::logic_error& e) {
        // What Fields, Address and Name throw: a missing key, a text that is no address.
        return lacks(e);
    }
}
