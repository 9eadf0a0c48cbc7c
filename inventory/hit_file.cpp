#include "inventory/hit_file.h"

#include "inventory/hex_text.h"
#include "inventory/json_text.h"
#include "inventory/memory_search.h"
#include "inventory/text_columns.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const char* kCsvHeading = "address,type,bytes,value,region";
constexpr const char* kFormatName = "memscape-hits";
constexpr int kVersion = 1;

std::string AddressText(ULONGLONG address) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(address));
    return text;
}

// Collects hits as they are read, in whatever order the fields come, and checks each.
class HitCollector {
public:
    explicit HitCollector(HitList* hits) : m_hits(hits) { *hits = {}; }

    std::string SetType(std::string_view name) {
        const std::optional<ValueType> type = ValueTypeNamed(name);
        if (!type)
            return "\"" + std::string(name.substr(0, 40)) + "\" is not a type of value";
        if (m_typed && !(*type == m_hits->type))
            return "the hits are of more than one type";
        m_hits->type = *type;
        m_typed = true;
        return "";
    }

    std::string Add(std::string_view address, std::string_view bytes) {
        const std::string where = "hit " + std::to_string(m_hits->Count() + 1);
        ULONGLONG at = 0;
        if (!ParseHexAddress(address, &at))
            return where + ": \"" + std::string(address.substr(0, 40)) +
                   "\" is not an address (0x and hex digits)";
        if (m_hits->Count() == kHitListLimit)
            return "more than " + std::to_string(kHitListLimit) + " hits";
        if (!m_hits->addresses.empty() && at <= m_hits->addresses.back())
            return where + ": the addresses do not rise";
        const std::size_t before = m_hits->values.size();
        if (bytes.empty() || !AppendBytesOfHex(bytes, &m_hits->values) || bytes.size() / 2 > 4096)
            return where + ": the bytes are not hex digits, two a byte";
        const std::size_t size = m_hits->values.size() - before;
        if (m_size != 0 && size != m_size)
            return where + ": its value has " + std::to_string(size) + " bytes, not " +
                   std::to_string(m_size);
        m_size = size;
        m_hits->addresses.push_back(at);
        return "";
    }

    std::string Finish() {
        if (!m_typed)
            return "it does not say the type of its values";
        if (m_size != 0 && m_size != m_hits->type.size)
            return "its values have " + std::to_string(m_size) + " bytes, and a " +
                   ValueTypeName(m_hits->type) + " has " + std::to_string(m_hits->type.size);
        if (!m_hits->IsWellFormed() && m_hits->Count() != 0)
            return "a value runs past the top of the address space";
        return "";
    }

private:
    HitList* m_hits;
    bool m_typed = false;
    std::size_t m_size = 0;
};

// The fields of one CSV record from at on; moves at past it. False at a quote left open.
bool CsvRecord(std::string_view text, std::size_t* at, std::vector<std::string>* fields) {
    fields->clear();
    std::string field;
    bool quoted = false;
    std::size_t i = *at;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields->push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) {
            field += c;
        }
    }
    if (quoted)
        return false;
    fields->push_back(std::move(field));
    *at = i + 1;
    return true;
}

std::string ParseCsv(std::string_view text, HitList* hits) {
    HitCollector collector(hits);
    std::vector<std::string> fields;
    std::size_t at = 0;
    if (!CsvRecord(text, &at, &fields) || fields.size() != 5 ||
        fields[0] + ',' + fields[1] + ',' + fields[2] + ',' + fields[3] + ',' + fields[4] !=
            kCsvHeading)
        return std::string("its first line is not \"") + kCsvHeading + "\"";
    std::size_t line = 1;
    while (at < text.size()) {
        ++line;
        if (!CsvRecord(text, &at, &fields))
            return "line " + std::to_string(line) + ": a quoted field is not closed";
        if (fields.size() == 1 && fields[0].empty())
            continue; // an empty line
        if (fields.size() != 5)
            return "line " + std::to_string(line) + " has " + std::to_string(fields.size()) +
                   " fields, not 5";
        if (std::string refusal = collector.SetType(fields[1]); !refusal.empty())
            return "line " + std::to_string(line) + ": " + refusal;
        if (std::string refusal = collector.Add(fields[0], fields[2]); !refusal.empty())
            return "line " + std::to_string(line) + ": " + refusal;
    }
    if (hits->Count() == 0)
        return "it holds no hits";
    return collector.Finish();
}

