// The symbol service over real processes: this test's own functions and data by their
// addresses, libc against nm -D, the helper programs (PIE, fixed, 32-bit) by what nm says of
// their files, a stripped copy, a file deleted or replaced after it was mapped, and mappings
// that are no ELF file; the fake services answer through the same seam.
#include "platform/process/fake_process_services.h"
#include "platform/process/maps_parser.h"
#include "platform/process/process_services.h"
#include "tests/helpers/file_symbols.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/temp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

extern "C" {
// Probes whose names and places the test knows; noinline and used, so that each keeps its
// own symbol.
__attribute__((noinline, used)) int memscape_probe_function(int value) {
    return value * 3 + 1;
}
// Non-zero initial values place the array in .data. With four-byte elements, element 2 lies 8
// bytes in, which is the offset the test expects for it.
__attribute__((used)) int memscape_probe_data[4] = {1, 2, 3, 4};
// Without an initializer the array is zeroed and goes to .bss, which takes no bytes in the file,
// so the lookup has to work from section addresses. Element 10 lies at 10 * 4 = 40 bytes.
__attribute__((used)) int memscape_probe_zeroed[64];
// A const at namespace scope has internal linkage in C++; this earlier extern declaration gives
// the definition below external linkage.
extern const char memscape_probe_text[];
__attribute__((used)) const char memscape_probe_text[] = "memscape probe text";
}

// Found by googletest through the argument's type, so it stands outside the unnamed namespace.
// std::hex stays in force after the load bias, so the symbol offset comes out in hex too, while
// the status before it is decimal.
void PrintTo(const ADDRESS_SYMBOL& s, std::ostream* out) {
    *out << "status " << s.Status << " '" << s.Mapping << "' " << s.BuildId << " bias 0x"
         << std::hex << s.LoadBias << " " << s.Section << " " << s.Symbol << "+0x" << s.SymbolOffset
         << " " << s.SymbolTable;
}

namespace {

// The text is read whole before it is parsed. If the process is gone the file does not open, and
// the parser gets an empty text.
std::vector<MapsRegion> MapsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << in.rdbuf();
    return ParseMaps(text.str());
}

// Null means that either the process could not be opened or no symbols could be had for it. The
// handle is closed before the return, so the callers' Describe and Ready calls have to work
// without it.
std::shared_ptr<ProcessSymbols> SymbolsOf(pid_t pid) {
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return nullptr;
    }
    auto symbols = OpenProcessSymbols(process);
    CloseHandle(process);
    return symbols;
}

