// The search of the command line, run as the program itself without any display: its lines
// for the helper's planted text and grep's exit codes.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/helpers/file_symbols.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Runs the program with the arguments, its output as lines.
struct FindRun {
    int status = -1;
    std::vector<std::string> lines; // of standard output
    std::string err;
};

FindRun RunProgram(const std::vector<std::string>& arguments) {
    const ProgramRun run = RunMemscape(arguments);
    return {run.status, Lines(run.out), run.err};
}

// The exit codes are 0 for a hit, 1 for a search without one and 2 for a command that cannot be
// carried out. The helper stays alive until the last check, which needs its id to be gone.
TEST(FindCommand, PrintsOneLinePerHitAndExitsLikeGrep) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--search-region", "2"}))
        << helper.Error();
    const std::string pid = std::to_string(helper.Pid());
    const std::string window = "0x200000000";

    FindRun run = RunProgram({"--pid", pid, "--find", HELPER_SEARCH_TEXT, "--window", window});
    EXPECT_EQ(run.status, 0) << run.err;
    // An assertion, because the lines are indexed below: with no output, lines[0] and back() would
    // not exist.
    ASSERT_EQ(run.lines.size(), HELPER_SEARCH_HITS + 1);
    // Nothing is mapped before the first hit.
    EXPECT_EQ(run.lines[0], "0x0000000200000000\tPrivate\t"
                            "?? ?? ?? ?? 4d 65 6d 73 63 61 70 65 2d 68 69 74");
    char straddle[24];
    std::snprintf(straddle, sizeof straddle, "0x%016llx\t", HELPER_SEARCH_STRADDLE);
    // rfind with position 0 tests only the start of the line, so the last hit must be the one at
    // the straddle address.
    EXPECT_EQ(run.lines.back().rfind(straddle, 0), 0u) << run.lines.back();

    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says; // on standard error; "" for nothing
    };
    const Case cases[] = {
        {{"--find-hex", "4d 65 ?? ?? 63 61 70 65 2d", "--window", window}, 0, ""},
        {{"--find", "Memscape-miss", "--window", window}, 1, ""},
        {{"--find-int", "0x7a7a7a7a7a7a7a7a", "--width", "64", "--window", window}, 1, ""},
        {{"--find-hex", "4d 6"}, 2, "odd number of digits"},
        {{"--find-int", "4294967296"}, 2, "does not fit in 32 bits"},
        {{"--find", ""}, 2, "empty"},
        {{"--find", "a", "--find-hex", "61"}, 2, "give one of"},
        {{"--find-int", "1", "--width", "24"}, 2, "the width is 8, 16, 32 or 64"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--pid", pid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        run = RunProgram(arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        if (*c.says != '\0') {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        // Neither a miss nor a refused command may write to standard output, so a script can take
        // every line there as a hit.
        if (c.status != 0) {
            EXPECT_TRUE(run.lines.empty());
        }
    }
    // Without --pid there is no process to search, which is an error and not a miss.
    EXPECT_EQ(RunProgram({"--find", "x"}).status, 2);
    helper.Kill();
    run = RunProgram({"--pid", pid, "--find", "x"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no process has the id"), std::string::npos) << run.err;
}

// Writes an address as a user might type it, without padding: 0x10000020.
std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

// Writes an address as the program prints it, padded to 16 digits: 0x10000020 becomes
// 0x0000000010000020.
std::string Full(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", value);
    return text;
}

// --where and --find --where: what each address is in its file, tab-separated after what the
// lines say without it.
TEST(WhereCommand, PrintsSectionAndSymbolOfEachAddress) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--search-region", "1"}))
        << helper.Error();
    const std::string pid = std::to_string(helper.Pid());
    const std::string exe = HelperProgram(HelperBits::k64);
    // The address of main in the running helper: where its file is mapped plus the value nm gives
    // for the symbol.
    const unsigned long long main = MappedAt(helper.Pid(), exe) + NmValue(exe, "main", false);
    const unsigned long long gap = 0x10000000ull + 16 * HELPER_PAGE_SIZE;
    const unsigned long long anonymous = 0x10000000ull + 0x20;

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> lines;
        const char* says; // on standard error
    };
    // One address found in a file is enough for exit code 0: the first case also asks for two that
    // have no file, and their lines keep the tabs with empty fields. Its second address is passed
    // in decimal, so both notations are covered. An offset is printed only when it is not zero:
    // main+0x1a, but plain main.
    const Case cases[] = {
        {{"--where", Hex(main + 0x1a), std::to_string(gap), Hex(anonymous)},
         0,
         {Full(main + 0x1a) + "\t" + exe + "\t.text\tmain+0x1a", Full(gap) + "\t\t\t",
          Full(anonymous) + "\t\t\t"},
         ""},
        {{"--where", Hex(main)}, 0, {Full(main) + "\t" + exe + "\t.text\tmain"}, ""},
        {{"--where", Hex(gap)}, 1, {Full(gap) + "\t\t\t"}, ""},
        {{"--where", "0xzz"}, 2, {}, "'0xzz' is not an address"},
        {{"--where"}, 2, {}, "--where needs an address"},
        {{"--where", Hex(main), "--regions"}, 2, {}, "give one of"},
        {{"--find", "x", "--where", Hex(main)}, 2, {}, "takes no address"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--pid", pid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const FindRun run = RunProgram(arguments);
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.lines, c.lines);
        // An empty text is found in any string, so the cases with "" put no demand on standard
        // error.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }

    // A hit in anonymous memory has empty fields; one in the program's own file names its
    // section. The three fields before them are those of a search without --where.
    const std::string window = "0x200000000";
    // The same search without --where is the baseline for the comparison below, line by line.
    const FindRun plain =
        RunProgram({"--pid", pid, "--find", HELPER_SEARCH_TEXT, "--window", window});
    const FindRun where =
        RunProgram({"--pid", pid, "--find", HELPER_SEARCH_TEXT, "--window", window, "--where"});
    EXPECT_EQ(where.status, 0) << where.err;
    ASSERT_EQ(where.lines.size(), plain.lines.size());
    for (std::size_t i = 0; i < where.lines.size(); ++i) {
        // Two tabs more than the plain line are the empty section and symbol fields.
        EXPECT_EQ(where.lines[i], plain.lines[i] + "\t\t");
    }
    // Part of a message held in the helper's own file, searched without --window because its
    // address is not fixed here.
    const FindRun own =
        RunProgram({"--pid", pid, "--find", "memscape_test_helper: the layout needs", "--where"});
    EXPECT_EQ(own.status, 0) << own.err;
    bool inRodata = false;
    for (const std::string& line : own.lines) {
        // The text may turn up in other memory as well, so one hit that names both the program's
        // file and .rodata is enough.
        inRodata = inRodata || (line.find("\t" + exe + "\t") != std::string::npos &&
                                line.find("\t.rodata\t") != std::string::npos);
    }
    EXPECT_TRUE(inRodata) << (own.lines.empty() ? "no hit" : own.lines[0]);
}

} // namespace
