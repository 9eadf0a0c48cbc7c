/*
 * Opens a core dump and answers which of the process's memory it holds. Open maps the file, swaps
 * in an unpacked copy when it is compressed, and passes the bytes to Make, which FromBytes enters
 * directly. Make parses the layout, for mapped files settles open questions of execute access from
 * the files on disk, and builds the address space. Read, HeldIn and NextHeld then search the
 * layout's held list, whose blocks must rise by address without overlapping.
 */
#include "platform/process/core_file.h"

#include "platform/files/read_file.h"
#include "platform/process/core_decompress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gelf.h>
#include <libelf.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The file's bytes, mapped read-only; null with errno's reason for an empty file.
const unsigned char* MapWhole(int fd, std::uint64_t size, std::string* error) {
    if (size == 0) {
        *error = "the file is empty";
        return nullptr;
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        *error = std::string("it cannot be mapped: ") + std::strerror(errno);
        return nullptr;
    }
    return static_cast<const unsigned char*>(data);
}

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

// Whether the program or library at path maps its bytes at offset executable, as its own
// program headers say; nothing when the file is not there (or not such a file any more).
std::optional<bool> ExecutableInFile(const std::string& path, std::uint64_t offset,
                                     std::uint64_t pageSize) {
    std::uint64_t size = 0;
    std::string why;
    const int fd = OpenFileToRead(path, &size, &why);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<bool> executable;
    // libelf needs this call before elf_begin.
    elf_version(EV_CURRENT);
    const std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ_MMAP, nullptr));
    std::size_t headers = 0;
    if (elf && elf_kind(elf.get()) == ELF_K_ELF && elf_getphdrnum(elf.get(), &headers) == 0) {
        for (std::size_t i = 0; i < headers; ++i) {
            GElf_Phdr header;
            if (gelf_getphdr(elf.get(), static_cast<int>(i), &header) == nullptr ||
                header.p_type != PT_LOAD) {
                continue;
            }
            // Files are mapped in whole pages, so the segment's start is rounded down before
            // comparing. With 0x1000-byte pages, a segment at 0x2D10 with 0x500 bytes starts at
            // 0x2000 and reaches 0x1210 bytes from there, so a mapping at offset 0x2000 belongs to
            // it.
            const std::uint64_t first = header.p_offset & ~(pageSize - 1);
            if (offset >= first && offset - first < header.p_offset - first + header.p_filesz) {
                executable = (header.p_flags & PF_X) != 0;
                break;
            }
        }
    }
    ::close(fd);
    return executable;
}

} // namespace

std::shared_ptr<const CoreFile> CoreFile::Open(const std::string& path, std::string* error) {
    std::uint64_t size = 0;
    std::string why;
    const int fd = OpenFileToRead(path, &size, &why);
    if (fd < 0) {
        *error = why;
        return nullptr;
    }
    // The mapping outlives the descriptor, which can be closed at once.
    const unsigned char* data = MapWhole(fd, size, &why);
    ::close(fd);
    const CoreCompression format =
        data != nullptr ? CompressionOf(data, size) : CoreCompression::None;
    if (data != nullptr && format != CoreCompression::None) {
        std::uint64_t unpackedSize = 0;
        const int unpacked = UnpackCore(format, data, size, &unpackedSize, &why);
        ::munmap(const_cast<unsigned char*>(data), size);
        // Cleared so that a failed unpacking ends in the shared error exit below, with the reason
        // from UnpackCore in why.
        data = nullptr;
        if (unpacked >= 0) {
            data = MapWhole(unpacked, unpackedSize, &why);
            size = unpackedSize;
            ::close(unpacked);
        }
    }
    if (data == nullptr) {
        *error = "cannot open " + path + ": " + why;
        return nullptr;
    }
    return Make(path, data, size, true, error);
}

std::shared_ptr<const CoreFile> CoreFile::FromBytes(const unsigned char* data, std::size_t size,
                                                    std::string* error) {
    return Make("", data, size, false, error);
}