// Reads the JSON form as it streams past, so that memory grows with the hits and not with a
// tree of the whole document.
class JsonHits : public nlohmann::json_sax<nlohmann::json> {
public:
    JsonHits(HitList* hits, HitOwner* owner) : m_collector(hits), m_owner(owner) {}

    std::string Finish() {
        if (!m_error.empty())
            return m_error;
        if (!m_sawFormat)
            return std::string("it is not a file of hits (no \"format\": \"") + kFormatName + "\")";
        if (!m_sawVersion)
            return "it does not say its version";
        return m_collector.Finish();
    }

    bool null() override { return Scalar(nullptr); }
    bool boolean(bool value) override { return Scalar(value); }
    bool number_integer(number_integer_t value) override { return Scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return Scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return Scalar(value); }
    bool string(string_t& value) override { return Scalar(value); }
    bool binary(binary_t&) override { return Fail("it holds binary data"); }

    bool start_object(std::size_t) override {
        ++m_depth;
        if (m_depth == 1)
            return true;
        if (m_depth == 3 && m_inHits) {
            m_address.reset();
            m_bytes.reset();
            return true;
        }
        return Skip();
    }
    bool end_object() override {
        if (m_depth == 3 && m_inHits && m_skip == 0) {
            if (!m_address || !m_bytes)
                return Fail("hit " + std::to_string(m_hitsSeen + 1) +
                            " lacks its address or bytes");
            ++m_hitsSeen;
            if (std::string refusal = m_collector.Add(*m_address, *m_bytes); !refusal.empty())
                return Fail(refusal);
        }
        return Leave();
    }
    bool start_array(std::size_t) override {
        ++m_depth;
        if (m_depth == 2 && m_key == "hits") {
            m_inHits = true;
            return true;
        }
        return Skip();
    }
    bool end_array() override {
        if (m_depth == 2 && m_skip == 0)
            m_inHits = false;
        return Leave();
    }
    bool key(string_t& value) override {
        m_key = value;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        return Fail("it is not JSON (from byte " + std::to_string(position) + " on)");
    }

private:
    bool Fail(std::string why) {
        if (m_error.empty())
            m_error = std::move(why);
        return false;
    }
    // A value of no interest, and what it holds.
    bool Skip() {
        if (m_depth == 1)
            return Fail("it is not a JSON object");
        ++m_skip;
        return true;
    }
    bool Leave() {
        if (m_skip > 0)
            --m_skip;
        --m_depth;
        return true;
    }

    template <typename Value> bool Scalar(const Value& value) {
        if (m_depth == 0)
            return Fail("it is not a JSON object");
        if (m_skip > 0)
            return true;
        constexpr bool isText = std::is_same_v<Value, string_t>;
        if (m_depth == 1) {
            if (m_key == "format") {
                if constexpr (isText) {
                    if (value == kFormatName) {
                        m_sawFormat = true;
                        return true;
                    }
                }
                return Fail(std::string("it is not a file of hits (its format is not \"") +
                            kFormatName + "\")");
            }
            if (m_key == "version") {
                if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) {
                    if (value == kVersion) {
                        m_sawVersion = true;
                        return true;
                    }
                }
                return Fail("it is of a version this program does not read");
            }
            if (m_key == "type") {
                if constexpr (isText) {
                    std::string refusal = m_collector.SetType(value);
                    return refusal.empty() || Fail(refusal);
                }
                return Fail("its type is not a name");
            }
            if (m_key == "pid") {
                if constexpr (std::is_integral_v<Value> && !std::is_same_v<Value, bool>) {
                    if (value > 0 && static_cast<std::uint64_t>(value) <= 0x7FFFFFFF)
                        m_owner->processId = static_cast<DWORD>(value);
                }
                return true;
            }
            if (m_key == "executable") {
                if constexpr (isText)
                    m_owner->executable = value;
            }
            return true;
        }
        if (m_depth == 3 && m_inHits) {
            if constexpr (isText) {
                if (m_key == "address")
                    m_address = value;
                else if (m_key == "bytes")
                    m_bytes = value;
            } else if (m_key == "address" || m_key == "bytes") {
                return Fail("hit " + std::to_string(m_hitsSeen + 1) + ": its " + m_key +
                            " is not a text");
            }
            return true;
        }
        if (m_depth == 2 && m_inHits)
            return Fail("a hit is not a JSON object");
        return true;
    }

    HitCollector m_collector;
    HitOwner* m_owner;
    std::string m_error;
    std::string m_key;
    int m_depth = 0;
    int m_skip = 0;
    bool m_inHits = false;
    bool m_sawFormat = false;
    bool m_sawVersion = false;
    std::size_t m_hitsSeen = 0;
    std::optional<std::string> m_address;
    std::optional<std::string> m_bytes;
};

