#include "platform/process/maps_parser.h"

#include <charconv>
#include <optional>

namespace {

// Mappings always start and end on page boundaries, whatever the page size.
constexpr std::uint64_t kMinPageMask = 0xFFF;

// A cursor over one line; every step fails rather than run past the line's end.
class LineReader {
public:
    explicit LineReader(std::string_view line) : m_rest(line) {}

    std::optional<std::uint64_t> Number(int base) {
        std::uint64_t value = 0;
        const char* first = m_rest.data();
        const char* last = first + m_rest.size();
        auto [next, error] = std::from_chars(first, last, value, base);
        if (error != std::errc{} || next == first) {
            return std::nullopt;
        }
        m_rest.remove_prefix(static_cast<std::size_t>(next - first));
        return value;
    }

    bool Expect(char c) {
        if (m_rest.empty() || m_rest.front() != c) {
            return false;
        }
        m_rest.remove_prefix(1);
        return true;
    }

    // Reads one column character that must be either `yes` or `no`.
    std::optional<bool> Flag(char yes, char no) {
        if (m_rest.empty() || (m_rest.front() != yes && m_rest.front() != no)) {
            return std::nullopt;
        }
        const bool value = m_rest.front() == yes;
        m_rest.remove_prefix(1);
        return value;
    }

    // What is left after the padding: the path, kept whole (spaces inside and at its end
    // belong to the name).
    std::string_view Path() {
        const std::size_t start = m_rest.find_first_not_of(' ');
        return start == std::string_view::npos ? std::string_view{} : m_rest.substr(start);
    }

    // The path column is separated by at least one space, unless the line ends here.
    bool AtPathColumn() const { return m_rest.empty() || m_rest.front() == ' '; }

private:
    std::string_view m_rest;
};

} // namespace

// "start-end perms offset major:minor inode [path]", all numbers hexadecimal except the inode.
std::optional<MapsRegion> ParseMapsLine(std::string_view line) {
    LineReader reader(line);
    MapsRegion region;

    const auto start = reader.Number(16);
    if (!start || !reader.Expect('-')) {
        return std::nullopt;
    }
    const auto end = reader.Number(16);
    if (!end || !reader.Expect(' ')) {
        return std::nullopt;
    }
    const auto read = reader.Flag('r', '-');
    const auto write = reader.Flag('w', '-');
    const auto execute = reader.Flag('x', '-');
    const auto shared = reader.Flag('s', 'p');
    if (!read || !write || !execute || !shared || !reader.Expect(' ')) {
        return std::nullopt;
    }
    const auto offset = reader.Number(16);
    if (!offset || !reader.Expect(' ')) {
        return std::nullopt;
    }
    const auto major = reader.Number(16);
    if (!major || !reader.Expect(':')) {
        return std::nullopt;
    }
    const auto minor = reader.Number(16);
    if (!minor || !reader.Expect(' ') || *major > 0xFFFFFFFFu || *minor > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    const auto inode = reader.Number(10);
    if (!inode || !reader.AtPathColumn()) {
        return std::nullopt;
    }
    if (*start >= *end || (*start & kMinPageMask) != 0 || (*end & kMinPageMask) != 0) {
        return std::nullopt;
    }

    region.start = *start;
    region.end = *end;
    region.read = *read;
    region.write = *write;
    region.execute = *execute;
    region.shared = *shared;
    region.offset = *offset;
    region.deviceMajor = static_cast<std::uint32_t>(*major);
    region.deviceMinor = static_cast<std::uint32_t>(*minor);
    region.inode = *inode;
    region.path = std::string(reader.Path());
    return region;
}

std::vector<MapsRegion> ParseMaps(std::string_view text) {
    std::vector<MapsRegion> regions;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t newline = text.find('\n', position);
        if (newline == std::string_view::npos) {
            // The kernel ends every line; an unterminated one was cut short.
            break;
        }
        const std::string_view line = text.substr(position, newline - position);
        position = newline + 1;

        std::optional<MapsRegion> region = ParseMapsLine(line);
        if (!region) {
            continue;
        }
        if (!regions.empty() && region->start < regions.back().end) {
            continue;
        }
        regions.push_back(std::move(*region));
    }
    return regions;
}
