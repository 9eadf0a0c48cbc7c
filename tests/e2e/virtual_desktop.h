// A private X server (Xvfb) with real X input through xdotool and screenshots of its root
// window, for driving the real program as a person would.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

// What one run of a command-line tool gave.
struct ToolResult {
    bool started = false;
    bool finished = false; // within its time limit
    int exitCode = -1;
    QString output; // standard output
    QString errors; // standard error
    bool ok() const { return started && finished && exitCode == 0; }
};

// Runs a program to its end, at most `timeout` long, with these variables added to the
// environment.
ToolResult RunTool(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10),
                   const QStringList& environment = {});

// Where a tool is on PATH, empty when it is not installed.
QString FindTool(const QString& name);

class VirtualDesktop {
public:
    VirtualDesktop() = default;
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // Starts Xvfb on a free display with one screen of that size, waits until it accepts
    // clients and points DISPLAY at it. On failure Error() says why.
    bool Start(QSize screen = QSize(1280, 1024));
    void Stop();

    // ":N" while running.
    const QString& Display() const { return m_display; }
    const QString& Error() const { return m_error; }

    // The whole screen as the X server holds it. Needs a QGuiApplication on this display.
    QImage Grab() const;

    // Polls until a top-level window whose name matches the regular expression exists.
    std::optional<qulonglong> WaitForWindow(const QString& namePattern,
                                            std::chrono::milliseconds timeout);
    // Polls until no window whose name matches exists any more.
    bool WaitForNoWindow(const QString& namePattern, std::chrono::milliseconds timeout);
    // Every window whose name matches, in xdotool's order.
    QList<qulonglong> FindWindows(const QString& namePattern);
    QString WindowName(qulonglong window);
    // Position and size in root coordinates.
    std::optional<QRect> WindowGeometry(qulonglong window);

    // Real pointer and keyboard input; each returns false when xdotool failed.
    bool Click(QPoint screenPoint, int button = 1);
    bool MovePointer(QPoint screenPoint);
    bool Focus(qulonglong window);
    bool Type(const QString& text);
    bool Key(const QString& keyName);
    // The key pressed and released `times` times, `apart` from one press to the next, as a
    // key held down repeats.
    bool RepeatKey(const QString& keyName, int times, std::chrono::milliseconds apart);

    // Grabs until a shot meets the condition, at most `timeout` long; the last shot, and
    // whether it met it.
    QImage GrabUntil(const std::function<bool(const QImage&)>& condition,
                     std::chrono::milliseconds timeout, bool* met = nullptr) const;
    // Grabs until two shots taken `settle` apart show the same pixels inside `area`, at most
    // `timeout` long; gives the last shot either way. Stable() tells whether it settled.
    QImage GrabSettled(QRect area, std::chrono::milliseconds settle,
                       std::chrono::milliseconds timeout, bool* stable = nullptr) const;
    // Grabs until `area` differs from `before`, at most `timeout` long; the last shot, and
    // whether it changed.
    QImage GrabChanged(const QImage& before, QRect area, std::chrono::milliseconds timeout,
                       bool* changed = nullptr) const;

private:
    ToolResult Xdotool(const QStringList& arguments);
    bool Fail(const QString& why);

    pid_t m_pid = 0; // the X server's
    QString m_display;
    QString m_error;
};
