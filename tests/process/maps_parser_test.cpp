// The parser of /proc/<pid>/maps on fixed texts, well formed and damaged.
#include "platform/process/maps_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Compares what ParseMaps returns with regions written by hand, for texts that are well formed,
// cut short or damaged. Region turns a permission string such as "r-xp" into the four flags, and
// the sample lines pair with sample regions, so a case can be put together as good lines around a
// bad one. The table of cases states exact results. The torn-read test takes its expected regions
// from a parse of the whole text, and the random test has no expected list, so it checks just the
// order and page alignment of what comes back.
MapsRegion Region(std::uint64_t start, std::uint64_t end, const char* perms, std::uint64_t offset,
                  std::uint64_t inode, std::string path, std::uint32_t deviceMajor = 0,
                  std::uint32_t deviceMinor = 0) {
    MapsRegion region;
    region.deviceMajor = deviceMajor;
    region.deviceMinor = deviceMinor;
    region.start = start;
    region.end = end;
    region.read = perms[0] == 'r';
    region.write = perms[1] == 'w';
    region.execute = perms[2] == 'x';
    region.shared = perms[3] == 's';
    region.offset = offset;
    region.inode = inode;
    region.path = std::move(path);
    return region;
}

// The path has 5 + 5000 + 7 = 5012 characters, more than Linux's PATH_MAX of 4096, so a parser
// with a line buffer of that size would cut it.
const std::string kLongPath = "/opt/" + std::string(5000, 'p') + "/lib.so";

// Three lines as the kernel prints them; damaged texts are built around them.
const std::string kFirst = "10000000-10010000 rw-p 00000000 00:00 0 \n";
// Starts 0x10000 past the end of kFirst. A case can put a touching or overlapping line between the
// two without disturbing this one, and kThird lies far above both, so it can close a text whose
// earlier lines are low.
const std::string kSecond = "10020000-10024000 ---p 00000000 00:00 0 \n";
const std::string kThird =
    "55d0c0a00000-55d0c0a02000 r-xp 00002000 fe:00 247134                     /usr/bin/cat\n";
// The line ends in a padding space before its newline; that space is no path, so the path expected
// is empty.
const MapsRegion kFirstRegion = Region(0x10000000, 0x10010000, "rw-p", 0, 0, "");
const MapsRegion kSecondRegion = Region(0x10020000, 0x10024000, "---p", 0, 0, "");
// Offset and device are hexadecimal in the text but the inode is decimal: "fe:00 247134" gives
// major 0xfe, minor 0 and inode 247134.
const MapsRegion kThirdRegion =
    Region(0x55d0c0a00000, 0x55d0c0a02000, "r-xp", 0x2000, 247134, "/usr/bin/cat", 0xfe, 0);

