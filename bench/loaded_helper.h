// The helper program, started once for the whole benchmark run, and its row in a
// table refreshed on this machine.
#pragma once

#include "inventory/process_table.h"
#include "tests/helpers/helper_process.h"

#include <benchmark/benchmark.h>

struct LoadedHelper {
    HelperProcess process;
    CProcessTable table;
    LONG index = -1;
};

// Starts the 64-bit helper at the first call.
LoadedHelper& TheHelper();

// The helper, or null after marking the benchmark as failed.
LoadedHelper* HelperOrSkip(benchmark::State& state);
