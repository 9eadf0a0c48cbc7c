// The commands with --core in place of --pid, run as the real program on cores of the test
// helper: a planted text found at its address, a core compared with a snapshot of the live
// process, the regions and the map, and the command lines refused.
#include "platform/process/maps_parser.h"
#include "tests/app/program_run.h"
#include "tests/helpers/core_maker.h"
#include "tests/helpers/helper_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <set>
#include <sys/stat.h>

namespace {

enum class Writer { Gcore, Kernel };

// A core of the 64-bit helper, a snapshot of the helper just before it, and its mappings then.
struct Taken {
    TempFolder folder;
    std::string core;
    std::string snapshot;
    // Why there is no core; empty while nothing has failed. CoreBy and SetUp read it together with
    // core.
    std::string why;
    pid_t pid = 0;
    std::vector<MapsRegion> live;
};

// Makes no core itself: the caller does that next, so the mappings and the snapshot show the
// helper while it still runs. A failed snapshot is reported through why, not by a test assertion.
void SnapshotThenDump(Taken& taken, pid_t pid) {
    taken.pid = pid;
    taken.live = ParseMaps(MapsText(pid));
    taken.snapshot = taken.folder.File("live.snapshot");
    const ProgramRun run =
        RunMemscape({"--pid", std::to_string(pid), "--snapshot", taken.snapshot});
    if (run.status != 0) {
        taken.why = "no snapshot of the helper: " + run.err;
    }
}

// Makes a writer's core on the first call and hands the same one to later tests. The objects are
// static, so the folder with the core and the snapshot outlives the helper, which is local to this
// function.
Taken& CoreBy(Writer writer) {
    static Taken byGcore, byKernel;
    Taken& taken = writer == Writer::Gcore ? byGcore : byKernel;
    // Either field being set means the attempt was already made. A failure is kept too: later
    // tests get the same reason without starting another helper.
    if (!taken.core.empty() || !taken.why.empty()) {
        return taken;
    }
    if (writer == Writer::Gcore) {
        HelperProcess helper;
        if (!helper.Start(HelperBits::k64)) {
            taken.why = helper.Error();
            return taken;
        }
        SnapshotThenDump(taken, helper.Pid());
        // After a failed snapshot gcore is not run, so why keeps the snapshot's message.
        if (taken.why.empty()) {
            taken.core = WriteGcore(helper.Pid(), taken.folder, &taken.why);
        }
        return taken;
    }
    // A reason given here means the kernel would leave no core to use, so no helper is started and
    // the tests are skipped with that reason.
    taken.why = CrashingHelper::WhyNoCore();
    if (!taken.why.empty()) {
        return taken;
    }
    TempFolder crashes;
    CrashingHelper helper;
    if (!helper.Start(HelperBits::k64, crashes)) {
        taken.why = helper.Error();
        return taken;
    }
    SnapshotThenDump(taken, helper.Pid());
    // The crash ends the helper, so the snapshot and the mappings have to be taken before it.
    const std::string core = helper.Crash(&taken.why);
    if (!core.empty()) {
        // The core was written under crashes, a folder local to this call; it moves to the folder
        // that lasts as long as the shared result.
        taken.core = taken.folder.File("core");
        std::rename(core.c_str(), taken.core.c_str());
    }
    return taken;
}

class CoreCommand : public testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        m_taken = &CoreBy(GetParam());
        if (m_taken->core.empty()) {
            // A machine that cannot produce this kind of core skips the test with the reason
            // instead of failing it.
            GTEST_SKIP() << m_taken->why;
        }
    }
    const Taken* m_taken = nullptr;
};

TEST_P(CoreCommand, FindsAPlantedTextAtItsAddress) {
    // The pattern is "AB", a zero byte and "C", so a search that stopped at the zero would not
    // prove the match.
    const ProgramRun run = RunMemscape({"--core", m_taken->core, "--find-hex", "41 42 00 43"});
    EXPECT_EQ(run.status, 0) << run.err;
    char address[32];
    // The expected text has the printed form of an address, 16 digits and a tab: 0x10000000 would
    // be 0x0000000010000000. The tab ties the match to the whole address field.
    std::snprintf(
        address, sizeof address, "0x%016" PRIx64 "\t",
        static_cast<std::uint64_t>(kHelperRegions[0].address + HELPER_MARKED_GROUP_OFFSET));
    EXPECT_NE(run.out.find(address), std::string::npos) << run.out;
}

