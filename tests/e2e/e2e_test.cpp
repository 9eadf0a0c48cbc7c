// The real program in a real X window: a person's way through it, with X input and what the
// screen shows, against the helper program whose memory is known.
#include "tests/e2e/main_window_driver.h"
#include "tests/e2e/screen_reading.h"
#include "tests/e2e/virtual_desktop.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

// Lets failure messages take Qt's strings as they are.
std::ostream& operator<<(std::ostream& stream, const QString& text) {
    return stream << text.toStdString();
}

namespace {

VirtualDesktop* g_desktop = nullptr;

// Screenshots and the program's output stay beside the test for a look after a failure.
QString Artifact(const QString& name) {
    QDir().mkpath("e2e-artifacts");
    return QDir("e2e-artifacts").absoluteFilePath(name);
}

QString Saved(const QImage& shot, const QString& name) {
    const QString path = Artifact(name);
    shot.save(path);
    return path;
}

// Row i of the dump of a page of the helper's region `index`: its address and hex column
// without blanks, the way the comparison below reads both.
QString ExpectedRow(unsigned index, std::uint32_t page, std::uint32_t regionStart, int i) {
    QString row = QString("0x%1").arg(page + 16u * i, 8, 16, QChar('0'));
    for (unsigned k = 0; k < 16; ++k) {
        const unsigned long offset = page - regionStart + 16ul * i + k;
        row += QString("%1").arg(HelperByte(index, offset), 2, 16, QChar('0'));
    }
    return row;
}

QString WithoutBlanks(QString text) {
    text.remove(' ');
    text.remove('\t');
    return text.toLower();
}

// How many pixels of the selection yellow lie in the page's cell and the lines around it.
int YellowAround(const QImage& shot, QPoint centre, double pitch) {
    const int reach = static_cast<int>(pitch) + 2;
    const QRect around(centre - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
    return CountMapColours(shot, around).yellow;
}

// The page of the helper's read-write region that holds the group with a zero byte inside.
std::uint32_t MarkedPage() {
    return static_cast<std::uint32_t>(kHelperRegions[0].address +
                                      (HELPER_MARKED_GROUP_OFFSET & ~0xFFFul));
}

// The helper is on show when its read-write pages are red and its inaccessible ones blue
// where the view puts them.
bool HelperShown(const MainWindowDriver& window, const QImage& image) {
    const QPoint red = window.PagePoint(MarkedPage());
    const QPoint blue = window.PagePoint(static_cast<std::uint32_t>(kHelperRegions[1].address));
    return image.rect().contains(red) && image.rect().contains(blue) &&
           (image.pixel(red) & 0xFFFFFFu) == 0xFF0000u &&
           (image.pixel(blue) & 0xFFFFFFu) == 0x0000FFu;
}

// Picks the helper in the tree and brings both its regions into view; false, with the
// reason added to the test's failures, when it does not show.
bool PickHelper(MainWindowDriver& window, const HelperProcess& helper) {
    // Half-way between the two regions, so that both show.
    const std::uint32_t middle = static_cast<std::uint32_t>(kHelperRegions[0].address) + 18 * 4096;
    const auto shown = [&](const QImage& image) { return HelperShown(window, image); };
    if (!window.PickProcess(helper.Pid()) || !window.BringIntoView(middle, 1.0f / 32)) {
        ADD_FAILURE() << window.Error();
        return false;
    }
    bool typed = false;
    g_desktop->GrabUntil(shown, 10s, &typed);
    if (!typed) {
        std::printf("typing the label did not reach the helper; stepping up from the end\n");
        if (!window.StepToProcess(shown, 60)) {
            ADD_FAILURE() << window.Error() << "; see " << Saved(g_desktop->Grab(), "picking.png");
            return false;
        }
    }
    return true;
}

} // namespace

TEST(EndToEnd, PickNavigateSelectAndInspectAPageOfTheHelper) {
    // The 32-bit helper, whose one window is its address space, opens on window 0, where its
    // pages are known by their addresses.
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k32)) << helper.Error();

    MainWindowDriver window(*g_desktop);
    ASSERT_TRUE(window.Start(MEMSCAPE_PROGRAM, {}, Artifact("memscape.log"))) << window.Error();
    const QRect map = window.Layout().Map();
    std::printf("map at %d,%d size %dx%d\n", map.x(), map.y(), map.width(), map.height());
    EXPECT_EQ(g_desktop->WindowName(window.Window()), "Spanwatch") << "the window's caption";

    // The helper's 16 read-write pages, then unmapped gaps and its inaccessible pages.
    const HelperRegion& readWrite = kHelperRegions[0];
    const HelperRegion& noAccess = kHelperRegions[1];
    ASSERT_EQ(readWrite.kind, HELPER_PRIVATE_READ_WRITE);
    ASSERT_EQ(noAccess.kind, HELPER_NO_ACCESS);
    const std::uint32_t page = MarkedPage();
    const int markedRow = static_cast<int>((HELPER_MARKED_GROUP_OFFSET & 0xFFFu) / 16);

    ASSERT_TRUE(PickHelper(window, helper));
    ASSERT_TRUE(window.View().Shows(page));

    QImage shot;
    ASSERT_TRUE(window.WaitForPageColour(page, qRgb(255, 0, 0), &shot))
        << window.Error() << "; see " << Saved(shot, "navigated.png").toStdString();
    Saved(shot, "navigated.png");
    const MapColours colours = CountMapColours(shot, map);
    EXPECT_GT(colours.red, 0) << "no committed (red) cells in the map";
    EXPECT_GT(colours.green, 0) << "no free (green) cells in the map";
    EXPECT_GT(colours.blue, 0) << "no reserved (blue) cells in the map";
    EXPECT_EQ(colours.other, 0) << "map pixels of colours the map does not paint";
    const QPoint reserved = window.PagePoint(static_cast<std::uint32_t>(noAccess.address));
    EXPECT_EQ(shot.pixel(reserved) & 0xFFFFFFu, 0x0000FFu)
        << "the helper's inaccessible pages are not blue at " << reserved.x() << ","
        << reserved.y();
    const double pitch = window.View().CellPitch();
    EXPECT_EQ(YellowAround(shot, window.PagePoint(page), pitch), 0);

    // A left click frames the page in yellow and fills the contents list.
    const QRect list = window.Layout().Control(main_dialog::kContentsList);
    const QImage beforeClick = shot;
    ASSERT_TRUE(window.Click(page, 1)) << window.Error();
    bool framed = false;
    shot = g_desktop->GrabUntil(
        [&](const QImage& image) {
            return YellowAround(image, window.PagePoint(page), pitch) >= 4 * pitch;
        },
        15s, &framed);
    EXPECT_TRUE(framed) << "no yellow frame around the clicked page; see "
                        << Saved(shot, "clicked.png").toStdString();
    bool listed = false;
    g_desktop->GrabChanged(beforeClick, list, 15s, &listed);
    EXPECT_TRUE(listed) << "the contents list did not change after the click";
    shot = g_desktop->GrabSettled(list, 300ms, 10s);
    Saved(shot, "clicked.png");

    // The indicators of the page's word show pressed in, darker than the others.
    const unsigned word = readWrite.expectedWord;
    int lightestSet = 0, darkestClear = 255;
    QString faces;
    for (int bit = 0; bit < 12; ++bit) {
        const QRect face =
            window.Layout().Control(main_dialog::kIndicators[bit]).adjusted(4, 4, -4, -4);
        const int gray = CommonGray(shot, face);
        const bool set = (word >> bit) & 1u;
        faces += QString(" %1%2").arg(set ? "*" : "").arg(gray);
        if (set)
            lightestSet = std::max(lightestSet, gray);
        else
            darkestClear = std::min(darkestClear, gray);
    }
    std::printf("indicator faces (starred: set):%s\n", faces.toUtf8().constData());
    EXPECT_LT(lightestSet, darkestClear)
        << "the indicators of the word 0x" << QString::number(word, 16)
        << " (starred) do not stand out; their faces' gray levels:" << faces;

    // The list's address and hex columns, read back as text.
    QRect columns = list.adjusted(2, 2, -2, -2);
    columns.setWidth(std::min(columns.width(), main_dialog::kAddressAndHexWidth));
    QString ocrError;
    const QString text = ReadText(shot, columns, "0123456789abcdefx", &ocrError);
    ASSERT_TRUE(ocrError.isEmpty()) << ocrError.toStdString();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    int matched = 0;
    int visibleRows = 0;
    for (int i = 0; i < 256; ++i) {
        const QString expected =
            ExpectedRow(0, page, static_cast<std::uint32_t>(readWrite.address), i);
        double best = 0;
        for (const QString& line : lines)
            best = std::max(best, TextSimilarity(WithoutBlanks(line), expected));
        if (best < 0.6)
            break; // past the rows that the list shows
        ++visibleRows;
        if (best >= 0.9)
            ++matched;
    }
    EXPECT_GE(matched, 3) << "the contents list does not show the helper's bytes; OCR read:\n"
                          << text.toStdString();
    EXPECT_GT(visibleRows, markedRow);
    // Tesseract takes the font's dotted zeros for other digits now and then, so the zero
    // byte may read as one or two of anything.
    EXPECT_TRUE(WithoutBlanks(text).contains(QRegularExpression("4142..?43")))
        << "the group 41 42 00 43 is not in the list; OCR read:\n"
        << text.toStdString();
    std::printf("contents list: %d rows read, %d of them as expected\n", visibleRows, matched);

    // A right click on the page opens the information box with the application's title.
    ASSERT_TRUE(g_desktop->FindWindows("^memscape$").isEmpty());
    ASSERT_TRUE(window.Click(page, 3)) << window.Error();
    const std::optional<qulonglong> box = g_desktop->WaitForWindow("^memscape$", 15s);
    ASSERT_TRUE(box.has_value()) << "no window titled \"memscape\" after the right click; see "
                                 << Saved(g_desktop->Grab(), "right-click.png").toStdString();
    EXPECT_NE(*box, window.Window());
    EXPECT_EQ(g_desktop->WindowName(*box).toStdString(), "memscape");
    if (const std::optional<QRect> area = g_desktop->WindowGeometry(*box)) {
        const QImage boxShot = g_desktop->GrabSettled(*area, 300ms, 5s);
        Saved(boxShot.copy(*area), "information-box.png");
        const QString boxText = ReadText(boxShot, *area, "", &ocrError);
        EXPECT_TRUE(WithoutBlanks(boxText).contains(
            QString("0x%1(%2)").arg(page, 8, 16, QChar('0')).arg(static_cast<int>(page))))
            << "the box's first line is not the page's address; OCR read:\n"
            << boxText.toStdString();
    }
    ASSERT_TRUE(g_desktop->Focus(*box));
    ASSERT_TRUE(g_desktop->Key("Return"));
    EXPECT_TRUE(g_desktop->WaitForNoWindow("^memscape$", 10s)) << "Enter did not close the box";

    ASSERT_TRUE(window.Close()) << window.Error();
    EXPECT_EQ(window.ExitedNormally(), std::optional<bool>(true)) << "the program crashed";
}

