// Cores of the test helpers, written by gcore and by the kernel, read as processes: their
// mappings, names, page words and bytes as the live process had them; cores cut short,
// compressed, and damaged.
#include "inventory/process_sizes.h"
#include "inventory/process_table.h"
#include "platform/process/core_file.h"
#include "platform/process/core_processes.h"
#include "platform/process/maps_parser.h"
#include "tests/helpers/core_maker.h"
#include "tests/helpers/helper_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Writer { Gcore, Kernel };

// One core of a helper and the mappings the helper had just before it was written.
struct HelperCore {
    std::string path;
    std::string why; // why there is none
    std::vector<MapsRegion> live;
};

// Each core is written once for the whole suite.
const HelperCore& CoreOf(HelperBits bits, Writer writer) {
    static std::map<std::pair<HelperBits, Writer>, HelperCore> cores;
    const auto key = std::make_pair(bits, writer);
    if (const auto found = cores.find(key); found != cores.end()) {
        return found->second;
    }
    HelperCore& core = cores[key];
    TempFolder* own = new TempFolder(); // a folder for each, so that a kernel core is alone
    static std::vector<std::unique_ptr<TempFolder>> keep;
    keep.emplace_back(own);
    if (writer == Writer::Gcore) {
        HelperProcess helper;
        if (!helper.Start(bits)) {
            core.why = helper.Error();
            return core;
        }
        core.live = ParseMaps(MapsText(helper.Pid()));
        core.path = WriteGcore(helper.Pid(), *own, &core.why);
        return core;
    }
    core.why = CrashingHelper::WhyNoCore();
    if (!core.why.empty()) {
        return core;
    }
    CrashingHelper helper;
    if (!helper.Start(bits, *own)) {
        core.why = helper.Error();
        return core;
    }
    core.live = ParseMaps(MapsText(helper.Pid()));
    core.path = helper.Crash(&core.why);
    return core;
}

std::string Access(const MapsRegion& region) {
    char text[5];
    region.AccessText(text);
    return text;
}

// Names the kernel gives mappings that a core does not record.
bool NamedOnlyLive(const std::string& name) {
    return name == "[heap]" || name.starts_with("[vvar");
}

class CoreOfHelper : public testing::TestWithParam<std::tuple<HelperBits, Writer>> {
protected:
    void SetUp() override {
        const auto [bits, writer] = GetParam();
        m_bits = bits;
        m_writer = writer;
        const HelperCore& made = CoreOf(bits, writer);
        if (made.path.empty()) {
            GTEST_SKIP() << made.why;
        }
        m_made = &made;
        std::string error;
        m_core = CoreFile::Open(made.path, &error);
        ASSERT_TRUE(m_core) << error;
    }

    // The core as a process of the process services.
    DWORD OpenAsProcess() const {
        std::string error;
        const DWORD pid = OpenCoreProcess(m_made->path, &error);
        EXPECT_NE(pid, 0u) << error;
        return pid;
    }

    HelperBits m_bits = HelperBits::k64;
    Writer m_writer = Writer::Gcore;
    const HelperCore* m_made = nullptr;
    std::shared_ptr<const CoreFile> m_core;
};

TEST_P(CoreOfHelper, EveryMappingAndNameAsTheLiveProcessHadThem) {
    const CoreLayout& layout = m_core->Layout();
    EXPECT_TRUE(layout.damage.empty()) << layout.damage.front();
    EXPECT_EQ(layout.is32Bit, m_bits == HelperBits::k32);
    // The kernel keeps 15 characters of the command's name, gdb 16.
    const std::string program = HelperProgram(m_bits);
    EXPECT_GE(layout.program.size(), 15u);
    EXPECT_TRUE(program.substr(program.rfind('/') + 1).starts_with(layout.program))
        << layout.program;
    EXPECT_EQ(layout.executable, HelperProgram(m_bits));
    EXPECT_EQ(layout.signal, m_writer == Writer::Kernel ? SIGSEGV : SIGSTOP);
    std::size_t leftOut = 0;
    for (const MapsRegion& live : m_made->live) {
        const MapsRegion* core = m_core->Space().MappingAt(live.start);
        // gdb writes nothing of the kernel's data pages.
        if (m_writer == Writer::Gcore && live.path.starts_with("[vvar")) {
            EXPECT_EQ(core, nullptr) << std::hex << live.start;
            ++leftOut;
            continue;
        }
        ASSERT_NE(core, nullptr) << std::hex << live.start << " " << live.path;
        EXPECT_EQ(core->start, live.start) << live.path;
        EXPECT_EQ(core->end, live.end) << live.path;
        EXPECT_EQ(core->path, NamedOnlyLive(live.path) ? "" : live.path) << std::hex << live.start;
        if (live.FileBacked()) {
            EXPECT_EQ(core->offset, live.offset) << live.path;
        }
        // The kernel writes each mapping's access as it was; gdb marks every mapping it writes
        // readable (the mappings it leaves to their files take theirs from the files).
        MapsRegion expected = live;
        expected.read = live.read || m_writer == Writer::Gcore;
        EXPECT_EQ(Access(*core), Access(expected)) << std::hex << live.start << " " << live.path;
    }
    EXPECT_EQ(m_core->Space().Regions().size(), m_made->live.size() - leftOut);
}

