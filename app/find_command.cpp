#include "app/find_command.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_output.h"
#include "app/hit_text.h"
#include "app/named_process.h"
#include "app/refusal_text.h"
#include "app/symbol_text.h"
#include "inventory/hit_file.h"
#include "inventory/memory_search.h"
#include "inventory/name_text.h"
#include "inventory/narrowing.h"
#include "inventory/process_hold.h"
#include "inventory/process_table.h"

bool ParseUnsigned(const std::string& text, ULONGLONG* value) {
    ValueNumber number;
    if (!ParseNumber({ValueKind::Unsigned, 8, false}, text, &number).empty() || text.empty() ||
        text[0] == '-')
        return false;
    *value = number.u;
    return true;
}

bool ParseTolerance(const std::string& text, double* value) {
    ValueNumber number;
    if (!ParseNumber({ValueKind::Float, 8, false}, text, &number).empty() || number.f < 0)
        return false;
    *value = number.f;
    return true;
}

namespace {

constexpr ULONGLONG kWindowSize = 0x100000000ull;

// What the arguments ask for, as read.
struct FindRequest {
    DWORD processId = 0;
    std::string coreFile;                  // --core FILE, in place of --pid
    std::optional<PatternRequest> pattern; // a search; none for a narrowing
    ScopeRequest scope;
    bool wholeWindow = false; // --window whole
    std::string windowText;   // --window as given
    bool where = false;       // each hit's section and symbol too
    SearchOptions options;
};

// The options that take a value, and those that do not.
constexpr const char* kSearches[] = {"--find", "--find-hex", "--find-int", "--find-float"};
constexpr PatternKind kSearchKinds[] = {PatternKind::Text, PatternKind::Hex, PatternKind::Integer,
                                        PatternKind::Float};
constexpr const char* kFlags[] = {"--unsigned",  "--big-endian", "--aligned",     "--double",
                                  "--utf16",     "--utf16be",    "--ignore-case", "--writable",
                                  "--hold",      "--where",      "--changed",     "--unchanged",
                                  "--increased", "--decreased"};
constexpr const char* kValued[] = {"--core",        "--pid",        "--width",     "--tolerance",
                                   "--window",      "--region",     "--save-hits", "--narrow",
                                   "--equals",      "--not-equals", "--within",    "--increased-by",
                                   "--decreased-by"};

bool Listed(const std::string& argument, const auto& names) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return argument == name; });
}