std::string ParseJson(std::string_view text, HitList* hits, HitOwner* owner) {
    JsonHits reader(hits, owner);
    nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    std::string refusal = reader.Finish();
    if (refusal.empty() && hits->Count() == 0)
        refusal = "it holds no hits";
    return refusal;
}

} // namespace

HitFileFormat HitFileFormatFor(std::string_view path) {
    if (path.size() >= 5) {
        std::string end(path.substr(path.size() - 5));
        std::transform(end.begin(), end.end(), end.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (end == ".json")
            return HitFileFormat::Json;
    }
    return HitFileFormat::Csv;
}

std::string FormatHits(const HitList& hits, const RegionList& regions, const HitOwner& owner,
                       HitFileFormat format) {
    const std::string type = ValueTypeName(hits.type);
    if (format == HitFileFormat::Csv) {
        std::string text = std::string(kCsvHeading) + '\n';
        for (std::size_t i = 0; i < hits.Count(); ++i) {
            text += AddressText(hits.addresses[i]) + ',' + type + ',' +
                    HexOfBytes(hits.Value(i), hits.type.size) + ',' +
                    CsvField(ValueText(hits.type, hits.Value(i))) + ',' +
                    CsvField(HitRegionName(regions, hits.addresses[i])) + '\n';
        }
        return text;
    }
    nlohmann::ordered_json document;
    document["format"] = kFormatName;
    document["version"] = kVersion;
    document["pid"] = owner.processId;
    nlohmann::json executable;
    PutJsonText(executable, "executable", owner.executable);
    for (const auto& [key, value] : executable.items())
        document[key] = value;
    document["type"] = type;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < hits.Count(); ++i) {
        nlohmann::json region;
        PutJsonText(region, "region", HitRegionName(regions, hits.addresses[i]));
        nlohmann::ordered_json hit;
        hit["address"] = AddressText(hits.addresses[i]);
        hit["bytes"] = HexOfBytes(hits.Value(i), hits.type.size);
        hit["value"] = ValueText(hits.type, hits.Value(i));
        for (const auto& [key, value] : region.items())
            hit[key] = value;
        list.push_back(std::move(hit));
    }
    document["hits"] = std::move(list);
    return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

bool SaveHits(const std::string& path, const HitList& hits, const RegionList& regions,
              const HitOwner& owner, std::string* why) {
    const std::string text = FormatHits(hits, regions, owner, HitFileFormatFor(path));
    if (WriteFileAtomically(path, text, why))
        return true;
    *why = "cannot write " + path + ": " + *why;
    return false;
}

std::string ParseHits(std::string_view text, HitList* hits, HitOwner* owner) {
    *owner = {};
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    std::string refusal = first != std::string_view::npos && text[first] == '{'
                              ? ParseJson(text, hits, owner)
                              : ParseCsv(text, hits);
    if (!refusal.empty()) {
        *hits = {};
        *owner = {};
    }
    return refusal;
}

bool OpenHits(const std::string& path, HitList* hits, HitOwner* owner, std::string* why) {
    std::uint64_t size = 0;
    const int fd = OpenFileToRead(path, &size, why);
    if (fd < 0)
        return false;
    if (size > kHitFileLimit) {
        ::close(fd);
        *why = path + " is too large to be a file of hits: it holds " + std::to_string(size) +
               " bytes, and at most " + std::to_string(kHitFileLimit) + " are taken";
        return false;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(done);
    if (std::string refusal = ParseHits(text, hits, owner); !refusal.empty()) {
        *why = path + " cannot be opened as a file of hits: " + refusal;
        return false;
    }
    return true;
}
