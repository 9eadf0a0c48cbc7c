// Programs that this process starts as its children, and their ends.
#pragma once

#include "platform/win_types.h"

#include <string>
#include <vector>

int SpawnChild(const std::vector<std::string>& argv, DWORD* processId);
BOOL ChildExitCode(DWORD processId, DWORD* exitCode);
BOOL TerminateChild(DWORD processId);
