// One ELF file's sections, load segments and symbols, read once through elfutils and kept
// as sorted tables, so that a question about an address is a binary search. Files are
// shared: every process that maps the same file (device, inode, size and time of change)
// uses one copy while any of them holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SymbolFile {
public:
    // Where the separate debug files are, by build id: <root>/.build-id/ab/cdef....debug.
    static constexpr const char* kDebugRoot = "/usr/lib/debug";

    enum class OpenStatus { Ok, Missing, Unreadable, NotElf };

    // The file at path (as this process sees it), read now or shared with an earlier
    // reading of the same file. Null with the reason in *status when it cannot be read;
    // *opened says which file was opened (its device and inode) whenever one was.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    static std::shared_ptr<const SymbolFile> Open(const std::string& path, OpenStatus* status,
                                                  Identity* opened);

    // The address in the file's own terms (its p_vaddr) of a byte at that file offset,
    // through the load segment that maps it; nothing when no segment maps it.
    std::optional<std::uint64_t> AddressOfOffset(std::uint64_t offset) const;

    struct Section {
        std::uint64_t start;
        std::uint64_t end;
        std::string name;
    };
    // The allocated section holding the file address, or null.
    const Section* SectionAt(std::uint64_t address) const;

    struct Symbol {
        std::uint64_t address;
        const char* name; // in the file's string table, mapped while the file is held
    };
    // The nearest symbol at or below the address that still lies in [low, address], or null.
    const Symbol* SymbolBefore(std::uint64_t address, std::uint64_t low) const;
    std::string_view NameOf(const Symbol& symbol) const { return symbol.name; }

    const std::string& BuildId() const { return m_buildId; }
    // ".symtab", ".dynsym", the debug file's path, or "" when the file names no symbol.
    const std::string& SymbolTable() const { return m_table; }
    std::size_t SymbolCount() const { return m_symbols.size(); }

    // Reads the tables; public for make_shared, use Open.
    struct Segment {
        std::uint64_t offset;
        std::uint64_t address;
        std::uint64_t fileSize;
        std::uint64_t memorySize;
    };
    SymbolFile() = default;

    // What reading filled in.
    std::vector<Segment> m_segments;
    std::vector<Section> m_sections; // rising
    std::vector<Symbol> m_symbols;   // rising by address
    std::shared_ptr<void> m_session; // the elfutils session that maps the file's tables
    std::string m_buildId;
    std::string m_table;
};

// The build id that the ELF header and notes at the start of an image carry, in
// hexadecimal, from the bytes of its first page(s) as mapped; "" when they name none. more
// says how many bytes from the start the notes need when image is too short for them.
std::string BuildIdOfImage(std::string_view image, std::size_t* more);
