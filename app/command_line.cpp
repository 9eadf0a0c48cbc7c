// Checking the command line against this machine's processes before any
// window is made.
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/map_file.h"
#include "app/processes_command.h"
#include "app/refusal_text.h"
#include "app/regions_command.h"
#include "app/snapshot_command.h"
#include "app/where_command.h"
#include "inventory/address_windows.h"
#include "inventory/name_text.h"
#include "inventory/process_table.h"

namespace {

constexpr const char* kUsage =
    "Usage: memscape [--pid PID [--window BASE|whole] [--colour state|residency]\n"
    "                [--save-map FILE.png]]\n"
    "       memscape --pid PID --regions [--format table|csv|json]\n"
    "                [--columns all|LIST | --by file]\n"
    "       memscape --pid PID --where ADDRESS...\n"
    "       memscape --pid PID (--find TEXT [--utf16] | --find-hex BYTES |\n"
    "                           --find-int N [--width 32|64]) [--window BASE|whole]\n"
    "                           [--where]\n"
    "       memscape --pid PID --snapshot FILE\n"
    "       memscape [--pid PID] --compare FILE [FILE2]\n"
    "       memscape [--kill-on-exit] -- PROGRAM [ARGS...]\n"
    "       memscape --why PID\n"
    "       memscape --processes [--by process|user|program]\n"
    "                [--format table|csv|json|openmetrics] [--output FILE]\n"
    "Shows how the address space of a running process is used, 4 GB at a time.\n"
    "\n"
    "  --pid PID       start with process PID selected and its map shown: a 64-bit\n"
    "                  process in Whole Process, a 32-bit one through window 0\n"
    "  --window BASE   show it through the 4 GB window at BASE (hexadecimal with 0x,\n"
    "                  or decimal; a multiple of 4 GB that holds a mapping)\n"
    "  --window whole  show every mapping of it in one picture, the gaps between them\n"
    "                  folded into one cell each\n"
    "  --colour WHAT   colour the map's committed pages by their state (the default) or\n"
    "                  by their residency: in memory alone or shared, swapped, not present\n"
    "  --save-map FILE.png\n"
    "                  save the map the window would show first and exit without\n"
    "                  opening one: a 4 GB window as a 1024 x 1024 PNG picture, one\n"
    "                  pixel per page, address 0 at the lower left; Whole Process (a\n"
    "                  64-bit process without --window) one pixel per cell\n"
    "  --regions       print the totals by kind and every mapping of process PID with\n"
    "                  its sizes, and exit (no window, no display needed)\n"
    "  --format F      how --regions prints: table (the default), csv or json\n"
    "  --columns all|LIST\n"
    "                  the columns --regions prints: all of them, or the keys of LIST\n"
    "                  separated by commas (start,end,size_kb,rss_kb,offset,device,\n"
    "                  inode,shared_clean_kb,vm_flags,...: README lists them)\n"
    "  --by file       --regions prints one row per mapped file, its mappings summed\n"
    "  --where ADDRESS...\n"
    "                  print, one line per address (hexadecimal with 0x, or decimal),\n"
    "                  tab-separated: the address, the mapping's name, the ELF section and\n"
    "                  the nearest symbol before it with its offset (empty where nothing\n"
    "                  is known); exit 0, 1 when no address is mapped, 2 on errors.\n"
    "                  With a search: each hit's section and symbol after its fields\n"
    "  --find TEXT     search the readable memory of process PID (all of it, or the\n"
    "                  window at BASE) for TEXT and print one line per hit instead of\n"
    "                  showing a window: address, region, 16 bytes around the hit in hex;\n"
    "                  exit 0 with hits, 1 with none, 2 on errors\n"
    "  --utf16         search for TEXT as UTF-16LE\n"
    "  --find-hex BYTES  search for bytes, \"4d 5a ?? 00\"; ?? matches any byte\n"
    "  --find-int N    search for the integer N (decimal or 0x), little-endian\n"
    "  --width BITS    the integer's width, 32 (the default) or 64\n"
    "  --snapshot FILE take a snapshot of process PID (its regions and a hash of every\n"
    "                  page it lets be read) into FILE, and exit\n"
    "  --compare FILE [FILE2]\n"
    "                  print what changed from the snapshot in FILE to the one in FILE2,\n"
    "                  or to process PID now, and exit: the changed regions and the\n"
    "                  changed pages counted by kind\n"
    "  -- PROGRAM ...  start PROGRAM with its arguments as a child of memscape (on the\n"
    "                  terminal's standard streams) and show it; a child can be read\n"
    "                  even where Yama's ptrace scope is 1\n"
    "  --kill-on-exit  end that child (SIGTERM) when memscape closes; else it runs on\n"
    "  --why PID       print why this user cannot read process PID, and what would\n"
    "                  help (exit 0), or that it can be read (exit 1); no window\n"
    "  --processes     print every process's memory from its smaps_rollup (RSS, PSS,\n"
    "                  USS, swap, swap PSS, in KB; OpenMetrics in bytes), and exit\n"
    "  --by WHAT       one row per process (the default), or summed by user or program\n"
    "  --format F      how --processes prints: table (the default), csv, json or\n"
    "                  openmetrics (Prometheus' text format, for node exporter)\n"
    "  --output FILE   write it to FILE, whole or not at all, instead of printing it\n"
    "  --help          print this text and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Kernel threads are listed only with View > Show Kernel Threads. Each option is\n"
    "given once, and only with a command that uses it.\n"
    "Exit status:\n"
    "  the window      0 closed, 1 no display to open it on\n"
    "  -- PROGRAM      as the window; 2 when PROGRAM cannot be started\n"
    "  --save-map      0 saved\n"
    "  --regions       0 printed, 1 the process has no mappings\n"
    "  --find, --find-hex, --find-int\n"
    "                  0 something found, 1 nothing found\n"
    "  --snapshot      0 written\n"
    "  --compare       0 compared\n"
    "  --why           0 the reason printed, 1 the process can be read\n"
    "  --processes     0 printed or written\n"
    "  --help, --version  0\n"
    "Each exits 2 on an error, with a message on standard error: a command line that\n"
    "cannot be used, no such process, one whose memory or mappings this user may not\n"
    "read, a window with no mapping, a file that cannot be written or read, or output\n"
    "that cannot be written.\n";

constexpr ULONGLONG kWindowSize = 0x100000000ull;

// A whole unsigned number, decimal or 0x-prefixed hexadecimal, nothing else (no sign, no
// white space: strtoull would take either).
bool ParseNumber(const char* text, unsigned long long* value) {
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && text[2] == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoull(text, &end, hex ? 16 : 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool ParseProcessId(const char* text, unsigned long long* pid) {
    return ParseNumber(text, pid) && *pid != 0 && *pid <= 0x7FFFFFFF;
}

// The message may quote an argument or name a file, either of which may hold control
// characters.
int Refuse(std::FILE* err, const std::string& message) {
    std::fprintf(err, "memscape: %s\nTry 'memscape --help' for more.\n",
                 PrintableName(message).c_str());
    return 2;
}

// --why: what the tree's label says of the process, at length.
int ExplainProcess(const char* pidText, std::FILE* out, std::FILE* err) {
    unsigned long long pid = 0;
    if (!ParseProcessId(pidText, &pid))
        return Refuse(err, std::string("'") + pidText + "' is not a process id");
    CProcessTable table;
    table.RefreshOne(static_cast<DWORD>(pid));
    const LONG row = table.FindProcessRow(static_cast<DWORD>(pid));
    if (row < 0)
        return Refuse(err, "no process has the id " + std::to_string(pid));
    const PROCESS_ACCESS_PROBLEM& problem = table.GetAccessProblem(row);
    if (problem.Cause == ACCESS_PROBLEM_NONE) {
        std::fprintf(out, "pid %llu: can be read\n", pid);
        return 1;
    }
    std::fprintf(out, "pid %llu: %s\nreason: %s\n", pid, RefusalLabel(problem).c_str(),
                 RefusalReason(problem).c_str());
    const std::string remedy = RefusalRemedy(problem);
    if (!remedy.empty())
        std::fprintf(out, "help: %s\n", remedy.c_str());
    return 0;
}

} // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, StartOptions* options, std::FILE* out,
                                    std::FILE* err) {
    if (const std::optional<int> status = ProcessesCommand(argc, argv, out, err))
        return status;
    const char* pidText = nullptr;
    const char* windowText = nullptr;
    const char* whyText = nullptr;
    bool killOnExit = false;
    const char* colourText = nullptr;
    const char* saveText = nullptr;
    const char* formatText = nullptr;
    const char* columnsText = nullptr;
    const char* byText = nullptr;
    bool regions = false;
    const char* widthText = nullptr;
    const char* findText[3] = {nullptr, nullptr, nullptr}; // by PatternKind
    bool utf16 = false;
    const char* snapshotText = nullptr;
    const char* compareText = nullptr;
    const char* compareSecond = nullptr;
    bool where = false;
    std::vector<const char*> whereTexts;
    // Every option is given once: a second one would silently replace the first.
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--") && argument != "--") {
            if (std::find(given.begin(), given.end(), argument) != given.end())
                return Refuse(err, argument + " is given twice");
            given.push_back(argument);
        }
        if (argument == "--") {
            options->program.assign(argv + i + 1, argv + argc);
            if (options->program.empty())
                return Refuse(err, "-- needs a program to start");
            break;
        }
        if (argument == "--kill-on-exit") {
            killOnExit = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("memscape 0.1\n", out);
            return 0;
        }
        if (argument == "--regions") {
            regions = true;
            continue;
        }
        if (argument == "--utf16") {
            utf16 = true;
            continue;
        }
        if (argument == "--where") {
            where = true;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                whereTexts.push_back(argv[++i]);
            continue;
        }
        const char** slot = argument == "--pid"        ? &pidText
                            : argument == "--window"   ? &windowText
                            : argument == "--why"      ? &whyText
                            : argument == "--format"   ? &formatText
                            : argument == "--columns"  ? &columnsText
                            : argument == "--by"       ? &byText
                            : argument == "--width"    ? &widthText
                            : argument == "--find"     ? &findText[int(PatternKind::Text)]
                            : argument == "--find-hex" ? &findText[int(PatternKind::Hex)]
                            : argument == "--find-int" ? &findText[int(PatternKind::Integer)]
                            : argument == "--colour"   ? &colourText
                            : argument == "--save-map" ? &saveText
                            : argument == "--snapshot" ? &snapshotText
                            : argument == "--compare"  ? &compareText
                                                       : nullptr;
        if (slot == nullptr)
            return Refuse(err, "unknown argument '" + argument + "'");
        if (i + 1 >= argc)
            return Refuse(err, argument + " needs a value");
        *slot = argv[++i];
        if (slot == &compareText && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
            compareSecond = argv[++i];
    }
    if (whyText != nullptr) {
        if (given.size() > 1 || !options->program.empty())
            return Refuse(err, "--why takes no other argument");
        return ExplainProcess(whyText, out, err);
    }
    if (pidText != nullptr && !options->program.empty())
        return Refuse(err, "--pid and -- PROGRAM cannot be used together");
    if (killOnExit && options->program.empty())
        return Refuse(err, "--kill-on-exit needs -- PROGRAM");
    options->killOnExit = killOnExit;
    if (regions && pidText == nullptr)
        return Refuse(err, "--regions needs --pid");
    if (formatText != nullptr && !regions)
        return Refuse(err, "--format goes with --regions");
    RegionsView regionsView;
    if ((columnsText != nullptr || byText != nullptr) && !regions)
        return Refuse(err, std::string(columnsText != nullptr ? "--columns" : "--by") +
                               " goes with --regions");
    if (columnsText != nullptr && byText != nullptr)
        return Refuse(err, "--by file has columns of its own and takes no --columns");
    if (byText != nullptr && std::strcmp(byText, "file") != 0)
        return Refuse(err, std::string("--by takes file, not '") + byText + "'");
    regionsView.byFile = byText != nullptr;
    if (columnsText != nullptr) {
        if (const std::string refusal = ParseRegionColumns(columnsText, &regionsView.columns);
            !refusal.empty())
            return Refuse(err, refusal);
    }
    const std::optional<RegionFormat> format =
        RegionFormatNamed(formatText != nullptr ? formatText : "table");
    if (!format)
        return Refuse(err, std::string("'") + formatText +
                               "' is not a format of --regions (table, csv or json)");
    std::optional<PatternRequest> find;
    for (int kind = 0; kind < 3; ++kind) {
        if (findText[kind] == nullptr)
            continue;
        if (find)
            return Refuse(err, "give one of --find, --find-hex and --find-int");
        find = PatternRequest{static_cast<PatternKind>(kind), findText[kind], utf16, 32};
    }
    if (utf16 && (!find || find->kind != PatternKind::Text))
        return Refuse(err, "--utf16 goes with --find");
    if (widthText != nullptr) {
        if (!find || find->kind != PatternKind::Integer)
            return Refuse(err, "--width goes with --find-int");
        const std::string width = widthText;
        if (width != "32" && width != "64")
            return Refuse(err, "the width is 32 or 64, not '" + width + "'");
        find->width = width == "32" ? 32 : 64;
    }
    if (where && find && !whereTexts.empty())
        return Refuse(err, "--where with a search takes no address: it describes each hit");
    if (where && !find && whereTexts.empty())
        return Refuse(err, "--where needs an address");
    const bool whereCommand = where && !find;
    std::vector<ULONGLONG> whereAddresses;
    for (const char* text : whereTexts) {
        unsigned long long address = 0;
        if (!ParseNumber(text, &address))
            return Refuse(err, std::string("'") + text + "' is not an address");
        whereAddresses.push_back(address);
    }
    const int commands = (regions ? 1 : 0) + (find ? 1 : 0) + (snapshotText != nullptr ? 1 : 0) +
                         (compareText != nullptr ? 1 : 0) + (saveText != nullptr ? 1 : 0) +
                         (whereCommand ? 1 : 0);
    if (commands > 1)
        return Refuse(err, "give one of --regions, --where, --find, --find-hex, --find-int, "
                           "--snapshot, --compare and --save-map at a time");
    if (whereCommand && pidText == nullptr)
        return Refuse(err, "--where needs --pid");
    // Commands that read the whole process print no map: no window, no colouring.
    const char* whole = whereCommand              ? "--where"
                        : regions                 ? "--regions"
                        : snapshotText != nullptr ? "--snapshot"
                        : compareText != nullptr  ? "--compare"
                                                  : nullptr;
    if (whole != nullptr && windowText != nullptr)
        return Refuse(err, std::string(whole) + " reads the whole address space and takes no "
                                                "--window");
    if (colourText != nullptr && (whole != nullptr || find))
        return Refuse(err, "--colour goes with the map: a window or --save-map");
    if (commands > 0 && !options->program.empty())
        return Refuse(err, "-- PROGRAM starts a program to show in a window, with no command");
    if (find) {
        if (pidText == nullptr)
            return Refuse(err, "a search needs --pid");
        SearchPattern pattern;
        if (const std::string refusal = ParsePattern(*find, &pattern); !refusal.empty())
            return Refuse(err, refusal);
    }
    if (snapshotText != nullptr && pidText == nullptr)
        return Refuse(err, "--snapshot needs --pid");
    if (compareText != nullptr && (compareSecond != nullptr) == (pidText != nullptr))
        return Refuse(err, "--compare takes two files, or one file and --pid");
    if (windowText != nullptr && pidText == nullptr)
        return Refuse(err, "--window needs --pid");
    if (saveText != nullptr && pidText == nullptr)
        return Refuse(err, "--save-map needs --pid");
    if (colourText != nullptr && std::strcmp(colourText, "state") != 0 &&
        std::strcmp(colourText, "residency") != 0)
        return Refuse(err,
                      std::string("--colour takes state or residency, not '") + colourText + "'");
    if (saveText != nullptr && *saveText == '\0')
        return Refuse(err, "--save-map needs a file name");
    if (compareSecond != nullptr)
        return CompareCommand(compareText, compareSecond, nullptr, -1, out, err);
    if (pidText == nullptr)
        return std::nullopt;

