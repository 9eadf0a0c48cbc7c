#include "platform/process/linux_process_symbols.h"

#include "platform/process/linux_symbol_file.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sys/sysmacros.h>

namespace {

constexpr std::string_view kDeleted = " (deleted)";
// The ELF header, program headers and notes sit in the first page or two of a file; a file
// that claims more than this for them is not read further.
constexpr std::size_t kMostHeaderBytes = 1 << 20;

struct Module {
    DWORD status = SYMBOL_FOUND;
    std::shared_ptr<const SymbolFile> file;
    ULONGLONG bias = 0;
};

class LinuxProcessSymbols final : public ProcessSymbols {
public:
    // pid is 0 for a gone process: its files are then this user's.
    LinuxProcessSymbols(pid_t pid, std::vector<MapsRegion> mappings, MemoryCopy copy)
        : m_pid(pid), m_copy(std::move(copy)), m_mappings(std::move(mappings)),
          m_first(m_mappings.size()) {
        // A file's mappings need not be next to each other: each is tied to the file's lowest.
        std::map<std::tuple<std::string_view, std::uint64_t, std::uint64_t>, std::size_t> lowest;
        for (std::size_t i = 0; i < m_mappings.size(); ++i) {
            const MapsRegion& region = m_mappings[i];
            const auto key =
                std::make_tuple(std::string_view(region.path), region.inode,
                                std::uint64_t{region.deviceMajor} << 32 | region.deviceMinor);
            m_first[i] = lowest.try_emplace(key, i).first->second;
        }
    }

    ADDRESS_SYMBOL Describe(ULONGLONG address) override {
        ADDRESS_SYMBOL symbol;
        const std::size_t index = MappingAt(address);
        if (index == m_mappings.size()) {
            symbol.Status = SYMBOL_NOT_MAPPED;
            return symbol;
        }
        const std::size_t fileIndex = FileOf(index);
        const MapsRegion& region = m_mappings[fileIndex];
        symbol.Mapping = region.path;
        if (!region.FileBacked()) {
            symbol.Status = SYMBOL_NOT_FILE;
            return symbol;
        }
        const std::shared_ptr<const Module> module = ModuleOf(m_first[fileIndex]);
        symbol.Status = module->status;
        symbol.LoadBias = module->bias;
        if (module->file == nullptr) {
            return symbol;
        }
        const SymbolFile& file = *module->file;
        symbol.BuildId = file.BuildId();
        if (module->status != SYMBOL_FOUND) {
            return symbol;
        }
        const std::optional<std::uint64_t> at =
            file.AddressOfOffset(region.offset + (address - region.start));
        const SymbolFile::Section* section = at ? file.SectionAt(*at) : nullptr;
        if (section == nullptr) {
            symbol.Status = SYMBOL_NO_SECTION;
            return symbol;
        }
        symbol.Section = section->name;
        const SymbolFile::Symbol* before = file.SymbolBefore(*at, section->start);
        if (before == nullptr) {
            symbol.Status = SYMBOL_SECTION_ONLY;
            return symbol;
        }
        symbol.Symbol = std::string(file.NameOf(*before));
        symbol.SymbolOffset = *at - before->address;
        symbol.SymbolTable = file.SymbolTable();
        return symbol;
    }

