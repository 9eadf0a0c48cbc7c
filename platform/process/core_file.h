// One core file opened to be shown as a process: the file mapped (never read whole), its
// layout, and the mappings as the process services describe a live process's.
#pragma once

#include "platform/process/core_layout.h"
#include "platform/process/linux_address_space.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CoreFile {
public:
    // Opens the core at path, an ELF core or one compressed with zstd, lz4 or xz: null, with
    // the reason for a person in *error ("cannot open core.1: it is not an ELF file").
    static std::shared_ptr<const CoreFile> Open(const std::string& path, std::string* error);
    // The same over bytes held elsewhere (for the fuzz target); they must outlive the core.
    static std::shared_ptr<const CoreFile> FromBytes(const unsigned char* data, std::size_t size,
                                                     std::string* error);
    ~CoreFile();
    CoreFile(const CoreFile&) = delete;
    CoreFile& operator=(const CoreFile&) = delete;

    const std::string& Path() const { return m_path; }
    const CoreLayout& Layout() const { return m_layout; }
    const LinuxAddressSpace& Space() const { return *m_space; }
    // The end of the process's user space, as a live process of its width has it.
    std::uint64_t UserTop() const;

    // Copies the bytes from address on, as far as the core holds them without a break, up to
    // size: how many were copied.
    std::size_t Read(std::uint64_t address, void* out, std::size_t size) const;
    // How many bytes of [start, end) the core holds.
    std::uint64_t HeldIn(std::uint64_t start, std::uint64_t end) const;
    // The first address at or above address whose byte the core holds, or nothing.
    std::optional<std::uint64_t> NextHeld(std::uint64_t address) const;

private:
    CoreFile() = default;
    static std::shared_ptr<const CoreFile> Make(std::string path, const unsigned char* data,
                                                std::size_t size, bool mapped, std::string* error);

    // The mappings the core leaves to their files take their access from the files' own
    // program headers, where the files are still there.
    void LearnAccessFromFiles();

    std::string m_path;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    CoreLayout m_layout;
    std::optional<LinuxAddressSpace> m_space;
};
