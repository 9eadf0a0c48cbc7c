// The program's entry point, for programs with nothing to do before the
// window system starts.
#include "platform/ui/win_app.h"

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
