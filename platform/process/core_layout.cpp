/*
 * Turns the bytes of an ELF core into a CoreLayout, step by step, each step resting on the ones
 * before. ParseCoreLayout turns down bytes that are not a little-endian core, then gathers the
 * notes of the whole file. The page size is settled next, because segments are checked against it.
 * The file list and the segments are each sorted and freed of overlaps, and Merge walks the two
 * rising lists together. Names from the auxiliary vector come last, since they are looked up by
 * bisection in the finished, sorted mappings. Damage past the headers adds a sentence to
 * layout->damage and the reading goes on.
 */
#include "platform/process/core_layout.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <gelf.h>
#include <libelf.h>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// The note types of a Linux core, as the kernel numbers them.
constexpr std::uint32_t kNotePrStatus = 1;
constexpr std::uint32_t kNotePrPsInfo = 3;
constexpr std::uint32_t kNoteAuxv = 6;
constexpr std::uint32_t kNoteFile = 0x46494c45;
constexpr std::uint32_t kNoteSigInfo = 0x53494749;

// Entries of the auxiliary vector this reader looks at.
constexpr std::uint64_t kAuxPhdr = 3;
constexpr std::uint64_t kAuxPageSize = 6;
constexpr std::uint64_t kAuxExecFn = 31;
constexpr std::uint64_t kAuxVdso = 33;

// The largest page size believed: beyond it a page count times a page size may overflow.
constexpr std::uint64_t kMaxPageSize = 1ull << 30;

std::string Hex(std::uint64_t value) {
    // The prefix, at most 16 digits and the NUL take 19 characters, so 24 hold any value.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A note's description: the bytes libelf checked to lie inside its segment.
struct Bytes {
    // Not owned: the bytes belong to the Elf handle they came from and must not be used after it
    // is closed.
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    // A little-endian word of width bytes at offset, or nothing past the end.
    std::optional<std::uint64_t> Word(std::size_t offset, std::size_t width) const {
        // The offset is compared first so that the subtraction cannot wrap, and offset + width is
        // never formed, as it might. With 10 bytes, offset 8 and width 4, only 2 bytes are left
        // and nothing is returned.
        if (offset > size || size - offset < width) {
            return std::nullopt;
        }
        // The lowest byte comes first whatever the alignment: the bytes 34 12 give 0x1234. A width
        // above 8 would shift past the value.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= static_cast<std::uint64_t>(data[offset + i]) << (8 * i);
        }
        return value;
    }

    // The NUL-terminated text in [offset, offset + limit), cut at the end of the bytes.
    std::string Text(std::size_t offset, std::size_t limit) const {
        if (offset >= size) {
            return "";
        }
        // The search for the NUL stops at room, so a field filled to its last byte, with no
        // terminator, is still read within bounds.
        const std::size_t room = std::min(limit, size - offset);
        const auto* start = reinterpret_cast<const char*>(data + offset);
        return std::string(start, strnlen(start, room));
    }
};

struct FileEntry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // As read, this counts units of the note's page size; ReadFiles turns it into bytes before it
    // returns the entry, and NameMapping relies on that.
    std::uint64_t pageOffset = 0;
    std::string name;
};

// The first note of each type found in the core, as views into the Elf handle's data. They are
// valid only while that handle is open, so what outlives the parse is copied out of them.
struct Notes {
    std::optional<Bytes> psinfo;
    std::optional<Bytes> status; // the first: the thread that took the signal
    std::optional<Bytes> siginfo;
    std::optional<Bytes> auxv;
    std::optional<Bytes> files;
};

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

void LibelfOnce() {
    // libelf wants its version agreed before other calls. A static local does this once, also when
    // several threads parse cores at the same time.
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    (void)ready;
}

