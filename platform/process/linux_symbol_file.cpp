#include "platform/process/linux_symbol_file.h"

#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Opens a file to read its contents: never blocks (a FIFO put in a file's place), never
// becomes the controlling terminal; the descriptor of a file that is not regular is closed.
int OpenRegular(const std::string& path, struct stat* info) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// What the search for a separate debug file found, kept with the module it was made for.
struct DebugSearch {
    std::string path;
    bool hasSymtab = false;
};

bool HasSection(Elf* elf, GElf_Word type) {
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr header;
        if (gelf_getshdr(scn, &header) != nullptr && header.sh_type == type) {
            return true;
        }
    }
    return false;
}

int NoElfElsewhere(Dwfl_Module*, void**, const char*, Dwarf_Addr, char**, Elf**) {
    return -1;
}

// The debug file of the module, looked for only by its build id under the debug root. It
// is the standard callback's local half: the standard one would also ask the debuginfod
// servers in DEBUGINFOD_URLS over the network, which a tool that looks at a live process
// must never do behind its user's back.
int DebugFileByBuildId(Dwfl_Module* module, void** userdata, const char*, Dwarf_Addr, const char*,
                       const char*, GElf_Word, char** debugFileName) {
    const unsigned char* bits = nullptr;
    GElf_Addr where = 0;
    const int length = dwfl_module_build_id(module, &bits, &where);
    auto* search = static_cast<DebugSearch*>(*userdata);
    if (length < 2 || search == nullptr) {
        return -1;
    }
    const std::string id = Hex(bits, static_cast<std::size_t>(length));
    const std::string path = std::string(SymbolFile::kDebugRoot) + "/.build-id/" + id.substr(0, 2) +
                             "/" + id.substr(2) + ".debug";
    struct stat info;
    const int fd = OpenRegular(path, &info);
    if (fd < 0) {
        return -1;
    }
    // Only the file made with this build: a stale one would name other code. Its headers and
    // notes are all the check reads, so they are read as they are wanted rather than the
    // whole file mapped: libdwfl maps it when it takes the descriptor.
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    const void* debugBits = nullptr;
    const ssize_t debugLength = elf != nullptr ? dwelf_elf_gnu_build_id(elf, &debugBits) : -1;
    const bool same = debugLength == length && std::memcmp(debugBits, bits, length) == 0;
    const bool hasSymtab = same && HasSection(elf, SHT_SYMTAB);
    elf_end(elf);
    if (!same) {
        close(fd);
        return -1;
    }
    search->path = path;
    search->hasSymtab = hasSymtab;
    *debugFileName = strdup(path.c_str());
    return fd; // libdwfl owns it now
}

// Symbols that name a place in the file: not sections, files, thread-local offsets or
// undefined references.
bool Placed(unsigned char info, GElf_Word section) {
    const int type = GELF_ST_TYPE(info);
    return section != SHN_UNDEF && section != static_cast<GElf_Word>(-1) && type != STT_SECTION &&
           type != STT_FILE && type != STT_TLS;
}

// Of several names at one address, the one a person would look for: global before weak
// before local, functions and objects before untyped labels; 0 (best) to 5.
std::uint8_t Rank(unsigned char info) {
    const int bind = GELF_ST_BIND(info);
    const int type = GELF_ST_TYPE(info);
    const int byBind = bind == STB_GLOBAL ? 0 : bind == STB_WEAK ? 1 : 2;
    const int byType = type == STT_FUNC || type == STT_OBJECT || type == STT_GNU_IFUNC ? 0 : 1;
    return static_cast<std::uint8_t>(byBind * 2 + byType);
}
constexpr int kRankBits = 3;

class DwflSession {
public:
    DwflSession() {
        static char* noPath = nullptr;
        m_callbacks.find_elf = NoElfElsewhere;
        m_callbacks.find_debuginfo = DebugFileByBuildId;
        m_callbacks.section_address = dwfl_offline_section_address;
        m_callbacks.debuginfo_path = &noPath;
        m_dwfl = dwfl_begin(&m_callbacks);
    }
    ~DwflSession() { dwfl_end(m_dwfl); }
    DwflSession(const DwflSession&) = delete;
    DwflSession& operator=(const DwflSession&) = delete;
    Dwfl* Get() const { return m_dwfl; }

private:
    Dwfl_Callbacks m_callbacks{};
    Dwfl* m_dwfl = nullptr;
};

// The symbols that name a place, each with its rank.
struct Placings {
    std::vector<SymbolFile::Symbol> symbols;
    std::vector<std::uint8_t> ranks;
};

