// The program's entry: the command line is answered before the window system
// starts, so --help, --version, refusals and the commands work without a display; the
// window layer then refuses to start without one (status 1).
#include <unistd.h>

#include <cstdio>

#include "app/command_output.h"
#include "app/command_runner.h"
#include "app/viewer_app.h"

int main(int argc, char** argv) {
    CCommandOutput out(STDOUT_FILENO);
    CommandLine line;
    if (const std::optional<int> status = RunCommandLine(argc, argv, &line, out.Stream(), stderr))
        return out.Finish(*status, stderr);
    theApp.m_start = line;
    const int status = AfxWinMain(argc, argv);
    return status != 0 ? status : theApp.m_exitStatus;
}
