// Running the application: the QApplication, then the one application
// object's InitInstance, whose result is the program's. Without a display to
// open a window on the program says so and ends with status 1, instead of
// Qt's abort.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/ui/ui_application.h"
#include "platform/ui/win_app.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;

void NoDisplay() {
    std::fprintf(stderr, "%s: no display to open a window on (is DISPLAY set?)\n",
                 AfxGetAppTitle());
    std::fflush(stderr);
}

// While the platform plugin starts, a fatal message can only mean that it could not.
void RefuseFatalStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        NoDisplay();
        // Nothing has been built that would need taking down.
        std::_Exit(1);
    }
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, text);
}

// Whether anything names a display, or a platform that needs none.
bool DisplayNamed() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    if (!DisplayNamed()) {
        NoDisplay();
        return 1;
    }
    g_previousHandler = qInstallMessageHandler(RefuseFatalStart);
    UiApplication application(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QString::fromLatin1(app->m_pszAppName));
    app->m_argc = argc;
    app->m_argv = argv;
    return app->InitInstance();
}
