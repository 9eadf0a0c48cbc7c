#include "platform/process/linux_userfault_ranges.h"

#include "platform/process/linux_proc.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

struct Learned {
    bool known = false;
    std::vector<AddressRange> ranges; // rising
    // The hash of the listing of mappings the ranges were learned for.
    std::size_t listing = 0;
};

std::mutex g_mutex;
std::unordered_map<pid_t, Learned> g_learned;

bool Holds(const std::vector<AddressRange>& ranges, std::uint64_t address) {
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), address,
        [](std::uint64_t value, const AddressRange& range) { return value < range.first; });
    return after != ranges.begin() && address < std::prev(after)->second;
}

// "um": missing pages are the handler's; "ui": minor faults are. Write protection ("uw")
// holds up writes only, never a read.
bool HeldFlags(std::string_view flags) {
    while (!flags.empty()) {
        const std::size_t begin = flags.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            break;
        }
        flags.remove_prefix(begin);
        const std::string_view flag = flags.substr(0, flags.find(' '));
        if (flag == "um" || flag == "ui") {
            return true;
        }
        flags.remove_prefix(flag.size());
    }
    return false;
}

} // namespace

namespace {

// The mapping that a record's line at position belongs to: the nearest line at or before it
// that is a maps line, "start-end perms ...". False when there is none.
bool RecordMapping(std::string_view text, std::size_t position, AddressRange* mapping) {
    for (;;) {
        const std::size_t begin = position == 0 ? 0 : text.rfind('\n', position - 1) + 1;
        const std::string_view line = text.substr(begin, text.find('\n', begin) - begin);
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        const char* first = line.data();
        const char* last = first + line.size();
        const auto [dash, startError] = std::from_chars(first, last, start, 16);
        if (startError == std::errc{} && dash != last && *dash == '-') {
            const auto [space, endError] = std::from_chars(dash + 1, last, end, 16);
            if (endError == std::errc{} && space != last && *space == ' ') {
                *mapping = {start, end};
                return start < end;
            }
        }
        if (begin == 0) {
            return false;
        }
        position = begin - 1;
    }
}

} // namespace

std::vector<AddressRange> UserfaultRanges(const char* smaps, std::size_t length) {
    // Tens of megabytes on a process with many mappings, of which a handler holds few: only
    // the VmFlags lines are read, and the mapping is looked up for those that are held.
    const std::string_view text(smaps, length);
    constexpr std::string_view kFlags = "VmFlags:";
    std::vector<AddressRange> held;
    for (std::size_t at = text.find(kFlags); at != std::string_view::npos;
         at = text.find(kFlags, at + kFlags.size())) {
        if (at != 0 && text[at - 1] != '\n') {
            continue;
        }
        const std::size_t end = std::min(text.find('\n', at), text.size());
        AddressRange mapping{0, 0};
        if (HeldFlags(text.substr(at + kFlags.size(), end - at - kFlags.size())) &&
            RecordMapping(text, at, &mapping) &&
            (held.empty() || held.back().second <= mapping.first)) {
            held.push_back(mapping);
        }
    }
    return held;
}

bool UserfaultHeld(const char* smaps, std::size_t length, std::uint64_t address) {
    return Holds(UserfaultRanges(smaps, length), address);
}

bool UserfaultHeldPage(pid_t pid, std::uint64_t address) {
    {
        const std::lock_guard lock(g_mutex);
        const auto found = g_learned.find(pid);
        if (found != g_learned.end() && found->second.known) {
            return Holds(found->second.ranges, address);
        }
    }
    // Read without the lock: smaps of a large process takes a while.
    std::string smaps;
    const UniqueFd fd = OpenProcEntry(static_cast<unsigned>(pid), "smaps");
    if (!fd.Valid() || !ReadWholeFile(fd.Get(), smaps) || !ListingStillLive(fd.Get())) {
        return false;
    }
    std::vector<AddressRange> ranges = UserfaultRanges(smaps.data(), smaps.size());
    const bool held = Holds(ranges, address);
    const std::lock_guard lock(g_mutex);
    Learned& learned = g_learned[pid];
    if (!learned.known) {
        // Ranges noted meanwhile were found by reads that waited: they stay.
        for (const AddressRange& noted : learned.ranges) {
            if (!Holds(ranges, noted.first)) {
                ranges.push_back(noted);
            }
        }
        std::sort(ranges.begin(), ranges.end());
        learned.known = true;
        learned.ranges = std::move(ranges);
    }
    return held;
}

void NoteUserfaultHeld(pid_t pid, AddressRange range) {
    const std::lock_guard lock(g_mutex);
    std::vector<AddressRange>& ranges = g_learned[pid].ranges;
    if (!Holds(ranges, range.first)) {
        ranges.insert(std::upper_bound(ranges.begin(), ranges.end(), range), range);
    }
}

void MappingsListed(pid_t pid, std::string_view maps) {
    const std::size_t listing = std::hash<std::string_view>{}(maps);
    const std::lock_guard lock(g_mutex);
    const auto found = g_learned.find(pid);
    if (found != g_learned.end() && found->second.listing == listing) {
        return;
    }
    g_learned[pid] = Learned{false, {}, listing};
}
