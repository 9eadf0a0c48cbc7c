// The real program run as a child with the arguments, without anything of a desktop in its
// environment, and what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1; // the exit status, -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Runs memscape with the arguments; its standard output goes to outPath when one is given
// (such as /dev/full), else to a file of this run's own, which is read back.
ProgramRun RunMemscape(const std::vector<std::string>& arguments, const std::string& outPath = "");

struct ProgramOutcome {
    int status = -1; // the exit status, or 128 + the number of the signal that ended it
    std::string out; // standard output and standard error together, in the order written
};

// Runs memscape with the arguments and exactly this environment.
ProgramOutcome RunProgram(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment);

// The lines of the text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
