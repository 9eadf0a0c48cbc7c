/*
 * Cores are made in two ways: WriteGcore runs gcore on a live process, while CrashingHelper starts
 * a helper inside a folder, ends it with SIGSEGV and collects what the kernel wrote there. Both
 * return "" and fill *why on failure. For the second way, WhyNoCore() tells beforehand whether the
 * settings allow it, Start() comes before Crash(), and the folder must hold no other regular file,
 * because the core is recognised by being alone there.
 */
#include "tests/helpers/core_maker.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The one regular file in the folder, or "".
std::string OnlyFile(const std::string& folder) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // A second regular file makes the choice ambiguous, so the result is the same as for
            // an empty folder.
            if (!found.empty()) {
                return "";
            }
            found = entry.path().string();
        }
    }
    return found;
}

} // namespace

int RunQuietly(const std::vector<std::string>& argv) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    // The child never leaves this block: execvp replaces it or _exit ends it with 127, so a
    // program that cannot be run yields 127, while -1 means a failed fork or death by a signal.
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/memscape-cores-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern itself; if it fails, m_path stays empty and the
    // destructor removes nothing.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = pattern;
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string WriteGcore(pid_t pid, const TempFolder& folder, std::string* why) {
    if (RunQuietly({"sh", "-c", "command -v gcore"}) != 0) {
        *why = "gcore (Debian's gdb) is not installed";
        return "";
    }
    const std::string prefix = folder.File("gcore");
    const int status = RunQuietly({"timeout", "120", "gcore", "-o", prefix, std::to_string(pid)});
    // gcore adds the process id to the prefix: for pid 4321 the file is gcore.4321.
    const std::string path = prefix + "." + std::to_string(pid);
    struct stat info {};
    if (status != 0 || ::stat(path.c_str(), &info) != 0) {
        *why = "gcore could not write a core of process " + std::to_string(pid) + " (status " +
               std::to_string(status) + ")";
        return "";
    }
    return path;
}

std::string CrashingHelper::WhyNoCore() {
    // The machine's core settings are only read: where they send cores elsewhere, the case
    // that needs a core of its own skips with this reason rather than change them.
    std::ifstream file("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(file, pattern);
    if (pattern.empty() || pattern.front() == '|') {
        return "the kernel hands cores to a program here (core_pattern '" + pattern + "')";
    }
    if (pattern.find('/') != std::string::npos) {
        return "the kernel writes cores into a folder of its own (core_pattern '" + pattern + "')";
    }
    rlimit limit{};
    // Only the hard limit counts, since Start() raises the soft one in the shell before the helper
    // runs.
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0) {
        return "core dumps are not allowed to this process (RLIMIT_CORE)";
    }
    return "";
}

bool CrashingHelper::Start(HelperBits bits, const TempFolder& folder) {
    m_folder = folder.Path();
    // exec keeps the shell's process id, so Pid() is the helper's own, and the cd makes a
    // core_pattern without a slash land in the folder.
    return m_helper.Start(
        "/bin/sh", {"-c", "ulimit -c unlimited 2>/dev/null || ulimit -c $(ulimit -H -c); cd '" +
                              m_folder + "' && exec '" + HelperProgram(bits) + "'"});
}

std::string CrashingHelper::Crash(std::string* why) {
    const pid_t pid = m_helper.Pid();
    ::kill(pid, SIGSEGV);
    // A signal that ends a dump half way would cut the core short: wait for its own end.
    siginfo_t info{};
    // WNOWAIT leaves the dead helper unreaped, so its process id stays taken until Stop().
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    m_helper.Stop();
    const std::string core = OnlyFile(m_folder);
    if (core.empty()) {
        *why = "the kernel wrote no core of the helper (code " + std::to_string(info.si_code) + ")";
    }
    return core;
}

std::string MapsText(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
