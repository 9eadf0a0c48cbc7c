// Runs the real program on a virtual desktop and works its main dialog the way a person does:
// clicks, typing and screenshots, nothing from inside the program.
#pragma once

#include "tests/e2e/main_window_layout.h"
#include "tests/e2e/map_view_model.h"
#include "tests/e2e/virtual_desktop.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MainWindowDriver {
public:
    explicit MainWindowDriver(VirtualDesktop& desktop) : m_desktop(desktop) {}
    ~MainWindowDriver();
    MainWindowDriver(const MainWindowDriver&) = delete;
    MainWindowDriver& operator=(const MainWindowDriver&) = delete;

    // Starts the program with Qt's X11 platform, waits for its window "Spanwatch" and finds
    // the map in it. Its standard error goes to `log`. On failure Error() says why.
    bool Start(const QString& program, const QStringList& arguments, const QString& log);

    // Clicks into the process tree and types the start of the process's label, which Qt's
    // keyboard search turns into a selection. The search restarts when a key comes more than
    // Qt's keyboard interval after the one before, and every item it passes on the way is
    // loaded first; on a busy machine a load can outlast the interval and leave the search on
    // the way. Check the result and fall back on StepToProcess.
    bool PickProcess(qint64 pid);

    // Clicks into the tree, selects its last process and moves up one item at a time, each
    // key once the tree shows the one before, until the map shows `loaded` (at most `steps`
    // keys). Keys sent while the program is still busy would be handled in one go, without
    // the repaints in between that show each process. The tree lists processes in the order
    // of their ids, and a program started just after the process sits just below it.
    bool StepToProcess(const std::function<bool(const QImage&)>& loaded, int steps);

    // Clicks on the row the tree shows selected, which gives the tree the keyboard again
    // (after a button took it) and keeps the selection where it is.
    bool ClickSelectedRow();

    // One click on a navigation button, waiting until the map shows the change (or a short
    // while when the change shows nothing new).
    bool Press(NavButton button);
    // Presses the buttons until the page is about the middle of the map at `zoom`.
    bool BringIntoView(std::uint32_t address, float zoom);

    // Polls until the map's pixel at the middle of the page's cell has that colour.
    bool WaitForPageColour(std::uint32_t address, QRgb colour, QImage* shot = nullptr);

    // Where the middle of the page's cell lies on the screen.
    QPoint PagePoint(std::uint32_t address) const;
    bool Click(std::uint32_t address, int button);

    // Escape, as a person ends the program; then waits for it to exit.
    bool Close();
    // Whether it ended by itself rather than by a signal; empty while it runs.
    std::optional<bool> ExitedNormally() const;

    const MainWindowLayout& Layout() const { return *m_layout; }
    const MapViewModel& View() const { return *m_view; }
    qulonglong Window() const { return m_window; }
    const QString& Error() const { return m_error; }

private:
    bool Fail(const QString& why);
    bool ClickAt(QPoint point, int button);

    VirtualDesktop& m_desktop;
    std::unique_ptr<QProcess> m_program;
    qulonglong m_window = 0;
    std::optional<MainWindowLayout> m_layout;
    std::optional<MapViewModel> m_view;
    int m_presses = 0;
    QString m_error;
};