// Returns false in every case, so a caller can give its reason and leave in one statement. The
// reason is dropped when error is null.
bool Refuse(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

// Adds the notes of one PT_NOTE segment to those already found. It is called for each such
// segment, so a slot filled by an earlier one stays as it is.
void CollectNotes(Elf* elf, const GElf_Phdr& header, Notes* notes, CoreLayout* layout) {
    Elf_Data* data = elf_getdata_rawchunk(elf, static_cast<int64_t>(header.p_offset),
                                          header.p_filesz, ELF_T_NHDR);
    if (data == nullptr) {
        layout->damage.push_back("the notes at offset " + Hex(header.p_offset) +
                                 " lie outside the file");
        return;
    }
    std::size_t offset = 0;
    GElf_Nhdr note;
    std::size_t nameOffset = 0;
    std::size_t descOffset = 0;
    std::size_t read = 0;
    // gelf_getnote checks that the note lies inside the data and returns the offset of the next
    // one, or 0 for a note it cannot read. That 0 ends the loop with offset still at the bad note.
    while (offset < data->d_size &&
           (read = gelf_getnote(data, offset, &note, &nameOffset, &descOffset)) > 0) {
        // Moved on before the owner is looked at, so that the continue below goes to the next note
        // and not to the same one for ever.
        offset = read;
        const auto* base = static_cast<const unsigned char*>(data->d_buf);
        // The stored name size counts its terminating NUL, so "CORE" is stored with size 5.
        // strnlen drops the NUL, without which the comparison below would fail, and copes with a
        // name that has none.
        const std::string_view owner(
            reinterpret_cast<const char*>(base + nameOffset),
            strnlen(reinterpret_cast<const char*>(base + nameOffset), note.n_namesz));
        // Note types are numbered by each owner for itself, so the same number under another name
        // means something else.
        if (owner != "CORE" && owner != "LINUX") {
            continue;
        }
        const Bytes bytes{base + descOffset, note.n_descsz};
        std::optional<Bytes>* slot = nullptr;
        switch (note.n_type) {
        case kNotePrPsInfo:
            slot = &notes->psinfo;
            break;
        case kNotePrStatus:
            slot = &notes->status;
            break;
        case kNoteSigInfo:
            slot = &notes->siginfo;
            break;
        case kNoteAuxv:
            slot = &notes->auxv;
            break;
        case kNoteFile:
            slot = &notes->files;
            break;
        default:
            break;
        }
        // The first note of a type wins. This matters for NT_PRSTATUS, of which a core has one for
        // each thread.
        if (slot != nullptr && !*slot) {
            *slot = bytes;
        }
    }
    // Both tests are needed: read is also 0 when the segment is empty and the loop never ran,
    // which is no damage.
    if (offset < data->d_size && read == 0) {
        layout->damage.push_back("the notes at offset " + Hex(header.p_offset) +
                                 " end in a damaged note");
    }
}

void ReadProcess(const Notes& notes, CoreLayout* layout) {
    if (notes.psinfo) {
        // The 32-bit layout comes with 16- or 32-bit user ids, told apart by its size.
        const Bytes& info = *notes.psinfo;
        // Offsets in the 64-bit form of the note. The program name takes 16 bytes from name on,
        // and the arguments the 80 after it.
        std::size_t uid = 16, uidWidth = 4, pid = 24, name = 40;
        if (layout->is32Bit) {
            // The narrow form ends at 28 + 16 + 80 = 124 bytes and the wide one at 32 + 16 + 80 =
            // 128, so 128 bytes or more mean wide ids.
            const bool wideIds = info.size >= 128;
            uid = 8;
            uidWidth = wideIds ? 4 : 2;
            pid = wideIds ? 16 : 12;
            name = wideIds ? 32 : 28;
        }
        // The arguments are the last field, so this one check covers them all: 136 bytes in a
        // 64-bit core. The ids lie before the name, which is why the Word results below may be
        // dereferenced untested.
        if (info.size >= name + 16 + 80) {
            layout->uid = static_cast<std::uint32_t>(*info.Word(uid, uidWidth));
            layout->pid = *info.Word(pid, 4);
            layout->program = info.Text(name, 16);
            layout->arguments = info.Text(name + 16, 80);
        } else {
            layout->damage.push_back("the note that names the process (NT_PRPSINFO) is cut "
                                     "short");
        }
    }
    if (notes.status) {
        // The current signal is a 2-byte field after three 4-byte ones, at the same place in both
        // widths.
        if (const auto signal = notes.status->Word(12, 2)) {
            layout->signal = static_cast<int>(*signal);
        }
        // The status note speaks of one thread, so its id is used only when the process note gave
        // none. The offset differs because two machine words lie before it: 16 + 2 * 4 = 24, or 16
        // + 2 * 8 = 32.
        if (layout->pid == 0) {
            layout->pid = notes.status->Word(layout->is32Bit ? 24 : 32, 4).value_or(0);
        }
    }
    // A fallback for a status note that is absent or names no signal. The signal number is the
    // first field of the siginfo; the mask clears the sign bit, so a damaged value cannot become
    // negative.
    if (layout->signal == 0 && notes.siginfo) {
        layout->signal = static_cast<int>(notes.siginfo->Word(0, 4).value_or(0) & 0x7FFFFFFF);
    }
}

// The auxiliary vector's value of type, if it holds one.
std::optional<std::uint64_t> AuxValue(const Notes& notes, std::size_t word, std::uint64_t type) {
    if (!notes.auxv) {
        return std::nullopt;
    }
    // The vector is a row of pairs, a key and its value, one machine word each: steps of 16 bytes
    // in a 64-bit core and 8 in a 32-bit one. A pair cut off at the end is not read, so both Word
    // calls stay in bounds.
    for (std::size_t at = 0; at + 2 * word <= notes.auxv->size; at += 2 * word) {
        const std::uint64_t key = *notes.auxv->Word(at, word);
        // Key 0 (AT_NULL) ends the vector, and whatever bytes follow it mean nothing.
        if (key == 0) {
            break;
        }
        if (key == type) {
            return notes.auxv->Word(at + word, word);
        }
    }
    return std::nullopt;
}

// Alignment is tested with size - 1 as a mask, which works only for powers of two: 4096 & 4095 is
// 0, while 5000 & 4999 is not.
bool PageSizeBelievable(std::uint64_t size) {
    return size >= 512 && size <= kMaxPageSize && (size & (size - 1)) == 0;
}

// The files of NT_FILE, rising and apart; a damaged note gives what it holds whole.
std::vector<FileEntry> ReadFiles(const Notes& notes, CoreLayout* layout) {
    std::vector<FileEntry> files;
    if (!notes.files) {
        return files;
    }
    const Bytes& note = *notes.files;
    const std::size_t word = layout->is32Bit ? 4 : 8;
    const auto count = note.Word(0, word);
    // The unit of the file offsets: the kernel's page size, or 1 (gdb gives them in bytes).
    const auto pageSize = note.Word(word, word);
    // A unit of 1 passes here, though PageSizeBelievable would turn it down. Zero must not pass,
    // because the overflow test below divides by the unit.
    if (!count || !pageSize || *pageSize == 0 || *pageSize > kMaxPageSize ||
        (*pageSize & (*pageSize - 1)) != 0) {
        layout->damage.push_back("the note of mapped files (NT_FILE) is damaged");
        return files;
    }
    // Each entry takes three words, and the count is believed only as far as they fit.
    const std::size_t room = (note.size - 2 * word) / (3 * word);
    const std::size_t entries = static_cast<std::size_t>(std::min<std::uint64_t>(*count, room));
    if (entries < *count) {
        layout->damage.push_back("the note of mapped files (NT_FILE) is cut short");
    }
    // The names follow the last triple in one run, in the order of the entries: with 4 entries of
    // a 64-bit core they start at 16 + 4 * 24 = 112.
    std::size_t name = 2 * word + entries * 3 * word;
    files.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = 2 * word + i * 3 * word;
        FileEntry entry{*note.Word(at, word), *note.Word(at + word, word),
                        *note.Word(at + 2 * word, word), ""};
        if (name >= note.size) {
            layout->damage.push_back("the note of mapped files (NT_FILE) lacks names");
            break;
        }
        entry.name = note.Text(name, note.size - name);
        // Steps over the name and its NUL. This comes before the entry may be skipped, or each
        // later entry would take the name of the one before it.
        name += entry.name.size() + 1;
        // Drops empty and backward ranges, which would break the sorted walk in Merge, and offsets
        // whose product with the unit would not fit 64 bits.
        if (entry.end <= entry.start || entry.pageOffset > UINT64_MAX / *pageSize) {
            continue;
        }
        entry.pageOffset *= *pageSize;
        files.push_back(std::move(entry));
    }
    std::sort(files.begin(), files.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.start < b.start; });
    std::vector<FileEntry> apart;
    for (FileEntry& entry : files) {
        // In order of start, an entry can overlap the kept ones only by starting before the end of
        // the last. The one with the lower start stays.
        if (!apart.empty() && entry.start < apart.back().end) {
            layout->damage.push_back("the note of mapped files (NT_FILE) lists " +
                                     Hex(entry.start) + " twice");
            continue;
        }
        apart.push_back(std::move(entry));
    }
    return apart;
}