// Reads the arguments into *request: "" or the reason they cannot be used.
std::string ParseRequest(int argc, char** argv, FindRequest* request) {
    std::vector<std::string> given;
    std::string pidText;
    std::string widthText;
    std::string windowText;
    std::string regionText;
    std::string toleranceText;
    std::vector<std::string> flags;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (std::find(given.begin(), given.end(), argument) != given.end())
            return argument + " is given twice";
        given.push_back(argument);
        const bool search = Listed(argument, kSearches);
        if (argument == "--colour")
            return "--colour goes with the map: a window or --save-map";
        if (!search && !Listed(argument, kValued)) {
            if (!Listed(argument, kFlags) && i > 1 && std::string(argv[i - 1]) == "--where")
                return "--where with a search takes no address: it describes each hit";
            if (!Listed(argument, kFlags))
                return "a search or a narrowing does not take '" + argument + "'";
            flags.push_back(argument);
            continue;
        }
        if (i + 1 >= argc)
            return argument + " needs a value";
        const std::string value = argv[++i];
        if (search) {
            if (request->pattern || !request->options.narrowFile.empty())
                return "give one of --find, --find-hex, --find-int, --find-float and --narrow";
            const auto kind =
                kSearchKinds[std::find(std::begin(kSearches), std::end(kSearches), argument) -
                             std::begin(kSearches)];
            request->pattern = PatternRequest{kind, value, false, 32};
            continue;
        }
        if (argument == "--pid")
            pidText = value;
        else if (argument == "--core")
            request->coreFile = value;
        else if (argument == "--width")
            widthText = value;
        else if (argument == "--tolerance")
            toleranceText = value;
        else if (argument == "--window")
            windowText = value;
        else if (argument == "--region")
            regionText = value;
        else if (argument == "--save-hits")
            request->options.saveHits = value;
        else if (argument == "--narrow") {
            if (request->pattern)
                return "give one of --find, --find-hex, --find-int, --find-float and --narrow";
            request->options.narrowFile = value;
        } else {
            // The tests of a narrowing that take values.
            if (request->options.test)
                return "give one test of a narrowing";
            request->options.test = argument == "--equals"         ? NarrowTest::Equal
                                    : argument == "--not-equals"   ? NarrowTest::NotEqual
                                    : argument == "--within"       ? NarrowTest::Within
                                    : argument == "--increased-by" ? NarrowTest::IncreasedBy
                                                                   : NarrowTest::DecreasedBy;
            request->options.value = value;
            if (argument == "--within") {
                if (i + 1 >= argc)
                    return "--within needs two values, LOW and HIGH";
                request->options.high = argv[++i];
            }
        }
    }
    auto has = [&](const char* flag) {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    };
    for (const char* flag : {"--changed", "--unchanged", "--increased", "--decreased"}) {
        if (!has(flag))
            continue;
        if (request->options.test)
            return "give one test of a narrowing";
        request->options.test = NarrowTestNamed(flag + 2);
    }
    request->options.hold = has("--hold");
    request->where = has("--where");
    if (!request->coreFile.empty() && !pidText.empty())
        return "--core shows a core in place of --pid PID or -- PROGRAM";
    if (pidText.empty() && request->coreFile.empty())
        return request->pattern ? "a search needs --pid" : "--narrow needs --pid";
    if (!pidText.empty()) {
        ULONGLONG pid = 0;
        if (!ParseUnsigned(pidText, &pid) || pid == 0 || pid > 0x7FFFFFFF)
            return "'" + pidText + "' is not a process id";
        request->processId = static_cast<DWORD>(pid);
    }
    if (!toleranceText.empty()) {
        double tolerance = 0;
        if (!ParseTolerance(toleranceText, &tolerance))
            return "the tolerance is a number of 0 or more, not '" + toleranceText + "'";
        request->options.tolerance = tolerance;
    }
    if (has("--writable") && !request->pattern)
        return "--writable goes with a search";
    request->scope.writableOnly = has("--writable");
    request->options.writableOnly = request->scope.writableOnly;

    if (!request->pattern) {
        // A narrowing: the type comes from the file.
        if (!request->options.test)
            return "--narrow needs a test: --changed, --unchanged, --increased, --decreased, "
                   "--increased-by N, --decreased-by N, --equals V, --not-equals V or --within "
                   "LOW HIGH";
        for (const char* search :
             {"--width", "--unsigned", "--big-endian", "--aligned", "--double", "--utf16",
              "--utf16be", "--ignore-case", "--window", "--region"}) {
            if (std::find(given.begin(), given.end(), search) != given.end())
                return std::string(search) + " goes with a search; a narrowing takes the type and "
                                             "places of the hits in its file";
        }
        return "";
    }
    if (request->options.test)
        return "the tests of a narrowing go with --narrow";
    PatternRequest& pattern = *request->pattern;
    const PatternKind kind = pattern.kind;
    auto only = [&](const char* flag, bool allowed, const char* with) -> std::string {
        if ((has(flag) || std::find(given.begin(), given.end(), flag) != given.end()) && !allowed)
            return std::string(flag) + " goes with " + with;
        return "";
    };
    const bool number = kind == PatternKind::Integer || kind == PatternKind::Float;
    for (const std::string& refusal :
         {only("--width", kind == PatternKind::Integer, "--find-int"),
          only("--unsigned", kind == PatternKind::Integer, "--find-int"),
          only("--double", kind == PatternKind::Float, "--find-float"),
          only("--tolerance", kind == PatternKind::Float, "--find-float"),
          only("--big-endian", number, "--find-int and --find-float"),
          only("--aligned", number || kind == PatternKind::Text,
               "--find-int, --find-float and --find --utf16"),
          only("--utf16", kind == PatternKind::Text, "--find"),
          only("--utf16be", kind == PatternKind::Text, "--find"),
          only("--ignore-case", kind == PatternKind::Text, "--find")}) {
        if (!refusal.empty())
            return refusal;
    }
    if (has("--utf16") && has("--utf16be"))
        return "give one of --utf16 and --utf16be";
    pattern.utf16 = has("--utf16") || has("--utf16be");
    pattern.bigEndian = has("--big-endian") || has("--utf16be");
    pattern.isUnsigned = has("--unsigned");
    pattern.ignoreCase = has("--ignore-case");
    pattern.aligned = has("--aligned");
    if (kind == PatternKind::Text && pattern.aligned && !pattern.utf16)
        return "--aligned goes with --find-int, --find-float and --find --utf16";
    pattern.tolerance = request->options.tolerance;
    if (kind == PatternKind::Float)
        pattern.width = has("--double") ? 64 : 32;
    if (!widthText.empty()) {
        if (widthText != "8" && widthText != "16" && widthText != "32" && widthText != "64")
            return "the width is 8, 16, 32 or 64, not '" + widthText + "'";
        pattern.width = std::stoi(widthText);
    }
    if (!windowText.empty() && !regionText.empty())
        return "give one of --window and --region";
    if (windowText == "whole") {
        request->scope.kind = ScopeRequest::Kind::WholeProcess;
        request->wholeWindow = true;
    } else if (!windowText.empty()) {
        ULONGLONG window = 0;
        if (!ParseUnsigned(windowText, &window))
            return "'" + windowText + "' is not an address";
        if (window % kWindowSize != 0)
            return "the window base " + windowText + " is not a multiple of 4 GB (0x100000000)";
        request->scope.kind = ScopeRequest::Kind::Window;
        request->scope.window = window;
        request->windowText = windowText;
    } else if (!regionText.empty()) {
        ULONGLONG address = 0;
        if (!ParseUnsigned(regionText, &address))
            return "'" + regionText + "' is not an address";
        request->scope.kind = ScopeRequest::Kind::Region;
        request->scope.address = address;
        request->options.region = address;
    }
    SearchPattern parsed;
    return ParsePattern(pattern, &parsed);
}