struct ParseCase {
    // Ends the test's name through the lambda at the foot of the table, so it must be unique and
    // made of letters, digits and underscores.
    const char* name;
    // Holds a std::string because one case contains a NUL byte; that piece is built with its
    // length of 7 given, since a bare literal would end at the NUL.
    std::string text;
    std::vector<MapsRegion> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class ParseMapsTest : public testing::TestWithParam<ParseCase> {};

// The vectors must agree in length and order, so a bad line that is kept fails a case just as a
// good line that is lost does.
TEST_P(ParseMapsTest, GivesTheLinesThatSurvive) {
    EXPECT_EQ(ParseMaps(GetParam().text), GetParam().expected);
}

// A bad line costs itself alone, which is why kThird or kSecond follows the damage in many cases.
// Order is judged against the regions already kept: in kSecond + kFirst + kThird, the start
// 0x10000000 lies below the end 0x10024000, so the middle line goes and the last stays. A start
// equal to the previous end, 0x10010000 after kFirst, is no overlap and is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseMapsTest,
    testing::Values(
        ParseCase{"EmptyFileOfAKernelThread", "", {}},
        ParseCase{
            "KernelLines", kFirst + kSecond + kThird, {kFirstRegion, kSecondRegion, kThirdRegion}},
        ParseCase{
            "PseudoPathsAndSharedMappings",
            "7ffd1e5f0000-7ffd1e611000 rw-p 00000000 00:00 0                          [stack]\n"
            "7ffd1e7d5000-7ffd1e7d9000 r--p 00000000 00:00 0                          [vvar]\n"
            "7ffd1e7d9000-7ffd1e7db000 r-xp 00000000 00:00 0                          [vdso]\n"
            "7ffd1e800000-7ffd1e802000 rw-s 00000000 00:01 2048                       /dev/zero "
            "(deleted)\n"
            "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n",
            {Region(0x7ffd1e5f0000, 0x7ffd1e611000, "rw-p", 0, 0, "[stack]"),
             Region(0x7ffd1e7d5000, 0x7ffd1e7d9000, "r--p", 0, 0, "[vvar]"),
             Region(0x7ffd1e7d9000, 0x7ffd1e7db000, "r-xp", 0, 0, "[vdso]"),
             Region(0x7ffd1e800000, 0x7ffd1e802000, "rw-s", 0, 2048, "/dev/zero (deleted)", 0, 1),
             Region(0xffffffffff600000, 0xffffffffff601000, "--xp", 0, 0, "[vsyscall]")}},
        ParseCase{
            "PathWithSpacesInsideAndAtItsEnd",
            "10030000-10032000 r--p 00000000 fe:00 12  /home/a user/my lib.so  \n",
            {Region(0x10030000, 0x10032000, "r--p", 0, 12, "/home/a user/my lib.so  ", 0xfe, 0)}},
        ParseCase{"DeletedFileKeepsItsSuffix",
                  "10030000-10032000 r--p 00000000 fe:00 10953123   /tmp/memscape-helper-BG5LZM "
                  "(deleted)\n",
                  {Region(0x10030000, 0x10032000, "r--p", 0, 10953123,
                          "/tmp/memscape-helper-BG5LZM (deleted)", 0xfe, 0)}},
        ParseCase{"AnonymousName",
                  "10000000-10001000 rw-p 00000000 00:00 0   [anon:glibc malloc]\n",
                  {Region(0x10000000, 0x10001000, "rw-p", 0, 0, "[anon:glibc malloc]")}},
        ParseCase{"VeryLongPathKeptWhole",
                  "10030000-10032000 r-xp 00000000 fe:00 7 " + kLongPath + "\n",
                  {Region(0x10030000, 0x10032000, "r-xp", 0, 7, kLongPath, 0xfe, 0)}},
        ParseCase{"LineWithoutPadding",
                  "10000000-10001000 r--p 00000000 00:00 0\n",
                  {Region(0x10000000, 0x10001000, "r--p", 0, 0, "")}},
        ParseCase{"UnterminatedLastLineIsTorn",
                  kFirst + "55d0c0a00000-55d0c0a02000 r-xp 00002000 fe:00 247134    /usr/bin/ca",
                  {kFirstRegion}},
        ParseCase{"GarbledLineBetweenGoodOnes",
                  kFirst + "1002zzzz-10024000 ---p 0 0:0 0\n" + kThird,
                  {kFirstRegion, kThirdRegion}},
        ParseCase{"LineCutShortInTheMiddle",
                  kFirst + "10020000-10024000 ---p 00000\n" + kThird,
                  {kFirstRegion, kThirdRegion}},
        ParseCase{"BinaryJunkAndBlankLines",
                  std::string("\n\n") + kFirst + std::string("\0\xff\x01-\x7f \n", 7) + "\n" +
                      kThird,
                  {kFirstRegion, kThirdRegion}},
        ParseCase{"BadPermissions",
                  "10000000-10001000 rwzp 00000000 00:00 0\n"
                  "10002000-10003000 rw- 00000000 00:00 0\n"
                  "10004000-10005000 rw-pp 00000000 00:00 0\n"
                  "10006000-10007000 rw-q 00000000 00:00 0\n" +
                      kThird,
                  {kThirdRegion}},
        ParseCase{"EmptyOrReversedRange",
                  "10001000-10001000 rw-p 00000000 00:00 0\n"
                  "10003000-10002000 rw-p 00000000 00:00 0\n" +
                      kThird,
                  {kThirdRegion}},
        ParseCase{"AddressOffAPageBoundary",
                  "10000800-10001000 rw-p 00000000 00:00 0\n"
                  "10002000-10002fff rw-p 00000000 00:00 0\n" +
                      kThird,
                  {kThirdRegion}},
        ParseCase{"NumberTooLargeFor64Bits",
                  "10000000-1ffffffffffff0000 rw-p 00000000 00:00 0\n" + kThird,
                  {kThirdRegion}},
        ParseCase{"SignsAndPrefixesAreNoNumbers",
                  "-10000000-10001000 rw-p 00000000 00:00 0\n"
                  "0x10002000-10003000 rw-p 00000000 00:00 0\n"
                  "10004000-10005000 rw-p 00000000 00:00 -1\n" +
                      kThird,
                  {kThirdRegion}},
        ParseCase{"MissingColumns",
                  "10000000-10001000 rw-p 00000000 00:00\n"
                  "10002000-10003000 rw-p 00000000\n"
                  "10004000-10005000\n" +
                      kThird,
                  {kThirdRegion}},
        ParseCase{"InodeRunsIntoThePath",
                  "10000000-10001000 rw-p 00000000 00:00 12abc\n" + kThird,
                  {kThirdRegion}},
        ParseCase{
            "OutOfOrderEntryDropped", kSecond + kFirst + kThird, {kSecondRegion, kThirdRegion}},
        ParseCase{"OverlapWithThePreviousDropped",
                  kFirst + "1000f000-10011000 r--p 00000000 00:00 0\n" + kSecond,
                  {kFirstRegion, kSecondRegion}},
        ParseCase{"RepeatedEntryDropped", kFirst + kFirst + kSecond, {kFirstRegion, kSecondRegion}},
        ParseCase{"AdjacentEntriesKept",
                  kFirst + "10010000-10011000 r--p 00000000 00:00 0\n",
                  {kFirstRegion, Region(0x10010000, 0x10011000, "r--p", 0, 0, "")}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A read that stops anywhere gives exactly the lines it holds whole.
TEST(ParseMapsTornRead, EveryCutKeepsTheCompleteLines) {
    const std::string text = kFirst + kSecond + kThird;
    const std::vector<MapsRegion> whole = ParseMaps(text);
    // The loop steps up to three regions into whole, so a shorter result has to end the test here.
    ASSERT_EQ(whole.size(), 3u);
    // Runs up to and including text.size(), so both the empty text and the uncut one are tried.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string prefix = text.substr(0, cut);
        // A line counts once its newline is inside the cut. kFirst is 41 bytes long: a cut at 40
        // has its columns complete but expects no region, and a cut at 41 expects one.
        const auto lines = static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '\n'));
        const std::vector<MapsRegion> expected(whole.begin(),
                                               whole.begin() + static_cast<long>(lines));
        EXPECT_EQ(ParseMaps(prefix), expected) << "cut at " << cut;
    }
}

