#include "command_line_run.h"

#include <cstdio>

CommandLineRun RunCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{const_cast<char*>("memscape")};
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char outText[16384] = {};
    char errText[4096] = {};
    std::FILE* out = fmemopen(outText, sizeof outText - 1, "w");
    std::FILE* err = fmemopen(errText, sizeof errText - 1, "w");
    CommandLineRun run;
    run.status =
        ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), &run.options, out, err);
    std::fclose(out);
    std::fclose(err);
    run.out = outText;
    run.err = errText;
    return run;
}
