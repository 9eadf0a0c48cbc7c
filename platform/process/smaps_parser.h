// Parsing of the text of /proc/<pid>/smaps and /proc/<pid>/smaps_rollup into the sizes of
// the mappings they list.
#pragma once

#include "platform/process/process_api.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// The sizes of the mappings of the text, in address order, in bytes. Like maps, the text
// comes from another process that may change its mappings meanwhile: an entry counts only
// when its header line parses whole and its last line ("VmFlags:") has been read, and when
// it lies above the one kept before it; a size line that does not parse leaves that size 0.
std::vector<PROCESS_MAPPING_SIZES> ParseSmaps(std::string_view text);

// The lines of an entry whose sizes make its memory in huge pages, by index.
enum SmapsHugeLine {
    kAnonHugePages,
    kShmemPmdMapped,
    kFilePmdMapped,
    kSharedHugetlb,
    kPrivateHugetlb,
    kSmapsHugeLineCount
};
using SmapsHugeLines = std::array<ULONGLONG, kSmapsHugeLineCount>;

// The same, fed piece by piece as it is read, so that a large listing never needs to be held
// whole: each piece ends at a line's end; what follows the last newline is held back and
// given again with the next piece.
class SmapsReader {
public:
    // Takes the whole lines at the front of text; returns how many bytes it took.
    std::size_t Feed(std::string_view text);
    // The entries of all that was fed; a last line without its newline was cut short.
    std::vector<PROCESS_MAPPING_SIZES> Finish();

private:
    void Line(std::string_view line);

    std::vector<PROCESS_MAPPING_SIZES> m_entries;
    // The entry being read. Its huge pages come in several lines, kept apart until it ends.
    struct Pending {
        PROCESS_MAPPING_SIZES sizes;
        SmapsHugeLines huge{};
    };
    Pending m_entry;
    bool m_inEntry = false;
};

// The one entry of smaps_rollup (which has no "VmFlags:" line), or nothing when its header
// does not parse.
std::optional<PROCESS_MAPPING_SIZES> ParseSmapsRollup(std::string_view text);

// The value of a size line after its name and colon ("   1234 kB") in bytes; nothing for any
// other shape or a value beyond 64 bits. /proc/meminfo writes its sizes the same way.
std::optional<ULONGLONG> ParseKilobytes(std::string_view rest);
