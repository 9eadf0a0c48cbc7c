// A program started under the tool (memscape -- PROGRAM): the helper, shown selected with
// its map at once, its end noted with the last picture kept, and --kill-on-exit.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/main_dialog.h"
#include "program_run.h"
#include "res/resource_ids.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

// Starts the helper through the process services with a pipe on its standard input (the
// helper runs until that closes), as the program starts what follows "--".
DWORD StartHelper(int* input) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return 0;
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(pipeEnds[0], STDIN_FILENO);
    DWORD pid = 0;
    const int error = SpawnChildProcess({HelperProgram(HelperBits::k64)}, &pid);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(pipeEnds[0]);
    *input = pipeEnds[1];
    return error == 0 ? pid : 0;
}

// Whether the helper has mapped its first region, within a limit that only a fault reaches.
bool Mapped(DWORD pid) {
    char address[32];
    std::snprintf(address, sizeof address, "%lx-", kHelperRegions[0].address);
    for (int i = 0; i < 3000; ++i) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        const std::string text{std::istreambuf_iterator<char>(maps), {}};
        if (text.find(address) != std::string::npos)
            return true;
        ::usleep(10000);
    }
    return false;
}

std::string Label(CMainDialog& dialog) {
    CTreeCtrl& tree = dialog.m_processTree;
    HTREEITEM item = tree.GetSelectedItem();
    return item != nullptr ? std::string(tree.GetItemText(item)) : std::string();
}

// Runs the dialog's events until the label changes, or until a limit only a fault reaches.
bool LabelEndsWith(CMainDialog& dialog, const std::string& end) {
    return ui_test::ProcessEventsUntil([&] { return Label(dialog).ends_with(end); },
                                       std::chrono::seconds(30));
}

TEST(StartedChild, ShownAtOnceAndItsEndNotedWithTheLastPictureKept) {
    int input = -1;
    const DWORD pid = StartHelper(&input);
    ASSERT_NE(pid, 0u);
    ASSERT_TRUE(Mapped(pid));

    CMainDialog dialog;
    dialog.SetStartChild(pid, false);
    ASSERT_TRUE(dialog.Create(IDD_MEMSCAPE_DIALOG));
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[0x%08x]   /", pid);
    EXPECT_EQ(Label(dialog).rfind(prefix, 0), 0u) << Label(dialog);
    // The 64-bit child opens in Whole Process: its first region's cell holds the region's word.
    EXPECT_TRUE(dialog.Document().IsWhole());
    const auto word = [&]() -> PageFlags {
        const WholeLayout* layout = dialog.m_addressMap.GetLayout();
        std::uint32_t cell = 0;
        if (layout == nullptr || !layout->CellOf(kHelperRegions[0].address, &cell))
            return 0;
        return dialog.m_addressMap.GetPageFlags()[cell];
    };
    EXPECT_EQ(word(), kHelperRegions[0].expectedWord);

    ::close(input);
    EXPECT_TRUE(LabelEndsWith(dialog, " (exited with status 0)")) << Label(dialog);
    EXPECT_EQ(word(), kHelperRegions[0].expectedWord);
    dialog.DestroyWindow();
}

TEST(StartedChild, KillOnExitEndsItWithTheWindow) {
    for (const bool kill : {false, true}) {
        int input = -1;
        const DWORD pid = StartHelper(&input);
        ASSERT_NE(pid, 0u);
        CMainDialog dialog;
        dialog.SetStartChild(pid, kill);
        ASSERT_TRUE(dialog.Create(IDD_MEMSCAPE_DIALOG));
        dialog.DestroyWindow();
        int status = 0;
        if (kill) {
            // Ended by the window's end, however long the signal takes to land.
            pid_t ended = 0;
            for (int i = 0; i < 3000 && ended == 0; ++i) {
                ended = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
                if (ended == 0)
                    ::usleep(10000);
            }
            EXPECT_EQ(ended, static_cast<pid_t>(pid));
        } else {
            // Without the option it runs on until its input closes.
            ::usleep(100000);
            EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), &status, WNOHANG), 0);
        }
        ::close(input);
        if (kill) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        } else {
            EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), &status, 0), static_cast<pid_t>(pid));
            EXPECT_TRUE(WIFEXITED(status));
        }
    }
}

// A program that cannot be started is refused with 2 before any window opens, and a name
// that no folder of PATH holds is not found, whatever the folders' own errors were (here a
// file where a folder should be).
TEST(StartedChild, AProgramThatCannotStartIsRefusedSayingWhy) {
    struct Case {
        const char* program;
        const char* says;
    };
    const Case cases[] = {
        {"memscape-no-such-program", "not found on PATH"},
        {"/nonexistent-memscape-folder/program", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome run =
            RunProgram({"--", c.program}, {"QT_QPA_PLATFORM=offscreen",
                                           "PATH=/nonexistent-memscape-folder:/dev/null"});
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_TRUE(run.out.ends_with(std::string("memscape: cannot start '") + c.program +
                                      "': " + c.says + "\n"))
            << run.out;
    }
}

} // namespace
