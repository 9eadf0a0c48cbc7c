// Running the application: the QApplication, then the one application
// object's InitInstance, whose result is the program's.
#include <QApplication>

#include "platform/ui/ui_application.h"
#include "platform/ui/win_app.h"

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    UiApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(app->m_pszAppName));
    app->m_argc = argc;
    app->m_argv = argv;
    return app->InitInstance();
}
