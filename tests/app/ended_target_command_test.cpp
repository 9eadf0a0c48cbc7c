// The commands that read a process for long, --snapshot and --find, when the process is
// killed while they read it: they exit 2 at once with the ended process's message, and a
// snapshot leaves no file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

// Whether the process holds a pidfd of target (a reader opens one before it reads).
bool HoldsPidfdOf(pid_t process, pid_t target) {
    const std::string folder = "/proc/" + std::to_string(process) + "/fdinfo";
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return false;
    bool held = false;
    for (dirent* entry = readdir(entries); entry != nullptr && !held; entry = readdir(entries)) {
        std::ifstream info(folder + "/" + entry->d_name);
        for (std::string line; std::getline(info, line);)
            held = held || line == "Pid:\t" + std::to_string(target);
    }
    closedir(entries);
    return held;
}

// The processor time the process has used, in clock ticks.
long TicksUsed(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command's name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stol(field);
    }
    return ticks;
}

struct Ended {
    int status = -1;
    std::string err;
};

// Starts memscape with the arguments on the helper, kills the helper once memscape holds it
// and has been reading it for a while (memscape stopped meanwhile, so that it is between two
// of its reads), and waits for memscape. Looking the process up holds it for a moment too;
// reading a gigabyte takes far more processor time than that.
Ended RunAndKill(HelperProcess& helper, const std::vector<std::string>& arguments) {
    Ended ended;
    std::vector<std::string> words = {MEMSCAPE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int err = memfd_create("memscape-test-err", MFD_CLOEXEC);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(null);
    if (started) {
        // A safety net only: the read of the helper takes far longer than memscape needs to
        // get to it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int waited = 0;
        bool exited = false;
        const long reading = std::max(1L, sysconf(_SC_CLK_TCK) / 20);
        while (!(TicksUsed(pid) >= reading && HoldsPidfdOf(pid, helper.Pid())) && !exited &&
               std::chrono::steady_clock::now() < until) {
            exited = waitpid(pid, &waited, WNOHANG) == pid;
            std::this_thread::yield();
        }
        if (!exited) {
            kill(pid, SIGSTOP);
            helper.Kill();
            kill(pid, SIGCONT);
            waitpid(pid, &waited, 0);
        }
        ended.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    }
    char buffer[4096];
    const ssize_t got = pread(err, buffer, sizeof buffer, 0);
    ended.err.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    close(err);
    return ended;
}

TEST(EndedTargetCommand, SnapshotAndFindExit2AtOnceAndLeaveNoFile) {
    char folder[] = "/tmp/memscape-ended-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/killed.snapshot";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"snapshot", {"--snapshot", path}},
        {"find", {"--find", "Memscape-miss"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProcess helper;
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--search-region", "1024"}))
            << helper.Error();
        const std::string pid = std::to_string(helper.Pid());
        std::vector<std::string> arguments = {"--pid", pid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ended ended = RunAndKill(helper, arguments);
        EXPECT_EQ(ended.status, 2) << ended.err;
        // Ended while it was read, or (when the kill comes first) found ended when it was asked.
        EXPECT_TRUE(ended.err.find("process " + pid + " has ended") != std::string::npos ||
                    ended.err.find("process " + pid + " cannot be read: the process has exited") !=
                        std::string::npos)
            << ended.err;
        struct stat status {};
        EXPECT_NE(stat(path.c_str(), &status), 0);
    }
    rmdir(folder);
}

} // namespace