ULONGLONG AddressOf(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The test process describes itself, so the expected addresses come straight from the compiler and
// need no nm. It relies on the test program keeping its .symtab and carrying a build id.
TEST(ProcessSymbolsTest, OwnFunctionsAndDataByTheirAddresses) {
    const auto symbols = SymbolsOf(getpid());
    ASSERT_NE(symbols, nullptr);
    // The maps name a file by its resolved path, so the link is read rather than compared as
    // /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const auto function = AddressOf(reinterpret_cast<const void*>(&memscape_probe_function));
    // Start addresses and addresses inside a symbol are both tried: function + 3 must still give
    // the function's name, with 3 as the distance from its start.
    struct Case {
        ULONGLONG address;
        const char* section;
        const char* symbol;
        ULONGLONG offset;
    } cases[] = {
        {function, ".text", "memscape_probe_function", 0},
        {function + 3, ".text", "memscape_probe_function", 3},
        {AddressOf(&memscape_probe_data[0]), ".data", "memscape_probe_data", 0},
        {AddressOf(&memscape_probe_data[2]), ".data", "memscape_probe_data", 8},
        {AddressOf(&memscape_probe_zeroed[10]), ".bss", "memscape_probe_zeroed", 40},
        {AddressOf(memscape_probe_text + 5), ".rodata", "memscape_probe_text", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol + std::string("+") + std::to_string(c.offset));
        const ADDRESS_SYMBOL found = symbols->Describe(c.address);
        EXPECT_EQ(found.Status, SYMBOL_FOUND);
        EXPECT_EQ(found.Mapping, self);
        EXPECT_EQ(found.Section, c.section);
        EXPECT_EQ(found.Symbol, c.symbol);
        EXPECT_EQ(found.SymbolOffset, c.offset);
        EXPECT_EQ(found.SymbolTable, ".symtab");
        EXPECT_FALSE(found.BuildId.empty());
        // The mapped address can stand for the bias because the program is expected to be linked
        // from address 0; one linked at a fixed address would have a bias of 0 instead.
        EXPECT_EQ(found.LoadBias, MappedAt(getpid(), self));
    }
}

// The region file's path goes to the helper as an argument, and the address in the third case must
// come back with that path.
TEST(ProcessSymbolsTest, MappingsThatAreNoElfFile) {
    TempFile regionFile("memscape-symbols-regions");
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {regionFile.Path()}))
        << helper.Error();
    const auto symbols = SymbolsOf(helper.Pid());
    ASSERT_NE(symbols, nullptr);
    // Three different refusals: memory with no file behind it, an address nothing is mapped at,
    // and a mapped file that is not ELF. Only the last has a mapping name to report.
    struct Case {
        ULONGLONG address;
        DWORD status;
        std::string mapping;
    } cases[] = {
        {0x10000000ul + 5, SYMBOL_NOT_FILE, ""},
        {0x10000000ul + 16 * HELPER_PAGE_SIZE, SYMBOL_NOT_MAPPED, ""},
        {0x10030000ul + 8, SYMBOL_NOT_ELF, regionFile.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const ADDRESS_SYMBOL found = symbols->Describe(c.address);
        EXPECT_EQ(found.Status, c.status);
        EXPECT_EQ(found.Mapping, c.mapping);
        EXPECT_TRUE(found.Section.empty());
        EXPECT_TRUE(found.Symbol.empty());
    }
}

TEST(ProcessSymbolsTest, LibcFunctionsAsNmListsThem) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    std::string libc;
    // Libc is mapped in several pieces under one path, so the first match is enough to learn the
    // name.
    for (const MapsRegion& region : MapsOf(helper.Pid())) {
        if (region.path.find("/libc.so") != std::string::npos) {
            libc = region.path;
            break;
        }
    }
    ASSERT_FALSE(libc.empty()) << "the helper maps no libc";
    const auto names = NmNames(libc, true);
    const ULONGLONG bias = MappedAt(helper.Pid(), libc);
    const auto symbols = SymbolsOf(helper.Pid());
    ASSERT_NE(symbols, nullptr);
    // This must come before the first Describe for libc: it shows that opening the symbols has not
    // yet read the file. The same question after the loop expects true, once the lookups have made
    // libc's table available.
    EXPECT_FALSE(symbols->Ready(bias + NmValue(libc, "getpid", true)));
    for (const char* function : {"getpid", "malloc", "memcpy", "printf"}) {
        SCOPED_TRACE(function);
        const ULONGLONG value = NmValue(libc, function, true);
        // A zero would turn the lookups below into ones at libc's load address, which say nothing
        // about the function.
        ASSERT_NE(value, 0u);
        // Two bytes past the start, so the answer has to come from the nearest symbol at or below
        // the address and not from an exact match.
        const ADDRESS_SYMBOL found = symbols->Describe(bias + value + 2);
        EXPECT_EQ(found.Status, SYMBOL_FOUND);
        EXPECT_EQ(found.Mapping, libc);
        EXPECT_EQ(found.LoadBias, bias);
        EXPECT_EQ(found.SymbolOffset, 2u);
        // Any of the names nm gives that address (aliases share one), or a local name of the
        // full symbol table where a debug file gives one.
        const ADDRESS_SYMBOL exact = symbols->Describe(bias + value);
        EXPECT_EQ(exact.SymbolOffset, 0u);
        // The names from nm -D cover the dynamic table alone, so the comparison holds only when
        // the answer came from .dynsym.
        if (exact.SymbolTable == ".dynsym") {
            EXPECT_EQ(names.at(value).count(exact.Symbol), 1u) << exact.Symbol;
        }
        EXPECT_TRUE(found.Section.starts_with(".text") || found.Section == ".plt") << found.Section;
    }
    EXPECT_TRUE(symbols->Ready(bias + NmValue(libc, "getpid", true)));
}