// Only what a core does not record tells it from the live process: the names the kernel gives
// the heap and its data pages, and (in gdb's cores) the read access gdb gives every mapping.
TEST_P(CoreCommand, ComparedWithASnapshotOfTheLiveProcessShowsNoOtherChange) {
    const ProgramRun run = RunMemscape({"--core", m_taken->core, "--compare", m_taken->snapshot});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::uint64_t> expected;
    for (const MapsRegion& live : m_taken->live) {
        const bool unrecorded = live.path == "[heap]" || live.path.starts_with("[vvar");
        // A mapping with rights ---p is expected to differ in gcore's core, where it becomes
        // readable, but not in the kernel's.
        const bool madeReadable = GetParam() == Writer::Gcore && !live.read;
        if (unrecorded || madeReadable) {
            expected.insert(live.start);
        }
    }
    std::set<std::uint64_t> changed;
    bool inTable = false;
    // Picks the table out of the report: rows begin after the line starting with "Start " and end
    // at the first empty line, so text around the table is not parsed as addresses.
    for (const std::string& line : Lines(run.out)) {
        if (line.starts_with("Start ")) {
            inTable = true;
            continue;
        }
        if (inTable && line.empty()) {
            break;
        }
        if (inTable) {
            // The first 16 characters of a row are its start in hexadecimal without a prefix:
            // 0000000010050000 gives 0x10050000.
            changed.insert(std::stoull(line.substr(0, 16), nullptr, 16));
        }
    }
    // Comparing whole sets fails the test both for a change that was not expected and for an
    // expected one that is not reported.
    EXPECT_EQ(changed, expected) << run.out;
    EXPECT_NE(
        run.out.find("After:  core " + m_taken->core + ", process " + std::to_string(m_taken->pid)),
        std::string::npos)
        << run.out;
}

// A snapshot of a core records the process's own id, and compares with the core by address.
TEST_P(CoreCommand, SnapshotOfTheCoreComparesWithItUnchanged) {
    TempFolder folder;
    const std::string snapshot = folder.File("core.snapshot");
    const ProgramRun taken = RunMemscape({"--core", m_taken->core, "--snapshot", snapshot});
    ASSERT_EQ(taken.status, 0) << taken.err;
    const ProgramRun run = RunMemscape({"--core", m_taken->core, "--compare", snapshot});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Before: process " + std::to_string(m_taken->pid) + " "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Changed regions: 0\n"), std::string::npos) << run.out;
}

// Symbols come from the files the core names, checked by the build ids it holds.
TEST_P(CoreCommand, TellsTheSymbolAtAnAddressFromTheFilesItNames) {
    // Takes libc's executable mapping from the list read while the helper was alive, which gives
    // an address known to be code and the path the answer must name.
    const auto code =
        std::find_if(m_taken->live.begin(), m_taken->live.end(), [](const MapsRegion& m) {
            return m.execute && m.path.find("/libc.so") != std::string::npos;
        });
    ASSERT_NE(code, m_taken->live.end());
    char address[24];
    // The middle of the mapping is used because its ends can belong to other sections, such as
    // .plt. A mapping from 0x1000 to 0x5000 gives 0x3000.
    std::snprintf(address, sizeof address, "0x%" PRIx64,
                  code->start + (code->end - code->start) / 2);
    const ProgramRun run = RunMemscape({"--core", m_taken->core, "--where", address});
    EXPECT_EQ(run.status, 0) << run.err;
    // The symbol after .text is left unchecked, since it depends on the libc installed.
    EXPECT_NE(run.out.find("\t" + code->path + "\t.text\t"), std::string::npos) << run.out;
}

TEST_P(CoreCommand, RegionsAreThoseOfTheProcessItWasTakenOf) {
    const ProgramRun run = RunMemscape({"--core", m_taken->core, "--regions"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(std::to_string(m_taken->pid) + ":   ")) << run.out;
    EXPECT_NE(run.out.find("Sizes are not shown: a core file does not record how much memory each "
                           "mapping used."),
              std::string::npos)
        << run.out;
    // This row is a fixed mapping of the helper: 0x10052000 less 0x10050000 is 0x2000 bytes, shown
    // as 8 KiB.
    EXPECT_NE(run.out.find("0x0000000010050000  0x0000000010052000        8  rw-s    Shared"),
              std::string::npos)
        << run.out;
}

TEST_P(CoreCommand, SavesItsMap) {
    TempFolder folder;
    const std::string picture = folder.File("core.png");
    const ProgramRun run = RunMemscape({"--core", m_taken->core, "--save-map", picture});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info {};
    EXPECT_EQ(::stat(picture.c_str(), &info), 0);
}

// Runs each TEST_P above once per writer; the suffix tells them apart in the results, as in
// SavesItsMap/ByGcore.
INSTANTIATE_TEST_SUITE_P(Writers, CoreCommand, testing::Values(Writer::Gcore, Writer::Kernel),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return info.param == Writer::Gcore ? "ByGcore" : "ByTheKernel";
                         });

// Each refusal must exit with 2, explain itself on standard error and print nothing on standard
// output. The last two cases name a core that does not exist, yet expect the message about the
// options: the conflict is reported ahead of the missing file.
TEST(CoreCommandLine, RefusesWhatCannotBeShown) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string missing = folder.File("no-such-core");
    const Case cases[] = {
        {{"--core", missing, "--regions"},
         "memscape: cannot open " + missing + ": No such file or directory"},
        {{"--core", folder.Path(), "--regions"}, "a directory, not a regular file"},
        {{"--core", "/etc/hostname", "--regions"},
         "memscape: cannot open /etc/hostname: it is not an ELF file"},
        {{"--core", missing, "--pid", "1", "--regions"},
         "memscape: --core shows a core in place of --pid PID or -- PROGRAM"},
        {{"--core", missing, "--", "true"},
         "memscape: --core shows a core in place of --pid PID or -- PROGRAM"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunMemscape(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments[1];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

} // namespace
