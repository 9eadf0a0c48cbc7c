/*
 * Calls the program's own command-line function inside the test process: the strings become an
 * argv with a closing null, two in-memory streams take the place of standard output and error, and
 * the result holds the status, options and both texts.
 */
#include "command_line_run.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A stream that gathers what is written to it, however much.
struct Gathered {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);

    std::string Close() {
        // Closing flushes the stream and settles text and size, so both are read after it.
        std::fclose(stream);
        std::string said(text, size);
        std::free(text);
        return said;
    }
};

} // namespace

CommandLineRun RunCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{const_cast<char*>("memscape")};
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    Gathered out;
    Gathered err;
    CommandLineRun run;
    run.status = ::RunCommandLine(static_cast<int>(argv.size() - 1), argv.data(), &run.options,
                                  out.stream, err.stream);
    run.out = out.Close();
    run.err = err.Close();
    return run;
}
