// The search and narrowing of the command line on the counter helper, as a script would run
// them: a search whose hits are kept in a file, narrowed pass by pass (each from the file of
// the pass before, in either format, one of them held still) down to the counter alone; and
// what it refuses, with which words.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "program_run.h"
#include "tests/helpers/counter_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Drives the command-line program against a live helper process whose counter is set by text
// commands. The fixture gives each test its own helper and temporary folder, and Run puts the
// helper's pid before the arguments. The first test is one chain: every pass reads the file the
// pass before it saved, and the counter is changed between passes, so the order of Tell and Run
// calls matters. The second test goes through refused argument lists, each checked for status 2
// and a piece of its message.
class NarrowCommand : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X's in m_folder itself, so this must come before
        // the first use of Path.
        ASSERT_NE(mkdtemp(m_folder), nullptr);
        ASSERT_TRUE(helper.Start(MEMSCAPE_COUNTER_HELPER)) << helper.Error();
        pid = std::to_string(helper.Pid());
    }
    // GoogleTest also calls this after a failed ASSERT in the body, so the saved hit files go away
    // then too.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return std::string(m_folder) + "/" + name; }
    void Tell(const std::string& command) { ASSERT_TRUE(helper.Tell(command, "ok")); }

    // Takes the list by value, so putting --pid in front leaves the caller's own arguments as they
    // were.
    ProgramRun Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--pid", pid});
        return RunMemscape(arguments);
    }

    HelperProcess helper;
    std::string pid;

private:
    // A writable array, not a pointer to a literal, because mkdtemp changes it in place; the
    // template must end in six X's.
    char m_folder[40] = "/tmp/memscape-narrow-XXXXXX";
};

