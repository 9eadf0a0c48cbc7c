// The program's entry: the command line is answered before the window system
// starts, so --help, --version and refusals work without a display.
#include <cstdio>

#include "app/command_line.h"
#include "app/viewer_app.h"

int main(int argc, char** argv) {
    StartOptions options;
    if (const std::optional<int> status = ParseCommandLine(argc, argv, &options, stdout, stderr))
        return *status;
    theApp.m_start = options;
    return AfxWinMain(argc, argv);
}
