// Runs the window layer's tests inside one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include "platform/ui/ui_application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as test discovery does) needs no application.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    UiApplication::PreferOffscreenPlatform();
    UiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
