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

// The machine's totals and the rows on show, in the table's order and columns. terminal: the
// text goes to a terminal, so names are written as one printable line (CSV) or in ASCII alone
// (JSON); elsewhere they keep their exact bytes in valid UTF-8.
std::string FormatProcesses(const CProcessSizeTable& table, ProcessFormat format,
                            bool terminal = false);

// A label's value in the OpenMetrics text: valid UTF-8 that keeps the name's bytes, with
// backslash, double quote and line feed escaped as the format says.
std::string MetricLabelValue(std::string_view name);
