// Reading the command line into its command: the arguments alone, nothing of the machine.
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/find_command.h"
#include "app/regions_command.h"
#include "inventory/address_windows.h"

namespace {

// The literals join into a single string, so each line carries its own newline. The parser does
// not read this text: an option added or renamed below has to be changed here by hand as well.
constexpr const char* kUsage =
    "Usage: memscape [--pid PID [--window BASE|whole]\n"
    "                [--colour state|residency|lists|page-size|sharing|node]\n"
    "                [--save-map FILE.png]]\n"
    "       memscape --pid PID --regions [--format table|csv|json]\n"
    "                [--columns all|LIST | --by file]\n"
    "       memscape --pid PID --where ADDRESS...\n"
    "       memscape --pid PID (--find TEXT [--utf16|--utf16be] [--ignore-case] |\n"
    "                           --find-hex BYTES |\n"
    "                           --find-int N [--width 8|16|32|64] [--unsigned] |\n"
    "                           --find-float X [--double] [--tolerance T])\n"
    "                [--big-endian] [--aligned] [--window BASE|whole | --region ADDRESS]\n"
    "                [--writable] [--hold] [--save-hits FILE] [--where]\n"
    "       memscape --pid PID --narrow FILE TEST [--tolerance T] [--hold]\n"
    "                [--save-hits FILE2] [--where]\n"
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
    "  --core FILE     show the process a core dump was taken of (an ELF core, or one\n"
    "                  compressed with zstd, lz4 or xz), in place of --pid PID with\n"
    "                  every command: its map, regions, find, snapshot, compare\n"
    "  --window BASE   show it through the 4 GB window at BASE (hexadecimal with 0x,\n"
    "                  or decimal; a multiple of 4 GB that holds a mapping)\n"
    "  --window whole  show every mapping of it in one picture, the gaps between them\n"
    "                  folded into one cell each\n"
    "  --colour WHAT   colour the map's committed pages by their state (the default);\n"
    "                  by their residency: in memory alone or shared, swapped, not present;\n"
    "                  or by what the kernel knows of their frames (lists, page-size and\n"
    "                  sharing need root; node does not): the list each is on (active,\n"
    "                  inactive, unevictable), its size of page (4 KB, transparent huge\n"
    "                  page, huge zero page, hugetlb), how often it is mapped, its node\n"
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
    "  --utf16, --utf16be\n"
    "                  search for TEXT as UTF-16LE, or UTF-16BE\n"
    "  --ignore-case   either case of each letter of TEXT (ASCII, Latin-1, Latin\n"
    "                  Extended-A, Greek, Cyrillic)\n"
    "  --find-hex BYTES  search for bytes, \"4d 5a ?? 00\"; ?? matches any byte\n"
    "  --find-int N    search for the integer N (decimal or 0x), little-endian\n"
    "  --width BITS    the integer's width: 8, 16, 32 (the default) or 64\n"
    "  --unsigned      N is unsigned (0 and up); else signed\n"
    "  --find-float X  search for the 32-bit float X, within half a unit of its last\n"
    "                  digit (2.5 finds 2.45 to 2.55)\n"
    "  --double        X is a 64-bit float\n"
    "  --tolerance T   how far a float may be from X (or from a narrowing's value)\n"
    "  --big-endian    the integer or float with its most significant byte first\n"
    "  --aligned       only at a multiple of the value's size (UTF-16: of 2)\n"
    "  --region ADDRESS  search only the mapping that holds ADDRESS\n"
    "  --writable      search only memory the process can write\n"
    "  --hold          stop the process (SIGSTOP) while it is searched or narrowed,\n"
    "                  and continue it after, also if memscape is killed meanwhile\n"
    "  --save-hits FILE  keep every hit (address, type, bytes, value, region) in FILE:\n"
    "                  JSON when it ends in .json, else CSV\n"
    "  --narrow FILE   read again the hits kept in FILE and print those that pass TEST:\n"
    "                  --changed, --unchanged, --increased, --decreased,\n"
    "                  --increased-by N, --decreased-by N, --equals V, --not-equals V,\n"
    "                  --within LOW HIGH; exit 0 with hits left, 1 with none\n"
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
    "  --find, --find-hex, --find-int, --find-float\n"
    "                  0 something found, 1 nothing found\n"
    "  --narrow        0 hits left, 1 none\n"
    "  --snapshot      0 written\n"
    "  --compare       0 compared\n"
    "  --why           0 the reason printed, 1 the process can be read\n"
    "  --processes     0 printed or written\n"
    "  --help, --version  0\n"
    "Each exits 2 on an error, with a message on standard error: a command line that\n"
    "cannot be used, no such process, one whose memory or mappings this user may not\n"
    "read, a window with no mapping, a file that cannot be written or read, or output\n"
    "that cannot be written.\n";

// A whole unsigned number, decimal or 0x-prefixed hexadecimal, nothing else (no sign, no
// white space: strtoull would take either).
bool ParseNumber(const char* text, unsigned long long* value) {
    // Asking for a digit first also turns away null and the empty string, whose first character is
    // the terminator.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    // The base is chosen here because base 0 would make strtoull read a leading zero as octal:
    // "010" gives 10, not 8.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex && text[2] == '\0')
        return false;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would refuse a good number. With it cleared, "18446744073709551616" sets ERANGE and is
    // refused, while one less is accepted.
    errno = 0;
    char* end = nullptr;
    *value = std::strtoull(text, &end, hex ? 16 : 10);
    // The end pointer must have reached the terminator, so "12ab" is refused although 12 was read.
    // By then *value has been written, so callers must not use it after false.
    return errno == 0 && end != nullptr && *end == '\0';
}

// Accepts 1 to 2147483647, the positive range of a signed 32-bit integer, in decimal or
// hexadecimal: "0x10" is process 16. The text must not be null, since the refusal quotes it; pid
// is written on success alone.
bool ParseProcessId(const char* text, DWORD* pid, std::string* refusal) {
    unsigned long long value = 0;
    if (!ParseNumber(text, &value) || value == 0 || value > 0x7FFFFFFF) {
        *refusal = std::string("'") + text + "' is not a process id";
        return false;
    }
    *pid = static_cast<DWORD>(value);
    return true;
}

// Stores the reason and gives false, so that a check can refuse the line in a single return
// statement.
bool Refuse(std::string* refusal, std::string why) {
    *refusal = std::move(why);
    return false;
}

// --processes takes its own options and no other.
bool ParseProcesses(const char* byText, const char* formatText, const char* outputText,
                    CommandLine* line, std::string* refusal) {
    // An absent option is looked up by its default word, so given and default values take the same
    // path. The refusals here and for the format quote the option's text, which is null when
    // absent, so both lookups have to know their default words.
    const std::optional<ProcessGrouping> by =
        ProcessGroupingNamed(byText != nullptr ? byText : "process");
    if (!by)
        return Refuse(refusal,
                      std::string("--by takes process, user or program, not '") + byText + "'");
    const std::optional<ProcessFormat> format =
        ProcessFormatNamed(formatText != nullptr ? formatText : "table");
    if (!format)
        return Refuse(refusal, std::string("'") + formatText +
                                   "' is not a format of --processes (table, csv, json or "
                                   "openmetrics)");
    // Null means the option was absent and the table is to be printed; an empty string means it
    // was given without a usable name.
    if (outputText != nullptr && *outputText == '\0')
        return Refuse(refusal, "--output needs a file name");
    // The line is filled in after the last check, so a refusal in this function leaves the command
    // and its options at their defaults.
    line->command = Command::Processes;
    line->grouping = *by;
    line->processFormat = *format;
    // Without --output the optional stays empty, which tells the command to print instead of
    // writing a file.
    if (outputText != nullptr)
        line->output = outputText;
    return true;
}

} // namespace