TEST_P(CoreOfHelper, PageWordsOfTheLayoutAsTheLiveProcessHadThem) {
    const DWORD pid = OpenAsProcess();
    CProcessTable table;
    table.RefreshOne(pid);
    const LONG row = table.FindProcessRow(pid);
    ASSERT_GE(row, 0);
    std::vector<PageFlags> words(table.GetPageCount());
    ASSERT_EQ(table.ScanAddressSpace(row, words.data()), 0);
    for (const HelperRegion& region : kHelperRegions) {
        if (region.wideOnly && m_bits == HelperBits::k32) {
            continue;
        }
        DWORD expected = region.expectedWord;
        if (m_writer == Writer::Gcore && region.kind == HELPER_NO_ACCESS) {
            expected = 0x841; // gdb's read-only
        } else if (m_writer == Writer::Gcore && region.kind == HELPER_EXECUTE_ONLY) {
            expected = 0x845; // gdb's read and execute
        }
        const std::size_t first = region.address / HELPER_PAGE_SIZE;
        for (std::size_t page = first; page < first + region.pages; ++page) {
            EXPECT_EQ(words[page], expected) << std::hex << region.address;
        }
    }
    EXPECT_EQ(words[kHelperRegions[0].address / HELPER_PAGE_SIZE + kHelperRegions[0].pages],
              HELPER_GAP_WORD);
}

// The helper's file is removed once mapped: the core alone has its bytes.
TEST_P(CoreOfHelper, BytesAsTheLiveProcessHadThemThoughItsFileIsGone) {
    const DWORD pid = OpenAsProcess();
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    ASSERT_NE(process, nullptr);
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if ((region.wideOnly && m_bits == HelperBits::k32) || region.kind == HELPER_NO_ACCESS ||
            region.kind == HELPER_EXECUTE_ONLY) {
            continue;
        }
        const std::size_t size = region.pages * HELPER_PAGE_SIZE;
        std::vector<unsigned char> bytes(size);
        SIZE_T read = 0;
        const auto* address = reinterpret_cast<LPCVOID>(region.address);
        ReadProcessMemory(process, address, bytes.data(), size, &read);
        // The kernel leaves out file pages that the process never wrote.
        const bool fileOnly =
            m_writer == Writer::Kernel &&
            (region.kind == HELPER_FILE_READ_ONLY || region.kind == HELPER_FILE_COPY_ON_WRITE);
        if (fileOnly) {
            EXPECT_EQ(read, 0u) << std::hex << region.address;
            PROCESS_ACCESS_PROBLEM problem;
            ASSERT_TRUE(GetPageAccessProblem(process, address, &problem));
            EXPECT_EQ(problem.Cause, ACCESS_PROBLEM_PAGE_NOT_IN_CORE);
            EXPECT_TRUE(problem.Mapping.ends_with(" (deleted)")) << problem.Mapping;
            continue;
        }
        ASSERT_EQ(read, size) << std::hex << region.address;
        for (std::size_t i = 0; i < size; ++i) {
            ASSERT_EQ(bytes[i], HelperByte(index, i)) << std::hex << region.address + i;
        }
    }
    CloseHandle(process);
}

