/*
 * Starts a private Xvfb server, sends it input through short xdotool runs and judges the outcome
 * from pictures of the screen taken through Qt. Start has to come first: it puts the display
 * number into DISPLAY, which the xdotool child processes and a QGuiApplication created afterwards
 * pick up. Windows and pixels are polled against a deadline that is checked between rounds, so a
 * wait can overrun by one round. A nonzero m_pid means there is a server child that Stop still has
 * to end and reap.
 */
#include "tests/e2e/virtual_desktop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

// Starting has its own limit of 5 s, and `timeout` counts only from then on. A run that exceeds it
// is killed, but whatever it printed until then is still returned.
ToolResult RunTool(const QString& program, const QStringList& arguments,
                   std::chrono::milliseconds timeout, const QStringList& environment) {
    ToolResult result;
    QProcess process;
    // setEnvironment replaces the whole environment, so the inherited variables are passed along
    // with the added ones.
    if (!environment.isEmpty())
        process.setEnvironment(QProcess::systemEnvironment() + environment);
    process.start(program, arguments);
    result.started = process.waitForStarted(5000);
    if (!result.started) {
        result.errors = process.errorString();
        return result;
    }
    result.finished = process.waitForFinished(static_cast<int>(timeout.count()));
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    // A killed or crashed program has no exit code of its own; -1 keeps it from looking like a
    // success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString FindTool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

VirtualDesktop::~VirtualDesktop() {
    Stop();
}

// Stop clears the display but not m_error, so the reason survives the clean-up. The constant false
// lets Start end with `return Fail(...)` at any stage, with or without a running server.
bool VirtualDesktop::Fail(const QString& why) {
    m_error = why;
    Stop();
    return false;
}

bool VirtualDesktop::Start(QSize screen) {
    const QString xvfb = FindTool("Xvfb");
    if (xvfb.isEmpty())
        return Fail("Xvfb is not installed (package xvfb; scripts/install-deps.sh installs it)");

    // Xvfb picks a free display itself and writes its number to this pipe once it listens.
    int ready[2];
    // Both ends are closed on exec, so programs started later don't inherit them; the writing end
    // is reopened to Xvfb alone below.
    if (pipe2(ready, O_CLOEXEC) != 0)
        return Fail("pipe failed");
    const std::string path = xvfb.toStdString();
    const std::string fd = std::to_string(ready[1]);
    const std::string geometry =
        std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    // -noreset keeps the server from resetting when its last client leaves, which could otherwise
    // happen between one xdotool run and the next.
    std::vector<std::string> words = {path,     "-displayfd", fd,    "-screen", "0",
                                      geometry, "-nolisten",  "tcp", "-noreset"};
    // These pointers lead into the strings of `words`, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The server keeps the writing end across exec; the reading end stays ours alone.
    fcntl(ready[1], F_SETFD, 0);
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the writing end closed, a server that dies gives end of file on the pipe.
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        return Fail("Xvfb could not be started");
    }
    m_pid = pid;

    std::string number;
    QElapsedTimer clock;
    clock.start();
    // Reads one character at a time up to the newline: '9', '9', '\n' gives "99" and the display
    // ":99". Polling in slices of 200 ms leaves room to notice a server that has exited.
    while (clock.elapsed() < 15000) {
        pollfd readable = {ready[0], POLLIN, 0};
        if (poll(&readable, 1, 200) > 0) {
            char c = 0;
            const ssize_t got = read(ready[0], &c, 1);
            if (got <= 0 || c == '\n')
                break;
            number += c;
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // The child is reaped here, so its pid may be reused; zero keeps Stop from signalling
            // a stranger.
            m_pid = 0;
            break;
        }
    }
    close(ready[0]);
    if (number.empty() || m_pid == 0)
        return Fail("Xvfb did not report a display within 15 s");
    m_display = QString(":%1").arg(QString::fromStdString(number));
    setenv("DISPLAY", m_display.toLocal8Bit().constData(), 1);
    return true;
}

void VirtualDesktop::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Up to 50 tries 100 ms apart give the server about 5 s to leave by itself. waitpid also
        // reaps it, so no zombie stays behind.
        for (int i = 0; i < 50 && waitpid(m_pid, nullptr, WNOHANG) != m_pid; ++i)
            usleep(100000);
        // Once reaped, the pid is gone and this probe fails; success means the child still has to
        // be killed and waited for.
        if (kill(m_pid, 0) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
    m_display.clear();
}

QImage VirtualDesktop::Grab() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    // One fixed pixel format lets shots be compared with each other directly.
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The condition is tried at least once, even with a timeout of zero, and the returned shot is the
// one it judged last.
QImage VirtualDesktop::GrabUntil(const std::function<bool(const QImage&)>& condition,
                                 std::chrono::milliseconds timeout, bool* met) const {
    QElapsedTimer clock;
    clock.start();
    QImage last = Grab();
    bool done = condition(last);
    while (!done && clock.elapsed() < timeout.count()) {
        QThread::msleep(30);
        last = Grab();
        done = condition(last);
    }
    if (met != nullptr)
        *met = done;
    return last;
}

