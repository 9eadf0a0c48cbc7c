// The process that a command names, looked up alone: a command lists no other process of the
// machine, and reads only what it needs of this one.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "inventory/process_table.h"

// Takes the process with that id into table: its row, or -1 after a message on err when no
// process has the id.
LONG LookUpNamedProcess(CProcessTable& table, DWORD processId, std::FILE* err);
// The same for the line's process, whose window the line names (when it names one) must hold
// a mapping.
LONG LookUpNamedProcess(CProcessTable& table, const CommandLine& line, std::FILE* err);

// The window that a view of the row's map looks through: the one asked for, which must hold a
// mapping, or else the lowest that holds one (askedText: the base as the user wrote it). Nothing,
// after a message on err, when the process's windows cannot be listed, it has none, or the one
// asked for holds nothing.
std::optional<ULONGLONG> WindowToShow(const CProcessTable& table, LONG row,
                                      std::optional<ULONGLONG> asked, const std::string& askedText,
                                      std::FILE* err);