INSTANTIATE_TEST_SUITE_P(
    WritersAndWidths, CoreOfHelper,
    testing::Combine(testing::Values(HelperBits::k64, HelperBits::k32),
                     testing::Values(Writer::Gcore, Writer::Kernel)),
    [](const testing::TestParamInfo<CoreOfHelper::ParamType>& info) {
        return std::string(std::get<0>(info.param) == HelperBits::k64 ? "Helper64" : "Helper32") +
               (std::get<1>(info.param) == Writer::Gcore ? "ByGcore" : "ByTheKernel");
    });

// Any core of the 64-bit helper: the kernel's where it writes one here, else gcore's.
const HelperCore* AnyCore64() {
    for (Writer writer : {Writer::Kernel, Writer::Gcore}) {
        const HelperCore& core = CoreOf(HelperBits::k64, writer);
        if (!core.path.empty()) {
            return &core;
        }
    }
    return nullptr;
}

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const std::string& path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
}

// gdb leaves the pages of a program's code to its file: with the file gone, the core still
// names the mapping, and its pages are not in it.
TEST(CoreOfGoneProgram, NamesItsMappingsAndRefusesThePagesLeftToItsFile) {
    TempFolder folder;
    const std::string program = folder.File("gone-helper");
    std::filesystem::copy_file(HelperProgram(HelperBits::k64), program);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(program)) << helper.Error();
    const std::vector<MapsRegion> live = ParseMaps(MapsText(helper.Pid()));
    std::string why;
    const std::string path = WriteGcore(helper.Pid(), folder, &why);
    if (path.empty()) {
        GTEST_SKIP() << why;
    }
    helper.Stop();
    ASSERT_TRUE(std::filesystem::remove(program));

    const DWORD pid = OpenCoreProcess(path, &why);
    ASSERT_NE(pid, 0u) << why;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    ASSERT_NE(process, nullptr);
    std::vector<PROCESS_MAPPING> mappings;
    ASSERT_TRUE(EnumProcessMappings(process, &mappings, nullptr));
    const auto code = std::find_if(live.begin(), live.end(), [&](const MapsRegion& m) {
        return m.path == program && m.execute;
    });
    ASSERT_NE(code, live.end());
    const auto shown =
        std::find_if(mappings.begin(), mappings.end(),
                     [&](const PROCESS_MAPPING& m) { return m.Start == code->start; });
    ASSERT_NE(shown, mappings.end());
    EXPECT_EQ(shown->Name, program);
    EXPECT_EQ(shown->End, code->end);
    EXPECT_STREQ(shown->Access, "r--p"); // the file that said more is gone
    SetAddressWindow(process, code->start & ~(HELPER_WINDOW_SIZE - 1));
    const auto offset = reinterpret_cast<LPCVOID>(code->start & (HELPER_WINDOW_SIZE - 1));
    unsigned char byte = 0;
    SIZE_T read = 0;
    EXPECT_FALSE(ReadProcessMemory(process, offset, &byte, 1, &read));
    PROCESS_ACCESS_PROBLEM problem;
    ASSERT_TRUE(GetPageAccessProblem(process, offset, &problem));
    EXPECT_EQ(problem.Cause, ACCESS_PROBLEM_PAGE_NOT_IN_CORE);
    CloseHandle(process);
}