// The process's row and a reader of it, or the message and 2.
struct Target {
    CProcessTable table;
    LONG row = -1;
    RegionList regions;
    CMemoryReader reader;
};

// Looks the line's process up alone: false, after a message on err, when there is none.
bool LookUp(Target& target, const CommandLine& line, std::FILE* err) {
    target.row = LookUpNamedProcess(target.table, line, err);
    return target.row >= 0;
}

int CannotRead(std::FILE* err, const Target& target, DWORD pid, LONG code) {
    const std::string process = "process " + std::to_string(pid);
    const std::string why =
        code == -2
            ? process + " has ended"
            : RefusedRowText(target.table, target.row, code,
                             process + (code == -5 ? " does not let this user read its memory"
                                                   : " does not let this user read its "
                                                     "mappings"));
    std::fprintf(err, "memscape: %s\n", why.c_str());
    return 2;
}

std::string Executable(const CProcessTable& table, LONG row) {
    return table.GetModuleCount(row) > 0 ? table.GetModulePath(row, 0) : "";
}

int Hold(std::FILE* err, CProcessHold& hold, DWORD pid) {
    if (const int error = hold.Hold(pid); error != 0) {
        std::fprintf(err, "memscape: %s\n", HoldRefusalText(pid, error).c_str());
        return 2;
    }
    return 0;
}