// The names of a string table, where they can be taken from its bytes as elf_strptr would
// give them: a plain string table whose last byte ends every name in it. Null otherwise.
const char* StringBytes(Elf* elf, std::size_t index, std::size_t* size) {
    Elf_Scn* scn = elf_getscn(elf, index);
    GElf_Shdr header;
    if (scn == nullptr || gelf_getshdr(scn, &header) == nullptr || header.sh_type != SHT_STRTAB ||
        (header.sh_flags & SHF_COMPRESSED) != 0) {
        return nullptr;
    }
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (data == nullptr || data->d_buf == nullptr || data->d_size != header.sh_size ||
        data->d_size == 0 || static_cast<const char*>(data->d_buf)[data->d_size - 1] != '\0' ||
        elf_getdata(scn, data) != nullptr) {
        return nullptr;
    }
    *size = data->d_size;
    return static_cast<const char*>(data->d_buf);
}

// Takes the placed, named symbols of a table's data (in memory form: an array of Sym),
// skipping its null entry. The names come from the string table's bytes where it has them
// whole, else through libelf one by one.
template <typename Sym>
void TakeSymbols(const Elf_Data* data, std::size_t count, Elf* elf, std::size_t names,
                 const std::vector<unsigned char>& allocated, Placings* placings) {
    std::size_t size = 0;
    const char* strings = StringBytes(elf, names, &size);
    const Sym* table = static_cast<const Sym*>(data->d_buf);
    for (std::size_t i = 1; i < count; ++i) {
        const Sym& symbol = table[i];
        const GElf_Word section = symbol.st_shndx;
        if (section == SHN_UNDEF || section >= SHN_LORESERVE || section >= allocated.size() ||
            allocated[section] == 0 || !Placed(symbol.st_info, section)) {
            continue;
        }
        const char* name = strings == nullptr      ? elf_strptr(elf, names, symbol.st_name)
                           : symbol.st_name < size ? strings + symbol.st_name
                                                   : nullptr;
        if (name != nullptr && *name != '\0') {
            placings->symbols.push_back({static_cast<std::uint64_t>(symbol.st_value), name});
            placings->ranks.push_back(Rank(symbol.st_info));
        }
    }
}

// The symbols of the file's one table of count entries (the .symtab, else the .dynsym, as
// libdwfl chose), those that name a place in an allocated section; false when the file has
// no such table of that size.
bool ReadTable(Elf* elf, int count, Placings* placings) {
    std::size_t sections = 0;
    if (elf_getshdrnum(elf, &sections) != 0) {
        return false;
    }
    std::vector<unsigned char> allocated(sections, 0);
    Elf_Scn* table = nullptr;
    GElf_Shdr tableHeader{};
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr header;
        if (gelf_getshdr(scn, &header) == nullptr) {
            return false;
        }
        const std::size_t index = elf_ndxscn(scn);
        if (index < allocated.size()) {
            allocated[index] = (header.sh_flags & SHF_ALLOC) != 0;
        }
        const bool better =
            header.sh_type == SHT_SYMTAB || (header.sh_type == SHT_DYNSYM && table == nullptr);
        if (better && header.sh_entsize != 0 &&
            header.sh_size / header.sh_entsize == static_cast<std::uint64_t>(count)) {
            table = scn;
            tableHeader = header;
        }
    }
    Elf_Data* data = table != nullptr ? elf_getdata(table, nullptr) : nullptr;
    if (data == nullptr || data->d_type != ELF_T_SYM || data->d_buf == nullptr || count < 1) {
        return false;
    }
    // libelf gives the table in this machine's form: an array of the class's symbols.
    const bool wide = gelf_getclass(elf) == ELFCLASS64;
    const std::size_t entry = wide ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
    const auto entries = static_cast<std::size_t>(count);
    if (data->d_size / entry < entries) {
        return false;
    }
    if (wide) {
        TakeSymbols<Elf64_Sym>(data, entries, elf, tableHeader.sh_link, allocated, placings);
    } else {
        TakeSymbols<Elf32_Sym>(data, entries, elf, tableHeader.sh_link, allocated, placings);
    }
    return true;
}

