// Runs the program's dialogs inside one QApplication, with the program's
// resources and an application object of the test's own.
#include <gtest/gtest.h>

#include "platform/ui/ui_application.h"
#include "platform/ui/win_app.h"
#include "res/memscape_resources.h"

namespace {
// The application's title is this executable's name, as for the program.
CWinApp testApplication;
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    AfxSetResourceTable(&MemscapeResources());
    UiApplication::PreferOffscreenPlatform();
    UiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
