// Core files of the test helpers for the tests that read cores: written by gdb's gcore of a
// running helper, or by the kernel when a helper dies of a signal, in a folder of the test's
// own.
#pragma once

#include "tests/helpers/helper_process.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A new folder under $TMPDIR (or /tmp), removed with what it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes a core of the running process with gcore (which stops it for a moment): the core's
// path, or "" with why not in *why (no gcore on this machine, or it failed).
std::string WriteGcore(pid_t pid, const TempFolder& folder, std::string* why);

// The helper started in folder with core dumps allowed, so that the kernel writes its core
// there when it dies of a signal.
class CrashingHelper {
public:
    // Why the kernel would write no core into a folder of ours ("" when it would): the core
    // pattern hands cores to a program or names another folder.
    static std::string WhyNoCore();

    bool Start(HelperBits bits, const TempFolder& folder);
    pid_t Pid() const { return m_helper.Pid(); }
    const std::string& Error() const { return m_helper.Error(); }
    // Sends SIGSEGV and waits for its end: the core's path, or "" with why in *why.
    std::string Crash(std::string* why);

private:
    HelperProcess m_helper;
    std::string m_folder;
};

// Runs the program (looked up on PATH) with its output thrown away: its exit status, or -1.
int RunQuietly(const std::vector<std::string>& argv);

// The text of /proc/<pid>/maps now.
std::string MapsText(pid_t pid);
