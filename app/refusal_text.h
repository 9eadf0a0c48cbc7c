// What a person is told when the kernel refuses a process's memory or a page of it: a few
// words for a tree label, the reason in a sentence, and what would help.
#pragma once

#include <string>

#include "inventory/process_table.h"
#include "platform/process/process_api.h"

// Every command and window explains a refusal with these, as --why does.

// "another user's process", "kernel thread", "exited", ...; "" for no problem.
std::string RefusalLabel(const PROCESS_ACCESS_PROBLEM& problem);
// "the process belongs to another user (uid 0, root)", ...; "" for no problem.
std::string RefusalReason(const PROCESS_ACCESS_PROBLEM& problem);
// "Run Memscape as root, or give it cap_sys_ptrace (see README)", ...; "" when nothing
// this user can do would help.
std::string RefusalRemedy(const PROCESS_ACCESS_PROBLEM& problem);

// The reason and what would help, as sentences but for the last full stop: "the process
// belongs to another user (uid 0, root). To read it, run Memscape as root, or give it
// cap_sys_ptrace (see README)"; "" for no problem.
std::string RefusalExplanation(const PROCESS_ACCESS_PROBLEM& problem);
// What a command or a window says when reading the row's process failed with code, one of
// CProcessTable's (-1/-2 no such row; -3 and below refused or unreadable): "process 77 cannot
// be read: " and the explanation of the kernel's refusal now, or otherwise where there is no
// such row or the kernel does not refuse the process now (it changed meanwhile, say).
std::string RefusedRowText(const CProcessTable& table, LONG row, LONG code,
                           const std::string& otherwise);
// A text of these for a window: its first letter up and a full stop after it.
std::string AsSentence(std::string text);

// Why the Active, Inactive and Unevictable sizes are missing, as a sentence: "Active, Inactive
// and Unevictable cannot be read: ..."; "" for no problem.
std::string ListsNoteOf(const PROCESS_ACCESS_PROBLEM& problem);
