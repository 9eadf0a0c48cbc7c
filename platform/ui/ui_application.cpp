// Creating and keeping the QApplication.
#include "platform/ui/ui_application.h"

#include <QApplication>
#include <QtGlobal>

// Ties the QApplication's life to this object; Qt reads QT_QPA_PLATFORM while that is being
// constructed.
UiApplication::UiApplication(int& argc, char** argv)
    : m_application(std::make_unique<QApplication>(argc, argv)) {}

// Defined here because the unique_ptr needs the complete QApplication type to delete it.
UiApplication::~UiApplication() = default;

void UiApplication::PreferOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void UiApplication::ProcessEvents() {
    QApplication::processEvents();
}