// The pointer is to a string literal: it stays valid for the whole run and must not be freed.
const char* UsageText() {
    return kUsage;
}

// Works in three stages: one pass collects the options as raw text, then the combinations are
// checked, then the texts are converted into line. The order of the checks decides which message a
// line with several mistakes gets. After false, line may be partly filled and must not be used.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* refusal) {
    *line = CommandLine{};
    // A search or a narrowing reads its own options (app/find_command.h).
    if (FindCommandAsked(argc, argv))
        return ParseFindCommand(argc, argv, line, refusal);
    // These pointers stay null until their option is seen, so null means absent and "" means given
    // but empty. Nothing is converted during the pass, because what --by and --format accept
    // depends on options that may come later. The pointers refer into argv, which must outlive
    // this call.
    const char* pidText = nullptr;
    const char* coreText = nullptr;
    const char* windowText = nullptr;
    const char* whyText = nullptr;
    bool killOnExit = false;
    const char* colourText = nullptr;
    const char* saveText = nullptr;
    const char* formatText = nullptr;
    bool regions = false;
    const char* columnsText = nullptr;
    bool where = false;
    std::vector<const char*> whereTexts;
    bool processes = false;
    const char* byText = nullptr;
    const char* outputText = nullptr;
    const char* widthText = nullptr;
    bool utf16 = false;
    const char* snapshotText = nullptr;
    const char* compareText = nullptr;
    const char* compareSecond = nullptr;
    // Every option is given once: a second one would silently replace the first.
    std::vector<std::string> given;
    // Starts at 1 to skip the program's name. Options with values move i on themselves, so the
    // loop sees a value as an argument of its own only when no option has claimed it.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The bare "--" is left out, as it is a separator and not an option. The list also serves
        // the --processes and --why checks below, which look for options that do not belong with
        // them.
        if (argument.starts_with("--") && argument != "--") {
            if (std::find(given.begin(), given.end(), argument) != given.end())
                return Refuse(refusal, argument + " is given twice");
            given.push_back(argument);
        }
        // Whatever follows belongs to the program, even words that look like options: in "-- ls
        // --help" the loop ends here and --help is passed to ls.
        if (argument == "--") {
            line->program.assign(argv + i + 1, argv + argc);
            if (line->program.empty())
                return Refuse(refusal, "-- needs a program to start");
            break;
        }
        // Returns at once, so the rest of the line goes unchecked: "--help --bogus" asks for help,
        // while "--bogus --help" is refused at its first word. The same holds for --version.
        if (argument == "--help" || argument == "-h") {
            line->command = Command::Help;
            return true;
        }
        if (argument == "--version") {
            line->command = Command::Version;
            return true;
        }
        // Options without a value share one path: the chain picks the variable to set, and null
        // sends the argument on to the tests below.
        bool* flag = argument == "--kill-on-exit" ? &killOnExit
                     : argument == "--regions"    ? &regions
                     : argument == "--utf16"      ? &utf16
                     : argument == "--processes"  ? &processes
                                                  : nullptr;
        if (flag != nullptr) {
            *flag = true;
            continue;
        }
        // Takes a list of any length, which ends at the next argument beginning with "--" or at
        // the end of the line. A single dash does not end it: "-5" is collected here and refused
        // later by ParseNumber.
        if (argument == "--where") {
            where = true;
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                whereTexts.push_back(argv[++i]);
            continue;
        }
        // Options with one value share the code below through a pointer to their text variable. A
        // new one needs an entry here and, further down, a check that refuses it beside commands
        // that do not use it.
        const char** slot = argument == "--pid"        ? &pidText
                            : argument == "--core"     ? &coreText
                            : argument == "--window"   ? &windowText
                            : argument == "--why"      ? &whyText
                            : argument == "--format"   ? &formatText
                            : argument == "--width"    ? &widthText
                            : argument == "--colour"   ? &colourText
                            : argument == "--save-map" ? &saveText
                            : argument == "--snapshot" ? &snapshotText
                            : argument == "--compare"  ? &compareText
                            : argument == "--by"       ? &byText
                            : argument == "--columns"  ? &columnsText
                            : argument == "--output"   ? &outputText
                                                       : nullptr;
        if (slot == nullptr)
            return Refuse(refusal, "unknown argument '" + argument + "'");
        // The next argument is taken as the value whatever it looks like, even when it begins with
        // "--"; a wrong one is left to the checks of that option.
        if (i + 1 >= argc)
            return Refuse(refusal, argument + " needs a value");
        *slot = argv[++i];
        // --compare alone may take a second value. "--compare a b" fills both names, while
        // "--compare a --pid 5" leaves the second null because the next word begins with "--".
        if (slot == &compareText && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
            compareSecond = argv[++i];
    }
    // This branch comes first and returns, because --by and --format take other words here: the
    // checks for --regions below would refuse "--by user" and "--format openmetrics".
    if (processes) {
        // Going through the options as given refuses the ones that do not belong here without a
        // test for each variable, so an option added later is refused here too unless it is
        // listed.
        for (const std::string& option : given) {
            if (option != "--processes" && option != "--by" && option != "--format" &&
                option != "--output")
                return Refuse(refusal, "--processes takes --by, --format and --output, not '" +
                                           option + "'");
        }
        // The separator is not in the list of given options, so a program after it needs a test of
        // its own.
        if (!line->program.empty())
            return Refuse(refusal, "--processes takes --by, --format and --output, not '--'");
        return ParseProcesses(byText, formatText, outputText, line, refusal);
    }
    // With --processes dealt with above, --regions is the one command left that can use --by.
    if (byText != nullptr && !regions)
        return Refuse(refusal, "--by goes with --regions or --processes");
    if (outputText != nullptr)
        return Refuse(refusal, "--output goes with --processes");
    // The list holds --why itself, so a size above 1 means another option stands beside it.
    if (whyText != nullptr) {
        if (given.size() > 1 || !line->program.empty())
            return Refuse(refusal, "--why takes no other argument");
        line->command = Command::Why;
        // ParseProcessId writes its own refusal, so its result is also the result for the whole
        // line.
        return ParseProcessId(whyText, &line->processId, refusal);
    }
    // Each of the two chooses the process to show, and a line can name one alone.
    if (pidText != nullptr && !line->program.empty())
        return Refuse(refusal, "--pid and -- PROGRAM cannot be used together");
    if (coreText != nullptr) {
        if (pidText != nullptr || !line->program.empty())
            return Refuse(refusal, "--core shows a core in place of --pid PID or -- PROGRAM");
        // coreFile is a plain string in which empty means no core, so an empty name could not be
        // told from an absent option.
        if (*coreText == '\0')
            return Refuse(refusal, "--core needs a file name");
        // The core stands for the process from here on; it is opened when the line runs.
        line->coreFile = coreText;
        // This lets a core pass the "needs --pid" checks below, which test the pointer for null.
        // The conversion to a process id is skipped when coreText is set, so the file name is not
        // read as a number and processId stays 0.
        pidText = coreText;
    }
    // The option concerns a child started by this program; a process chosen with --pid or a core
    // is not one.
    if (killOnExit && line->program.empty())
        return Refuse(refusal, "--kill-on-exit needs -- PROGRAM");
    line->killOnExit = killOnExit;
    if (regions && pidText == nullptr)
        return Refuse(refusal, "--regions needs --pid");
    // The --processes branch has returned by now, so a format without --regions has no command to
    // apply to.
    if (formatText != nullptr && !regions)
        return Refuse(refusal, "--format goes with --regions");
    if ((columnsText != nullptr || byText != nullptr) && !regions)
        return Refuse(refusal, std::string(columnsText != nullptr ? "--columns" : "--by") +
                                   " goes with --regions");
    if (columnsText != nullptr && byText != nullptr)
        return Refuse(refusal, "--by file has columns of its own and takes no --columns");
    // The words process, user and program belong to --processes; with --regions the rows can be
    // summed by file alone.
    if (byText != nullptr && std::strcmp(byText, "file") != 0)
        return Refuse(refusal, std::string("--by takes file, not '") + byText + "'");
    // The check above leaves "file" as the one possible word, so it is enough that the option was
    // given.
    line->regionsByFile = byText != nullptr;
    if (columnsText != nullptr) {
        // ParseRegionColumns answers with the reason for a refusal, and an empty string means that
        // the list was accepted.
        if (std::string why = ParseRegionColumns(columnsText, &line->regionColumns); !why.empty())
            return Refuse(refusal, std::move(why));
    }
    // This lookup runs for every line that gets this far, with or without --regions, so "table"
    // must remain a known name: without it each such line would be refused, and the refusal would
    // quote a null pointer.
    const std::optional<RegionFormat> format =
        RegionFormatNamed(formatText != nullptr ? formatText : "table");
    if (!format)
        return Refuse(refusal, std::string("'") + formatText +
                                   "' is not a format of --regions (table, csv or json)");
    line->regionFormat = *format;
    // A line with a search goes to the search's own reader (ParseFindCommand): these come
    // here only without one.
    if (utf16)
        return Refuse(refusal, "--utf16 goes with --find");
    if (widthText != nullptr)
        return Refuse(refusal, "--width goes with --find-int");
    // Catches "--where --pid 5", where the list ends before it has begun.
    if (where && whereTexts.empty())
        return Refuse(refusal, "--where needs an address");
    const bool whereCommand = where;
    // Addresses keep the order in which they were given, and a repeated one is kept twice. The
    // first that is not a number refuses the whole line.
    for (const char* text : whereTexts) {
        unsigned long long address = 0;
        if (!ParseNumber(text, &address))
            return Refuse(refusal, std::string("'") + text + "' is not an address");
        line->whereAddresses.push_back(address);
    }
    // Counting refuses every pair of commands with one test: "--regions --snapshot f" gives 2. A
    // count of 0 is a valid line and opens the window. --window and --colour are not counted, as
    // they only shape the map.
    const int commands = (regions ? 1 : 0) + (snapshotText != nullptr ? 1 : 0) +
                         (compareText != nullptr ? 1 : 0) + (saveText != nullptr ? 1 : 0) +
                         (whereCommand ? 1 : 0);
    if (commands > 1)
        return Refuse(refusal, "give one of --regions, --where, --find, --find-hex, --find-int, "
                               "--snapshot, --compare and --save-map at a time");
    if (whereCommand && pidText == nullptr)
        return Refuse(refusal, "--where needs --pid");
    // Commands that read the whole process print no map: no window, no colouring.
    const char* whole = whereCommand              ? "--where"
                        : regions                 ? "--regions"
                        : snapshotText != nullptr ? "--snapshot"
                        : compareText != nullptr  ? "--compare"
                                                  : nullptr;
    // --save-map is missing from the choice above on purpose of its result: it draws a map, so
    // whole stays null for it and both --window and --colour remain allowed.
    if (whole != nullptr && windowText != nullptr)
        return Refuse(refusal, std::string(whole) + " reads the whole address space and takes no "
                                                    "--window");
    if (colourText != nullptr && whole != nullptr)
        return Refuse(refusal, "--colour goes with the map: a window or --save-map");
    // The count includes --save-map, so a started program can be shown in a window and nothing
    // else.
    if (commands > 0 && !line->program.empty())
        return Refuse(refusal, "-- PROGRAM starts a program to show in a window, with no command");
    if (snapshotText != nullptr && pidText == nullptr)
        return Refuse(refusal, "--snapshot needs --pid");
    // Exactly one of a second file and a process must be present, and equal truth values mean both
    // or neither. "--compare a" gives false and false and is refused, as is "--compare a b --pid
    // 5" with true and true; "--compare a b" passes. A core counts as the process here.
    if (compareText != nullptr && (compareSecond != nullptr) == (pidText != nullptr))
        return Refuse(refusal, "--compare takes two files, or one file and --pid");
    // This also refuses --window beside -- PROGRAM, since such a line has no process id.
    if (windowText != nullptr && pidText == nullptr)
        return Refuse(refusal, "--window needs --pid");
    if (saveText != nullptr && pidText == nullptr)
        return Refuse(refusal, "--save-map needs --pid");
    // Stays empty for "state" and "residency", which do not colour by page frames.
    std::optional<FrameColours> frameColours;
    // The words are taken from FrameColoursWord, so their spelling is not repeated here. A new
    // kind of frame colouring has to join this list before --colour can accept it, and the message
    // below before users are told of it.
    for (const FrameColours colours :
         {FrameColours::Lists, FrameColours::PageSize, FrameColours::Sharing, FrameColours::Node})
        if (colourText != nullptr && std::strcmp(colourText, FrameColoursWord(colours)) == 0)
            frameColours = colours;
    // "state" needs no field of its own: it leaves byResidency false and frameColours empty, just
    // as a line without --colour does.
    if (colourText != nullptr && std::strcmp(colourText, "state") != 0 &&
        std::strcmp(colourText, "residency") != 0 && !frameColours)
        return Refuse(refusal, std::string("--colour takes state, residency, lists, page-size, "
                                           "sharing or node, not '") +
                                   colourText + "'");
    if (saveText != nullptr && *saveText == '\0')
        return Refuse(refusal, "--save-map needs a file name");
    // Without --pid the id stays 0, which means none. The refusal has already been written when
    // the conversion fails, hence the plain return.
    if (coreText == nullptr && pidText != nullptr &&
        !ParseProcessId(pidText, &line->processId, refusal))
        return false;
    // Every mapping in one picture instead of one window.
    line->wholeProcess = windowText != nullptr && std::strcmp(windowText, "whole") == 0;
    // The word "whole" is kept from ParseNumber, which would refuse it; window then stays empty
    // and wholeProcess alone carries the choice.
    if (windowText != nullptr && !line->wholeProcess) {
        unsigned long long window = 0;
        if (!ParseNumber(windowText, &window))
            return Refuse(refusal, std::string("'") + windowText + "' is not an address");
        // The base must be a whole number of windows: 0x7f0000000000 leaves no remainder, while
        // 0x100001000 leaves 0x1000 and is refused. Whether anything is mapped there is not asked
        // here, as that would mean looking at the process.
        if (window % kAddressWindowSize != 0)
            return Refuse(refusal, std::string("the window base ") + windowText +
                                       " is not a multiple of 4 GB (0x100000000)");
        // Base 0 is a real window, so it is the optional that tells "--window 0" from no --window
        // at all.
        line->window = window;
        line->windowText = windowText;
    }
    line->byResidency = colourText != nullptr && std::strcmp(colourText, "residency") == 0;
    line->frameColours = frameColours;
    if (saveText != nullptr)
        line->saveMap = saveText;
    if (snapshotText != nullptr)
        line->snapshotFile = snapshotText;
    // The earlier check has made sure that a process or a core was given when there is no second
    // file, so the empty compareAfter has something to stand for.
    if (compareText != nullptr) {
        line->compareBefore = compareText;
        line->compareAfter = compareSecond != nullptr ? compareSecond : "";
    }
    // At most one of these conditions is true after the count above, so their order does not
    // decide anything. With none of them the window opens, whether for a process, a core, a
    // started program or no choice at all.
    line->command = whereCommand              ? Command::Where
                    : regions                 ? Command::Regions
                    : snapshotText != nullptr ? Command::Snapshot
                    : compareText != nullptr  ? Command::Compare
                    : saveText != nullptr     ? Command::SaveMap
                                              : Command::Window;
    return true;
}