    bool Ready(ULONGLONG address) const override {
        const std::size_t found = MappingAt(address);
        const std::size_t index = found == m_mappings.size() ? found : FileOf(found);
        if (index == m_mappings.size() || !m_mappings[index].FileBacked()) {
            return true;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_modules.contains(m_first[index]);
    }

private:
    // The mapping of the file that the mapping at index belongs to: itself, or for the part of
    // a file's .bss past its last page, which the loader maps as anonymous memory right after
    // the file's data, that data's mapping.
    std::size_t FileOf(std::size_t index) const {
        const MapsRegion& region = m_mappings[index];
        if (region.FileBacked() || index == 0 || region.shared) {
            return index;
        }
        const MapsRegion& data = m_mappings[index - 1];
        const bool bss =
            data.FileBacked() && data.write && !data.shared && data.end == region.start;
        return bss ? index - 1 : index;
    }

    std::size_t MappingAt(ULONGLONG address) const {
        const auto after =
            std::upper_bound(m_mappings.begin(), m_mappings.end(), address,
                             [](ULONGLONG a, const MapsRegion& r) { return a < r.start; });
        if (after == m_mappings.begin() || address >= std::prev(after)->end) {
            return m_mappings.size();
        }
        return static_cast<std::size_t>(std::prev(after) - m_mappings.begin());
    }

    std::shared_ptr<const Module> ModuleOf(std::size_t first) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto found = m_modules.find(first); found != m_modules.end()) {
                return found->second;
            }
        }
        // Read without the lock, so that a question about a loaded file never waits for
        // another one being read; two threads that read the same one keep the first.
        auto module = std::make_shared<const Module>(Load(first));
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_modules.try_emplace(first, std::move(module)).first->second;
    }

    // The build id of the file as the process holds it: from the notes of its image at its
    // mapping of offset 0; "" when that cannot be read or names none.
    std::string BuildIdInMemory(const MapsRegion& first) const {
        if (first.offset != 0 || !first.read) {
            return {};
        }
        const std::size_t mapped = static_cast<std::size_t>(
            std::min<std::uint64_t>(first.end - first.start, kMostHeaderBytes));
        std::string image(std::min<std::size_t>(mapped, 4096), '\0');
        std::size_t more = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            image.resize(m_copy(first.start, image.data(), image.size()));
            const std::string id = BuildIdOfImage(image, &more);
            if (more == 0 || more > mapped || more <= image.size()) {
                return id;
            }
            image.assign(more, '\0');
        }
        return {};
    }

    Module Load(std::size_t first) const {
        const MapsRegion& region = m_mappings[first];
        Module module;
        std::string_view path = region.path;
        if (path.ends_with(kDeleted)) {
            module.status = SYMBOL_FILE_DELETED;
            return module;
        }
        // The file as the process sees it, through its root (another mount namespace, a
        // chroot); this user's own view where that is refused.
        SymbolFile::OpenStatus status = SymbolFile::OpenStatus::Ok;
        SymbolFile::Identity opened;
        const bool live = m_pid != 0;
        if (live) {
            module.file = SymbolFile::Open("/proc/" + std::to_string(m_pid) + "/root" + region.path,
                                           &status, &opened);
        }
        if (!live || (module.file == nullptr && status == SymbolFile::OpenStatus::Unreadable)) {
            module.file = SymbolFile::Open(region.path, &status, &opened);
        }
        if (module.file == nullptr) {
            // A file that is gone from where it was mapped has been deleted, or moved away.
            module.status = status == SymbolFile::OpenStatus::NotElf    ? SYMBOL_NOT_ELF
                            : status == SymbolFile::OpenStatus::Missing ? SYMBOL_FILE_DELETED
                                                                        : SYMBOL_FILE_UNREADABLE;
            return module;
        }
        if (const std::optional<std::uint64_t> at = module.file->AddressOfOffset(region.offset)) {
            module.bias = region.start - *at;
        }
        // The same file still, by its build id where the process's copy names one, else by
        // the inode the kernel says it mapped.
        // A core records no inodes: without a build id its files are taken as they are.
        const std::string inMemory = BuildIdInMemory(region);
        const bool same =
            !inMemory.empty() ? inMemory == module.file->BuildId()
            : !live           ? true
                              : opened.inode == region.inode &&
                          opened.device == makedev(region.deviceMajor, region.deviceMinor);
        if (!same) {
            module.status = SYMBOL_FILE_REPLACED;
        }
        return module;
    }

    const pid_t m_pid;
    const MemoryCopy m_copy;
    const std::vector<MapsRegion> m_mappings;
    std::vector<std::size_t> m_first; // of each mapping: its file's lowest mapping
    mutable std::mutex m_mutex;
    std::map<std::size_t, std::shared_ptr<const Module>> m_modules; // by the lowest mapping
};

} // namespace

std::shared_ptr<ProcessSymbols> MakeLinuxProcessSymbols(pid_t pid, std::vector<MapsRegion> mappings,
                                                        MemoryCopy copy) {
    return std::make_shared<LinuxProcessSymbols>(pid, std::move(mappings), std::move(copy));
}

std::shared_ptr<ProcessSymbols> MakeGoneProcessSymbols(std::vector<MapsRegion> mappings,
                                                       MemoryCopy copy) {
    return std::make_shared<LinuxProcessSymbols>(0, std::move(mappings), std::move(copy));
}
