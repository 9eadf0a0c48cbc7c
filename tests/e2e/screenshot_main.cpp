// Takes the README's pictures of the real program on a private X server with Qt's X11
// platform:
//   memscape_screenshot main-window PROGRAM OUT.png [HELPER]
//       the test helper (the built one, or a copy at HELPER) picked in the process tree,
//       zoomed onto its regions, a page clicked;
//   memscape_screenshot core-window PROGRAM OUT.png [HELPER]
//       the same of a core of the helper that gcore writes, shown with --core;
//   memscape_screenshot address-window PROGRAM OUT.png PID
//       a 64-bit process started with --pid and --window onto the 4 GB window that holds its
//       C library, zoomed onto its first library, whose first page is clicked;
//   memscape_screenshot find PROGRAM OUT.png PID
//       the process through the window that holds its heap, with a text found there by the
//       Find window and its hits marked on the map; the picture holds both windows;
//   memscape_screenshot narrowing PROGRAM OUT.png COUNTER
//       the counter helper (at COUNTER) in Whole Process, every aligned 32-bit 1 of its
//       writable memory found by the Find window, then narrowed, once the helper has added 1
//       to its counter, to the values increased by 1: the counter alone, magenta, and the hits
//       the pass dropped dimmed; the picture holds both windows;
//   memscape_screenshot snapshot-comparison PROGRAM OUT.png
//       a Python program that keeps allocating and writing memory, shown through the window
//       of its libraries, compared with a snapshot taken two seconds before (Ctrl+T, then
//       View > Compare With Snapshot), with the read-out of a newly mapped page;
//   memscape_screenshot regions-window PROGRAM OUT.png PID
//   memscape_screenshot processes-window PROGRAM OUT.png PID
//       a process started with --pid, its Regions window opened with Ctrl+R beside the main
//       dialog, both in the picture.
#include "tests/e2e/main_window_driver.h"
#include "tests/e2e/virtual_desktop.h"
#include "tests/helpers/core_maker.h"
#include "tests/helpers/counter_layout.h"
#include "tests/helpers/file_symbols.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

int Fail(const QString& why) {
    std::fprintf(stderr, "memscape_screenshot: %s\n", why.toLocal8Bit().constData());
    return 1;
}

bool SaveWindow(VirtualDesktop& desktop, const MainWindowDriver& window, const QString& out) {
    const std::optional<QRect> area = desktop.WindowGeometry(window.Window());
    if (!area)
        return false;
    const QImage shot = desktop.GrabSettled(*area, 400ms, 15s);
    return shot.copy(*area).save(out);
}

struct Mapping {
    quint64 start, end;
    QString path;
};

