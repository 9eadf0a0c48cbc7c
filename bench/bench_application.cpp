/*
 * Creates the process's QApplication on first need and does nothing when one already exists.
 */
#include "bench/bench_application.h"

#include <cstdlib>

#include <QApplication>

void EnsureApplication() {
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "memscape_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        // Must come before the constructor, which reads the variable; the 0 keeps a platform
        // already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QApplication app(argc, argv);
    }
}