TEST(CoreCutShort, PagesBeforeTheCutAreReadAndTheRestRefused) {
    const HelperCore* made = AnyCore64();
    if (made == nullptr) {
        GTEST_SKIP() << "no core of the helper can be written here";
    }
    std::string error;
    const auto whole = CoreFile::Open(made->path, &error);
    ASSERT_TRUE(whole) << error;
    const auto segment = std::find_if(
        whole->Layout().held.begin(), whole->Layout().held.end(),
        [](const CoreBytes& bytes) { return bytes.start == kHelperRegions[0].address; });
    ASSERT_NE(segment, whole->Layout().held.end());
    const std::vector<char> bytes = FileBytes(made->path);
    TempFolder folder;
    const std::string cut = folder.File("cut");
    WriteBytes(cut, bytes.data(), segment->offset + 0x8000);

    std::string why;
    const DWORD pid = OpenCoreProcess(cut, &why);
    ASSERT_NE(pid, 0u) << why;
    const std::optional<CoreProcessSummary> summary = DescribeCoreProcess(pid);
    ASSERT_TRUE(summary);
    ASSERT_GE(summary->damage.size(), 1u);
    EXPECT_EQ(summary->damage[0],
              "the file ends inside the segment at 0x10000000: 32768 of its 65536 bytes are not "
              "in it");
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    ASSERT_NE(process, nullptr);
    std::vector<unsigned char> page(0x10000);
    SIZE_T read = 0;
    ReadProcessMemory(process, reinterpret_cast<LPCVOID>(0x10000000ul), page.data(), page.size(),
                      &read);
    EXPECT_EQ(read, 0x8000u);
    EXPECT_EQ(page[0x7FFF], HelperByte(0, 0x7FFF));
    PROCESS_ACCESS_PROBLEM problem;
    ASSERT_TRUE(GetPageAccessProblem(process, reinterpret_cast<LPCVOID>(0x10008000ul), &problem));
    EXPECT_EQ(problem.Cause, ACCESS_PROBLEM_PAGE_NOT_IN_CORE);
    // Every mapping is still listed: the headers and notes lie before the bytes.
    std::vector<PROCESS_MAPPING> mappings;
    ASSERT_TRUE(EnumProcessMappings(process, &mappings, nullptr));
    EXPECT_EQ(mappings.size(), whole->Space().Regions().size());
    CloseHandle(process);
}

struct Compression {
    const char* tool;
    std::vector<std::string> command; // with the input's path appended
    const char* suffix;
};

class CompressedCore : public testing::TestWithParam<Compression> {};

TEST_P(CompressedCore, ReadsAsTheCoreItHoldsAndRefusesOneCutShort) {
    const Compression& format = GetParam();
    if (RunQuietly({"sh", "-c", std::string("command -v ") + format.tool}) != 0) {
        GTEST_SKIP() << format.tool << " is not installed";
    }
    const HelperCore* made = AnyCore64();
    if (made == nullptr) {
        GTEST_SKIP() << "no core of the helper can be written here";
    }
    TempFolder folder;
    const std::string copy = folder.File("core");
    const std::vector<char> bytes = FileBytes(made->path);
    WriteBytes(copy, bytes.data(), bytes.size());
    std::vector<std::string> command = format.command;
    command.push_back(copy);
    ASSERT_EQ(RunQuietly(command), 0);
    const std::string packed = copy + format.suffix;

    std::string error;
    const auto plain = CoreFile::Open(made->path, &error);
    const auto unpacked = CoreFile::Open(packed, &error);
    ASSERT_TRUE(plain && unpacked) << error;
    ASSERT_EQ(unpacked->Space().Regions(), plain->Space().Regions());
    std::vector<unsigned char> was(0x10000), is(0x10000);
    EXPECT_EQ(plain->Read(0x10000000, was.data(), was.size()), was.size());
    EXPECT_EQ(unpacked->Read(0x10000000, is.data(), is.size()), is.size());
    EXPECT_EQ(was, is);

    const std::vector<char> whole = FileBytes(packed);
    WriteBytes(packed, whole.data(), whole.size() / 2);
    EXPECT_FALSE(CoreFile::Open(packed, &error));
    EXPECT_EQ(error, "cannot open " + packed + ": the compressed file is cut short");
}

INSTANTIATE_TEST_SUITE_P(AsSystemdCoredumpKeepsThem, CompressedCore,
                         testing::Values(Compression{"zstd", {"zstd", "-q"}, ".zst"},
                                         Compression{"lz4", {"lz4", "-q", "-z", "-m"}, ".lz4"},
                                         Compression{"xz", {"xz", "-k", "-T1"}, ".xz"}),
                         [](const testing::TestParamInfo<Compression>& info) {
                             return std::string(info.param.tool);
                         });

// A small 64-bit core made here: segments, notes and bytes as a case needs them.
struct SyntheticCore {
    struct Segment {
        std::uint32_t type = 1; // PT_LOAD
        std::uint32_t flags = 6;
        std::uint64_t offset = 0;
        std::uint64_t vaddr = 0;
        std::uint64_t filesz = 0;
        std::uint64_t memsz = 0;
    };
    std::vector<Segment> segments;
    std::string notes;         // placed right after the headers, in a PT_NOTE segment
    std::size_t size = 0x3000; // of the whole file
    std::uint16_t type = 4;    // ET_CORE
    unsigned char byteOrder = 1;
    std::uint16_t headerCount = 0; // e_phnum, when not the segments' count