// Sorts the symbols by address and, at one address, by rank, in the table's order
// otherwise: a radix sort of the address's bits that differ, which costs a few passes where
// a comparison sort of a large table costs many. The first pass takes the lowest bits and
// the rank together, each later one the next bits.
void SortByAddress(Placings* placings) {
    constexpr int kFirstBits = 10;
    constexpr int kBits = 12;
    constexpr std::size_t kFirstBuckets = std::size_t{1} << (kFirstBits + kRankBits);
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    std::vector<SymbolFile::Symbol>& symbols = placings->symbols;
    const std::size_t count = symbols.size();
    std::uint64_t differ = 0;
    for (const SymbolFile::Symbol& symbol : symbols) {
        differ |= symbol.address ^ symbols.front().address;
    }
    std::size_t passes = 1;
    while (kFirstBits + (passes - 1) * kBits < 64 &&
           (differ >> (kFirstBits + (passes - 1) * kBits)) != 0) {
        ++passes;
    }
    // Where each key's symbols go, every pass's counted in one walk.
    std::vector<std::uint32_t> starts(kFirstBuckets + (passes - 1) * kBuckets, 0);
    const auto digit = [](std::uint64_t address, std::size_t pass) {
        const int shift = kFirstBits + static_cast<int>(pass - 1) * kBits;
        return static_cast<std::size_t>((address >> shift) & (kBuckets - 1));
    };
    const auto firstKey = [&](std::size_t i) {
        return static_cast<std::size_t>((symbols[i].address & ((1u << kFirstBits) - 1))
                                        << kRankBits) |
               placings->ranks[i];
    };
    for (std::size_t i = 0; i < count; ++i) {
        ++starts[firstKey(i)];
        for (std::size_t pass = 1; pass < passes; ++pass) {
            ++starts[kFirstBuckets + (pass - 1) * kBuckets + digit(symbols[i].address, pass)];
        }
    }
    const auto toStarts = [](std::uint32_t* counts, std::size_t buckets) {
        std::uint32_t at = 0;
        for (std::size_t i = 0; i < buckets; ++i) {
            const std::uint32_t n = counts[i];
            counts[i] = at;
            at += n;
        }
    };
    toStarts(starts.data(), kFirstBuckets);
    for (std::size_t pass = 1; pass < passes; ++pass) {
        toStarts(starts.data() + kFirstBuckets + (pass - 1) * kBuckets, kBuckets);
    }
    // Every place of the other half is written before it is read.
    const std::unique_ptr<SymbolFile::Symbol[]> other(new SymbolFile::Symbol[count]);
    for (std::size_t i = 0; i < count; ++i) {
        other[starts[firstKey(i)]++] = symbols[i];
    }
    SymbolFile::Symbol* from = other.get();
    SymbolFile::Symbol* to = symbols.data();
    for (std::size_t pass = 1; pass < passes; ++pass) {
        std::uint32_t* at = starts.data() + kFirstBuckets + (pass - 1) * kBuckets;
        for (std::size_t i = 0; i < count; ++i) {
            to[at[digit(from[i].address, pass)]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != symbols.data()) {
        std::copy(from, from + count, symbols.data());
    }
}

bool Read(int fd, const std::string& path, SymbolFile* file) {
    auto session = std::make_shared<DwflSession>();
    if (session->Get() == nullptr) {
        close(fd);
        return false;
    }
    file->m_session = session;
    dwfl_report_begin(session->Get());
    // At base 0, so that the module's addresses are the file's own.
    Dwfl_Module* module = dwfl_report_elf(session->Get(), path.c_str(), path.c_str(), fd, 0, false);
    dwfl_report_end(session->Get(), nullptr, nullptr);
    if (module == nullptr) {
        return false; // not ELF (libdwfl has closed the descriptor)
    }
    GElf_Addr bias = 0;
    Elf* elf = dwfl_module_getelf(module, &bias);
    if (elf == nullptr) {
        return false;
    }

    const unsigned char* bits = nullptr;
    GElf_Addr where = 0;
    const int length = dwfl_module_build_id(module, &bits, &where);
    if (length > 0) {
        file->m_buildId = Hex(bits, static_cast<std::size_t>(length));
    }

    std::size_t count = 0;
    if (elf_getphdrnum(elf, &count) == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            GElf_Phdr header;
            if (gelf_getphdr(elf, static_cast<int>(i), &header) != nullptr &&
                header.p_type == PT_LOAD) {
                file->m_segments.push_back(
                    {header.p_offset, header.p_vaddr, header.p_filesz, header.p_memsz});
            }
        }
    }

    std::size_t names = 0;
    if (elf_getshdrstrndx(elf, &names) == 0) {
        for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr;
             scn = elf_nextscn(elf, scn)) {
            GElf_Shdr header;
            if (gelf_getshdr(scn, &header) == nullptr || (header.sh_flags & SHF_ALLOC) == 0 ||
                header.sh_size == 0) {
                continue;
            }
            // .tbss takes no room in the image: the sections after it lie where it would.
            if (header.sh_type == SHT_NOBITS && (header.sh_flags & SHF_TLS) != 0) {
                continue;
            }
            const char* name = elf_strptr(elf, names, header.sh_name);
            file->m_sections.push_back(
                {header.sh_addr, header.sh_addr + header.sh_size, name != nullptr ? name : ""});
        }
    }
    std::sort(file->m_sections.begin(), file->m_sections.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });

    DebugSearch search;
    void** userdata = nullptr;
    dwfl_module_info(module, &userdata, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    *userdata = &search;
    const int symbols = dwfl_module_getsymtab(module);
    *userdata = nullptr;
    Placings placings;
    const std::size_t expected = symbols > 0 ? static_cast<std::size_t>(symbols) : 0;
    placings.symbols.reserve(expected);
    placings.ranks.reserve(expected);
    // libdwfl has chosen the table (the file's .symtab, a debug file's, or .dynsym with a
    // minidebuginfo table after it). Where all of it is one table of one file, that table is
    // read as it is: libdwfl's own walk looks up each symbol's section anew.
    Elf* firstFile = nullptr;
    Elf* lastFile = nullptr;
    GElf_Sym probe;
    GElf_Addr probeAddress = 0;
    if (symbols > 1) {
        dwfl_module_getsym_info(module, 1, &probe, &probeAddress, nullptr, &firstFile, nullptr);
        dwfl_module_getsym_info(module, symbols - 1, &probe, &probeAddress, nullptr, &lastFile,
                                nullptr);
    }
    const bool oneTable = firstFile != nullptr && firstFile == lastFile;
    if (!oneTable || !ReadTable(firstFile, symbols, &placings)) {
        placings.symbols.clear();
        placings.ranks.clear();
        for (int i = 1; i < symbols; ++i) {
            GElf_Sym symbol;
            GElf_Addr address = 0;
            GElf_Word section = 0;
            const char* name =
                dwfl_module_getsym_info(module, i, &symbol, &address, &section, nullptr, nullptr);
            if (name == nullptr || *name == '\0' || !Placed(symbol.st_info, section)) {
                continue;
            }
            placings.symbols.push_back({address - bias, name});
            placings.ranks.push_back(Rank(symbol.st_info));
        }
    }
    if (!placings.symbols.empty()) {
        SortByAddress(&placings);
    }
    // One name an address: the best ranked of those there (sorted first), the first of them
    // on a tie.
    placings.symbols.erase(
        std::unique(placings.symbols.begin(), placings.symbols.end(),
                    [](const SymbolFile::Symbol& a, const SymbolFile::Symbol& b) {
                        return a.address == b.address;
                    }),
        placings.symbols.end());
    file->m_symbols = std::move(placings.symbols);
    if (!file->m_symbols.empty()) {
        file->m_table = HasSection(elf, SHT_SYMTAB)   ? ".symtab"
                        : search.hasSymtab            ? search.path
                        : HasSection(elf, SHT_DYNSYM) ? ".dynsym"
                                                      : ".gnu_debugdata";
    }
    return true;
}

