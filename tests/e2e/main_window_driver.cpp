/*
 * Works the program from outside by sending input through VirtualDesktop and judging the result
 * from screenshots. Start has to succeed first, because it fills m_layout and m_view, which the
 * input methods use without checking them. Press clicks a button and applies the same press to
 * m_view, so PagePoint matches the screen only while navigation goes through Press. Failures pass
 * through Fail, which keeps the reason for Error().
 */
#include "tests/e2e/main_window_driver.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

using namespace std::chrono_literals;

namespace {

const TemplateRect& ButtonRect(NavButton button) {
    switch (button) {
    case NavButton::ZoomIn:
        return main_dialog::kZoomIn;
    case NavButton::ZoomOut:
        return main_dialog::kZoomOut;
    case NavButton::PanRight:
        return main_dialog::kPanRight;
    case NavButton::PanLeft:
        return main_dialog::kPanLeft;
    case NavButton::PanDown:
        return main_dialog::kPanDown;
    case NavButton::PanUp:
        return main_dialog::kPanUp;
    }
    // Reached only by a value outside the enumeration; a reference has to be returned on every
    // path.
    return main_dialog::kZoomIn;
}

// Qt and its window layer need a private runtime folder; one per driver keeps runs apart.
QTemporaryDir& RuntimeDir() {
    // Created on the first call and then the same folder for the rest of the process; its
    // destructor removes it at exit.
    static QTemporaryDir dir;
    return dir;
}

} // namespace

MainWindowDriver::~MainWindowDriver() {
    // m_program is empty until Start has run. Waiting after the kill lets the process end before
    // its QProcess is destroyed.
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(5000);
    }
}

// Returns false so that a caller can record the reason and leave in one statement. A later success
// does not clear the text, so Error() means something only right after a failure.
bool MainWindowDriver::Fail(const QString& why) {
    m_error = why;
    return false;
}

bool MainWindowDriver::Start(const QString& program, const QStringList& arguments,
                             const QString& log) {
    // Copies the test's own environment, so that the program differs from it only in the variables
    // set below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", m_desktop.Display());
    environment.insert("XDG_RUNTIME_DIR", RuntimeDir().path());

    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    // With the channels merged, the one file receives standard output as well as standard error.
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->setStandardOutputFile(log);
    m_program->start(program, arguments);
    if (!m_program->waitForStarted(10000))
        return Fail("cannot start " + program + ": " + m_program->errorString());

    // The caption's start only: whether it is exact is for the tests to say.
    const std::optional<qulonglong> window = m_desktop.WaitForWindow("^Spanwatch", 30s);
    if (!window) {
        const bool running = m_program->state() != QProcess::NotRunning;
        return Fail(running ? "no window \"Spanwatch\" within 30 s (see " + log + ")"
                            : "the program ended without showing its window (see " + log + ")");
    }
    m_window = *window;
    const std::optional<QRect> geometry = m_desktop.WindowGeometry(m_window);
    if (!geometry || geometry->isEmpty())
        return Fail("no geometry for the window");

    // Locate measures painted colours, so the picture has to be taken after the first drawing has
    // come to rest. It is read in screen coordinates, as is the window's rectangle.
    const QImage shot = m_desktop.GrabSettled(*geometry, 300ms, 15s);
    m_layout = MainWindowLayout::Locate(shot, *geometry);
    if (!m_layout) {
        shot.save(log + ".no-map.png");
        return Fail("no map found in the window (see " + log + ".no-map.png)");
    }
    // The model begins at zoom 1 with the centre at 0.5, so it has to be made before the first
    // navigation press.
    m_view.emplace(m_layout->Map().size());
    return true;
}

bool MainWindowDriver::ClickAt(QPoint point, int button) {
    if (!m_desktop.Click(point, button))
        return Fail(QString("xdotool could not click at %1,%2").arg(point.x()).arg(point.y()));
    return true;
}

// True means only that the click and the keys were sent; nothing here reads back which item became
// selected.
bool MainWindowDriver::PickProcess(qint64 pid) {
    if (!ClickAt(m_layout->Centre(main_dialog::kProcessTree), 1))
        return false;
    if (!m_desktop.Focus(m_window))
        return Fail("xdotool could not focus the window");
    // Eight hex digits in lower case, padded with zeros: 43981 becomes "[0x0000abcd]".
    const QString label = QString("[0x%1]").arg(pid, 8, 16, QChar('0'));
    if (!m_desktop.Type(label))
        return Fail("xdotool could not type " + label);
    return true;
}

bool MainWindowDriver::StepToProcess(const std::function<bool(const QImage&)>& loaded, int steps) {
    const QRect tree = m_layout->Control(main_dialog::kProcessTree);
    const QRect map = m_layout->Map();
    // Each input once the tree shows the one before; the click may select the item that is
    // already selected, and End the item that the click chose.
    auto send = [&](const std::function<bool()>& input, std::chrono::milliseconds timeout) {
        // Taken before the input, so that even an immediate change differs from it.
        const QImage before = m_desktop.Grab();
        if (!input())
            return Fail("xdotool failed");
        bool moved = false;
        m_desktop.GrabChanged(before, tree, timeout, &moved);
        return moved;
    };
    // The results of this click and of End are dropped, since a tree that does not change is no
    // error here. Such a wait may run to its full limit.
    send([&] { return m_desktop.Click(m_layout->Centre(main_dialog::kProcessTree)); }, 20s);
    if (!m_desktop.Focus(m_window))
        return Fail("xdotool could not focus the window");
    send([&] { return m_desktop.Key("End"); }, 20s);
    // The item is checked before each key, so `steps` keys test steps + 1 items: with 3, the last
    // item and the three above it. With 0 only the last item is tested and Up is never sent.
    for (int step = 0;; ++step) {
        if (loaded(m_desktop.GrabSettled(map, 200ms, 5s)))
            return true;
        if (step == steps)
            break;
        // Here an unchanged tree is an error, because the next check would look at the same
        // process again.
        if (!send([&] { return m_desktop.Key("Up"); }, 20s))
            return Fail("the process tree did not move its selection");
    }
    return Fail(QString("the process was not among the last %1 of the tree").arg(steps + 1));
}