    static void Put(std::string& to, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            to.push_back(static_cast<char>(value >> (8 * i)));
        }
    }

    static std::string Note(std::uint32_t type, const std::string& desc) {
        std::string note;
        Put(note, 5, 4);
        Put(note, desc.size(), 4);
        Put(note, type, 4);
        note += std::string("CORE\0\0\0\0", 8);
        note += desc;
        note.resize((note.size() + 3) & ~std::size_t(3), '\0');
        return note;
    }

    std::string Bytes() const {
        const std::size_t headers = segments.size() + (notes.empty() ? 0 : 1);
        std::string file = std::string("\x7f"
                                       "ELF",
                                       4);
        file += static_cast<char>(2); // 64-bit
        file += static_cast<char>(byteOrder);
        file += static_cast<char>(1);
        file.resize(16, '\0');
        Put(file, type, 2);
        Put(file, 62, 2); // x86-64
        Put(file, 1, 4);
        Put(file, 0, 8);
        Put(file, 64, 8); // e_phoff
        Put(file, 0, 8);
        Put(file, 0, 4);
        Put(file, 64, 2);
        Put(file, 56, 2);
        Put(file, headerCount != 0 ? headerCount : headers, 2);
        Put(file, 64, 2);
        Put(file, 0, 2);
        Put(file, 0, 2);
        std::vector<Segment> all = segments;
        if (!notes.empty()) {
            Segment note;
            note.type = 4;
            note.offset = 64 + 56 * headers;
            note.filesz = notes.size();
            all.insert(all.begin(), note);
        }
        for (const Segment& segment : all) {
            Put(file, segment.type, 4);
            Put(file, segment.flags, 4);
            Put(file, segment.offset, 8);
            Put(file, segment.vaddr, 8);
            Put(file, 0, 8);
            Put(file, segment.filesz, 8);
            Put(file, segment.memsz, 8);
            Put(file, 1, 8);
        }
        file += notes;
        file.resize(std::max(size, file.size()), '\x5a');
        file.resize(size);
        return file;
    }
};

// The mapped-files note of 64-bit words: count, page size, then entries and names.
std::string FileNote(std::uint64_t count, const std::vector<std::uint64_t>& words,
                     const std::string& names) {
    std::string desc;
    SyntheticCore::Put(desc, count, 8);
    SyntheticCore::Put(desc, 4096, 8);
    for (std::uint64_t word : words) {
        SyntheticCore::Put(desc, word, 8);
    }
    return SyntheticCore::Note(0x46494c45, desc + names);
}

SyntheticCore OneSegment() {
    SyntheticCore core;
    core.segments.push_back({1, 6, 0x1000, 0x10000000, 0x1000, 0x1000});
    return core;
}

struct DamagedCase {
    const char* name;
    std::function<std::string()> bytes;
    std::string refusal; // "" when the core opens
    std::string damage;  // its first sentence of damage, "" for none
};

