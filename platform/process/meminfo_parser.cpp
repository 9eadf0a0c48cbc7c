/*
 * Picks four sizes out of "name: value" lines, storing each recognised value through a member
 * pointer; a later line of the same name overwrites the earlier one.
 */
#include "platform/process/meminfo_parser.h"

#include "platform/process/smaps_parser.h"

std::optional<SYSTEM_MEMORY> ParseMeminfo(std::string_view text) {
    SYSTEM_MEMORY memory;
    bool total = false;
    const struct {
        std::string_view name;
        ULONGLONG SYSTEM_MEMORY::*slot;
    } kFields[] = {{"MemTotal", &SYSTEM_MEMORY::Total},
                   {"MemAvailable", &SYSTEM_MEMORY::Available},
                   {"SwapTotal", &SYSTEM_MEMORY::SwapTotal},
                   {"SwapFree", &SYSTEM_MEMORY::SwapFree}};
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Without a final newline end is npos, and npos + 1 would wrap to 0 and remove nothing, so
        // the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        for (const auto& field : kFields) {
            if (line.substr(0, colon) == field.name) {
                memory.*field.slot = ParseKilobytes(line.substr(colon + 1)).value_or(0);
                // Set by the line's presence: a MemTotal that does not parse still gives a record,
                // with Total 0.
                total = total || field.slot == &SYSTEM_MEMORY::Total;
            }
        }
    }
    if (!total) {
        return std::nullopt;
    }
    return memory;
}