TEST_F(NarrowCommand, ASearchNarrowedPassByPassEndsAtTheCounter) {
    // The number sent is XORed with COUNTER_MASK, while the search below asks for the plain
    // 0x3c5a17e9.
    Tell("set " + std::to_string(0x3c5a17e9u ^ COUNTER_MASK));
    ProgramRun run = Run({"--find-int", std::to_string(0x3c5a17e9u), "--unsigned", "--aligned",
                          "--writable", "--save-hits", Path("first.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    char counter[24];
    std::snprintf(counter, sizeof counter, "0x%016lx", COUNTER_ADDRESS);
    // The counter's bytes are little-endian: 0x3c5a17e9 reads e9 17 5a 3c. Only this row is looked
    // for, as other addresses may hold the same number at this stage.
    EXPECT_NE(run.out.find(std::string(counter) + "\tPrivate\t00 00 00 00 e9 17 5a 3c"),
              std::string::npos)
        << run.out;

    Tell("add 7");
    // The comparison is with the value kept in first.csv: 0x3c5a17e9 + 7 = 0x3c5a17f0 passes.
    run = Run(
        {"--narrow", Path("first.csv"), "--increased-by", "7", "--save-hits", Path("second.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(" hits kept"), std::string::npos) << run.err;
    Tell("leave");
    // Nothing has been added since second.json was saved, so the counter passes as unchanged. This
    // pass reads JSON and writes CSV, which covers both formats in both directions.
    run = Run({"--narrow", Path("second.json"), "--unchanged", "--hold", "--save-hits",
               Path("third.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    Tell("set " + std::to_string(5u ^ COUNTER_MASK)); // it runs after the held pass
    // The test is on the value in memory now, 5, and not on the one third.csv recorded.
    run = Run({"--narrow", Path("third.csv"), "--equals", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Comparing the whole list of lines proves that no other address survived the passes.
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{std::string(counter) + "\tPrivate\t5"});
    EXPECT_NE(run.err.find("1 of "), std::string::npos) << run.err;
    // Nothing left: 1, as grep.
    run = Run({"--narrow", Path("third.csv"), "--equals", "6"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.empty());

    // The one region of an address, and the other types of the counter's bytes.
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const std::string region = std::to_string(COUNTER_PAGE);
    // The counter still holds 5, in memory 05 00 00 00. The same bytes are 5 as a single byte and
    // 0x05000000 when read big-endian, so each of these searches has its one hit at the counter's
    // address; 6 has none and ends with 1.
    const Case cases[] = {
        {{"--find-int", "5", "--region", region}, 0},
        {{"--find-int", "6", "--region", region}, 1},
        {{"--find-int", "5", "--width", "8", "--region", region}, 0},
        {{"--find-int", "0x05000000", "--big-endian", "--region", region}, 0},
        {{"--find-hex", "05 00 00 00", "--region", region}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        run = Run(arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1] << run.err;
        if (c.status == 0) {
            EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
            // rfind with position 0 matches only at the start, so the row must begin with the
            // counter's address.
            EXPECT_EQ(run.out.rfind(counter, 0), 0u) << run.out;
        }
    }
}

TEST_F(NarrowCommand, WhatCannotBeUsedIsRefusedWithItsReason) {
    // The one row is of type u8, which is why --equals 300 is refused below as not fitting in 8
    // bits.
    const std::string file = Path("hits.csv");
    std::ofstream(file) << "address,type,bytes,value,region\n0x0000000000001000,u8,05,5,x\n";
    // Has two of the five columns that the file above has, and no rows.
    const std::string bad = Path("bad.csv");
    std::ofstream(bad) << "address,type\n";
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"--find-int", "1", "--double"}, "--double goes with --find-float"},
        {{"--find", "x", "--tolerance", "1"}, "--tolerance goes with --find-float"},
        {{"--find-float", "1.5", "--tolerance", "-1"}, "tolerance is a number of 0 or more"},
        {{"--find-float", "x"}, "not a number"},
        {{"--find-int", "-1", "--unsigned"}, "below 0"},
        {{"--find-int", "256", "--width", "8", "--unsigned"}, "does not fit in 8 bits"},
        {{"--find", "x", "--utf16", "--utf16be"}, "give one of --utf16 and --utf16be"},
        {{"--find", "x", "--aligned"}, "--aligned goes with"},
        {{"--find", "x", "--unsigned"}, "--unsigned goes with --find-int"},
        {{"--find-hex", "41", "--ignore-case"}, "--ignore-case goes with --find"},
        {{"--find", "x", "--window", "0x100000000", "--region", "0x1000"},
         "give one of --window and --region"},
        {{"--find", "x", "--region", "0x10"}, "no mapping holds the address 0x10"},
        {{"--find", "x", "--region", "zz"}, "'zz' is not an address"},
        {{"--find", "x", "--changed"}, "go with --narrow"},
        {{"--find", "x", "--narrow", file}, "give one of --find"},
        {{"--narrow", file}, "--narrow needs a test"},
        {{"--narrow", file, "--changed", "--unchanged"}, "one test"},
        {{"--narrow", file, "--changed", "--width", "8"}, "--width goes with a search"},
        {{"--narrow", file, "--within", "5"}, "--within needs two values"},
        {{"--narrow", file, "--within", "9", "3"}, "ends below where it begins"},
        {{"--narrow", file, "--equals", "300"}, "does not fit in 8 bits"},
        {{"--narrow", Path("absent.csv"), "--changed"}, "cannot open"},
        {{"--narrow", bad, "--changed"}, "cannot be opened as a file of hits"},
        {{"--narrow", file, "--changed", "--writable"}, "--writable goes with a search"},
        {{"--find", "x", "--save-hits", Path("no/such/folder.csv")}, "cannot write"},
        {{"--find", "x", "--bogus"}, "does not take '--bogus'"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.arguments);
        // Status 2 keeps a refusal apart from a search that finds nothing, which ends with 1.
        EXPECT_EQ(run.status, 2) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments[0] << ": " << run.err;
    }
    // Calls RunMemscape directly, because Run would supply the very --pid whose absence is tested.
    EXPECT_NE(RunMemscape({"--narrow", file, "--changed"}).err.find("--narrow needs --pid"),
              std::string::npos);
}

} // namespace
