// Narrowing a real process to its one counter while the test moves it between passes (up,
// down, set, left alone), from a value searched for and from nothing known, through the one
// reader; and the process held still for a pass: stopped during it, running after it, left
// stopped when someone else had stopped it, and continued by the watcher when the program
// holding it is killed.
#include "inventory/narrowing.h"
#include "inventory/process_hold.h"
#include "tests/helpers/counter_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class CounterHelper : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(MEMSCAPE_COUNTER_HELPER)) << helper.Error();
        pid = static_cast<DWORD>(helper.Pid());
        table.RefreshOne(pid);
        const LONG row = table.FindProcessRow(pid);
        ASSERT_GE(row, 0);
        ASSERT_EQ(table.ListRegions(row, &regions), 0);
        ASSERT_EQ(reader.Open(table, row), 0);
        ScopeRequest writable;
        writable.writableOnly = true;
        ASSERT_EQ(ResolveScope(regions, writable, &scope), "");
    }

    void Tell(const std::string& command) {
        ASSERT_TRUE(helper.Tell(command, "ok")) << helper.Error();
    }
    void Set(std::uint32_t value) { Tell("set " + std::to_string(value ^ COUNTER_MASK)); }

    void Pass(CNarrowing& narrowing, NarrowTest test, const char* value = "") {
        NarrowRule rule;
        ASSERT_EQ(MakeNarrowRule(narrowing.Current().Type(), test, value, "", std::nullopt, &rule),
                  "");
        NarrowOutcome outcome = Narrow(reader, narrowing.Current(), rule);
        ASSERT_FALSE(outcome.ended || outcome.cancelled);
        narrowing.Add(std::move(outcome));
    }

    HelperProcess helper;
    DWORD pid = 0;
    CProcessTable table;
    RegionList regions;
    CMemoryReader reader;
    std::vector<SearchRange> scope;
};

TEST_F(CounterHelper, AKnownValueNarrowsToTheCounterAlone) {
    Set(0x3c5a17e9);
    PatternRequest request{PatternKind::Integer, std::to_string(0x3c5a17e9), false, 32};
    request.isUnsigned = true;
    request.aligned = true;
    SearchPattern pattern;
    ASSERT_EQ(ParsePattern(request, &pattern), "");
    FindOutcome found = FindValues(reader, scope, pattern);
    ASSERT_GE(found.hits.Count(), 1u);
    CNarrowing narrowing;
    narrowing.Start({std::move(found.hits), nullptr});
    Tell("add 7");
    Pass(narrowing, NarrowTest::IncreasedBy, "7");
    Tell("leave");
    Pass(narrowing, NarrowTest::Unchanged);
    Tell("sub 3");
    Pass(narrowing, NarrowTest::Decreased);
    Set(12345);
    Pass(narrowing, NarrowTest::Equal, "12345");
    EXPECT_EQ(narrowing.Current().hits.addresses, std::vector<ULONGLONG>{COUNTER_ADDRESS});
}

TEST_F(CounterHelper, NothingKnownNarrowsToTheCounterAlone) {
    Set(1000);
    SnapshotOutcome first = TakeValueSnapshot(reader, scope, {ValueKind::Unsigned, 4, false}, 4);
    ASSERT_TRUE(first.snapshot);
    ASSERT_FALSE(first.ended);
    CNarrowing narrowing;
    narrowing.Start({{}, first.snapshot});
    Tell("add 7");
    Pass(narrowing, NarrowTest::IncreasedBy, "7");
    Tell("sub 3");
    Pass(narrowing, NarrowTest::DecreasedBy, "3");
    Tell("leave");
    Pass(narrowing, NarrowTest::Unchanged);
    Tell("add 100");
    Pass(narrowing, NarrowTest::Increased);
    ASSERT_FALSE(narrowing.Current().IsSnapshot());
    EXPECT_EQ(narrowing.Current().hits.addresses, std::vector<ULONGLONG>{COUNTER_ADDRESS});
    EXPECT_EQ(ValueText(narrowing.Current().hits.type, narrowing.Current().hits.Value(0)), "1104");
}

// The state letters of the process's threads ("S", "T", ...), one a thread.
std::string States(pid_t pid) {
    std::string states;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size())
            states += text[close + 2];
    }
    return states;
}

bool Stopped(pid_t pid) {
    const std::string states = States(pid);
    return !states.empty() && states.find_first_not_of("tT") == std::string::npos;
}

// Waits until the process runs again (a few seconds at most): the watcher's work is done by
// another process, at its own pace.
bool RunsAgain(pid_t pid) {
    for (int i = 0; i < 5000; ++i) {
        if (!Stopped(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(CounterHelper, AHeldProcessIsStoppedForThePassAndRunsAfter) {
    {
        CProcessHold hold;
        ASSERT_EQ(hold.Hold(pid), 0);
        EXPECT_TRUE(Stopped(helper.Pid()));
        // It is read while stopped.
        std::uint32_t counter = 1;
        EXPECT_EQ(reader.Read(COUNTER_ADDRESS, &counter, 4), 4u);
        EXPECT_EQ(counter, 0u);
    }
    EXPECT_FALSE(Stopped(helper.Pid()));
    Tell("leave"); // it answers: it runs

    // Stopped by someone else: left so.
    ASSERT_EQ(kill(helper.Pid(), SIGSTOP), 0);
    for (int i = 0; i < 5000 && !Stopped(helper.Pid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        CProcessHold hold;
        ASSERT_EQ(hold.Hold(pid), 0);
        EXPECT_TRUE(hold.WasStopped());
    }
    EXPECT_TRUE(Stopped(helper.Pid()));
    ASSERT_EQ(kill(helper.Pid(), SIGCONT), 0);
    EXPECT_TRUE(RunsAgain(helper.Pid()));

    // Never this program's own process.
    CProcessHold self;
    EXPECT_EQ(self.Hold(static_cast<DWORD>(getpid())), EDEADLK);
    EXPECT_FALSE(self.IsHeld());
    EXPECT_NE(HoldRefusalText(static_cast<DWORD>(getpid()), EDEADLK).find("own process"),
              std::string::npos);
}

TEST_F(CounterHelper, AHolderKilledMidPassLeavesTheProcessRunning) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Holds the helper as a pass would, says so, and waits to be killed.
        PROCESS_HOLD hold;
        const char said = HoldProcess(pid, &hold) == 0 ? 'h' : 'x';
        (void)!write(ready[1], &said, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    ASSERT_EQ(said, 'h');
    EXPECT_TRUE(Stopped(helper.Pid()));
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(RunsAgain(helper.Pid()));
    Tell("leave");
}

} // namespace
