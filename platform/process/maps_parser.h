// Parsing of the text of /proc/<pid>/maps into the mappings it lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of /proc/<pid>/maps: the mapping [start, end) and what backs it.
struct MapsRegion {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool read = false;
    bool write = false;
    bool execute = false;
    bool shared = false; // 's' in the fourth permission column, else private ('p')
    std::uint64_t offset = 0;
    std::uint32_t deviceMajor = 0; // of the file's file system
    std::uint32_t deviceMinor = 0;
    std::uint64_t inode = 0;
    std::string path; // as the kernel prints it, " (deleted)" included; empty when anonymous

    // The kernel names files by absolute path; pseudo-paths like [heap] do not begin with '/'.
    bool FileBacked() const { return !path.empty() && path.front() == '/'; }

    bool operator==(const MapsRegion&) const = default;

    // The permissions as the maps listing prints them, "rw-p", with the terminating NUL.
    void AccessText(char (&text)[5]) const {
        text[0] = read ? 'r' : '-';
        text[1] = write ? 'w' : '-';
        text[2] = execute ? 'x' : '-';
        text[3] = shared ? 's' : 'p';
        text[4] = '\0';
    }
};

// One line without its newline, or nothing when it does not parse whole.
std::optional<MapsRegion> ParseMapsLine(std::string_view line);

// The mappings of the text, in address order. The text is read from another process while
// it may change its mappings, so it can be torn or inconsistent: a line that does not parse
// whole (an unterminated last line included) is skipped, and so is a mapping that does not
// lie above the one kept before it. Every line that survives is kept exactly as printed.
std::vector<MapsRegion> ParseMaps(std::string_view text);