    unsigned long long pid = 0;
    if (!ParseProcessId(pidText, &pid))
        return Refuse(err, std::string("'") + pidText + "' is not a process id");
    unsigned long long window = 0;
    // Every mapping in one picture instead of one window.
    const bool wholeProcess = windowText != nullptr && std::strcmp(windowText, "whole") == 0;
    if (windowText != nullptr && !wholeProcess) {
        if (!ParseNumber(windowText, &window))
            return Refuse(err, std::string("'") + windowText + "' is not an address");
        if (window % kWindowSize != 0)
            return Refuse(err, std::string("the window base ") + windowText +
                                   " is not a multiple of 4 GB (0x100000000)");
    }

    CProcessTable table;
    table.RefreshOne(static_cast<DWORD>(pid));
    const LONG row = table.FindProcessRow(static_cast<DWORD>(pid));
    if (row < 0)
        return Refuse(err, "no process has the id " + std::to_string(pid));
    // A window to show or save must hold a mapping: window 0 too, which holds nothing in most
    // 64-bit processes, and a process with no mappings at all has no window to show.
    if (windowText != nullptr || saveText != nullptr) {
        std::vector<ULONGLONG> bases;
        const LONG listed = table.ListAddressWindows(row, &bases);
        if (listed != 0 || bases.empty()) {
            const std::string process = "process " + std::to_string(pid);
            std::fprintf(err, "memscape: %s\n",
                         RefusedRowText(table, row, listed != 0 ? listed : -4,
                                        listed != 0 ? "the address space of " + process +
                                                          " cannot be read by this user"
                                                    : process + " has no mappings")
                             .c_str());
            return 2;
        }
        if (windowText == nullptr || wholeProcess) {
            window = bases.front();
        } else if (std::find(bases.begin(), bases.end(), window) == bases.end()) {
            std::string names;
            for (ULONGLONG base : bases) {
                char text[24];
                std::snprintf(text, sizeof text, "%s0x%llx", names.empty() ? "" : ", ",
                              static_cast<unsigned long long>(base));
                names += text;
            }
            return Refuse(err, std::string("process ") + std::to_string(pid) +
                                   " has nothing mapped in the window at " + windowText +
                                   "; its windows are " + names);
        }
    }
    if (regions)
        return PrintRegions(table, row, *format, out, err, regionsView);
    if (whereCommand)
        return WhereCommand(table, row, whereAddresses, out, err);
    if (snapshotText != nullptr)
        return SnapshotCommand(table, row, snapshotText, out, err);
    if (compareText != nullptr)
        return CompareCommand(compareText, "", &table, row, out, err);
    options->processId = static_cast<DWORD>(pid);
    if (windowText != nullptr && !wholeProcess)
        options->window = window;
    options->wholeProcess = wholeProcess;
    options->find = find;
    options->findWhere = where && find;
    options->byResidency = colourText != nullptr && std::strcmp(colourText, "residency") == 0;
    if (saveText != nullptr) {
        options->saveMap = saveText;
        // Without --window, what the window would show first: Whole Process for a 64-bit
        // process, else the lowest window that holds a mapping.
        RegionList listed;
        const bool saveWhole =
            wholeProcess ||
            (windowText == nullptr && table.ListRegions(row, &listed) == 0 && OpensWhole(listed));
        table.SetAddressWindow(window);
        std::string error;
        if (!(saveWhole
                  ? SaveWholeProcessMap(table, row, options->byResidency, options->saveMap, &error)
                  : SaveProcessMap(table, row, options->byResidency, options->saveMap, &error))) {
            std::fprintf(err, "memscape: %s\n", PrintableName(error).c_str());
            return 2;
        }
        return 0;
    }
    return std::nullopt;
}