// Processes that only wait, started before the helper so that the tree, which lists
// processes by id, lists them above it: a machine may run fewer than fifty others, now that
// kernel threads are not listed. They are ended when the object goes.
class WaitingProcesses {
public:
    explicit WaitingProcesses(int count) {
        char sleep[] = "sleep";
        char seconds[] = "600";
        char* argv[] = {sleep, seconds, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~WaitingProcesses() {
        for (pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    WaitingProcesses(const WaitingProcesses&) = delete;
    WaitingProcesses& operator=(const WaitingProcesses&) = delete;

    // How many of them have a lower id than pid, and so are listed above it.
    int Below(pid_t pid) const {
        return static_cast<int>(std::count_if(m_pids.begin(), m_pids.end(),
                                              [pid](pid_t waiting) { return waiting < pid; }));
    }

private:
    std::vector<pid_t> m_pids;
};

TEST(EndToEnd, HoldingDownThroughFiftyProcessesEndsOnTheLastAtOnce) {
    constexpr int kRows = 50;
    // Ids wrap round at the kernel's pid_max (32768 by default, which a busy machine passes
    // in minutes), so the processes started first may be listed below the helper: they are
    // started again until fifty of them are above it.
    std::optional<WaitingProcesses> above;
    HelperProcess helper;
    for (int attempt = 0; attempt < 5 && (!above || above->Below(helper.Pid()) < kRows);
         ++attempt) {
        helper.Stop();
        above.reset();
        above.emplace(kRows);
        // 32-bit, so that it opens on window 0 where HelperShown looks for its pages.
        ASSERT_TRUE(helper.Start(HelperBits::k32)) << helper.Error();
    }
    ASSERT_GE(above->Below(helper.Pid()), kRows) << "the ids kept wrapping round";
    MainWindowDriver window(*g_desktop);
    ASSERT_TRUE(window.Start(MEMSCAPE_PROGRAM, {}, Artifact("memscape-hold.log")))
        << window.Error();
    ASSERT_TRUE(PickHelper(window, helper));
    const auto shown = [&](const QImage& image) { return HelperShown(window, image); };
    // The navigation buttons took the keyboard; the keys go to the tree.
    ASSERT_TRUE(window.ClickSelectedRow()) << window.Error();
    ASSERT_TRUE(shown(g_desktop->GrabSettled(window.Layout().Map(), 300ms, 10s)))
        << "the click moved the selection off the helper";

    // Up fifty rows, held as a person holds a key (the keyboard repeats about 30 times a
    // second), and back down the same fifty to the helper. The tree lists at least the
    // waiting processes before one started just now.
    constexpr auto kRepeat = 33ms;
    ASSERT_TRUE(g_desktop->RepeatKey("Up", kRows, kRepeat));
    bool away = false;
    g_desktop->GrabUntil([&](const QImage& image) { return !shown(image); }, 30s, &away);
    ASSERT_TRUE(away) << "the map still shows the helper fifty rows up; see "
                      << Saved(g_desktop->Grab(), "held-up.png");
    g_desktop->GrabSettled(window.Layout().Map(), 300ms, 30s);

    ASSERT_TRUE(g_desktop->RepeatKey("Down", kRows, kRepeat));
    const auto released = std::chrono::steady_clock::now();
    bool back = false;
    const QImage shot = g_desktop->GrabUntil(shown, 30s, &back);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - released);
    std::printf("held Down through %d processes: the map showed the last %lld ms after the "
                "last key\n",
                kRows, static_cast<long long>(after.count()));
    ASSERT_TRUE(back) << "the map did not come back to the helper; see "
                      << Saved(shot, "held-down.png");
    // Loads a person would wait for, not the loads of every row passed on the way: well
    // above a load's time, to leave room for a busy machine.
    EXPECT_LT(after, 5s);

    ASSERT_TRUE(window.Close()) << window.Error();
    EXPECT_EQ(window.ExitedNormally(), std::optional<bool>(true)) << "the program crashed";
}

TEST(EndToEnd, StartedWithThePidOfTheHelperShowsItsMap) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    MainWindowDriver window(*g_desktop);
    // The 64-bit helper would open whole: --window names the window its pages are in.
    ASSERT_TRUE(window.Start(MEMSCAPE_PROGRAM,
                             {"--pid", QString::number(helper.Pid()), "--window", "0"},
                             Artifact("memscape-pid.log")))
        << window.Error();

    const std::uint32_t readWrite = static_cast<std::uint32_t>(kHelperRegions[0].address);
    const std::uint32_t noAccess = static_cast<std::uint32_t>(kHelperRegions[1].address);
    ASSERT_TRUE(window.BringIntoView(readWrite + 18 * 4096, 1.0f / 32)) << window.Error();
    QImage shot;
    EXPECT_TRUE(window.WaitForPageColour(readWrite, qRgb(255, 0, 0), &shot)) << window.Error();
    EXPECT_TRUE(window.WaitForPageColour(noAccess, qRgb(0, 0, 255), &shot))
        << window.Error() << "; see " << Saved(shot, "pid.png");

    ASSERT_TRUE(window.Close()) << window.Error();
    EXPECT_EQ(window.ExitedNormally(), std::optional<bool>(true)) << "the program crashed";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Missing tools fail the test here, loudly: a skipped end-to-end run would hide them.
    for (const char* tool : {"Xvfb", "xdotool", "tesseract"}) {
        if (FindTool(tool).isEmpty()) {
            std::fprintf(stderr, "%s is not installed: run scripts/install-deps.sh\n", tool);
            return 1;
        }
    }
    VirtualDesktop desktop;
    if (!desktop.Start()) {
        std::fprintf(stderr, "%s\n", desktop.Error().toLocal8Bit().constData());
        return 1;
    }
    // This process only takes screenshots of the private display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir runtime; // Qt wants a private runtime folder on X11
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    g_desktop = &desktop;
    return RUN_ALL_TESTS();
}
