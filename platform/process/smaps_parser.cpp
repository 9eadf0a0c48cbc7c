#include "platform/process/smaps_parser.h"

#include "platform/process/maps_parser.h"

#include <charconv>
#include <limits>

namespace {

ULONGLONG SaturatingSum(ULONGLONG a, ULONGLONG b) {
    return a > std::numeric_limits<ULONGLONG>::max() - b ? std::numeric_limits<ULONGLONG>::max()
                                                         : a + b;
}

// A header begins with the mapping's start address, printed in lower-case hexadecimal;
// size lines begin with a field name in capitals.
bool HeaderLine(std::string_view line) {
    const char c = line.front();
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Where the value of a field the program shows goes, or null for the others. The memory in
// huge pages comes in several lines (transparent huge pages of anonymous memory, of shared
// memory and of files, mapped by PMD; hugetlb pages, shared and private), kept apart until
// the entry ends so that a repeated line cannot count twice.
ULONGLONG* Slot(std::string_view name, PROCESS_MAPPING_SIZES& sizes, SmapsHugeLines& huge) {
    switch (name.front()) {
    case 'R':
        return name == "Rss" ? &sizes.Rss : name == "Referenced" ? &sizes.Referenced : nullptr;
    case 'P':
        return name == "Pss"               ? &sizes.Pss
               : name == "Private_Dirty"   ? &sizes.PrivateDirty
               : name == "Private_Clean"   ? &sizes.PrivateClean
               : name == "Private_Hugetlb" ? &huge[kPrivateHugetlb]
                                           : nullptr;
    case 'S':
        return name == "Swap"             ? &sizes.Swap
               : name == "SwapPss"        ? &sizes.SwapPss
               : name == "Shared_Clean"   ? &sizes.SharedClean
               : name == "Shared_Dirty"   ? &sizes.SharedDirty
               : name == "ShmemPmdMapped" ? &huge[kShmemPmdMapped]
               : name == "Shared_Hugetlb" ? &huge[kSharedHugetlb]
                                          : nullptr;
    case 'A':
        return name == "AnonHugePages" ? &huge[kAnonHugePages]
               : name == "Anonymous"   ? &sizes.Anonymous
                                       : nullptr;
    case 'F':
        return name == "FilePmdMapped" ? &huge[kFilePmdMapped] : nullptr;
    case 'L':
        return name == "Locked" ? &sizes.Locked : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

std::size_t SmapsReader::Feed(std::string_view text) {
    std::size_t position = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', position);
        if (newline == std::string_view::npos) {
            return position;
        }
        Line(text.substr(position, newline - position));
        position = newline + 1;
    }
}

void SmapsReader::Line(std::string_view line) {
    if (line.empty()) {
        return;
    }
    if (HeaderLine(line)) {
        // A header before the last entry's VmFlags line: that entry was torn.
        m_inEntry = false;
        if (const std::optional<MapsRegion> region = ParseMapsLine(line)) {
            m_entry = Pending{};
            m_inEntry = true;
            m_entry.sizes.Start = region->start;
            m_entry.sizes.End = region->end;
        }
        return;
    }
    const std::size_t colon = line.find(':');
    if (!m_inEntry || colon == std::string_view::npos || colon == 0) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    if (name == "THPeligible") {
        // A flag, not a size: "THPeligible:    1".
        const std::string_view value = line.substr(colon + 1);
        const std::size_t digit = value.find_first_not_of(' ');
        m_entry.sizes.ThpEligible =
            digit != std::string_view::npos && value.substr(digit) == "1" ? 1 : 0;
        return;
    }
    if (name == "VmFlags") {
        PROCESS_MAPPING_SIZES whole = m_entry.sizes;
        for (const ULONGLONG part : m_entry.huge) {
            whole.HugePages = SaturatingSum(whole.HugePages, part);
        }
        std::string_view flags = line.substr(colon + 1);
        while (!flags.empty() && flags.front() == ' ') {
            flags.remove_prefix(1);
        }
        while (!flags.empty() && flags.back() == ' ') {
            flags.remove_suffix(1);
        }
        // Two letters a flag; anything longer is not the kernel's, and is cut where a flag
        // ends rather than in the spaces between.
        flags = flags.substr(0, 256);
        while (!flags.empty() && flags.back() == ' ') {
            flags.remove_suffix(1);
        }
        whole.VmFlags = std::string(flags);
        if (m_entries.empty() || m_entries.back().End <= whole.Start) {
            m_entries.push_back(whole);
        }
        m_inEntry = false;
        return;
    }
    if (ULONGLONG* slot = Slot(name, m_entry.sizes, m_entry.huge)) {
        *slot = ParseKilobytes(line.substr(colon + 1)).value_or(0);
    }
}

std::vector<PROCESS_MAPPING_SIZES> SmapsReader::Finish() {
    m_inEntry = false;
    return std::move(m_entries);
}

std::vector<PROCESS_MAPPING_SIZES> ParseSmaps(std::string_view text) {
    SmapsReader reader;
    reader.Feed(text);
    return reader.Finish();
}

std::optional<PROCESS_MAPPING_SIZES> ParseSmapsRollup(std::string_view text) {
    // The rollup has one entry and no VmFlags line: it ends with the text.
    // A text that does not end with a newline was cut short.
    if (text.empty() || text.back() != '\n') {
        return std::nullopt;
    }
    SmapsReader reader;
    // The whole text is whole lines: it ends with a newline.
    reader.Feed(text);
    reader.Feed("VmFlags:\n");
    std::vector<PROCESS_MAPPING_SIZES> entries = reader.Finish();
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries.front();
}

std::optional<ULONGLONG> ParseKilobytes(std::string_view rest) {
    const std::size_t digits = rest.find_first_not_of(' ');
    if (digits == std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(digits);
    ULONGLONG kilobytes = 0;
    const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
    if (error != std::errc{} || next == rest.data()) {
        return std::nullopt;
    }
    if (std::string_view(next, static_cast<std::size_t>(rest.data() + rest.size() - next)) !=
            " kB" ||
        kilobytes > std::numeric_limits<ULONGLONG>::max() / 1024) {
        return std::nullopt;
    }
    return kilobytes * 1024;
}
