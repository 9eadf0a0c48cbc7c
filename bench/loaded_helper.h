// The helper program, started once for the whole benchmark run (once for each set of options),
// and its row in a table refreshed on this machine.
#pragma once

#include "inventory/process_table.h"
#include "tests/helpers/helper_process.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

struct LoadedHelper {
    HelperProcess process;
    CProcessTable table;
    LONG index = -1;
};

// Starts the 64-bit helper with those options at the first call.
LoadedHelper& TheHelper(const std::vector<std::string>& options = {});

// The helper, or null after marking the benchmark as failed.
LoadedHelper* HelperOrSkip(benchmark::State& state, const std::vector<std::string>& options = {});