struct HelperCase {
    const char* name;
    const char* program;
    bool fixed; // linked at its own address: no load bias
};

class HelperSymbolsTest : public testing::TestWithParam<HelperCase> {};

// Runs once per helper build, so that 64-bit and 32-bit tables and both kinds of load address go
// through the same checks.
TEST_P(HelperSymbolsTest, FunctionsOfTheProgramAsNmListsThem) {
    const HelperCase& c = GetParam();
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(c.program)) << helper.Error();
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(helper.Pid()) + "/exe");
    // In the fixed program nm's values are already run-time addresses, so nothing is added. In the
    // others they are offsets from where the program was loaded.
    const ULONGLONG bias = c.fixed ? 0 : MappedAt(helper.Pid(), exe);
    const auto symbols = SymbolsOf(helper.Pid());
    ASSERT_NE(symbols, nullptr);
    // main is global, MapAt is a static function: a local symbol of .symtab alone.
    for (const char* function : {"main", "MapAt"}) {
        SCOPED_TRACE(function);
        const ULONGLONG value = NmValue(c.program, function, false);
        ASSERT_NE(value, 0u);
        const ADDRESS_SYMBOL found = symbols->Describe(bias + value + 1);
        EXPECT_EQ(found.Status, SYMBOL_FOUND);
        EXPECT_EQ(found.Mapping, exe);
        EXPECT_EQ(found.Section, ".text");
        EXPECT_EQ(found.Symbol, function);
        EXPECT_EQ(found.SymbolOffset, 1u);
        EXPECT_EQ(found.SymbolTable, ".symtab");
        EXPECT_EQ(found.LoadBias, bias);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HelperSymbolsTest,
                         testing::Values(HelperCase{"Pie64", MEMSCAPE_HELPER64, false},
                                         HelperCase{"Pie32", MEMSCAPE_HELPER32, false},
                                         HelperCase{"Fixed64", MEMSCAPE_HELPER64_FIXED, true}),
                         [](const testing::TestParamInfo<HelperCase>& info) {
                             // The name becomes the end of the test's full name, so it has to be
                             // unique and made of letters, digits or underscores.
                             return info.param.name;
                         });

TEST(ProcessSymbolsTest, StrippedCopyGivesSectionsOnly) {
    TempFile stripped("memscape-symbols-stripped");
    ASSERT_TRUE(stripped.CopyOf(MEMSCAPE_HELPER64));
    // The quotes keep the shell from splitting the path. Any non-zero status skips the test, a
    // missing strip among them.
    if (std::system(("strip --strip-all '" + stripped.Path() + "'").c_str()) != 0) {
        GTEST_SKIP() << "strip is not installed";
    }
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(stripped.Path())) << helper.Error();
    const auto symbols = SymbolsOf(helper.Pid());
    ASSERT_NE(symbols, nullptr);
    // The value comes from the unstripped original, since the copy no longer lists main. Stripping
    // removes the symbols but does not move the code, so the value holds for the copy too.
    const ULONGLONG main = NmValue(MEMSCAPE_HELPER64, "main", false);
    const ADDRESS_SYMBOL found =
        symbols->Describe(MappedAt(helper.Pid(), stripped.Path()) + main + 4);
    EXPECT_EQ(found.Section, ".text");
    EXPECT_NE(found.Symbol, "main");
    EXPECT_NE(found.SymbolTable, ".symtab");
    // What .dynsym names of a program is what it exports, which is not its code.
    EXPECT_EQ(found.Status, SYMBOL_SECTION_ONLY) << found.Symbol;
}