// The mappings of a process, from its /proc/PID/maps.
QList<Mapping> ReadMappings(qint64 pid) {
    QList<Mapping> mappings;
    QFile maps(QString("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return mappings;
    static const QRegularExpression line(
        R"(^([0-9a-f]+)-([0-9a-f]+)\s+\S+\s+\S+\s+\S+\s+\S+\s*(.*)$)");
    // /proc reports a size of 0, so read to the end rather than up to the size.
    const QString text = QString::fromLocal8Bit(maps.readAll());
    for (const QString& entry : text.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(entry);
        if (match.hasMatch())
            mappings.push_back({match.captured(1).toULongLong(nullptr, 16),
                                match.captured(2).toULongLong(nullptr, 16), match.captured(3)});
    }
    return mappings;
}

// Where a process's libraries lie: the 4 GB window that holds its C library, and the lowest
// mapping of a shared object in it.
struct LibrarySpan {
    quint64 window = 0;
    quint64 first = 0;
};

std::optional<LibrarySpan> FindLibraries(qint64 pid) {
    const QList<Mapping> mappings = ReadMappings(pid);
    std::optional<LibrarySpan> span;
    for (const Mapping& mapping : mappings) {
        if (mapping.path.contains("/libc.so") || mapping.path.contains("/libc-")) {
            span = LibrarySpan{mapping.start & ~0xFFFFFFFFull, mapping.start};
            break;
        }
    }
    if (!span)
        return std::nullopt;
    for (const Mapping& mapping : mappings) {
        if ((mapping.start & ~0xFFFFFFFFull) != span->window || !mapping.path.contains(".so"))
            continue;
        span->first = std::min(span->first, mapping.start);
    }
    return span;
}

// The lowest address mapped in the 4 GB window at base: where a program's next anonymous
// mappings go, just below.
std::optional<quint64> LowestMapping(qint64 pid, quint64 base) {
    std::optional<quint64> lowest;
    for (const Mapping& mapping : ReadMappings(pid)) {
        if ((mapping.start & ~0xFFFFFFFFull) == base && (!lowest || mapping.start < *lowest))
            lowest = mapping.start;
    }
    return lowest;
}

// Lets the read-out of the page under the pointer come up near the map, for up to 5 s.
void WaitForReadOut(VirtualDesktop& desktop, const MainWindowDriver& window) {
    const QRect area = window.Layout().Map().adjusted(-200, -200, 200, 200);
    desktop.GrabUntil(
        [&](const QImage& shot) {
            int tip = 0;
            const QRect inside = area & shot.rect();
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    tip += (shot.pixel(x, y) & 0xFFFFFFu) == 0xFFFFDCu; // tool tips' ground
            return tip > 500;
        },
        5s);
}

// With fromCore the window shows a core of the helper written by gcore (--core), not the
// helper itself.
int MainWindowShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                   const QString& helperProgram, const QString& log, bool fromCore = false) {
    HelperProcess helper;
    if (!helper.Start(helperProgram.isEmpty() ? std::string(HelperProgram(HelperBits::k64))
                                              : helperProgram.toStdString()))
        return Fail("cannot start the helper: " + QString::fromStdString(helper.Error()));
    MainWindowDriver window(desktop);
    TempFolder cores;
    if (fromCore) {
        std::string why;
        const std::string core = WriteGcore(helper.Pid(), cores, &why);
        if (core.empty())
            return Fail(QString::fromStdString(why));
        helper.Stop();
        // A 64-bit process opens whole: the picture is of window 0, where the helper's
        // pages are.
        if (!window.Start(program, {"--core", QString::fromStdString(core), "--window", "0"}, log))
            return Fail(window.Error());
    } else if (!window.Start(program, {"--pid", QString::number(helper.Pid()), "--window", "0"},
                             log)) {
        return Fail(window.Error());
    }
    const std::uint32_t region = static_cast<std::uint32_t>(kHelperRegions[0].address);
    const std::uint32_t page = region + 5 * HELPER_PAGE_SIZE;
    // Far enough right that the map is filled up to its left edge, with column 0 in view.
    if (!window.BringIntoView(region + 48 * HELPER_PAGE_SIZE, 1.0f / 16) ||
        !window.WaitForPageColour(page, qRgb(255, 0, 0)) || !window.Click(page, 1))
        return Fail(window.Error());
    // The pointer off the map, where resting it shows no read-out.
    desktop.MovePointer(window.Layout().Centre({560, 112, 2, 2}));
    if (!SaveWindow(desktop, window, out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

// With colour ("residency", "lists") the map is coloured so, and with legend the Legend
// window is opened beside it and taken with it.
int AddressWindowShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                      qint64 pid, const QString& log, const QString& colour = QString(),
                      bool legend = false) {
    const bool byResidency = !colour.isEmpty();
    const std::optional<LibrarySpan> libraries = FindLibraries(pid);
    if (!libraries)
        return Fail(QString("process %1 maps no C library").arg(pid));
    const QString base = QString("0x%1").arg(libraries->window, 16, 16, QChar('0'));
    MainWindowDriver window(desktop);
    QStringList arguments{"--pid", QString::number(pid), "--window", base};
    if (byResidency)
        arguments << "--colour" << colour;
    if (!window.Start(program, arguments, log))
        return Fail(window.Error() + " (does this build take --pid and --window?)");
    // The first library's first page a little left of the middle, clicked, so that the list
    // shows its ELF header under full 64-bit addresses.
    const std::uint32_t first = static_cast<std::uint32_t>(libraries->first - libraries->window);
    // The centre stays in the page's row of the map, wherever in the row the library begins.
    const std::uint32_t column = (first / 4096) % 1024;
    const std::uint32_t right = std::min<std::uint32_t>(24, 1023 - column);
    // In Residency colours the first page may live anywhere, so the map is only let settle.
    if (!window.BringIntoView(first + right * 4096, 1.0f / 16) ||
        (byResidency ? (desktop.GrabSettled(window.Layout().Map(), 400ms, 15s), false)
                     : !window.WaitForPageColour(first, qRgb(255, 0, 0))) ||
        !window.Click(first, 1))
        return Fail(window.Error());
    // The pointer rests on the page, so the picture shows its read-out too, once it is up.
    WaitForReadOut(desktop, window);
    if (legend) {
        if (!desktop.Focus(window.Window()) || !desktop.Key("alt+v") || !desktop.Key("g"))
            return Fail("cannot choose View > Legend: " + desktop.Error());
        const std::optional<qulonglong> key = desktop.WaitForWindow("^Legend$", 10s);
        const std::optional<QRect> main = desktop.WindowGeometry(window.Window());
        const std::optional<QRect> side = key ? desktop.WindowGeometry(*key) : std::nullopt;
        if (!main || !side)
            return Fail("no Legend window came up");
        const QRect both = main->united(*side);
        if (!desktop.GrabSettled(both, 400ms, 15s).copy(both).save(out))
            return Fail("cannot save " + out);
        window.Close();
        return 0;
    }
    if (!SaveWindow(desktop, window, out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

// The read-out over the page where the process's malloc begins, in the window of its
// libraries: what the page is in libc, once its tables are loaded.
int SymbolsShot(VirtualDesktop& desktop, const QString& program, const QString& out, qint64 pid,
                const QString& log) {
    QString libc;
    for (const Mapping& mapping : ReadMappings(pid))
        if (libc.isEmpty() &&
            (mapping.path.contains("/libc.so") || mapping.path.contains("/libc-")))
            libc = mapping.path;
    const std::string path = libc.toStdString();
    const unsigned long long malloc = libc.isEmpty() ? 0 : NmValue(path, "malloc", true);
    const unsigned long long base = malloc != 0 ? MappedAt(static_cast<pid_t>(pid), path) : 0;
    if (base == 0)
        return Fail(QString("process %1 maps no C library whose malloc nm finds").arg(pid));
    const quint64 address = base + malloc;
    const quint64 windowBase = address & ~0xFFFFFFFFull;
    MainWindowDriver window(desktop);
    if (!window.Start(program,
                      {"--pid", QString::number(pid), "--window",
                       QString("0x%1").arg(windowBase, 16, 16, QChar('0'))},
                      log))
        return Fail(window.Error());
    const std::uint32_t page = static_cast<std::uint32_t>((address - windowBase) & ~0xFFFull);
    const std::uint32_t column = (page / 4096) % 1024;
    const std::uint32_t right = std::min<std::uint32_t>(24, 1023 - column);
    if (!window.BringIntoView(page + right * 4096, 1.0f / 16) ||
        !window.WaitForPageColour(page, qRgb(255, 0, 0)) || !window.Click(page, 1))
        return Fail(window.Error());
    // The read-out says "(symbols loading)" at first; the picture is of it once it settled.
    WaitForReadOut(desktop, window);
    desktop.GrabSettled(window.Layout().Map().adjusted(-200, -200, 400, 200), 600ms, 10s);
    if (!SaveWindow(desktop, window, out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

// A real program in Whole Process: every mapping of it in one picture.
int WholeProcessShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                     qint64 pid, const QString& log) {
    MainWindowDriver window(desktop);
    if (!window.Start(program, {"--pid", QString::number(pid), "--window", "whole"}, log))
        return Fail(window.Error() + " (does this build take --window whole?)");
    desktop.GrabSettled(window.Layout().Map(), 400ms, 15s);
    if (!SaveWindow(desktop, window, out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

// Saves the main window and the Find window beside it, as one picture, once they have
// settled, and closes the program: 0, or 1 after saying why.
int SaveBesideFind(VirtualDesktop& desktop, MainWindowDriver& window, qulonglong find,
                   const QString& out) {
    const std::optional<QRect> mainArea = desktop.WindowGeometry(window.Window());
    const std::optional<QRect> findArea = desktop.WindowGeometry(find);
    if (!mainArea || !findArea)
        return Fail("cannot place the windows");
    const QRect both = mainArea->united(*findArea);
    const QImage shot = desktop.GrabSettled(both, 400ms, 15s);
    if (!shot.copy(both).save(out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

// How many pixels of the map's client area are of the colour (0xRRGGBB).
int PixelsOf(const QImage& shot, const QRect& map, QRgb colour) {
    int count = 0;
    const QRect inside = map & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += (shot.pixel(x, y) & 0xFFFFFFu) == colour;
    return count;
}

int FindShot(VirtualDesktop& desktop, const QString& program, const QString& out, qint64 pid,
             const QString& log) {
    std::optional<quint64> heap;
    for (const Mapping& mapping : ReadMappings(pid)) {
        if (mapping.path == "[heap]")
            heap = mapping.start;
    }
    if (!heap)
        return Fail(QString("process %1 has no heap").arg(pid));
    const quint64 windowBase = *heap & ~0xFFFFFFFFull;
    const QString base = QString("0x%1").arg(windowBase, 16, 16, QChar('0'));
    MainWindowDriver window(desktop);
    if (!window.Start(program, {"--pid", QString::number(pid), "--window", base}, log))
        return Fail(window.Error());
    const std::uint32_t first = static_cast<std::uint32_t>(*heap - windowBase);
    if (!window.BringIntoView(first + 16 * 4096, 1.0f / 32) ||
        !window.WaitForPageColour(first, qRgb(255, 0, 0)))
        return Fail(window.Error());
    // Ctrl+F, the text, Enter: as a person asks.
    if (!desktop.Key("ctrl+f"))
        return Fail("cannot press Ctrl+F");
    const std::optional<qulonglong> find = desktop.WaitForWindow("^Find$", 10s);
    if (!find || !desktop.Focus(*find) || !desktop.Type("memscape") || !desktop.Key("Return"))
        return Fail("cannot search in the Find window");
    const QRect map = window.Layout().Map();
    bool marked = false;
    const QImage last = desktop.GrabUntil(
        [&](const QImage& shot) { return PixelsOf(shot, map, 0xFF00FFu) > 20; }, 20s, &marked);
    if (!marked) {
        last.save(QDir::temp().filePath("memscape_screenshot-find.png"));
        return Fail("no hits show on the map (the screen is in the temporary folder)");
    }
    return SaveBesideFind(desktop, window, *find, out);
}

int NarrowingShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                  const QString& counterProgram, const QString& log) {
    HelperProcess counter;
    if (!counter.Start(counterProgram.toStdString()) ||
        !counter.Tell("set " + std::to_string(1u ^ COUNTER_MASK), "ok"))
        return Fail("cannot start the counter helper: " + QString::fromStdString(counter.Error()));
    MainWindowDriver window(desktop);
    if (!window.Start(program, {"--pid", QString::number(counter.Pid()), "--window", "whole"}, log))
        return Fail(window.Error());
    const QRect map = window.Layout().Map();
    desktop.GrabSettled(map, 400ms, 15s);
    // Ctrl+F; 1 as an aligned 32-bit integer, in the writable memory of the whole process.
    if (!desktop.Key("ctrl+f"))
        return Fail("cannot press Ctrl+F");
    const std::optional<qulonglong> find = desktop.WaitForWindow("^Find$", 10s);
    if (!find || !desktop.Focus(*find) || !desktop.Type("1"))
        return Fail("cannot type in the Find window");
    // A button's mnemonic clicks it a moment after the key, as a click is shown.
    for (const char* key : {"alt+i", "alt+a", "alt+p", "alt+r", "Return"}) {
        if (!desktop.Key(key))
            return Fail(QString("cannot press ") + key);
        std::this_thread::sleep_for(300ms);
    }
    bool marked = false;
    QImage last = desktop.GrabUntil(
        [&](const QImage& shot) { return PixelsOf(shot, map, 0xFF00FFu) > 40; }, 20s, &marked);
    if (!marked) {
        last.save(QDir::temp().filePath("memscape_screenshot-narrowing.png"));
        return Fail("no hits show on the map (the screen is in the temporary folder)");
    }
    if (!counter.Tell("add 1", "ok"))
        return Fail("the counter helper does not answer");
    // Clicks on "Increased by", in its value, and on Narrow: the Find window's controls lie
    // where its template (394 x 370 dialog units, its whole window) puts them.
    const std::optional<QRect> findArea = desktop.WindowGeometry(*find);
    if (!findArea)
        return Fail("cannot place the Find window");
    const auto at = [&](const TemplateRect& rect) {
        return findArea->topLeft() +
               QPoint(static_cast<int>((rect.x + rect.width / 2.0) * findArea->width() / 394),
                      static_cast<int>((rect.y + rect.height / 2.0) * findArea->height() / 370));
    };
    constexpr TemplateRect kIncreasedBy = {14, 163, 56, 10};
    constexpr TemplateRect kValue = {40, 177, 60, 12};
    constexpr TemplateRect kNarrow = {337, 140, 50, 14};
    if (!desktop.Click(at(kIncreasedBy)) || !desktop.Click(at(kValue)) || !desktop.Type("1") ||
        !desktop.Click(at(kNarrow)))
        return Fail("cannot narrow in the Find window");
    bool narrowed = false;
    last = desktop.GrabUntil(
        [&](const QImage& shot) { return PixelsOf(shot, map, 0x700070u) > 40; }, 20s, &narrowed);
    if (!narrowed) {
        last.save(QDir::temp().filePath("memscape_screenshot-narrowing.png"));
        return Fail("the narrowed hits do not show on the map (the screen is in the temporary "
                    "folder)");
    }
    return SaveBesideFind(desktop, window, *find, out);
}

// Allocates a quarter of a megabyte every 50 ms and writes into one of the earlier ones.
constexpr const char* kGrowingProgram = R"(import sys, time
kept = []
sys.stdout.write("ready\n"); sys.stdout.flush()
while True:
    kept.append(bytearray(256 * 1024))
    if len(kept) % 4 == 0:
        kept[len(kept) // 2][0] ^= 1
    time.sleep(0.05)
)";

int SnapshotComparisonShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                           const QString& log) {
    // Debian's own, where it is, rather than whichever comes first on this user's PATH.
    const QString python =
        QFile::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : FindTool("python3");
    if (python.isEmpty())
        return Fail("python3 is not installed");
    HelperProcess growing;
    if (!growing.Start(python.toStdString(), {"-c", kGrowingProgram}))
        return Fail("cannot start python3: " + QString::fromStdString(growing.Error()));
    const std::optional<LibrarySpan> libraries = FindLibraries(growing.Pid());
    if (!libraries)
        return Fail("python3 maps no C library");
    // Read before the program starts, so that its first picture holds the page.
    const std::optional<quint64> lowest = LowestMapping(growing.Pid(), libraries->window);
    if (!lowest)
        return Fail("cannot read the maps of python3");
    const QString base = QString("0x%1").arg(libraries->window, 16, 16, QChar('0'));
    MainWindowDriver window(desktop);
    if (!window.Start(program, {"--pid", QString::number(growing.Pid()), "--window", base}, log))
        return Fail(window.Error());
    const std::uint32_t edge = static_cast<std::uint32_t>(*lowest - libraries->window);
    if (!window.BringIntoView(edge, 1.0f / 8) || !window.WaitForPageColour(edge, qRgb(255, 0, 0)))
        return Fail(window.Error());
    const auto waitForBox = [&] {
        desktop.WaitForWindow("^Take Snapshot$", 2s);
        return desktop.WaitForNoWindow("^Take Snapshot$", 30s);
    };
    if (!desktop.Focus(window.Window()) || !desktop.Key("ctrl+t") || !waitForBox())
        return Fail("the snapshot was not taken");
    // Where the memory mapped from now on begins.
    const std::optional<quint64> after = LowestMapping(growing.Pid(), libraries->window);
    if (!after)
        return Fail("cannot read the maps of python3");
    std::this_thread::sleep_for(2s);
    if (!desktop.Focus(window.Window()) || !desktop.Key("alt+v") || !desktop.Key("s") ||
        !waitForBox())
        return Fail("the comparison was not made");
    // A page the program mapped since: it allocates below the lowest mapping of the window.
    const std::uint32_t since = static_cast<std::uint32_t>(*after - libraries->window);
    // The middle of the row of 4 MB below the one that holds that edge: in two seconds the
    // program maps more than a row, and the map shows the edge above it.
    const std::uint32_t fresh = (since & ~0x3FFFFFu) - 0x200000u;
    if (!window.BringIntoView(fresh, 1.0f / 8) ||
        !window.WaitForPageColour(fresh, qRgb(0x00, 0x9E, 0x73)))
        return Fail(window.Error());
    desktop.MovePointer(window.PagePoint(fresh));
    WaitForReadOut(desktop, window);
    if (!SaveWindow(desktop, window, out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

int RegionsWindowShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                      qint64 pid, const QString& log) {
    MainWindowDriver window(desktop);
    if (!window.Start(program, {"--pid", QString::number(pid)}, log))
        return Fail(window.Error());
    if (!desktop.Focus(window.Window()) || !desktop.Key("ctrl+r"))
        return Fail("cannot press Ctrl+R: " + desktop.Error());
    const std::optional<qulonglong> regions = desktop.WaitForWindow("^Regions$", 10s);
    if (!regions)
        return Fail("no Regions window came up");
    // The pointer off both windows, where it changes nothing.
    desktop.MovePointer(QPoint(2, 2));
    const std::optional<QRect> main = desktop.WindowGeometry(window.Window());
    const std::optional<QRect> side = desktop.WindowGeometry(*regions);
    if (!main || !side)
        return Fail("cannot find the windows' places");
    const QRect both = main->united(*side);
    // The table is filled once the worker has read the sizes: wait until it stops changing.
    const QImage shot = desktop.GrabSettled(both, 800ms, 20s);
    if (!shot.copy(both).save(out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

int ProcessesWindowShot(VirtualDesktop& desktop, const QString& program, const QString& out,
                        qint64 pid, const QString& log) {
    MainWindowDriver window(desktop);
    if (!window.Start(program, {"--pid", QString::number(pid)}, log))
        return Fail(window.Error());
    if (!desktop.Focus(window.Window()) || !desktop.Key("alt+v") || !desktop.Key("p"))
        return Fail("cannot choose View > Processes...: " + desktop.Error());
    const std::optional<qulonglong> processes = desktop.WaitForWindow("^Processes$", 10s);
    if (!processes)
        return Fail("no Processes window came up");
    desktop.MovePointer(QPoint(2, 2));
    const std::optional<QRect> main = desktop.WindowGeometry(window.Window());
    const std::optional<QRect> side = desktop.WindowGeometry(*processes);
    if (!main || !side)
        return Fail("cannot find the windows' places");
    const QRect both = main->united(*side);
    const QImage shot = desktop.GrabSettled(both, 800ms, 20s);
    if (!shot.copy(both).save(out))
        return Fail("cannot save " + out);
    window.Close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Fail("usage: memscape_screenshot "
                    "main-window|core-window|address-window|regions-window|processes-window|find|"
                    "narrowing|"
                    "snapshot-comparison|residency|whole-process|symbols PROGRAM "
                    "OUT [HELPER|PID]");
    const QString mode = argv[1];
    VirtualDesktop desktop;
    // Room for the Regions window beside the main dialog, which opens in the middle, and for
    // the Find window beside the main window.
    if (!desktop.Start(mode == "regions-window" || mode == "processes-window" ||
                               mode == "kernel-lists"
                           ? QSize(2800, 1080)
                       : mode == "find" || mode == "narrowing" ? QSize(2560, 1200)
                                                               : QSize(1280, 1024)))
        return Fail(desktop.Error());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir runtime; // Qt wants a private runtime folder on X11
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    const QString program = argv[2];
    const QString out = argv[3];
    // The program's own output, kept only when something went wrong.
    const QString log = QDir::temp().filePath("memscape_screenshot-" + mode + ".log");
    int status = 0;
    if (mode == "main-window" || mode == "core-window")
        status = MainWindowShot(desktop, program, out, argc >= 5 ? QString(argv[4]) : QString(),
                                log, mode == "core-window");
    else if (mode == "snapshot-comparison")
        status = SnapshotComparisonShot(desktop, program, out, log);
    else if (mode == "address-window" && argc >= 5)
        status = AddressWindowShot(desktop, program, out, QString(argv[4]).toLongLong(), log);
    else if (mode == "whole-process" && argc >= 5)
        status = WholeProcessShot(desktop, program, out, QString(argv[4]).toLongLong(), log);
    else if (mode == "residency" && argc >= 5)
        status = AddressWindowShot(desktop, program, out, QString(argv[4]).toLongLong(), log,
                                   "residency");
    else if (mode == "kernel-lists" && argc >= 5)
        status = AddressWindowShot(desktop, program, out, QString(argv[4]).toLongLong(), log,
                                   "lists", true);
    else if (mode == "regions-window" && argc >= 5)
        status = RegionsWindowShot(desktop, program, out, QString(argv[4]).toLongLong(), log);
    else if (mode == "processes-window" && argc >= 5)
        status = ProcessesWindowShot(desktop, program, out, QString(argv[4]).toLongLong(), log);
    else if (mode == "symbols" && argc >= 5)
        status = SymbolsShot(desktop, program, out, QString(argv[4]).toLongLong(), log);
    else if (mode == "narrowing" && argc >= 5)
        status = NarrowingShot(desktop, program, out, QString(argv[4]), log);
    else if (mode == "find" && argc >= 5)
        status = FindShot(desktop, program, out, QString(argv[4]).toLongLong(), log);
    else
        status = Fail("unknown mode " + mode);
    if (status == 0)
        QFile::remove(log);
    else if (QFile::exists(log))
        std::fprintf(stderr, "memscape_screenshot: the program's output is in %s\n",
                     log.toLocal8Bit().constData());
    return status;
}