// The kernel names memory a shared anonymous mapping or System V segment makes as a deleted
// file of these names; only shared mappings ever have them.
bool SharedMemoryName(const std::string& name) {
    return name == "/dev/zero (deleted)" || name.starts_with("/SYSV");
}

// A mapping and its bytes in the file, kept together so that sorting or dropping one takes the
// other along. The held size is 0 when the core has none of its bytes.
struct Segment {
    MapsRegion mapping;
    CoreBytes held;
};

// Returns the PT_LOAD segments in rising order with no overlaps. layout->pageSize must be final by
// now, because it decides which segments count as lying on whole pages.
std::vector<Segment> ReadSegments(Elf* elf, std::size_t headers, std::size_t fileSize,
                                  CoreLayout* layout) {
    std::vector<Segment> segments;
    std::size_t missing = 0;
    const std::uint64_t pageMask = layout->pageSize - 1;
    for (std::size_t i = 0; i < headers; ++i) {
        GElf_Phdr header;
        if (gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr ||
            header.p_type != PT_LOAD || header.p_memsz == 0) {
            continue;
        }
        const std::uint64_t start = header.p_vaddr;
        // The last test keeps start + p_memsz from wrapping, so each mapping kept has an end above
        // its start.
        if ((start & pageMask) != 0 || (header.p_memsz & pageMask) != 0 ||
            header.p_memsz > UINT64_MAX - start) {
            layout->damage.push_back("the segment at " + Hex(start) +
                                     " does not lie on whole pages and is left out");
            continue;
        }
        Segment segment;
        segment.mapping.start = start;
        segment.mapping.end = start + header.p_memsz;
        segment.mapping.read = (header.p_flags & PF_R) != 0;
        segment.mapping.write = (header.p_flags & PF_W) != 0;
        segment.mapping.execute = (header.p_flags & PF_X) != 0;
        // File bytes beyond the size in memory would belong to no address of the mapping, so they
        // are not counted.
        const std::uint64_t stated = std::min(header.p_filesz, header.p_memsz);
        // What is really there: for 0x3000 bytes stated at offset 0x5000 of a file 0x7000 long,
        // this is 0x2000, and the damage names 4096 of 12288 bytes. The offset is compared first
        // so that the subtraction cannot wrap.
        const std::uint64_t inFile =
            header.p_offset >= fileSize
                ? 0
                : std::min<std::uint64_t>(stated, fileSize - header.p_offset);
        // Segments wholly past the end are only counted, so a file cut early adds one sentence for
        // them all.
        if (inFile == 0 && stated > 0) {
            ++missing;
        } else if (inFile < stated) {
            layout->damage.push_back("the file ends inside the segment at " + Hex(start) + ": " +
                                     std::to_string(stated - inFile) + " of its " +
                                     std::to_string(stated) + " bytes are not in it");
        }
        segment.held = {start, inFile, header.p_offset};
        segments.push_back(std::move(segment));
    }
    if (missing > 0) {
        layout->damage.push_back("the file ends before the bytes of " + std::to_string(missing) +
                                 (missing == 1 ? " segment" : " segments") +
                                 ": their pages are not in it");
    }
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.mapping.start < b.mapping.start; });
    std::vector<Segment> apart;
    for (Segment& segment : segments) {
        if (!apart.empty() && segment.mapping.start < apart.back().mapping.end) {
            layout->damage.push_back("the segment at " + Hex(segment.mapping.start) +
                                     " overlaps another and is left out");
            continue;
        }
        apart.push_back(std::move(segment));
    }
    return apart;
}