TEST(ProcessSymbolsTest, FileDeletedAfterItWasMapped) {
    TempFile copy("memscape-symbols-deleted");
    ASSERT_TRUE(copy.CopyOf(MEMSCAPE_HELPER64));
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(copy.Path())) << helper.Error();
    // Worked out before the file is removed: nm needs the file on disk, and afterwards the maps
    // show the path with a deleted mark.
    const ULONGLONG main =
        MappedAt(helper.Pid(), copy.Path()) + NmValue(copy.Path(), "main", false);
    // Removing the name leaves the helper running, because its mappings keep the inode alive. The
    // symbols are opened only after this, so the mappings they read carry the mark.
    std::filesystem::remove(copy.Path());
    const auto symbols = SymbolsOf(helper.Pid());
    ASSERT_NE(symbols, nullptr);
    const ADDRESS_SYMBOL found = symbols->Describe(main);
    EXPECT_EQ(found.Status, SYMBOL_FILE_DELETED);
    EXPECT_EQ(found.Mapping, copy.Path() + " (deleted)");
    EXPECT_TRUE(found.Section.empty());
    EXPECT_TRUE(found.Symbol.empty());
}

TEST(ProcessSymbolsTest, FileReplacedOnDiskByAnotherBuild) {
    TempFile elf("memscape-symbols-replaced");
    ASSERT_TRUE(elf.CopyOf(MEMSCAPE_HELPER64));
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--elf-copy", elf.Path()}))
        << helper.Error();
    // An address 16 bytes into the mapped copy, inside the ELF header and so on its first page.
    const ULONGLONG inHeader = HELPER_ELF_COPY + 0x10;
    const auto before = SymbolsOf(helper.Pid());
    ASSERT_NE(before, nullptr);
    // This lookup has to happen before the file is overwritten, as the last check of the test asks
    // the same object again and expects the build id read here.
    const ADDRESS_SYMBOL same = before->Describe(inHeader);
    EXPECT_NE(same.Status, SYMBOL_FILE_REPLACED);
    EXPECT_FALSE(same.BuildId.empty());

    // Written over in place (not truncated, which would take the helper's copies too): the
    // same inode with another program's bytes, while the helper's copy of the first page still
    // holds the build id it mapped.
    {
        std::ifstream in(MEMSCAPE_HELPER32, std::ios::binary);
        // Opening for both reading and writing keeps the existing contents and inode, where
        // writing alone would truncate. The block's end closes the stream, so the new bytes are in
        // the file before the symbols are opened again.
        std::fstream out(elf.Path(), std::ios::binary | std::ios::in | std::ios::out);
        out << in.rdbuf();
    }
    // A fresh object is needed to see the change, since the earlier one keeps what it has read.
    const auto after = SymbolsOf(helper.Pid());
    ASSERT_NE(after, nullptr);
    const ADDRESS_SYMBOL replaced = after->Describe(inHeader);
    EXPECT_EQ(replaced.Status, SYMBOL_FILE_REPLACED);
    EXPECT_NE(replaced.BuildId, same.BuildId);
    EXPECT_TRUE(replaced.Symbol.empty());
    // What was read before the change stays as it was read.
    EXPECT_EQ(before->Describe(inHeader).BuildId, same.BuildId);
}