struct FileKey {
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t size;
    std::int64_t changedSeconds;
    std::int64_t changedNanoseconds;
    auto operator<=>(const FileKey&) const = default;
};

std::mutex g_filesMutex;
std::map<FileKey, std::weak_ptr<const SymbolFile>> g_files;

} // namespace

std::shared_ptr<const SymbolFile> SymbolFile::Open(const std::string& path, OpenStatus* status,
                                                   Identity* opened) {
    struct stat info;
    const int fd = OpenRegular(path, &info);
    if (fd < 0) {
        *status = errno == EINVAL   ? OpenStatus::NotElf
                  : errno == ENOENT ? OpenStatus::Missing
                                    : OpenStatus::Unreadable;
        return nullptr;
    }
    opened->device = info.st_dev;
    opened->inode = info.st_ino;
    const FileKey key{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                      info.st_mtim.tv_nsec};
    {
        const std::lock_guard<std::mutex> lock(g_filesMutex);
        if (const auto found = g_files.find(key); found != g_files.end()) {
            if (auto shared = found->second.lock()) {
                close(fd);
                *status = OpenStatus::Ok;
                return shared;
            }
        }
    }
    auto file = std::make_shared<SymbolFile>();
    if (!Read(fd, path, file.get())) {
        *status = OpenStatus::NotElf;
        return nullptr;
    }
    *status = OpenStatus::Ok;
    const std::lock_guard<std::mutex> lock(g_filesMutex);
    // Files no process holds any more go as new ones come.
    std::erase_if(g_files, [](const auto& entry) { return entry.second.expired(); });
    g_files[key] = file;
    return file;
}

