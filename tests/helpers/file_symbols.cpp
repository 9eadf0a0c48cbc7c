/*
 * Runs nm through a shell and turns its text into a map from address to names, which NmValue
 * searches by name; MappedAt instead looks through the process's maps text for the file's load
 * address. When nm prints nothing usable, the map is just empty.
 */
#include "tests/helpers/file_symbols.h"

#include "platform/process/maps_parser.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        pclose(pipe);
    }
    return output;
}

} // namespace

std::map<unsigned long long, std::set<std::string>> NmNames(const std::string& file, bool dynamic) {
    std::map<unsigned long long, std::set<std::string>> names;
    std::istringstream lines(
        Run("nm " + std::string(dynamic ? "-D " : "") + "--defined-only '" + file + "'"));
    std::string value, type, name;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        // A line such as "0000000000001139 T main@@V1" gives 0x1139 and main; lines with fewer
        // than three fields, such as blank ones, are skipped.
        if (fields >> value >> type >> name) {
            names[std::stoull(value, nullptr, 16)].insert(name.substr(0, name.find('@')));
        }
    }
    return names;
}

unsigned long long NmValue(const std::string& file, const std::string& symbol, bool dynamic) {
    // The map is ordered by address, so a name defined at several addresses gives the lowest.
    for (const auto& [value, names] : NmNames(file, dynamic)) {
        if (names.count(symbol)) {
            return value;
        }
    }
    return 0;
}

unsigned long long MappedAt(pid_t pid, const std::string& path) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << in.rdbuf();
    for (const MapsRegion& region : ParseMaps(text.str())) {
        if (region.path == path && region.offset == 0) {
            return region.start;
        }
    }
    return 0;
}