// The document opens the symbols from the mappings its scan found: they answer as those
// read through the handle do, and it is the mappings given that they describe.
TEST(ProcessSymbolsTest, MappingsAScanGaveAreTheOnesDescribed) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(helper.Pid()));
    ASSERT_NE(process, nullptr);
    std::vector<PROCESS_MAPPING> mappings;
    ASSERT_TRUE(EnumProcessMappings(process, &mappings, nullptr));
    const auto listed = OpenProcessSymbols(process);
    const auto given = OpenProcessSymbols(process, &mappings);
    // A copy that says libc was deleted since it was mapped, which the maps do not say.
    std::vector<PROCESS_MAPPING> renamed = mappings;
    std::string libc;
    // Every libc piece gets the mark, so the answer does not depend on which one holds the
    // address. The plain name is saved before the mark is added, for the lookups and the
    // comparison below.
    for (PROCESS_MAPPING& mapping : renamed) {
        if (mapping.Name.find("/libc.so") != std::string::npos) {
            libc = mapping.Name;
            mapping.Name += " (deleted)";
        }
    }
    const auto deleted = OpenProcessSymbols(process, &renamed);
    // Mappings out of order cannot be searched: the handle's own are taken.
    std::vector<PROCESS_MAPPING> falling(mappings.rbegin(), mappings.rend());
    const auto unordered = OpenProcessSymbols(process, &falling);
    // All four objects are made by now, and the lookups below run with the handle closed.
    CloseHandle(process);
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(given, nullptr);
    ASSERT_NE(deleted, nullptr);
    ASSERT_NE(unordered, nullptr);
    ASSERT_FALSE(libc.empty()) << "the helper maps no libc";

    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(helper.Pid()) + "/exe");
    const ULONGLONG inLibc = MappedAt(helper.Pid(), libc) + NmValue(libc, "malloc", true) + 2;
    const ULONGLONG inMain = MappedAt(helper.Pid(), exe) + NmValue(exe, "main", false) + 1;
    // Code in libc, code in the program, memory without a file and an unmapped address, so that
    // the objects are compared on failures as well as on names.
    for (const ULONGLONG address : std::initializer_list<ULONGLONG>{
             inLibc, inMain, 0x10000000ull + 5, 0x10000000ull + 16 * HELPER_PAGE_SIZE}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(given->Describe(address), listed->Describe(address));
        EXPECT_EQ(unordered->Describe(address), listed->Describe(address));
    }
    // Equal answers could also be equal failures; this shows that the libc address really is
    // found, and so that the deleted status below comes from the changed name alone.
    EXPECT_EQ(listed->Describe(inLibc).Status, SYMBOL_FOUND);
    const ADDRESS_SYMBOL gone = deleted->Describe(inLibc);
    EXPECT_EQ(gone.Status, SYMBOL_FILE_DELETED);
    EXPECT_EQ(gone.Mapping, libc + " (deleted)");
}

TEST(ProcessSymbolsTest, FakeServicesAnswerOrRefuse) {
    FakeProcessServices fake;
    // The offset is taken from a pretended start of 0x1000, so the address 0x1010 must come back
    // as 0x10, which shows that the address reaches this function.
    const auto describe = [](ULONGLONG address) {
        ADDRESS_SYMBOL symbol;
        symbol.Status = SYMBOL_FOUND;
        symbol.Mapping = "/usr/lib/libfake.so";
        symbol.Section = ".text";
        symbol.Symbol = "fake_function";
        symbol.SymbolOffset = address - 0x1000;
        return symbol;
    };
    fake.Add(10).symbols = describe;
    fake.Add(11); // describes nothing
    // Process 12 can describe addresses just as 10 does, so its null result below comes from the
    // access rights given here and not from a lack of symbols, as it does for 11.
    fake.Add(12, {PROCESS_QUERY_INFORMATION}).symbols = describe;
    // Declared after the fake, so it is destroyed first and the fake outlives its use as the
    // installed services.
    const ScopedProcessServices installed(fake);

    const auto symbols = SymbolsOf(10);
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->Describe(0x1010).SymbolOffset, 0x10u);
    EXPECT_EQ(SymbolsOf(11), nullptr);
    EXPECT_EQ(SymbolsOf(12), nullptr);
}

} // namespace
