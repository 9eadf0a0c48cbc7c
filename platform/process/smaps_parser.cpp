#include "platform/process/smaps_parser.h"

#include "platform/process/maps_parser.h"

#include <charconv>
#include <limits>

namespace {

// The sizes being gathered for one entry. The huge pages come in two lines, kept apart
// until the entry ends so that a repeated line cannot count twice.
struct PendingEntry {
    PROCESS_MAPPING_SIZES sizes;
    ULONGLONG anonHuge = 0;
    ULONGLONG filePmd = 0;

    PROCESS_MAPPING_SIZES Finish() const {
        PROCESS_MAPPING_SIZES whole = sizes;
        whole.HugePages = anonHuge > std::numeric_limits<ULONGLONG>::max() - filePmd
                              ? std::numeric_limits<ULONGLONG>::max()
                              : anonHuge + filePmd;
        return whole;
    }
};

// A header begins with the mapping's start address, printed in lower-case hexadecimal;
// size lines begin with a field name in capitals.
bool HeaderLine(std::string_view line) {
    const char c = line.front();
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "Name:   1234 kB" into bytes; nothing for any other shape or a value beyond 64 bits.
std::optional<ULONGLONG> KilobyteValue(std::string_view rest) {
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

// Where the value of a field the program shows goes, or null for the others.
ULONGLONG* Slot(std::string_view name, PendingEntry& entry) {
    switch (name.front()) {
    case 'R':
        return name == "Rss" ? &entry.sizes.Rss : nullptr;
    case 'P':
        return name == "Pss"             ? &entry.sizes.Pss
               : name == "Private_Dirty" ? &entry.sizes.PrivateDirty
                                         : nullptr;
    case 'S':
        return name == "Swap" ? &entry.sizes.Swap : nullptr;
    case 'A':
        return name == "AnonHugePages" ? &entry.anonHuge : nullptr;
    case 'F':
        return name == "FilePmdMapped" ? &entry.filePmd : nullptr;
    case 'L':
        return name == "Locked" ? &entry.sizes.Locked : nullptr;
    default:
        return nullptr;
    }
}

// Reads the entries of the text; each one ends at endField, or, when that is empty, at the
// next header or the text's end.
template <typename Sink>
void ParseEntries(std::string_view text, std::string_view endField, Sink&& sink) {
    std::optional<PendingEntry> entry;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t newline = text.find('\n', position);
        if (newline == std::string_view::npos) {
            // An unterminated line was cut short, and so was its entry.
            return;
        }
        const std::string_view line = text.substr(position, newline - position);
        position = newline + 1;
        if (line.empty()) {
            continue;
        }
        if (HeaderLine(line)) {
            if (entry && endField.empty()) {
                sink(entry->Finish());
            }
            entry.reset();
            if (const std::optional<MapsRegion> region = ParseMapsLine(line)) {
                entry.emplace();
                entry->sizes.Start = region->start;
                entry->sizes.End = region->end;
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (!entry || colon == std::string_view::npos || colon == 0) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        if (name == endField) {
            sink(entry->Finish());
            entry.reset();
            continue;
        }
        if (ULONGLONG* slot = Slot(name, *entry)) {
            *slot = KilobyteValue(line.substr(colon + 1)).value_or(0);
        }
    }
    if (entry && endField.empty()) {
        sink(entry->Finish());
    }
}

} // namespace

std::vector<PROCESS_MAPPING_SIZES> ParseSmaps(std::string_view text) {
    std::vector<PROCESS_MAPPING_SIZES> entries;
    ParseEntries(text, "VmFlags", [&entries](const PROCESS_MAPPING_SIZES& sizes) {
        if (entries.empty() || entries.back().End <= sizes.Start) {
            entries.push_back(sizes);
        }
    });
    return entries;
}

std::optional<PROCESS_MAPPING_SIZES> ParseSmapsRollup(std::string_view text) {
    std::optional<PROCESS_MAPPING_SIZES> totals;
    ParseEntries(text, {}, [&totals](const PROCESS_MAPPING_SIZES& sizes) {
        if (!totals) {
            totals = sizes;
        }
    });
    return totals;
}
