// The process's QApplication, for the program's start-up and for test mains.
#pragma once

#include <memory>

class QApplication;

class UiApplication {
public:
    // argc must outlive this object, as Qt keeps referring to it.
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

    // Chooses Qt's offscreen platform unless QT_QPA_PLATFORM names one, so that
    // tests run the same with or without a display. Call before construction.
    static void PreferOffscreenPlatform();
    // Delivers the events that are waiting, such as posted repaints.
    static void ProcessEvents();

private:
    std::unique_ptr<QApplication> m_application;
};