int Save(std::FILE* err, const std::string& path, const HitList& hits, const Target& target,
         DWORD pid) {
    if (path.empty())
        return 0;
    std::string why;
    if (!SaveHits(path, hits, target.regions, {pid, Executable(target.table, target.row)}, &why)) {
        std::fprintf(err, "memscape: %s\n", PrintableName(why).c_str());
        return 2;
    }
    return 0;
}

// The section and symbol fields of each hit, "" without --where: opened after the pass, so
// that they know the mappings the hits were found in.
class WhereFields {
public:
    WhereFields(const Target& target, bool asked) {
        LONG code = 0;
        if (asked)
            m_symbols = target.table.OpenSymbols(target.row, &code);
        m_asked = asked;
    }
    std::string Of(ULONGLONG address) const {
        if (!m_asked)
            return "";
        const ADDRESS_SYMBOL symbol = m_symbols ? m_symbols->Describe(address) : ADDRESS_SYMBOL{};
        return "\t" + SectionField(symbol) + "\t" + SymbolField(symbol);
    }

private:
    bool m_asked = false;
    std::shared_ptr<ProcessSymbols> m_symbols;
};

int Search(const CommandLine& line, const FindRequest& request, std::FILE* out, std::FILE* err) {
    SearchPattern pattern;
    if (const std::string refusal = ParsePattern(*request.pattern, &pattern); !refusal.empty())
        return RefuseCommandLine(err, refusal);
    Target target;
    if (!LookUp(target, line, err))
        return 2;
    CMemorySearch search;
    std::string why;
    const LONG code = search.Prepare(target.table, target.row, pattern, request.scope, &why);
    if (code == -6)
        return RefuseCommandLine(err, "process " + std::to_string(line.processId) + ": " + why);
    if (code != 0)
        return CannotRead(err, target, line.processId, code);
    target.regions = search.Regions();
    CProcessHold hold;
    if (request.options.hold && Hold(err, hold, line.processId) != 0)
        return 2;
    const FindOutcome outcome = search.RunForValues();
    // The context of each hit shown is read while the process is still held, so that it
    // agrees with the value found; what is printed waits until it runs again.
    std::vector<SearchHit> shown;
    const std::size_t count = std::min(outcome.hits.Count(), kSearchHitLimit);
    if (!outcome.ended) {
        for (std::size_t i = 0; i < count; ++i)
            shown.push_back(
                DescribeHit(search.Reader(), target.regions, outcome.hits.addresses[i]));
    }
    hold.Release();
    if (outcome.ended) {
        std::fprintf(err, "memscape: process %u has ended\n", line.processId);
        return 2;
    }
    const WhereFields where(target, request.where);
    for (const SearchHit& hit : shown) {
        std::fprintf(out, "%s\t%s\t%s%s\n", HitAddressText(hit.address).c_str(),
                     HitRegionText(hit).c_str(), HitContextText(hit).c_str(),
                     where.Of(hit.address).c_str());
    }
    if (outcome.limited)
        std::fprintf(err, "memscape: stopped after the first %zu hits\n", outcome.hits.Count());
    else if (outcome.hits.Count() > count)
        std::fprintf(err, "memscape: printed the first %zu of %zu hits%s\n", count,
                     outcome.hits.Count(),
                     request.options.saveHits.empty() ? "; --save-hits FILE keeps them all" : "");
    if (outcome.bytesUnreadable != 0)
        std::fprintf(err, "memscape: %s\n", UnreadableText(outcome.bytesUnreadable).c_str());
    if (Save(err, request.options.saveHits, outcome.hits, target, line.processId) != 0)
        return 2;
    return outcome.hits.Count() == 0 ? 1 : 0;
}