// The mapping must start at or after the file's entry, or the difference wraps. For an entry at
// 0x1000 with offset 0x2000, a mapping from 0x3000 gets offset 0x4000.
void NameMapping(MapsRegion& mapping, const FileEntry& file) {
    mapping.path = file.name;
    mapping.offset = file.pageOffset + (mapping.start - file.start);
    mapping.shared = SharedMemoryName(file.name);
}

// The segments named by the files they map, and the parts of mapped files that no segment
// holds (a dumper may leave out what the files on disk hold) as mappings of their own.
void Merge(std::vector<Segment> segments, const std::vector<FileEntry>& files, CoreLayout* layout) {
    // Both lists rise without overlaps, so f only moves forward and one pass serves all segments.
    std::size_t f = 0;
    for (Segment& segment : segments) {
        while (f < files.size() && files[f].end <= segment.mapping.start) {
            ++f;
        }
        // Only a segment wholly inside one entry gets its name; one that reaches past the entry
        // stays unnamed.
        if (f < files.size() && files[f].start <= segment.mapping.start &&
            segment.mapping.end <= files[f].end) {
            NameMapping(segment.mapping, files[f]);
        }
    }
    std::vector<MapsRegion> fileOnly;
    std::size_t s = 0;
    for (const FileEntry& file : files) {
        std::uint64_t from = file.start;
        // Only segments that end before this file are passed for good. The inner loop walks on
        // with k and leaves s alone, because a segment may reach into the next file too.
        while (s < segments.size() && segments[s].mapping.end <= from) {
            ++s;
        }
        // Emits the gaps between segments. For a file at [0x1000, 0x6000) and a segment at
        // [0x2000, 0x3000) the first turn gives [0x1000, 0x2000), and the second, with no segment
        // left, gives [0x3000, 0x6000). A segment that begins before from gives no gap and only
        // moves from on.
        for (std::size_t k = s; from < file.end; ++k) {
            const std::uint64_t to =
                k < segments.size() ? std::min(segments[k].mapping.start, file.end) : file.end;
            if (from < to && (from & (layout->pageSize - 1)) == 0) {
                MapsRegion mapping;
                mapping.start = from;
                mapping.end = to;
                mapping.read = true; // dumpers leave out only pages that are not written
                NameMapping(mapping, file);
                layout->leftToFiles.push_back(from);
                fileOnly.push_back(std::move(mapping));
            }
            // Past the last segment the gap has already run to the file's end, and the line below
            // would read beyond the vector.
            if (k >= segments.size()) {
                break;
            }
            from = std::max(from, segments[k].mapping.end);
        }
    }
    layout->mappings.reserve(segments.size() + fileOnly.size());
    for (Segment& segment : segments) {
        layout->mappings.push_back(std::move(segment.mapping));
        // The segments rise, so held rises too and needs no sort of its own.
        if (segment.held.size > 0) {
            layout->held.push_back(segment.held);
        }
    }
    layout->mappings.insert(layout->mappings.end(), std::make_move_iterator(fileOnly.begin()),
                            std::make_move_iterator(fileOnly.end()));
    std::sort(layout->leftToFiles.begin(), layout->leftToFiles.end());
    // The gaps were appended after the segments and must be sorted in among them, because
    // MappingHolding bisects this list.
    std::sort(layout->mappings.begin(), layout->mappings.end(),
              [](const MapsRegion& a, const MapsRegion& b) { return a.start < b.start; });
}

