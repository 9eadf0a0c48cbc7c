// What an ELF core file says of the process it was taken of: its mappings (PT_LOAD segments
// and the NT_FILE note), which of their bytes the file holds, and the process itself
// (NT_PRPSINFO, NT_PRSTATUS, NT_AUXV). A core is a file from anywhere: every number in it
// is checked against the bytes that are there before it is used.
#pragma once

#include "platform/process/maps_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of the process that the core holds: [start, start + size) at offset in the file.
struct CoreBytes {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;

    std::uint64_t End() const { return start + size; }
};

struct CoreLayout {
    bool is32Bit = false;
    std::uint64_t pid = 0;  // of the process (NT_PRPSINFO), 0 when the core does not say
    std::uint32_t uid = 0;  // its real user (NT_PRPSINFO)
    int signal = 0;         // that ended it (NT_PRSTATUS's current signal), 0 for none
    std::string program;    // its command name (up to 15 characters), "" when unknown
    std::string arguments;  // its first 80 characters of arguments, "" when unknown
    std::string executable; // the mapped file that holds the program's headers, "" unknown
    std::uint64_t pageSize = 4096;
    // Every mapping, rising, none overlapping another; names from NT_FILE, and [vdso] and
    // [stack] from the auxiliary vector.
    std::vector<MapsRegion> mappings;
    // The starts of the mappings that only the mapped-files note lists, rising: the dumper
    // left their pages to their files (gdb does so with pages no one wrote), and their access
    // is not recorded (they are given read access alone).
    std::vector<std::uint64_t> leftToFiles;
    // What the file holds of them, rising; bytes of no mapping are never listed.
    std::vector<CoreBytes> held;
    // Why the core is shown only in part (a segment cut short, a damaged note), in words for
    // a person, one sentence each; empty for a whole core.
    std::vector<std::string> damage;
};

// Reads the core in data[0, size) into layout. False, with the reason in *error, for bytes
// that are not an ELF core this program can show (not ELF, not a core, another byte order
// or machine word, no program headers); a core that is damaged past that point is shown as
// far as it is whole, with layout->damage saying what is missing. Never allocates more than
// a small multiple of size.
bool ParseCoreLayout(const unsigned char* data, std::size_t size, CoreLayout* layout,
                     std::string* error);
