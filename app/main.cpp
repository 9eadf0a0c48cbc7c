// The program's entry: the command line is answered before the window system
// starts, so --help, --version, refusals and searches work without a display; the
// window layer then refuses to start without one (status 1).
#include <unistd.h>

#include <cstdio>

#include "app/command_line.h"
#include "app/command_output.h"
#include "app/find_command.h"
#include "app/viewer_app.h"

int main(int argc, char** argv) {
    CCommandOutput out(STDOUT_FILENO);
    StartOptions options;
    if (const std::optional<int> status =
            ParseCommandLine(argc, argv, &options, out.Stream(), stderr))
        return out.Finish(*status, stderr);
    if (options.search)
        return out.Finish(RunFindCommand(options, out.Stream(), stderr), stderr);
    theApp.m_start = options;
    const int status = AfxWinMain(argc, argv);
    return status != 0 ? status : theApp.m_exitStatus;
}
