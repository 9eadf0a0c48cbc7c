/*
 * Runs the map's tests on a UI platform preferred before the application exists.
 */
#include "platform/ui/ui_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    UiApplication::PreferOffscreenPlatform();
    UiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
