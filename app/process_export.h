// The process table as text: an aligned table for a terminal (like smem's), CSV and JSON (as
// the Regions exports), and the OpenMetrics text that Prometheus and its node exporter's
// textfile collector take.
#pragma once

#include "inventory/process_size_table.h"

#include <optional>
#include <string>
#include <string_view>

enum class ProcessFormat { Table, Csv, Json, OpenMetrics };

// "table", "csv", "json", "openmetrics"; nothing for any other name.
std::optional<ProcessFormat> ProcessFormatNamed(std::string_view name);

// The machine's totals and the rows on show, in the table's order and columns. Names keep
// their bytes in CSV; in JSON one that is not UTF-8 shows with U+FFFD for each byte that does
// not decode, its exact bytes in hexadecimal beside it (its key with "_hex" after it).
// terminal: the text goes to a terminal, so CSV writes names as one printable line and JSON
// in ASCII alone.
std::string FormatProcesses(const CProcessSizeTable& table, ProcessFormat format,
                            bool terminal = false);

// A label's value in the OpenMetrics text, which must be UTF-8: the name with U+FFFD for each
// byte that does not decode, and backslash, double quote and line feed escaped as the format
// says.
std::string MetricLabelValue(std::string_view name);