std::optional<std::uint64_t> SymbolFile::AddressOfOffset(std::uint64_t offset) const {
    // The segment whose bytes hold it; else one whose first or last page does (a page is
    // mapped whole, and the zeroed tail of a segment's last page belongs to it too).
    for (const Segment& segment : m_segments) {
        if (offset >= segment.offset && offset - segment.offset < segment.fileSize) {
            return segment.address + (offset - segment.offset);
        }
    }
    const std::uint64_t pageMask = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) - 1;
    for (const Segment& segment : m_segments) {
        const std::uint64_t first = segment.offset & ~pageMask;
        const std::uint64_t end = segment.offset + std::max(segment.fileSize, segment.memorySize);
        if (offset >= first && offset < end) {
            return segment.address - segment.offset + offset;
        }
    }
    return std::nullopt;
}

const SymbolFile::Section* SymbolFile::SectionAt(std::uint64_t address) const {
    auto after = std::upper_bound(m_sections.begin(), m_sections.end(), address,
                                  [](std::uint64_t a, const Section& s) { return a < s.start; });
    if (after == m_sections.begin()) {
        return nullptr;
    }
    --after;
    return address < after->end ? &*after : nullptr;
}

const SymbolFile::Symbol* SymbolFile::SymbolBefore(std::uint64_t address, std::uint64_t low) const {
    auto after = std::upper_bound(m_symbols.begin(), m_symbols.end(), address,
                                  [](std::uint64_t a, const Symbol& s) { return a < s.address; });
    if (after == m_symbols.begin()) {
        return nullptr;
    }
    --after;
    return after->address >= low ? &*after : nullptr;
}

std::string BuildIdOfImage(std::string_view image, std::size_t* more) {
    *more = 0;
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        return {};
    }
    const bool wide = image[EI_CLASS] == ELFCLASS64;
    const std::size_t headerSize = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (image.size() < headerSize) {
        *more = headerSize;
        return {};
    }
    // The image's section headers lie at the file's end, beyond what is mapped: the copy
    // says it has none, so that libelf reads it from its program headers alone.
    std::string copy(image);
    if (wide) {
        Elf64_Ehdr header;
        std::memcpy(&header, copy.data(), sizeof header);
        header.e_shoff = 0;
        header.e_shnum = 0;
        header.e_shstrndx = 0;
        std::memcpy(copy.data(), &header, sizeof header);
    } else {
        Elf32_Ehdr header;
        std::memcpy(&header, copy.data(), sizeof header);
        header.e_shoff = 0;
        header.e_shnum = 0;
        header.e_shstrndx = 0;
        std::memcpy(copy.data(), &header, sizeof header);
    }
    elf_version(EV_CURRENT);
    Elf* elf = elf_memory(copy.data(), copy.size());
    if (elf == nullptr) {
        return {};
    }
    std::string id;
    GElf_Ehdr header;
    if (gelf_getehdr(elf, &header) != nullptr) {
        const std::uint64_t headers =
            header.e_phoff + std::uint64_t{header.e_phnum} * header.e_phentsize;
        if (headers > copy.size()) {
            *more = headers;
        }
        for (int i = 0; *more == 0 && id.empty() && i < header.e_phnum; ++i) {
            GElf_Phdr program;
            if (gelf_getphdr(elf, i, &program) == nullptr || program.p_type != PT_NOTE) {
                continue;
            }
            if (program.p_offset + program.p_filesz > copy.size()) {
                *more = std::max<std::size_t>(*more, program.p_offset + program.p_filesz);
                continue;
            }
            Elf_Data* data = elf_getdata_rawchunk(elf, program.p_offset, program.p_filesz,
                                                  program.p_align == 8 ? ELF_T_NHDR8 : ELF_T_NHDR);
            GElf_Nhdr note;
            std::size_t nameAt = 0;
            std::size_t descAt = 0;
            for (std::size_t at = 0;
                 data != nullptr && (at = gelf_getnote(data, at, &note, &nameAt, &descAt)) > 0;) {
                const char* base = static_cast<const char*>(data->d_buf);
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    std::memcmp(base + nameAt, "GNU", 4) == 0) {
                    id = Hex(reinterpret_cast<const unsigned char*>(base + descAt), note.n_descsz);
                    break;
                }
            }
        }
    }
    elf_end(elf);
    return *more != 0 ? std::string() : id;
}