// Finds the first mapping that ends above address, then checks that it has begun. With [0x1000,
// 0x2000) and [0x4000, 0x5000), address 0x2000 finds the second, which starts too late, so the
// answer is null. The pointer holds only until the mappings change.
MapsRegion* MappingHolding(CoreLayout* layout, std::uint64_t address) {
    const auto next =
        std::upper_bound(layout->mappings.begin(), layout->mappings.end(), address,
                         [](std::uint64_t value, const MapsRegion& m) { return value < m.end; });
    return next != layout->mappings.end() && next->start <= address ? &*next : nullptr;
}

// Fills in names only where Merge left the path empty, so a name from NT_FILE is never replaced.
void NameFromAuxv(const Notes& notes, CoreLayout* layout) {
    const std::size_t word = layout->is32Bit ? 4 : 8;
    if (const auto vdso = AuxValue(notes, word, kAuxVdso)) {
        MapsRegion* mapping = MappingHolding(layout, *vdso);
        // The auxiliary vector gives the address where the vDSO begins, so a mapping that merely
        // contains it does not qualify.
        if (mapping != nullptr && mapping->start == *vdso && mapping->path.empty()) {
            mapping->path = "[vdso]";
        }
    }
    // The program's file name lies at the top of the stack the kernel made for it.
    if (const auto name = AuxValue(notes, word, kAuxExecFn)) {
        MapsRegion* mapping = MappingHolding(layout, *name);
        if (mapping != nullptr && mapping->path.empty()) {
            mapping->path = "[stack]";
        }
    }
#if defined(__x86_64__)
    // The kernel's page of old system calls has a fixed place in every 64-bit process.
    if (MapsRegion* mapping = MappingHolding(layout, 0xFFFFFFFFFF600000ULL);
        !layout->is32Bit && mapping != nullptr && mapping->path.empty()) {
        mapping->path = "[vsyscall]";
    }
#endif
    // The vector holds the address of the program headers as loaded, so the mapping around them
    // belongs to the program itself and its path is the executable's.
    if (const auto headers = AuxValue(notes, word, kAuxPhdr)) {
        const MapsRegion* mapping = MappingHolding(layout, *headers);
        if (mapping != nullptr && mapping->FileBacked()) {
            layout->executable = mapping->path;
        }
    }
}

} // namespace

