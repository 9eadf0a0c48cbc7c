// Parsing of the text of /proc/meminfo into the machine's memory figures.
#pragma once

#include "platform/process/process_api.h"

#include <optional>
#include <string_view>

// The sizes of the text's MemTotal, MemAvailable, SwapTotal and SwapFree lines; nothing without
// a MemTotal line. A line that is missing (MemAvailable before Linux 3.14) or does not parse
// leaves its size 0.
std::optional<SYSTEM_MEMORY> ParseMeminfo(std::string_view text);
