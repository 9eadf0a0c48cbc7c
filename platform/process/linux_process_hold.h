// Holding a process still on Linux: SIGSTOP through a pidfd (so that a process that ended and
// whose id went to another is never signalled), a wait until every thread has stopped, and a
// watcher: a child process of its own session, holding a pidfd of the target and one end of a
// pipe whose other end only this program holds. When the hold ends the watcher is told and
// goes; when this program ends first, by a crash or SIGKILL, the pipe closes and the watcher
// continues the target before it goes.
#pragma once

#include "platform/process/process_api.h"

int LinuxHoldProcess(DWORD processId, PROCESS_HOLD* hold);
BOOL LinuxReleaseProcess(PROCESS_HOLD* hold);