class DamagedCore : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedCore, IsRefusedOrShownAsFarAsItIsWhole) {
    const DamagedCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("core");
    const std::string bytes = c.bytes();
    WriteBytes(path, bytes.data(), bytes.size());
    std::string error;
    const auto core = CoreFile::Open(path, &error);
    if (!c.refusal.empty()) {
        EXPECT_FALSE(core);
        EXPECT_EQ(error, "cannot open " + path + ": " + c.refusal);
        return;
    }
    ASSERT_TRUE(core) << error;
    if (c.damage.empty()) {
        EXPECT_TRUE(core->Layout().damage.empty()) << core->Layout().damage.front();
    } else {
        ASSERT_FALSE(core->Layout().damage.empty());
        EXPECT_EQ(core->Layout().damage.front(), c.damage);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCore,
    testing::Values(
        DamagedCase{"Empty", [] { return std::string(); }, "the file is empty", ""},
        DamagedCase{"NotElf", [] { return std::string("#!/bin/sh\necho hello\n"); },
                    "it is not an ELF file", ""},
        DamagedCase{"BigEndian",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.byteOrder = 2;
                        return core.Bytes();
                    },
                    "it is not a little-endian ELF file", ""},
        DamagedCase{"AProgram",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.type = 2;
                        return core.Bytes();
                    },
                    "it is an ELF program or library, not a core dump", ""},
        DamagedCase{"HeadersPastTheEnd",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.size = 80;
                        return core.Bytes();
                    },
                    "its program headers are missing or lie outside the file", ""},
        DamagedCase{"ManyMoreHeadersThanTheFileHolds",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.headerCount = 0xFFFE;
                        return core.Bytes();
                    },
                    "its program headers are missing or lie outside the file", ""},
        DamagedCase{"Whole", [] { return OneSegment().Bytes(); }, "", ""},
        DamagedCase{"SegmentPastTheEnd",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.segments[0].offset = 0x100000;
                        return core.Bytes();
                    },
                    "", "the file ends before the bytes of 1 segment: their pages are not in it"},
        DamagedCase{"SegmentCutShort",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.segments[0].offset = 0x2800;
                        return core.Bytes();
                    },
                    "",
                    "the file ends inside the segment at 0x10000000: 2048 of its 4096 bytes are "
                    "not in it"},
        DamagedCase{"SegmentNotOnWholePages",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.segments[0].vaddr = 0x10000010;
                        return core.Bytes();
                    },
                    "", "the segment at 0x10000010 does not lie on whole pages and is left out"},
        DamagedCase{"SegmentsOverlap",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.segments.push_back({1, 4, 0x1000, 0x10000000, 0x1000, 0x2000});
                        return core.Bytes();
                    },
                    "", "the segment at 0x10000000 overlaps another and is left out"},
        DamagedCase{"FileNoteCountPastItsSize",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.notes = FileNote(1ull << 60, {0x10000000, 0x10001000, 0},
                                              std::string("/a\0", 3));
                        return core.Bytes();
                    },
                    "", "the note of mapped files (NT_FILE) is cut short"},
        DamagedCase{"FileNoteWithoutNames",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.notes = FileNote(1, {0x10000000, 0x10001000, 0}, "");
                        return core.Bytes();
                    },
                    "", "the note of mapped files (NT_FILE) lacks names"},
        DamagedCase{"NoteCutShort",
                    [] {
                        SyntheticCore core = OneSegment();
                        core.notes = SyntheticCore::Note(3, std::string(136, '\0'));
                        // The note says it holds more than its segment does.
                        core.notes[4] = static_cast<char>(0xF0);
                        return core.Bytes();
                    },
                    "", "the notes at offset 0xb0 end in a damaged note"}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST(CoreProcess, IsListedBesideTheLiveProcessesAndLabelledByWhatItSays) {
    SyntheticCore made = OneSegment();
    std::string info(136, '\0');
    info[24] = 42; // pid
    std::memcpy(&info[40], "crashy", 6);
    std::string status(336, '\0');
    status[12] = 11; // SIGSEGV
    made.notes = SyntheticCore::Note(3, info) + SyntheticCore::Note(1, status);
    TempFolder folder;
    const std::string path = folder.File("core.42");
    const std::string bytes = made.Bytes();
    WriteBytes(path, bytes.data(), bytes.size());
    std::string error;
    const DWORD pid = OpenCoreProcess(path, &error);
    ASSERT_NE(pid, 0u) << error;
    EXPECT_TRUE(IsCoreProcessId(pid));

    CProcessTable table;
    ASSERT_EQ(table.Refresh(), 0);
    EXPECT_GE(table.FindProcessRow(pid), 0);
    EXPECT_GE(table.FindProcessRow(static_cast<DWORD>(::getpid())), 0);
    const std::optional<CoreProcessSummary> summary = DescribeCoreProcess(pid);
    ASSERT_TRUE(summary);
    EXPECT_EQ(CoreProcessLabel(*summary),
              "[core] " + path + ": crashy (pid 42, signal 11 SIGSEGV)");
    EXPECT_FALSE(DescribeCoreProcess(static_cast<DWORD>(::getpid())));
    // It holds none of the machine's memory.
    MachineSizes machine;
    ReadMachineSizes(&machine);
    EXPECT_TRUE(std::none_of(machine.processes.begin(), machine.processes.end(),
                             [](const ProcessSizes& p) { return IsCoreProcessId(p.processId); }));
    EXPECT_FALSE(machine.processes.empty());
}

} // namespace
