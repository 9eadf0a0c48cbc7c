// Fuzz target of the maps parser and the region lookup: whatever the text, the regions are
// sorted, aligned and disjoint, a listing of them parses whole to the same regions, and a
// walk of every window's records is contiguous and ends at the top of user space there.
#include "platform/process/linux_address_space.h"
#include "platform/process/linux_userfault_ranges.h"
#include "platform/process/maps_parser.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t kPage = 4096;

// Aborts instead of returning a result, so the fuzzer keeps the input as a crash, and unlike
// assert it still works in a build with NDEBUG.
void Check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "maps fuzzer: %s\n", property);
        std::abort();
    }
}

// Writes the regions back in the layout of /proc/pid/maps, so that ParseMaps can be run on its own
// result.
std::string Print(const std::vector<MapsRegion>& regions) {
    std::string text;
    // The widest line takes 94 characters and the terminator: three 16-digit numbers, two 8-digit
    // device numbers, a 20-digit inode, the flags and separators. The path has no such limit and
    // is appended separately.
    char line[192];
    for (const MapsRegion& r : regions) {
        std::snprintf(
            line, sizeof line,
            "%" PRIx64 "-%" PRIx64 " %c%c%c%c %08" PRIx64 " %02" PRIx32 ":%02" PRIx32 " %" PRIu64,
            r.start, r.end, r.read ? 'r' : '-', r.write ? 'w' : '-', r.execute ? 'x' : '-',
            r.shared ? 's' : 'p', r.offset, r.deviceMajor, r.deviceMinor, r.inode);
        text += line;
        if (!r.path.empty()) {
            text += "    " + r.path;
        }
        text += '\n';
    }
    return text;
}

// Addresses in the records count from the window's start, while MappingAt takes the full address,
// hence the window added there.
void CheckWalk(const LinuxAddressSpace& space, bool empty, std::uint64_t userTop,
               std::uint64_t window) {
    std::uint64_t address = 0;
    MEMORY_BASIC_INFORMATION record{};
    std::size_t records = 0;
    while (space.Query(address, userTop, kPage, record, window)) {
        Check(record.BaseAddress == address, "each record begins where the one before ended");
        // A record of size zero would leave address where it is and the walk would never end.
        Check(record.RegionSize != 0 && record.RegionSize % kPage == 0, "records hold whole pages");
        const bool mapped = space.MappingAt(window + address) != nullptr;
        Check(mapped == (record.State != MEM_FREE), "free records are the gaps");
        address += record.RegionSize;
        // n regions have at most n + 1 gaps around them, so 3 regions give at most 7 records,
        // within the limit of 8.
        Check(++records <= 2 * space.Regions().size() + 2, "a walk takes a record per region");
    }
    // The comparison comes first because userTop - window would wrap for a window at or above
    // userTop.
    const std::uint64_t top = window < userTop ? std::min(userTop - window, kWindowSize) : 0;
    Check(address == (empty ? 0 : top), "a walk ends at the top of user space in its window");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<MapsRegion> regions = ParseMaps(text);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const MapsRegion& r = regions[i];
        Check(r.start < r.end, "regions are not empty");
        Check(r.start % kPage == 0 && r.end % kPage == 0, "regions are page-aligned");
        // Neighbours may touch: 0x1000-0x2000 followed by 0x2000-0x3000 passes.
        Check(i == 0 || regions[i - 1].end <= r.start, "regions are sorted and disjoint");
    }
    // The input itself may hold lines that give no region, so the round trip starts from the
    // parsed regions.
    Check(ParseMaps(Print(regions)) == regions, "a listing of the regions parses whole");

    const LinuxAddressSpace space(regions, regions.empty() ? "" : regions.front().path);
    for (const std::uint64_t userTop : {kUserTop32, kUserEnd64}) {
        const std::vector<std::uint64_t> windows = space.Windows(userTop);
        // Only windows that hold a mapping are listed, the lowest mapping's first.
        const bool anyBelow = !regions.empty() && regions.front().start < userTop;
        Check(windows.empty() == !anyBelow, "a window is listed when a mapping lies below the top");
        // Reached with anyBelow set only if windows is not empty, as the check before has aborted
        // otherwise, so front() is valid.
        Check(!anyBelow || windows.front() == regions.front().start / kWindowSize * kWindowSize,
              "the lowest mapping's window comes first");
        for (std::size_t i = 0; i < windows.size(); ++i) {
            Check(windows[i] % kWindowSize == 0 && windows[i] < userTop,
                  "windows are aligned and below the end of user space");
            Check(i == 0 || windows[i - 1] < windows[i], "windows rise");
            // A few windows, or a huge mapping would make one input take minutes.
            if (i < 4 || i + 1 == windows.size()) {
                // Of 10 windows, those at 0 to 3 and 9 are walked; the last is the one nearest
                // userTop.
                CheckWalk(space, regions.empty(), userTop, windows[i]);
            }
        }
    }
    // No property is checked here; the call just has to survive the same raw bytes.
    UserfaultHeld(text.data(), text.size(), regions.empty() ? 0 : regions.back().start);
    return 0;
}
