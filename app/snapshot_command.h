// Snapshots from the command line, without a window or a display: taking one of a process
// into a file, and printing what changed between two of them, or between one and now.
#pragma once

#include <cstdio>
#include <string>

#include "inventory/process_table.h"
#include "inventory/snapshot_compare.h"

// Takes a snapshot of the row's process and writes it to path: 0, or 2 with a message on err.
int SnapshotCommand(const CProcessTable& table, LONG row, const std::string& path, std::FILE* out,
                    std::FILE* err);
// Compares the snapshot in file before with the one in file after (after empty: with the
// row's process now, taken from table) and prints the changes: 0, or 2 with a message on err.
int CompareCommand(const std::string& before, const std::string& after, const CProcessTable* table,
                   LONG row, std::FILE* out, std::FILE* err);

// What a snapshot is, in a few words: "process 1234 (/usr/bin/foo), taken 2026-12-22 10:00:00 UTC".
std::string DescribeSnapshot(const Snapshot& snapshot);
// The changed regions, then the pages of each change counted by kind, as README shows them.
void PrintComparison(const SnapshotComparison& comparison, std::FILE* out);
