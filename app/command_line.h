// The program's command line, read into the one command it asks for and that command's
// options. Reading looks at the arguments alone: which processes run, and what they map, is
// the commands' business (app/command_runner.h).
#pragma once

#include "map/frame_colouring.h"

#include <optional>
#include <string>
#include <vector>

#include "app/find_request.h"
#include "app/process_export.h"
#include "inventory/process_size_table.h"
#include "inventory/region_export.h"
#include "inventory/search_pattern.h"
#include "platform/win_types.h"

enum class Command {
    Window,    // the main dialog, with --pid or -- PROGRAM shown at start, or the tree alone
    Help,      // --help
    Version,   // --version
    Why,       // --why PID
    Regions,   // --pid PID --regions
    Find,      // --pid PID --find TEXT | --find-hex BYTES | --find-int N | --find-float X
    Narrow,    // --pid PID --narrow FILE TEST
    Snapshot,  // --pid PID --snapshot FILE
    Compare,   // [--pid PID] --compare FILE [FILE2]
    SaveMap,   // --pid PID --save-map FILE.png
    Processes, // --processes
    Where,     // --pid PID --where ADDRESS...
};

struct CommandLine {
    Command command = Command::Window;
    DWORD processId = 0; // --pid, or --why's; 0: none
    // --core FILE, in place of --pid: the process a core dump was taken of (its id is the
    // core's, once it is opened).
    std::string coreFile;
    std::optional<ULONGLONG> window; // --window; none: the lowest that holds a mapping
    std::string windowText;          // --window as given, for messages
    // --window whole: every mapping of the process in one picture (and no window above).
    bool wholeProcess = false;
    // After "--": the program to start as a child and show, with its arguments.
    std::vector<std::string> program;
    // End that child when the window closes.
    bool killOnExit = false;
    std::optional<PatternRequest> find;
    bool findWhere = false;                   // --find* --where: each hit's section and symbol too
    SearchOptions search;                     // the rest of a search's or a narrowing's options
    std::vector<ULONGLONG> whereAddresses;    // --where ADDRESS...
    bool byResidency = false;                 // the map's colouring at start, or of the saved map
    std::optional<FrameColours> frameColours; // the same by the pages' frames
    std::string saveMap;                      // --save-map's file
    RegionFormat regionFormat = RegionFormat::Table;
    // --regions --columns: the columns by their keys ("rss_kb"), in order; empty: the default
    // ones; "all": all.
    std::vector<std::string> regionColumns;
    bool regionsByFile = false; // --regions --by file: one row per mapped file
    std::string snapshotFile;   // --snapshot's file
    // --compare's files: before, and after ("" to compare with --pid's process now).
    std::string compareBefore;
    std::string compareAfter;
    ProcessGrouping grouping = ProcessGrouping::Process;
    ProcessFormat processFormat = ProcessFormat::Table;
    std::optional<std::string> output; // --processes --output FILE
};

// Reads the arguments (argv[0] is the program's name) into line: true, or false with why the
// line cannot be used ("--regions needs --pid"; arguments quoted as given).
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* refusal);

// What --help prints.
const char* UsageText();
