#include "loaded_helper.h"

#include <cstdio>

LoadedHelper& TheHelper() {
    static LoadedHelper helper;
    static bool started = false;
    if (!started) {
        started = true;
        if (!helper.process.Start(HelperBits::k64)) {
            std::fprintf(stderr, "helper: %s\n", helper.process.Error().c_str());
            return helper;
        }
        helper.table.Refresh();
        for (LONG i = 0; i < helper.table.m_processCount; ++i) {
            if (helper.table.GetProcessEntry(i)->m_processId ==
                static_cast<DWORD>(helper.process.Pid())) {
                helper.index = i;
            }
        }
    }
    return helper;
}

LoadedHelper* HelperOrSkip(benchmark::State& state) {
    LoadedHelper& helper = TheHelper();
    if (helper.index < 0) {
        state.SkipWithError("the helper process did not start");
        return nullptr;
    }
    return &helper;
}