int NarrowFile(const CommandLine& line, const FindRequest& request, std::FILE* out,
               std::FILE* err) {
    HitList hits;
    HitOwner owner;
    std::string why;
    if (!OpenHits(request.options.narrowFile, &hits, &owner, &why)) {
        std::fprintf(err, "memscape: %s\n", PrintableName(why).c_str());
        return 2;
    }
    NarrowRule rule;
    if (const std::string refusal =
            MakeNarrowRule(hits.type, *request.options.test, request.options.value,
                           request.options.high, request.options.tolerance, &rule);
        !refusal.empty())
        return RefuseCommandLine(err, refusal);
    Target target;
    if (!LookUp(target, line, err))
        return 2;
    LONG code = target.table.ListRegions(target.row, &target.regions);
    if (code == 0 && target.reader.Open(target.table, target.row) != 0)
        code = -5;
    if (code != 0)
        return CannotRead(err, target, line.processId, code);
    CProcessHold hold;
    if (request.options.hold && Hold(err, hold, line.processId) != 0)
        return 2;
    const NarrowOutcome outcome = Narrow(target.reader, {std::move(hits), nullptr}, rule);
    hold.Release();
    if (outcome.ended) {
        std::fprintf(err, "memscape: process %u has ended\n", line.processId);
        return 2;
    }
    const HitList& kept = outcome.kept.hits;
    const WhereFields where(target, request.where);
    for (std::size_t i = 0; i < kept.Count(); ++i) {
        SearchHit hit;
        hit.region = HitRegionName(target.regions, kept.addresses[i]);
        std::fprintf(out, "%s\t%s\t%s%s\n", HitAddressText(kept.addresses[i]).c_str(),
                     HitRegionText(hit).c_str(), ValueText(kept.type, kept.Value(i)).c_str(),
                     where.Of(kept.addresses[i]).c_str());
    }
    std::fprintf(err, "memscape: %zu of %zu hits kept\n", kept.Count(),
                 kept.Count() + outcome.dropped.size());
    if (outcome.unreadable != 0)
        std::fprintf(err, "memscape: %zu hits could not be read and were dropped\n",
                     outcome.unreadable);
    if (Save(err, request.options.saveHits, kept, target, line.processId) != 0)
        return 2;
    return kept.Count() == 0 ? 1 : 0;
}

} // namespace

bool FindCommandAsked(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h" || argument == "--version")
            return false;
        asked = asked || Listed(argument, kSearches) || argument == "--narrow";
        // A value that looks like an option is still a value.
        if (Listed(argument, kSearches) || Listed(argument, kValued))
            ++i;
    }
    return asked;
}

bool ParseFindCommand(int argc, char** argv, CommandLine* line, std::string* refusal) {
    FindRequest request;
    if (std::string why = ParseRequest(argc, argv, &request); !why.empty()) {
        *refusal = std::move(why);
        return false;
    }
    line->command = request.pattern ? Command::Find : Command::Narrow;
    line->processId = request.processId;
    line->coreFile = request.coreFile;
    line->find = request.pattern;
    line->findWhere = request.where;
    line->wholeProcess = request.wholeWindow;
    if (request.scope.kind == ScopeRequest::Kind::Window) {
        line->window = request.scope.window;
        line->windowText = request.windowText;
    }
    line->search = request.options;
    return true;
}

int RunFindCommand(const CommandLine& line, std::FILE* out, std::FILE* err) {
    FindRequest request;
    request.pattern = line.find;
    request.where = line.findWhere;
    request.options = line.search;
    request.scope.writableOnly = line.search.writableOnly;
    if (line.search.region) {
        request.scope.kind = ScopeRequest::Kind::Region;
        request.scope.address = *line.search.region;
    } else if (line.window && !line.wholeProcess) {
        request.scope.kind = ScopeRequest::Kind::Window;
        request.scope.window = *line.window;
    }
    if (request.pattern)
        return Search(line, request, out, err);
    if (!request.options.narrowFile.empty() && request.options.test)
        return NarrowFile(line, request, out, err);
    return 2;
}