std::shared_ptr<const CoreFile> CoreFile::Make(std::string path, const unsigned char* data,
                                               std::size_t size, bool mapped, std::string* error) {
    std::shared_ptr<CoreFile> core(new CoreFile());
    core->m_path = std::move(path);
    core->m_data = data;
    core->m_size = size;
    // Set before parsing: from here the destructor unmaps the bytes, also when the layout is
    // refused and core is dropped.
    core->m_mapped = mapped;
    std::string why;
    if (!ParseCoreLayout(data, size, &core->m_layout, &why)) {
        *error = "cannot open " + core->m_path + ": " + why;
        return nullptr;
    }
    // Must come before m_space, which is built from the mappings and their access.
    if (mapped) {
        core->LearnAccessFromFiles();
    }
    core->m_space.emplace(core->m_layout.mappings, core->m_layout.executable);
    return core;
}

void CoreFile::LearnAccessFromFiles() {
    for (MapsRegion& mapping : m_layout.mappings) {
        // leftToFiles must be sorted for this search. A file that is gone or does not cover the
        // offset leaves the mapping not executable.
        if (std::binary_search(m_layout.leftToFiles.begin(), m_layout.leftToFiles.end(),
                               mapping.start) &&
            mapping.FileBacked()) {
            mapping.execute =
                ExecutableInFile(mapping.path, mapping.offset, m_layout.pageSize).value_or(false);
        }
    }
}

// Bytes given to FromBytes stay the caller's and must outlive this object, as only the pointer is
// kept.
CoreFile::~CoreFile() {
    if (m_mapped) {
        ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
}

std::uint64_t CoreFile::UserTop() const {
    return m_layout.is32Bit ? kUserTop32 : kUserEnd64;
}

// Copies up to the first gap and returns how much that was, 0 when address itself is not held.
// With blocks 0x1000-0x2000 and 0x2000-0x2800, reading 0x400 bytes at 0x1F00 takes 0x100 from the
// first and 0x300 from the second.
std::size_t CoreFile::Read(std::uint64_t address, void* out, std::size_t size) const {
    const std::vector<CoreBytes>& held = m_layout.held;
    // Finds the first block that ends after address; it may also start after it, which the loop
    // checks.
    auto next = std::upper_bound(
        held.begin(), held.end(), address,
        [](std::uint64_t value, const CoreBytes& bytes) { return value < bytes.End(); });
    std::size_t copied = 0;
    auto* to = static_cast<unsigned char*>(out);
    // Held bytes of neighbouring segments follow on without a break.
    while (copied < size && next != held.end() && next->start <= address + copied) {
        const std::uint64_t at = address + copied - next->start;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, next->size - at));
        std::memcpy(to + copied, m_data + next->offset + at, piece);
        copied += piece;
        ++next;
    }
    return copied;
}

std::uint64_t CoreFile::HeldIn(std::uint64_t start, std::uint64_t end) const {
    const std::vector<CoreBytes>& held = m_layout.held;
    auto next = std::upper_bound(
        held.begin(), held.end(), start,
        [](std::uint64_t value, const CoreBytes& bytes) { return value < bytes.End(); });
    std::uint64_t total = 0;
    for (; next != held.end() && next->start < end; ++next) {
        // Clips the block to the range at both ends: of 0x1000-0x2000, the range 0x1800-0x2400
        // counts 0x800.
        total += std::min(end, next->End()) - std::max(start, next->start);
    }
    return total;
}

std::optional<std::uint64_t> CoreFile::NextHeld(std::uint64_t address) const {
    const std::vector<CoreBytes>& held = m_layout.held;
    const auto next = std::upper_bound(
        held.begin(), held.end(), address,
        [](std::uint64_t value, const CoreBytes& bytes) { return value < bytes.End(); });
    if (next == held.end()) {
        return std::nullopt;
    }
    // Gives address itself when a block holds it, else the start of the next block: with
    // 0x3000-0x4000 held, 0x3500 stays and 0x2000 gives 0x3000.
    return std::max(address, next->start);
}
