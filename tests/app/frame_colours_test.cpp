// The map in colours of what the kernel knows of each page's frame: saved from the command
// line on the helper's regions, each colouring's key, the words of one page, and what is
// refused where the frames cannot be read.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <QImage>
#include <gtest/gtest.h>

#include "command_line_run.h"
#include "map/frame_colouring.h"
#include "platform/process/fake_process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Runs the command line's map export on a live helper process, loads the saved picture and
// compares single pixels with the swatches of the frame legend. The test on real frames first asks
// whether this user can read them and skips if not. A fake process serves where the frames must be
// hidden or a page must lie on a second node, which the machine may not have. The last tests call
// the legend, key and wording functions directly, without a picture.
constexpr DWORD kPage = HELPER_PAGE_SIZE;

// 0xRRGGBB of a COLORREF.
unsigned Screen(COLORREF c) {
    // Red is the low byte of a COLORREF and the high one of the result, so 0x0000FF becomes
    // 0xFF0000; green stays in the middle.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The picture has 1024 pages to a row, with page 0 at the bottom left and addresses rising
// upwards. 0x10000000 is page 65536, so column 0 and row 1023 - 64 = 959. The mask drops the alpha
// byte, which Screen() does not give.
unsigned SavedPixel(const QImage& image, ULONGLONG address) {
    const auto page = static_cast<DWORD>(address / kPage);
    return image.pixel(static_cast<int>(page % 1024), static_cast<int>(1023 - page / 1024)) &
           0xFFFFFF;
}

// The colour of a swatch of a key, found by its words.
unsigned Swatch(FrameColours colours, const std::string& words) {
    // The legend is asked for with no frames, which is enough for fixed swatches and for node 0. A
    // second node gets its swatch from the frames passed in, so the test on node 1 builds its own
    // legend.
    for (const FrameLegendEntry& entry : FrameLegend(colours, {})) {
        if (entry.words.rfind(words, 0) == 0)
            return Screen(entry.colour);
    }
    ADD_FAILURE() << "no swatch " << words;
    return 0;
}

bool FramesReadable() {
    PROCESS_ACCESS_PROBLEM problem;
    GetPageFramesProblem(&problem);
    return problem.Cause == ACCESS_PROBLEM_NONE;
}

// Gives the first line, or an empty string where the file cannot be opened, as on a kernel without
// the setting.
std::string SettingOf(const char* path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

class FrameColoursOfTheHelper : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running without a helper.
    void SetUp() override {
        ASSERT_TRUE(m_helper.Start(HelperProgram(HelperBits::k64), {"--residency", "--frames"}))
            << m_helper.Error();
    }
    // A skipped test has saved nothing; the remove then fails and its result is ignored.
    void TearDown() override { std::remove(m_path.c_str()); }

    // Each call writes over the same file. The picture is loaded before the return, so an earlier
    // one stays valid after the next save.
    QImage Saved(const char* colour) {
        const CommandLineRun run =
            RunCommandLine({"--pid", std::to_string(m_helper.Pid()), "--window", "0", "--save-map",
                            m_path, "--colour", colour});
        // The status is optional, so a run that gave none fails here too. ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
        return QImage(QString::fromStdString(m_path));
    }

    HelperProcess m_helper;
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    std::string m_path = (std::filesystem::temp_directory_path() /
                          ("memscape-frames-" + std::to_string(::getpid()) + ".png"))
                             .string();
};

TEST_F(FrameColoursOfTheHelper, SavedMapsShowEachRegionInItsSwatch) {
    if (!FramesReadable())
        GTEST_SKIP() << "this user cannot read the page frames";
    QImage image = Saved("sharing");
    EXPECT_EQ(SavedPixel(image, HELPER_RES_TOUCHED), Swatch(FrameColours::Sharing, "mapped once"));
    EXPECT_EQ(SavedPixel(image, HELPER_RES_FORKED), Swatch(FrameColours::Sharing, "mapped twice"));
    EXPECT_EQ(SavedPixel(image, HELPER_RES_UNTOUCHED),
              Swatch(FrameColours::Sharing, "not in memory"));
    EXPECT_EQ(SavedPixel(image, HELPER_RES_TOUCHED - kPage), 0x00FF00u) << "a gap stays free";

    image = Saved("lists");
    EXPECT_EQ(SavedPixel(image, HELPER_FRAMES_COLD), Swatch(FrameColours::Lists, "inactive"));

    image = Saved("node");
    EXPECT_EQ(SavedPixel(image, HELPER_RES_TOUCHED), Swatch(FrameColours::Node, "node 0"));

    const std::string enabled = SettingOf("/sys/kernel/mm/transparent_hugepage/enabled");
    image = Saved("page-size");
    EXPECT_EQ(SavedPixel(image, HELPER_RES_TOUCHED), Swatch(FrameColours::PageSize, "4 KB"));
    // The kernel puts the chosen setting in brackets. With huge pages off, or the file unreadable,
    // nothing is asked of the huge region.
    if (enabled.find("[never]") == std::string::npos && !enabled.empty()) {
        const unsigned huge = SavedPixel(image, HELPER_FRAMES_HUGE);
        // The kernel may find no huge page free now; then the region is in small pages.
        EXPECT_TRUE(huge == Swatch(FrameColours::PageSize, "part of a transparent") ||
                    huge == Swatch(FrameColours::PageSize, "4 KB"));
    }
}

// With the frames hidden the three colourings that need them are refused with the reason and
// what would help; Memory Node is not.
TEST(FrameColoursRefused, WithTheFramesHiddenOnlyTheNodesAreSaved) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    FakeProcess& process = fake.Add(81);
    constexpr DWORD kBase = 0x10000000;
    process.modules = {{0x400000, "/bin/answer"}};
    process.regions = {
        {0, 0, 0, kBase, MEM_FREE, PAGE_NOACCESS, 0},
        {kBase, kBase, PAGE_READWRITE, 4 * kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
    };
    // Just the first of the four pages is in memory; the second serves below as one that is not.
    process.residency[kBase] = PAGE_RESIDENCY_EXCLUSIVE;
    process.frames[kBase].Node = 1;
    fake.framesProblem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("memscape-frames-fake-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    for (const char* colour : {"lists", "page-size", "sharing"}) {
        const CommandLineRun run =
            RunCommandLine({"--pid", "81", "--save-map", path, "--colour", colour});
        // Refused means status 2, a reason that names the capability and the remedy, and no file
        // left at the path.
        EXPECT_EQ(run.status, std::optional<int>(2)) << colour;
        EXPECT_NE(run.err.find("cap_sys_admin"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("run Memscape as root"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(path)) << colour;
    }
    const CommandLineRun run =
        RunCommandLine({"--pid", "81", "--save-map", path, "--colour", "node"});
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    const QImage image(QString::fromStdString(path));
    PAGE_FRAME onOne;
    onOne.Node = 1;
    // Nodes are numbered from 0 in the key even when no page given is on node 0, so node 1 is at
    // index 1.
    EXPECT_EQ(SavedPixel(image, kBase), Screen(FrameLegend(FrameColours::Node, {onOne})[1].colour))
        << "a page on node 1: the key has two nodes, node 1 its second swatch";
    EXPECT_EQ(SavedPixel(image, kBase + kPage), Swatch(FrameColours::Node, "not in memory"));
    std::remove(path.c_str());
    EXPECT_NE(RunCommandLine({"--pid", "81", "--colour", "bogus", "--save-map", path})
                  .err.find("lists, page-size, sharing or node"),
              std::string::npos);
}

TEST(FrameLegend, MemoryNodeHasASwatchForEachNodeAndSaysWhenThereIsOne) {
    PAGE_FRAME zero;
    zero.Residency = PAGE_RESIDENCY_EXCLUSIVE;
    zero.Node = 0;
    PAGE_FRAME one = zero;
    one.Node = 1;
    const auto single = FrameLegend(FrameColours::Node, {zero});
    // One node and two swatches that are not nodes. A second node adds one, which makes the 4
    // below.
    ASSERT_EQ(single.size(), 3u);
    EXPECT_NE(single[0].words.find("the one node"), std::string::npos) << single[0].words;
    const auto two = FrameLegend(FrameColours::Node, {zero, one});
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[1].words, "node 1");
    EXPECT_NE(two[0].colour, two[1].colour);
    // The last argument is the number of nodes in the key. Node swatches come first, so a node's
    // key is its number, and pages not in memory take one after them.
    EXPECT_EQ(FrameKeyOf(FrameColours::Node, one, 2), 1);
    PAGE_FRAME absent;
    absent.Residency = PAGE_RESIDENCY_NOT_PRESENT;
    EXPECT_EQ(two[FrameKeyOf(FrameColours::Node, absent, 2)].words, "not in memory");
}

TEST(FrameWords, EveryFlagOfAPageInOneLine) {
    PAGE_FRAME frame;
    frame.Residency = PAGE_RESIDENCY_EXCLUSIVE;
    frame.FrameRead = 1;
    // KPF_LRU and KPF_COMPOUND_TAIL add no words of their own: the expected line has one phrase
    // each for active, dirty, anonymous and huge.
    frame.KernelFlags = KpfBit(KPF_LRU) | KpfBit(KPF_ACTIVE) | KpfBit(KPF_DIRTY) |
                        KpfBit(KPF_ANON) | KpfBit(KPF_THP) | KpfBit(KPF_COMPOUND_TAIL);
    frame.MapCount = 3;
    frame.Node = 0;
    PageFramesFound all;
    all.what = PAGE_FRAME_ALL;
    all.nodes = true;
    EXPECT_EQ(FrameWords(frame, all),
              "In memory: active, dirty, anonymous, part of a transparent huge page, mapped 3 "
              "times, node 0");
    PageFramesFound hidden = all;
    // The frame still holds its flags and count, but the problem says they were not read, so the
    // node alone is told.
    hidden.problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_HIDDEN);
    EXPECT_EQ(FrameWords(frame, hidden), "In memory: node 0") << "nothing is guessed";
    // A reading of one part says that part alone: a flag word of 0 beside a count read alone
    // is not "on no list, a file's page".
    const struct {
        DWORD what;
        const char* words;
    } parts[] = {
        {PAGE_FRAME_FLAGS, "In memory: active, dirty, anonymous, part of a transparent huge page"},
        {PAGE_FRAME_COUNTS, "In memory: mapped 3 times"},
        {PAGE_FRAME_NODES, "In memory: node 0"},
    };
    for (const auto& part : parts) {
        PageFramesFound found;
        found.what = part.what;
        // Node words need both the request and the mark that nodes were found, so the mark is set
        // for that row alone.
        found.nodes = part.what == PAGE_FRAME_NODES;
        PAGE_FRAME read = frame;
        if (part.what == PAGE_FRAME_COUNTS)
            read.KernelFlags = 0;
        EXPECT_EQ(FrameWords(read, found), part.words) << part.what;
    }
    // The page counts as not present, yet its frame was read. That tells the huge zero page from a
    // page with nothing behind it, which is the next case.
    PAGE_FRAME hugeZero;
    hugeZero.Residency = PAGE_RESIDENCY_NOT_PRESENT;
    hugeZero.FrameRead = 1;
    hugeZero.KernelFlags = KpfBit(KPF_ZERO_PAGE) | KpfBit(KPF_THP);
    EXPECT_EQ(FrameWords(hugeZero, all), "No memory of its own: the huge zero page");
    PAGE_FRAME absent;
    absent.Residency = PAGE_RESIDENCY_NOT_PRESENT;
    EXPECT_EQ(FrameWords(absent, all), "Not in memory");
}

} // namespace
