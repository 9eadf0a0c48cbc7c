// Snapshots from the command line, without a window or a display: taking one of a process
// into a file, and printing what changed between two of them, or between one and now.
#pragma once

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "inventory/snapshot_compare.h"

// --snapshot: takes a snapshot of the line's process and writes it to its file: 0, or 2 with a
// message on err.
int RunSnapshotCommand(const CommandLine& line, std::FILE* out, std::FILE* err);
// --compare: compares the snapshot in the line's first file with the one in its second (with
// its process now when there is no second) and prints the changes: 0, or 2 with a message on
// err.
int RunCompareCommand(const CommandLine& line, std::FILE* out, std::FILE* err);

// What a snapshot is, in a few words: "process 1234 (/usr/bin/foo), taken 2026-12-22 10:00:00 UTC".
std::string DescribeSnapshot(const Snapshot& snapshot);
// The changed regions, then the pages of each change counted by kind, as README shows them.
void PrintComparison(const SnapshotComparison& comparison, std::FILE* out);