QImage VirtualDesktop::GrabSettled(QRect area, std::chrono::milliseconds settle,
                                   std::chrono::milliseconds timeout, bool* stable) const {
    QElapsedTimer clock;
    clock.start();
    QImage last = Grab();
    bool settled = false;
    while (clock.elapsed() < timeout.count()) {
        QThread::msleep(static_cast<unsigned long>(settle.count()));
        QImage next = Grab();
        // Each shot is compared with the one just before it, not with the first, so any change
        // starts the wait anew. With a settle time of 400 ms, a picture that changes once during
        // the first pause is accepted after the second, at about 800 ms.
        settled = next.copy(area) == last.copy(area);
        last = std::move(next);
        if (settled)
            break;
    }
    if (stable != nullptr)
        *stable = settled;
    return last;
}

// `before` must be a shot of the whole screen, since `area` is cut out of it and out of each new
// shot at the same coordinates.
QImage VirtualDesktop::GrabChanged(const QImage& before, QRect area,
                                   std::chrono::milliseconds timeout, bool* changed) const {
    const QImage old = before.copy(area);
    return GrabUntil([&](const QImage& shot) { return shot.copy(area) != old; }, timeout, changed);
}

ToolResult VirtualDesktop::Xdotool(const QStringList& arguments) {
    // Looked up once, at the first call; the answer, even an empty one, holds for the rest of the
    // run.
    static const QString xdotool = FindTool("xdotool");
    if (xdotool.isEmpty()) {
        ToolResult missing;
        missing.errors = "xdotool is not installed";
        return missing;
    }
    return RunTool(xdotool, arguments);
}

// The exit code is not looked at: a search without a match prints no ids and gives an empty list,
// and so does a failed run.
QList<qulonglong> VirtualDesktop::FindWindows(const QString& namePattern) {
    QList<qulonglong> windows;
    // Only mapped windows: Qt keeps unmapped helper windows of the same name.
    const ToolResult found = Xdotool({"search", "--onlyvisible", "--name", namePattern});
    for (const QString& line : found.output.split('\n', Qt::SkipEmptyParts)) {
        bool number = false;
        const qulonglong id = line.trimmed().toULongLong(&number);
        if (number)
            windows.push_back(id);
    }
    return windows;
}

// Searches at least once, and gives the first id when several windows match.
std::optional<qulonglong> VirtualDesktop::WaitForWindow(const QString& namePattern,
                                                        std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    do {
        const QList<qulonglong> windows = FindWindows(namePattern);
        if (!windows.isEmpty())
            return windows.front();
        QThread::msleep(50);
    } while (clock.elapsed() < timeout.count());
    return std::nullopt;
}

bool VirtualDesktop::WaitForNoWindow(const QString& namePattern,
                                     std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    do {
        if (FindWindows(namePattern).isEmpty())
            return true;
        QThread::msleep(50);
    } while (clock.elapsed() < timeout.count());
    return false;
}

QString VirtualDesktop::WindowName(qulonglong window) {
    return Xdotool({"getwindowname", QString::number(window)}).output.trimmed();
}

std::optional<QRect> VirtualDesktop::WindowGeometry(qulonglong window) {
    const ToolResult shell = Xdotool({"getwindowgeometry", "--shell", QString::number(window)});
    if (!shell.ok())
        return std::nullopt;
    QRect rect;
    // The lines look like X=100 or WIDTH=300, and other keys are skipped. Moving keeps the size
    // and resizing keeps the corner, so their order doesn't matter: these two give left 100 and
    // right 399.
    for (const QString& line : shell.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X")
            rect.moveLeft(value);
        else if (pair[0] == "Y")
            rect.moveTop(value);
        else if (pair[0] == "WIDTH")
            rect.setWidth(value);
        else if (pair[0] == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

bool VirtualDesktop::Click(QPoint screenPoint, int button) {
    // No --sync: it waits for a motion that never comes when the pointer is already there,
    // and the server handles the test input in order anyway.
    return Xdotool({"mousemove", QString::number(screenPoint.x()), QString::number(screenPoint.y()),
                    "click", QString::number(button)})
        .ok();
}

bool VirtualDesktop::MovePointer(QPoint screenPoint) {
    return Xdotool(
               {"mousemove", QString::number(screenPoint.x()), QString::number(screenPoint.y())})
        .ok();
}

bool VirtualDesktop::Focus(qulonglong window) {
    // --sync waits until the window has the focus. Type and Key name no window, so their input
    // goes to whichever one holds it.
    return Xdotool({"windowfocus", "--sync", QString::number(window)}).ok();
}

bool VirtualDesktop::Type(const QString& text) {
    // The 40 ms delay per character counts against RunTool's default limit of 10 s: 100 characters
    // take about 4 s.
    return Xdotool({"type", "--delay", "40", text}).ok();
}

bool VirtualDesktop::Key(const QString& keyName) {
    return Xdotool({"key", keyName}).ok();
}

// All presses go into a single xdotool run, so `apart` isn't stretched by starting a process for
// each. The whole series has to fit into RunTool's 10 s: 100 presses 50 ms apart take about 5 s.
bool VirtualDesktop::RepeatKey(const QString& keyName, int times, std::chrono::milliseconds apart) {
    QStringList arguments{"key", "--delay", QString::number(apart.count())};
    for (int i = 0; i < times; ++i)
        arguments << keyName;
    return Xdotool(arguments).ok();
}
