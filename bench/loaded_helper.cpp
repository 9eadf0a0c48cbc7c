/*
 * Keeps one started helper per option list in a static map, so benchmarks that pass equal options
 * share its process and table.
 */
#include "loaded_helper.h"

#include <cstdio>
#include <map>
#include <memory>

LoadedHelper& TheHelper(const std::vector<std::string>& options) {
    static std::map<std::vector<std::string>, std::unique_ptr<LoadedHelper>> started;
    std::unique_ptr<LoadedHelper>& slot = started[options];
    if (!slot) {
        slot = std::make_unique<LoadedHelper>();
        LoadedHelper& helper = *slot;
        if (!helper.process.Start(HelperProgram(HelperBits::k64), options)) {
            std::fprintf(stderr, "helper: %s\n", helper.process.Error().c_str());
            // The slot stays filled and index stays -1, so later calls with these options skip the
            // start and HelperOrSkip reports the error each time.
            return helper;
        }
        helper.table.Refresh();
        helper.index = helper.table.FindProcessRow(static_cast<DWORD>(helper.process.Pid()));
    }
    return *slot;
}

LoadedHelper* HelperOrSkip(benchmark::State& state, const std::vector<std::string>& options) {
    LoadedHelper& helper = TheHelper(options);
    if (helper.index < 0) {
        state.SkipWithError("the helper process did not start");
        return nullptr;
    }
    return &helper;
}