// Whatever damage a text takes, the result stays a valid list of mappings.
TEST(ParseMapsDamage, RandomDamageKeepsTheResultOrderedAndAligned) {
    const std::string original =
        kFirst + kSecond + "10030000-10032000 r--p 00000000 fe:00 10953123  /tmp/a b (deleted)\n" +
        kThird + "7ffd1e7d9000-7ffd1e7db000 r-xp 00000000 00:00 0      [vdso]\n";
    // The seed is fixed, so a failing round comes up again when the same program is run again.
    std::mt19937 random(12345);
    for (int round = 0; round < 5000; ++round) {
        std::string text = original;
        const int damages = 1 + static_cast<int>(random() % 4);
        // Damages build on one another, as each works on the text the last one left. The test for
        // empty guards the remainder by text.size() below from a division by zero.
        for (int d = 0; d < damages && !text.empty(); ++d) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = static_cast<char>(random() & 0xFF);
                break;
            case 1:
                // May take a newline with it and so join two lines; near the end of the text,
                // erase stops at the last byte.
                text.erase(at, 1 + random() % 20);
                break;
            case 2:
                text.insert(at, std::string(1 + random() % 8, static_cast<char>(random() & 0xFF)));
                break;
            default:
                // Copies up to 60 bytes of the text to another place. That is enough for a whole
                // line such as kFirst, so repeated and misplaced lines arise as well as garbled
                // ones.
                text.insert(at, text.substr(random() % text.size(), 1 + random() % 60));
                break;
            }
        }
        const std::vector<MapsRegion> regions = ParseMaps(text);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            EXPECT_LT(regions[i].start, regions[i].end);
            EXPECT_EQ(regions[i].start % 4096, 0u);
            EXPECT_EQ(regions[i].end % 4096, 0u);
            if (i > 0) {
                // Equality is allowed because neighbours may touch. Together with start < end for
                // each region, this puts the whole list in rising order without overlaps.
                EXPECT_LE(regions[i - 1].end, regions[i].start);
            }
        }
    }
}

} // namespace