bool MainWindowDriver::ClickSelectedRow() {
    // The inset keeps the control's border out of the colour count.
    const QRect tree = m_layout->Control(main_dialog::kProcessTree).adjusted(4, 4, -4, -4);
    const QImage shot = m_desktop.Grab();
    // The selection's highlight is the one strongly blue stretch of the tree.
    int bestRow = -1;
    int bestCount = 0;
    for (int y = tree.top(); y <= tree.bottom(); ++y) {
        int count = 0;
        for (int x = tree.left(); x <= tree.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // A pixel of red 48 and blue 198 passes, with a difference of 150. White fails because
            // its red is 255, and a dark blue of 120 is not bright enough.
            if (qBlue(pixel) > 150 && qRed(pixel) < 110 && qBlue(pixel) - qRed(pixel) > 80)
                ++count;
        }
        // Only a higher count replaces the best, so among equally blue rows the topmost is
        // clicked.
        if (count > bestCount) {
            bestCount = count;
            bestRow = y;
        }
    }
    // The blue has to fill a quarter of the width, 100 pixels in a tree 400 wide, so that a few
    // blue pixels in an icon or in text do not pass for a selection.
    if (bestCount < tree.width() / 4)
        return Fail("no selected row in the process tree");
    return ClickAt(QPoint(tree.left() + tree.width() / 8, bestRow), 1);
}

bool MainWindowDriver::Press(NavButton button) {
    // Successive presses land a little apart, so that two quick ones on the same button stay
    // two clicks rather than one double click.
    const QPoint jitter((m_presses++ % 2 == 0) ? -8 : 8, 0);
    const QRect map = m_layout->Map();
    const QImage before = m_desktop.Grab();
    if (!ClickAt(m_layout->Centre(ButtonRect(button)) + jitter, 1))
        return false;
    // The model moves only after the click was sent, so a failed click leaves it at the view it
    // had.
    m_view->Press(button);
    m_desktop.GrabChanged(before, map, 1500ms);
    return true;
}

// The whole plan is worked out before the first press, so the changes that Press makes to m_view
// do not disturb it. If a press fails the rest are skipped, and m_view stands at the last one
// sent.
bool MainWindowDriver::BringIntoView(std::uint32_t address, float zoom) {
    for (NavButton button : m_view->PlanTowards(address, zoom)) {
        if (!Press(button))
            return false;
    }
    return true;
}

// Adds the map's corner to the model's client coordinates. Nothing clips the result: a page
// outside the view gives a point beyond the map, so bring it into view first.
QPoint MainWindowDriver::PagePoint(std::uint32_t address) const {
    return m_layout->Map().topLeft() + m_view->PageCentre(address);
}

bool MainWindowDriver::WaitForPageColour(std::uint32_t address, QRgb colour, QImage* shot) {
    const QPoint point = PagePoint(address);
    // The bounds are tested first because pixel() needs a point inside the image. The mask drops
    // alpha, so 0xFFFF0000 equals 0x00FF0000.
    auto shows = [&](const QImage& image) {
        return image.rect().contains(point) &&
               (image.pixel(point) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    };
    bool found = false;
    const QImage last = m_desktop.GrabUntil(shows, 20s, &found);
    // Handed over before the check, so that a test has the last picture after a failure too.
    if (shot != nullptr)
        *shot = last;
    if (!found) {
        return Fail(QString("the page 0x%1 at %2,%3 shows #%4, not #%5")
                        .arg(address, 8, 16, QChar('0'))
                        .arg(point.x())
                        .arg(point.y())
                        .arg(last.pixel(point) & 0xFFFFFFu, 6, 16, QChar('0'))
                        .arg(colour & 0xFFFFFFu, 6, 16, QChar('0')));
    }
    return true;
}

bool MainWindowDriver::Click(std::uint32_t address, int button) {
    return ClickAt(PagePoint(address), button);
}

bool MainWindowDriver::Close() {
    // Escape goes to whichever window has the focus, so it is not sent when focusing fails.
    if (!m_desktop.Focus(m_window) || !m_desktop.Key("Escape"))
        return Fail("xdotool could not press Escape in the window");
    if (!m_program->waitForFinished(10000))
        return Fail("the program still runs 10 s after Escape");
    return true;
}

// Also empty before Start has created the process. The exit code plays no part: a program that
// returns 3 still ended normally.
std::optional<bool> MainWindowDriver::ExitedNormally() const {
    if (!m_program || m_program->state() != QProcess::NotRunning)
        return std::nullopt;
    return m_program->exitStatus() == QProcess::NormalExit;
}