bool ParseCoreLayout(const unsigned char* data, std::size_t size, CoreLayout* layout,
                     std::string* error) {
    *layout = CoreLayout{};
    // The length is checked first because the class and byte order are read straight from data,
    // ahead of libelf.
    if (size < EI_NIDENT || std::memcmp(data, ELFMAG, SELFMAG) != 0) {
        return Refuse(error, "it is not an ELF file");
    }
    if (data[EI_CLASS] != ELFCLASS32 && data[EI_CLASS] != ELFCLASS64) {
        return Refuse(error, "its ELF class is neither 32- nor 64-bit");
    }
    // Only the byte order of this machine: libelf reads such a file where it lies.
    if (data[EI_DATA] != ELFDATA2LSB) {
        return Refuse(error, "it is not a little-endian ELF file");
    }
    layout->is32Bit = data[EI_CLASS] == ELFCLASS32;
    LibelfOnce();
    // Closes the handle on every return. The notes point into its data, so it has to stay open
    // until the last step below has run.
    const std::unique_ptr<Elf, ElfCloser> elf(
        elf_memory(reinterpret_cast<char*>(const_cast<unsigned char*>(data)), size));
    GElf_Ehdr header;
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF || gelf_getehdr(elf.get(), &header) == nullptr) {
        return Refuse(error, std::string("its ELF header is damaged (") + elf_errmsg(-1) + ")");
    }
    if (header.e_type != ET_CORE) {
        return Refuse(error, header.e_type == ET_EXEC || header.e_type == ET_DYN
                                 ? "it is an ELF program or library, not a core dump"
                                 : "it is an ELF file but not a core dump");
    }
    std::size_t headers = 0;
    GElf_Phdr first;
    // A core can have more segments than the 16-bit count in the ELF header can hold;
    // elf_getphdrnum also follows the larger count kept elsewhere. Reading the first header shows
    // whether the table lies inside the file.
    if (elf_getphdrnum(elf.get(), &headers) != 0 || headers == 0 ||
        gelf_getphdr(elf.get(), 0, &first) == nullptr) {
        return Refuse(error, "its program headers are missing or lie outside the file");
    }

    // All notes are gathered before one is interpreted, since the steps below draw on several of
    // them at once.
    Notes notes;
    for (std::size_t i = 0; i < headers; ++i) {
        GElf_Phdr program;
        if (gelf_getphdr(elf.get(), static_cast<int>(i), &program) != nullptr &&
            program.p_type == PT_NOTE) {
            CollectNotes(elf.get(), program, &notes, layout);
        }
    }
    const std::size_t word = layout->is32Bit ? 4 : 8;
    // The kernel's own statement comes first and the unit of NT_FILE second. A unit of 1 is not
    // believable as a page size, so such a core without an auxiliary vector keeps the default of
    // 4096.
    if (const auto pageSize = AuxValue(notes, word, kAuxPageSize);
        pageSize && PageSizeBelievable(*pageSize)) {
        layout->pageSize = *pageSize;
    } else if (notes.files) {
        if (const auto stated = notes.files->Word(word, word);
            stated && PageSizeBelievable(*stated)) {
            layout->pageSize = *stated;
        }
    }
    ReadProcess(notes, layout);
    std::vector<FileEntry> files = ReadFiles(notes, layout);
    Merge(ReadSegments(elf.get(), headers, size, layout), files, layout);
    NameFromAuxv(notes, layout);
    return true;
}
