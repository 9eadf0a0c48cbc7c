// What a person is told when the kernel refuses a process's memory or a page of it: a few
// words for a tree label, the reason in a sentence, and what would help.
#pragma once

#include <string>

#include "platform/process/process_api.h"

// "another user's process", "kernel thread", "exited", ...; "" for no problem.
std::string RefusalLabel(const PROCESS_ACCESS_PROBLEM& problem);
// "the process belongs to another user (uid 0, root)", ...; "" for no problem.
std::string RefusalReason(const PROCESS_ACCESS_PROBLEM& problem);
// "Run Memscape as root, or give it cap_sys_ptrace (see README)", ...; "" when nothing
// this user can do would help.
std::string RefusalRemedy(const PROCESS_ACCESS_PROBLEM& problem);
