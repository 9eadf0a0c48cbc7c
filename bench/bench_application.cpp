// The benchmarks' own main, which owns the Qt application that the window benchmarks make:
// it goes before the program's static objects do. Made in a function's static, it was
// destroyed after Qt's own globals, at exit, and the run ended with a crash.
#include "bench/bench_application.h"

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<QApplication> g_application;

} // namespace

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "memscape_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        g_application = std::make_unique<QApplication>(argc, argv);
    }
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_application.reset();
    return 0;
}
