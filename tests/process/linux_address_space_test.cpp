// Records and module lists made from fixed /proc/<pid>/maps texts.
#include "inventory/region_list.h"
#include "platform/process/linux_address_space.h"

#include <gtest/gtest.h>

#include <string>

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// ModuleInfo rather than in the unnamed namespace below. Without it a failed comparison of module
// lists would show raw bytes. Bases come out in hex to match the way the expected lists write
// them.
void PrintTo(const ModuleInfo& m, std::ostream* out) {
    *out << std::hex << "0x" << m.base << " " << m.path;
}

namespace {

// The page size is handed to Query as a constant, so the expected records hold on a host with any
// page size.
constexpr std::uint64_t kPage = 4096;

// Reads the first four characters of perms by position, so a shorter string than "rwxp" must not
// be passed. Anything but 's' in the fourth place counts as private. The address range is a fixed
// single page, and the fields not set here keep the defaults of MapsRegion; a test that depends on
// one of them has to set it on the result.
MapsRegion Mapping(const char* perms, std::string path) {
    MapsRegion region;
    region.start = 0x10000000;
    region.end = 0x10001000;
    region.read = perms[0] == 'r';
    region.write = perms[1] == 'w';
    region.execute = perms[2] == 'x';
    region.shared = perms[3] == 's';
    region.path = std::move(path);
    return region;
}

// One row of the table for MappingAttributes: the inputs first, then the three values expected
// back.
struct AttributeCase {
    const char* perms;
    const char* path;
    // Passed in as a given, because one mapping alone cannot show whether its file is a module: a
    // library's "r--p" part looks just like a data file's. LinuxAddressSpace, which sees all
    // mappings, has its own tests for that decision.
    bool moduleFile;
    DWORD state;
    DWORD protect;
    DWORD type;
};

// Prints only the inputs, which identify the row. The quotes keep an empty path visible.
void PrintTo(const AttributeCase& c, std::ostream* out) {
    *out << c.perms << " '" << c.path << "'" << (c.moduleFile ? " module" : "");
}

class MappingAttributesTest : public testing::TestWithParam<AttributeCase> {};

// The three values are checked with EXPECT so that one wrong value does not hide the other two.
TEST_P(MappingAttributesTest, StateProtectAndType) {
    const AttributeCase& c = GetParam();
    const RegionAttributes attributes = MappingAttributes(Mapping(c.perms, c.path), c.moduleFile);
    EXPECT_EQ(attributes.state, c.state);
    EXPECT_EQ(attributes.protect, c.protect);
    EXPECT_EQ(attributes.type, c.type);
}

// The Windows constants have no write-only protection, so "-w-p" must give the same result as
// "rw-p", and "-wxp" the same as "rwxp". A mapping without any access is reserved with protection
// 0, whatever its type. Copy-on-write needs both a file and a private mapping: "rw-p" on
// /data/file gives PAGE_WRITECOPY, while "rw-s" on the same file and "rw-p" without a path both
// give PAGE_READWRITE. Bracketed names are not files, so [heap] is treated like unnamed memory.
INSTANTIATE_TEST_SUITE_P(
    Mappings, MappingAttributesTest,
    testing::Values(
        // Private anonymous memory under every protection.
        AttributeCase{"---p", "", false, MEM_RESERVE, 0, MEM_PRIVATE},
        AttributeCase{"r--p", "", false, MEM_COMMIT, PAGE_READONLY, MEM_PRIVATE},
        AttributeCase{"rw-p", "", false, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
        AttributeCase{"-w-p", "", false, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
        AttributeCase{"r-xp", "", false, MEM_COMMIT, PAGE_EXECUTE_READ, MEM_PRIVATE},
        AttributeCase{"--xp", "", false, MEM_COMMIT, PAGE_EXECUTE, MEM_PRIVATE},
        AttributeCase{"rwxp", "", false, MEM_COMMIT, PAGE_EXECUTE_READWRITE, MEM_PRIVATE},
        AttributeCase{"-wxp", "", false, MEM_COMMIT, PAGE_EXECUTE_READWRITE, MEM_PRIVATE},
        AttributeCase{"rw-p", "[heap]", false, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
        AttributeCase{"rw-p", "[stack]", false, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
        AttributeCase{"rw-p", "[anon:glibc malloc]", false, MEM_COMMIT, PAGE_READWRITE,
                      MEM_PRIVATE},
        // Private file mappings copy on write; shared ones write through.
        AttributeCase{"r--p", "/data/file", false, MEM_COMMIT, PAGE_READONLY, MEM_MAPPED},
        AttributeCase{"rw-p", "/data/file", false, MEM_COMMIT, PAGE_WRITECOPY, MEM_MAPPED},
        AttributeCase{"-w-p", "/data/file", false, MEM_COMMIT, PAGE_WRITECOPY, MEM_MAPPED},
        AttributeCase{"rwxp", "/data/file", false, MEM_COMMIT, PAGE_EXECUTE_WRITECOPY, MEM_MAPPED},
        AttributeCase{"-wxp", "/data/file", false, MEM_COMMIT, PAGE_EXECUTE_WRITECOPY, MEM_MAPPED},
        AttributeCase{"rw-s", "/data/file", false, MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED},
        AttributeCase{"rwxs", "/data/file", false, MEM_COMMIT, PAGE_EXECUTE_READWRITE, MEM_MAPPED},
        AttributeCase{"---p", "/data/file", false, MEM_RESERVE, 0, MEM_MAPPED},
        // Shared anonymous memory is named after /dev/zero or not at all.
        AttributeCase{"rw-s", "/dev/zero (deleted)", false, MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED},
        AttributeCase{"rw-s", "", false, MEM_COMMIT, PAGE_READWRITE, MEM_MAPPED},
        // Every mapping of a module's file is image, whatever its protection.
        AttributeCase{"r--p", "/usr/lib/libc.so.6", true, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE},
        AttributeCase{"r-xp", "/usr/lib/libc.so.6", true, MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE},
        AttributeCase{"rw-p", "/usr/lib/libc.so.6", true, MEM_COMMIT, PAGE_WRITECOPY, MEM_IMAGE},
        AttributeCase{"---p", "/usr/lib/libc.so.6", true, MEM_RESERVE, 0, MEM_IMAGE},
        // Kernel pages.
        AttributeCase{"r-xp", "[vdso]", false, MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE},
        AttributeCase{"r--p", "[vvar]", false, MEM_COMMIT, PAGE_READONLY, MEM_MAPPED},
        AttributeCase{"r--p", "[vvar_vclock]", false, MEM_COMMIT, PAGE_READONLY, MEM_MAPPED},
        AttributeCase{"--xp", "[vsyscall]", false, MEM_COMMIT, PAGE_EXECUTE, MEM_MAPPED}));

// A 64-bit layout: two low regions, one that crosses 4 GB, the program far above.
const char* const kWideMaps =
    "10000000-10010000 rw-p 00000000 00:00 0 \n"
    "10020000-10024000 ---p 00000000 00:00 0 \n"
    "10030000-10032000 r--p 00000000 fe:00 12      /tmp/data (deleted)\n"
    "fffff000-100001000 rw-p 00000000 00:00 0 \n"
    "555555554000-555555556000 r-xp 00000000 fe:00 11      /usr/bin/prog\n";

// A 32-bit layout whose last mapping ends below the kernel's top pages.
const char* const kNarrowMaps = "08048000-08049000 r--p 00000000 fe:00 11      /usr/bin/prog32\n"
                                "08049000-0804a000 r-xp 00001000 fe:00 11      /usr/bin/prog32\n"
                                "ffba0000-ffbc1000 rw-p 00000000 00:00 0       [stack]\n";

// Only mappings above 4 GB, as most 64-bit programs have.
const char* const kHighOnlyMaps =
    "555555554000-555555556000 r-xp 00000000 fe:00 11      /usr/bin/prog\n";

// One lookup in one of the layouts above. The record is filled by position, in the order base,
// allocation base, allocation protection, size, state, protection, type.
struct QueryCase {
    const char* name;
    const char* maps;
    // Exclusive end of the range that Query may describe. With kUserTop32 the page at 0xffffd000
    // is found and the one at 0xffffe000 is not.
    std::uint64_t userTop;
    // Need not be page aligned; Query rounds it down to its page.
    std::uint64_t address;
    bool found;
    // Compared only when found is true, so the rows that expect a failure leave it empty.
    MEMORY_BASIC_INFORMATION record;
};

void PrintTo(const QueryCase& c, std::ostream* out) {
    *out << c.name;
}

class QueryTest : public testing::TestWithParam<QueryCase> {};

// Looks up an address without naming a window, so addresses and records lie in the low 4 GB. The
// executable's path is left empty, which makes the image type depend on the mappings alone: in
// kNarrowMaps the "r--p" page at 0x08048000 is image because the next mapping of the same file is
// executable.
TEST_P(QueryTest, Record) {
    const QueryCase& c = GetParam();
    const LinuxAddressSpace space(ParseMaps(c.maps), "");
    MEMORY_BASIC_INFORMATION record{};
    // Stops here on a mismatch, since the fields of a record that was not found say nothing.
    ASSERT_EQ(space.Query(c.address, c.userTop, kPage, record), c.found);
    if (c.found) {
        EXPECT_EQ(record.BaseAddress, c.record.BaseAddress);
        EXPECT_EQ(record.AllocationBase, c.record.AllocationBase);
        EXPECT_EQ(record.AllocationProtect, c.record.AllocationProtect);
        EXPECT_EQ(record.RegionSize, c.record.RegionSize);
        EXPECT_EQ(record.State, c.record.State);
        EXPECT_EQ(record.Protect, c.record.Protect);
        EXPECT_EQ(record.Type, c.record.Type);
    }
}

// State and protection shared by the records of gaps. Their allocation base, allocation protection
// and type are zero, because no mapping stands behind them.
constexpr DWORD kFree = MEM_FREE;
constexpr DWORD kNoAccess = PAGE_NOACCESS;

// A record starts at the page asked about and runs to the end of its mapping or gap, while
// AllocationBase stays at the mapping's start: 0x1000a123 gives base 0x1000a000 and size
// 0x10010000 - 0x1000a000 = 0x6000. A reserved mapping reports PAGE_NOACCESS as its allocation
// protection but 0 as its current one. A mapping from 0xfffff000 to 0x100001000 is cut to 0x1000
// bytes at 4 GB. A free low 4 GB would need size 0x100000000, which wraps to 0 in 32 bits, so the
// first record stops at 0xfffff000 and a second one covers the last page.
INSTANTIATE_TEST_SUITE_P(
    Addresses, QueryTest,
    testing::Values(QueryCase{"GapFromZero",
                              kWideMaps,
                              kUserTop64,
                              0,
                              true,
                              {0, 0, 0, 0x10000000, kFree, kNoAccess, 0}},
                    QueryCase{"MappingFromItsStart",
                              kWideMaps,
                              kUserTop64,
                              0x10000000,
                              true,
                              {0x10000000, 0x10000000, PAGE_READWRITE, 0x10000, MEM_COMMIT,
                               PAGE_READWRITE, MEM_PRIVATE}},
                    QueryCase{"MappingFromAPageInside",
                              kWideMaps,
                              kUserTop64,
                              0x1000a123,
                              true,
                              {0x1000a000, 0x10000000, PAGE_READWRITE, 0x6000, MEM_COMMIT,
                               PAGE_READWRITE, MEM_PRIVATE}},
                    QueryCase{"GapBetweenMappings",
                              kWideMaps,
                              kUserTop64,
                              0x10010000,
                              true,
                              {0x10010000, 0, 0, 0x10000, kFree, kNoAccess, 0}},
                    QueryCase{"ReservedMapping",
                              kWideMaps,
                              kUserTop64,
                              0x10020000,
                              true,
                              {0x10020000, 0x10020000, PAGE_NOACCESS, 0x4000, MEM_RESERVE, 0,
                               MEM_PRIVATE}},
                    QueryCase{"FileMappingThatIsNoModule",
                              kWideMaps,
                              kUserTop64,
                              0x10031000,
                              true,
                              {0x10031000, 0x10030000, PAGE_READONLY, 0x1000, MEM_COMMIT,
                               PAGE_READONLY, MEM_MAPPED}},
                    QueryCase{"GapUpToAMappingThatCrosses4GB",
                              kWideMaps,
                              kUserTop64,
                              0x10032000,
                              true,
                              {0x10032000, 0, 0, 0xfffff000 - 0x10032000, kFree, kNoAccess, 0}},
                    QueryCase{"MappingCutAt4GB",
                              kWideMaps,
                              kUserTop64,
                              0xfffff000,
                              true,
                              {0xfffff000, 0xfffff000, PAGE_READWRITE, 0x1000, MEM_COMMIT,
                               PAGE_READWRITE, MEM_PRIVATE}},
                    QueryCase{"At4GB", kWideMaps, kUserTop64, 0x100000000, false, {}},
                    QueryCase{"FarAbove4GB", kWideMaps, kUserTop64, 0x555555554000, false, {}},
                    // The whole low 4 GB as one gap is one page too large for the 32-bit size.
                    QueryCase{"WholeLow4GBFree",
                              kHighOnlyMaps,
                              kUserTop64,
                              0,
                              true,
                              {0, 0, 0, 0xfffff000, kFree, kNoAccess, 0}},
                    QueryCase{"LastPageOfAFreeLow4GB",
                              kHighOnlyMaps,
                              kUserTop64,
                              0xfffff000,
                              true,
                              {0xfffff000, 0, 0, 0x1000, kFree, kNoAccess, 0}},
                    QueryCase{"UpperHalfOfAFreeLow4GB",
                              kHighOnlyMaps,
                              kUserTop64,
                              0x80000000,
                              true,
                              {0x80000000, 0, 0, 0x80000000, kFree, kNoAccess, 0}},
                    // A 32-bit process: user space ends two pages below 4 GB.
                    QueryCase{"ImageOfTheProgram",
                              kNarrowMaps,
                              kUserTop32,
                              0x08048000,
                              true,
                              {0x08048000, 0x08048000, PAGE_READONLY, 0x1000, MEM_COMMIT,
                               PAGE_READONLY, MEM_IMAGE}},
                    QueryCase{"GapUpToTheKernelPages",
                              kNarrowMaps,
                              kUserTop32,
                              0xffbc1000,
                              true,
                              {0xffbc1000, 0, 0, 0xffffe000 - 0xffbc1000, kFree, kNoAccess, 0}},
                    QueryCase{"LastUserPage",
                              kNarrowMaps,
                              kUserTop32,
                              0xffffd000,
                              true,
                              {0xffffd000, 0, 0, 0x1000, kFree, kNoAccess, 0}},
                    QueryCase{"KernelPages", kNarrowMaps, kUserTop32, 0xffffe000, false, {}},
                    QueryCase{"LastKernelPage", kNarrowMaps, kUserTop32, 0xfffff000, false, {}},
                    // No mappings at all: a kernel thread, or a process that has exited.
                    QueryCase{"NoAddressSpace", "", kUserTop64, 0, false, {}}),
    [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// A scan walks from 0 by RegionSize; the records must tile user space exactly.
TEST(HandlerMappings, OnlyMemoryAHandlerCanServeIsAskedAbout) {
    // A mapping's description and the answer NoHandlerServes must give for it. The path alone does
    // not decide: /mnt/huge/pages with major 0 is one a handler can serve, while the library on
    // major 8 is not.
    struct Case {
        const char* perms;
        const char* path;
        // Major number from the device column of a maps line. Zero means a file system without a
        // block device, or no file at all.
        std::uint32_t major;
        bool noHandler;
    };
    // The rows with major 0 show that the number is not enough either: [heap] and [vdso] share it
    // and differ in the answer, so the kernel's own names have to be told apart from those of
    // ordinary anonymous memory.
    const Case cases[] = {
        // Files on a file system with a device: a library's text and data.
        {"r-xp", "/usr/lib/libc.so.6", 254, true},
        {"rw-p", "/usr/lib/libc.so.6", 8, true},
        // Shared memory and huge pages lie on file systems without one.
        {"rw-s", "/dev/shm/seg", 0, false},
        {"rw-s", "/memfd:pool (deleted)", 0, false},
        {"rw-p", "/mnt/huge/pages", 0, false},
        // Anonymous memory, named or not.
        {"rw-p", "", 0, false},
        {"rw-p", "[heap]", 0, false},
        {"rw-p", "[stack]", 0, false},
        {"rw-p", "[anon:arena]", 0, false},
        {"rw-s", "[anon_shmem:ring]", 0, false},
        // The kernel's own.
        {"r--p", "[vvar]", 0, true},
        {"r--p", "[vvar_vclock]", 0, true},
        {"r-xp", "[vdso]", 0, true},
        {"--xp", "[vsyscall]", 0, true},
    };
    for (const Case& c : cases) {
        MapsRegion region = Mapping(c.perms, c.path);
        // Mapping does not set the device, so it is filled in here before the check.
        region.deviceMajor = c.major;
        EXPECT_EQ(NoHandlerServes(region), c.noHandler) << c.perms << " " << c.path;
    }
}

// Each record has to begin where the one before it ended, which rules out holes and overlaps, and
// the sum of the sizes has to reach the end of user space. For kHighOnlyMaps that takes two
// records, 0xfffff000 + 0x1000 = 0x100000000. For kWideMaps it takes eight, four gaps and four
// mappings, the last of them cut at 4 GB.
TEST(QueryWalk, RecordsTileUserSpace) {
    const struct {
        const char* maps;
        std::uint64_t userTop;
    } layouts[] = {{kWideMaps, kUserTop64}, {kNarrowMaps, kUserTop32}, {kHighOnlyMaps, kUserTop64}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.maps);
        const LinuxAddressSpace space(ParseMaps(layout.maps), "");
        // Held in 64 bits although the records are 32-bit: the walk ends at 0x100000000, which
        // would wrap to 0 in a narrower variable and start the walk again.
        std::uint64_t address = 0;
        MEMORY_BASIC_INFORMATION record{};
        int records = 0;
        // The walk normally ends when Query fails at userTop. The limit of 100, far above what
        // these layouts need, keeps a Query that never fails from hanging the test.
        while (space.Query(address, layout.userTop, kPage, record) && records < 100) {
            ASSERT_EQ(record.BaseAddress, address);
            // A size of 0 would make the next step ask for the same address again, so the test
            // stops at once.
            ASSERT_GT(record.RegionSize, 0u);
            // A size that is not whole pages would put the next address inside a page, and Query
            // would round it down into memory already covered.
            ASSERT_EQ(record.RegionSize % kPage, 0u);
            address += record.RegionSize;
            ++records;
        }
        // Catches a walk that ended early as well as one whose last record ran past the end.
        EXPECT_EQ(address, layout.userTop);
    }
}

// The path of the executable is a separate argument because the maps text does not say which of
// its files is the program.
std::vector<ModuleInfo> Modules(const char* maps, const char* exe) {
    return LinuxAddressSpace(ParseMaps(maps), exe).Modules();
}

// Libraries below the program, a data file, a deleted library with a space in its name,
// a library mapped twice and the vdso.
const char* const kModuleMaps =
    "01000000-01001000 r--p 00000000 fe:00 22      /usr/lib/libc.so.6\n"
    "01001000-01003000 r-xp 00001000 fe:00 22      /usr/lib/libc.so.6\n"
    "02000000-02001000 r--p 00000000 fe:00 33      /usr/share/data.bin\n"
    "03000000-03001000 r-xp 00000000 fe:00 44      /tmp/my lib.so (deleted)\n"
    "04000000-04001000 r-xp 00000000 fe:00 22      /usr/lib/libc.so.6\n"
    "08048000-08049000 r--p 00000000 fe:00 11      /usr/bin/prog\n"
    "08049000-0804a000 r-xp 00001000 fe:00 11      /usr/bin/prog\n"
    "7ffd1e7d9000-7ffd1e7db000 r-xp 00000000 00:00 0      [vdso]\n";

// The three mappings of libc.so.6 become one entry at 0x01000000. That mapping is only readable;
// the file counts because another of its mappings is executable, and the base is the lowest of
// them all. data.bin has no executable mapping and drops out, and [vdso] is executable but no
// file. The program comes first although its address is the highest of the three, and the "
// (deleted)" suffix stays part of the path.
TEST(ModuleList, ExecutableFirstThenExecutableFilesByAddressEachOnceAtTheirLowestAddress) {
    const std::vector<ModuleInfo> expected = {{0x08048000, "/usr/bin/prog"},
                                              {0x01000000, "/usr/lib/libc.so.6"},
                                              {0x03000000, "/tmp/my lib.so (deleted)"}};
    EXPECT_EQ(Modules(kModuleMaps, "/usr/bin/prog"), expected);
}

// The entry for the executable is made from the path given, even when no mapping has it.
// /usr/bin/prog is then an ordinary module and takes its place by address, at the end.
TEST(ModuleList, ExecutableThatIsNotMappedHasBaseZero) {
    const std::vector<ModuleInfo> expected = {{0, "/usr/bin/other"},
                                              {0x01000000, "/usr/lib/libc.so.6"},
                                              {0x03000000, "/tmp/my lib.so (deleted)"},
                                              {0x08048000, "/usr/bin/prog"}};
    EXPECT_EQ(Modules(kModuleMaps, "/usr/bin/other"), expected);
}

// Callers can count on a first entry even when the maps text is empty.
TEST(ModuleList, AddressSpaceWithoutMappingsListsOnlyTheExecutable) {
    const std::vector<ModuleInfo> expected = {{0, "/usr/bin/prog"}};
    EXPECT_EQ(Modules("", "/usr/bin/prog"), expected);
}

// What a scan keeps of the mappings gives the symbol service the maps listing's own back.
TEST(ModuleList, TheMappingsAScanKeepsAreTheListingsOwn) {
    // One mapping of each kind that might lose something on the way: file parts with offsets,
    // heap, shared memory, a mapping without access, a path with a space, and the vdso. The two
    // "rw-p" mappings that meet at 00603000 must stay separate.
    const char* const maps =
        "00400000-00401000 r--p 00000000 fe:00 11      /usr/bin/prog\n"
        "00401000-00402000 r-xp 00001000 fe:00 11      /usr/bin/prog\n"
        "00602000-00603000 rw-p 00002000 fe:00 11      /usr/bin/prog\n"
        "00603000-00604000 rw-p 00000000 00:00 0 \n"
        "01000000-01021000 rw-p 00000000 00:00 0      [heap]\n"
        "02000000-02001000 rw-s 00010000 00:05 77      /dev/shm/ring\n"
        "03000000-03001000 ---p 00000000 00:00 0 \n"
        "04000000-04001000 r-xp 00000000 fe:00 44      /tmp/my lib.so (deleted)\n"
        "7ffd1e7d9000-7ffd1e7db000 r-xp 00000000 00:00 0      [vdso]\n";
    const std::vector<MapsRegion> listed = ParseMaps(maps);
    // Makes sure all nine lines were parsed; two empty lists would otherwise agree and the test
    // would pass without checking anything.
    ASSERT_EQ(listed.size(), 9u);
    const LinuxAddressSpace space(listed, "/usr/bin/prog");
    // The full round trip: mappings become PROCESS_MAPPING entries, are packed into a region list,
    // taken out again, and turned back into MapsRegion below.
    const std::vector<PROCESS_MAPPING> kept =
        MappingsOf(MakeRegionList(space.ProcessMappings(), kUserEnd64));
    // Shows that nothing was merged, split or dropped, and has to stop the test because the loop
    // uses the same index for both lists.
    ASSERT_EQ(kept.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].path);
        EXPECT_EQ(MapsRegionOf(kept[i]), listed[i]);
    }
}

// Non-executable mappings of a module are image too; other files stay mapped.
TEST(ModuleList, EveryMappingOfAModuleIsImage) {
    // The addresses include a library's non-executable first part and its second, separate mapping
    // at 0x04000000, so the type must follow the file rather than the single mapping or its
    // neighbours.
    const LinuxAddressSpace space(ParseMaps(kModuleMaps), "/usr/bin/prog");
    const struct {
        std::uint64_t address;
        DWORD type;
    } cases[] = {{0x01000000, MEM_IMAGE},
                 {0x02000000, MEM_MAPPED},
                 {0x04000000, MEM_IMAGE},
                 {0x08048000, MEM_IMAGE}};
    for (const auto& c : cases) {
        MEMORY_BASIC_INFORMATION record{};
        // The type is meaningful only if a record was found. kUserTop32 is enough as a limit
        // because the addresses asked about lie below it.
        ASSERT_TRUE(space.Query(c.address, kUserTop32, kPage, record));
        EXPECT_EQ(record.Type, c.type) << std::hex << c.address;
    }
}

// A 64-bit layout across windows: a mapping straddling the end of one window, a mapping
// covering two whole windows and more, the stack near the end of user space, [vsyscall].
const char* const kWindowMaps =
    "10000000-10001000 r--p 00000000 fe:00 11      /usr/bin/prog\n"
    "7f00fffff000-7f0100002000 rw-p 00000000 00:00 0 \n"
    "7f0200001000-7f0500000000 ---p 00000000 00:00 0 \n"
    "7ffffffde000-7ffffffff000 rw-p 00000000 00:00 0      [stack]\n"
    "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0      [vsyscall]\n";

// A window is a 4 GB range named by its start, the address with its low 32 bits cleared. The
// mapping 7f00fffff000-7f0100002000 touches two windows. The one from 7f0200001000 to 7f0500000000
// touches three, since its end is exclusive and 0x7f0500000000 is not part of it. Each window is
// listed once, in rising order.
TEST(AddressWindows, EveryWindowHoldingAMappingBelowTheEndOfUserSpace) {
    const LinuxAddressSpace space(ParseMaps(kWindowMaps), "");
    const std::vector<std::uint64_t> expected = {0,
                                                 0x7f0000000000,
                                                 0x7f0100000000,
                                                 0x7f0200000000,
                                                 0x7f0300000000,
                                                 0x7f0400000000,
                                                 0x7fff00000000};
    // [vsyscall] lies above kUserEnd64, so its window is absent although the mapping is in the
    // text.
    EXPECT_EQ(space.Windows(kUserEnd64), expected);
    // A 32-bit process has only the lowest; one without mappings has none, and one with
    // nothing below 4 GB has no window 0.
    EXPECT_EQ(LinuxAddressSpace(ParseMaps(kNarrowMaps), "").Windows(kUserTop32),
              std::vector<std::uint64_t>{0});
    EXPECT_EQ(LinuxAddressSpace(ParseMaps(""), "").Windows(kUserEnd64),
              std::vector<std::uint64_t>{});
    // 0x555555554000 with its low 32 bits cleared is 0x555500000000.
    EXPECT_EQ(LinuxAddressSpace(ParseMaps(kHighOnlyMaps), "").Windows(kUserEnd64),
              (std::vector<std::uint64_t>{0x555500000000}));
}

// A lookup inside one window of kWindowMaps. The addresses in the record count from the window's
// start, which is how a 32-bit record can describe memory far above 4 GB.
struct WindowQueryCase {
    const char* name;
    std::uint64_t window;
    // Offset from the window's start. It has to be below 0x100000000; at that value the lookup
    // fails instead of moving on to the next window.
    std::uint64_t address;
    bool found;
    // The third value, the allocation protection, is left 0 in this table and is not compared.
    MEMORY_BASIC_INFORMATION record;
};

void PrintTo(const WindowQueryCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowQueryTest : public testing::TestWithParam<WindowQueryCase> {};

// Uses kUserEnd64, the end of the whole 64-bit user space, where QueryTest passes the end of the
// low range. The window is the last argument.
TEST_P(WindowQueryTest, Record) {
    const WindowQueryCase& c = GetParam();
    const LinuxAddressSpace space(ParseMaps(kWindowMaps), "");
    MEMORY_BASIC_INFORMATION record{};
    ASSERT_EQ(space.Query(c.address, kUserEnd64, kPage, record, c.window), c.found);
    if (c.found) {
        EXPECT_EQ(record.BaseAddress, c.record.BaseAddress);
        EXPECT_EQ(record.AllocationBase, c.record.AllocationBase);
        EXPECT_EQ(record.RegionSize, c.record.RegionSize);
        EXPECT_EQ(record.State, c.record.State);
        EXPECT_EQ(record.Protect, c.record.Protect);
        EXPECT_EQ(record.Type, c.record.Type);
    }
}

// The mapping at 0x7f00fffff000 is seen in two pieces. In its first window it is offset 0xfffff000
// with 0x1000 bytes left; in the next it starts at offset 0 with 0x2000 bytes, and its allocation
// base is 0 there, because its true start cannot be expressed in that window. A mapping that fills
// a window is reported with 0xfffff000 bytes, for the same 32-bit reason as a free low 4 GB. The
// stack's size is 0xfffff000 - 0xfffde000 = 0x21000, and the page after it is already outside user
// space, so it is not found rather than free.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowQueryTest,
    testing::Values(WindowQueryCase{"LowestWindowAsBefore",
                                    0,
                                    0x10000000,
                                    true,
                                    {0x10000000, 0x10000000, 0, 0x1000, MEM_COMMIT, PAGE_READONLY,
                                     MEM_MAPPED}},
                    WindowQueryCase{"GapUpToAStraddlingMapping",
                                    0x7f0000000000,
                                    0,
                                    true,
                                    {0, 0, 0, 0xfffff000, kFree, kNoAccess, 0}},
                    WindowQueryCase{"StraddlingMappingCutAtTheWindowsEnd",
                                    0x7f0000000000,
                                    0xfffff000,
                                    true,
                                    {0xfffff000, 0xfffff000, 0, 0x1000, MEM_COMMIT, PAGE_READWRITE,
                                     MEM_PRIVATE}},
                    WindowQueryCase{"StraddlingMappingGoesOnInTheNextWindow",
                                    0x7f0100000000,
                                    0,
                                    true,
                                    {0, 0, 0, 0x2000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE}},
                    WindowQueryCase{"GapAfterItRunsToTheWindowsEnd",
                                    0x7f0100000000,
                                    0x2000,
                                    true,
                                    {0x2000, 0, 0, 0xffffe000, kFree, kNoAccess, 0}},
                    WindowQueryCase{"MappingFillingAWholeWindow",
                                    0x7f0300000000,
                                    0,
                                    true,
                                    {0, 0, 0, 0xfffff000, MEM_RESERVE, 0, MEM_PRIVATE}},
                    WindowQueryCase{"EmptyWindowIsOneGap",
                                    0x100000000,
                                    0x1000,
                                    true,
                                    {0x1000, 0, 0, 0xfffff000, kFree, kNoAccess, 0}},
                    WindowQueryCase{"StackBelowTheEndOfUserSpace",
                                    0x7fff00000000,
                                    0xfffde000,
                                    true,
                                    {0xfffde000, 0xfffde000, 0, 0x21000, MEM_COMMIT, PAGE_READWRITE,
                                     MEM_PRIVATE}},
                    WindowQueryCase{"PastTheEndOfUserSpace", 0x7fff00000000, 0xfffff000, false, {}},
                    WindowQueryCase{"WindowAboveUserSpace", 0x800000000000, 0, false, {}},
                    WindowQueryCase{"VsyscallWindow", 0xffffffff00000000, 0xff600000, false, {}},
                    WindowQueryCase{"OffsetPastTheWindow", 0x7f0000000000, 0x100000000, false, {}}),
    [](const testing::TestParamInfo<WindowQueryCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and each must be
        // unique within the suite.
        return std::string(info.param.name);
    });

// MappingAt takes a full address, not an offset in a window. The start of a mapping belongs to it
// and the end does not: 0x10000fff is the last byte of the program's page and 0x10001000 is
// already outside.
TEST(AddressWindows, MappingAtAnAddress) {
    const LinuxAddressSpace space(ParseMaps(kWindowMaps), "");
    // Has to stop the test on null, because the next line reads through the pointer.
    ASSERT_NE(space.MappingAt(0x10000fff), nullptr);
    EXPECT_EQ(space.MappingAt(0x10000fff)->path, "/usr/bin/prog");
    EXPECT_EQ(space.MappingAt(0x10001000), nullptr);
    EXPECT_EQ(space.MappingAt(0x7ffffffde000)->path, "[stack]");
    EXPECT_EQ(space.MappingAt(0), nullptr);
}

// Judged by the mappings alone: kWideMaps has the program at 0x555555554000, while the highest
// mapping in kNarrowMaps ends at 0xffbc1000.
TEST(AddressSpaceWidth, NoMappingAbove4GBLooksLikeA32BitProcess) {
    EXPECT_FALSE(LinuxAddressSpace(ParseMaps(kWideMaps), "").FitsLow4GB());
    EXPECT_TRUE(LinuxAddressSpace(ParseMaps(kNarrowMaps), "").FitsLow4GB());
}

} // namespace
