// Page inspection on the helper program: the dump, the indicators, the frame,
// and the information box of a right click.
#include <cstdio>
#include <string>

#include <QMessageBox>
#include <QTimer>

#include "main_dialog_fixture.h"
#include "platform/ui/win_app.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

// Starts a real helper process, picks it in the main dialog's tree, and then works the map with
// mouse events as a user would. What comes back is read from the list, the indicators, the
// dialog's pixels and the message box, and compared with values worked out from the helper's known
// memory. A page must be shown before its cell is clicked or sampled, because a cell's point holds
// only for the view it was computed in.
constexpr DWORD kReadWrite = 0x10000000;
constexpr DWORD kNoAccess = 0x10020000;
constexpr DWORD kReadOnlyFile = 0x10030000;
constexpr DWORD kLastPage = 0xFFFFF000;

// Eight lower-case digits with leading zeros, the form of the dump's address labels: 0x10003020
// gives "0x10003020".
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

class Inspection : public MainDialogFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
        Open();
        // The pages are inspected in the lowest 4 GB window, where their cells are pages.
        ASSERT_TRUE(SelectProcessInLowestWindow(static_cast<unsigned>(helper.Pid())));
        ASSERT_NE(dialog->Shown().process, -1);
    }

    // ShowPage comes first: the cell's point depends on the zoom and centre it sets.
    void ClickPage(DWORD address) {
        ShowPage(address);
        ui_test::Click(*dialog, PageCellPoint(address));
    }

    // The text of the box a right click at point opens, or nothing when none opens.
    std::string RightClickBox(QPoint point) {
        std::string text;
        // The watch starts before the click, since a modal box can keep the mouse event from
        // returning until something closes it. The timer reads the text and caption first, then
        // closes the box.
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QMessageBox* box = ui_test::OpenMessageBox()) {
                text = ui_test::MessageBoxText(box);
                title = box->windowTitle().toStdString();
                ui_test::CloseMessageBox(box);
            }
        });
        watch.start();
        ui_test::Press(*dialog, point, Qt::RightButton);
        ui_test::Release(*dialog, point, Qt::RightButton);
        ui_test::ProcessEvents();
        return text;
    }

    // A member of the derived class, so it is destroyed before the base destructor takes the
    // dialog down.
    HelperProcess helper;
    // The caption of the last box that RightClickBox closed; a call that opens no box leaves it
    // unchanged.
    std::string title;
};

TEST_F(Inspection, DumpOfTheReadWriteRegion) {
    const DWORD page = kReadWrite + 0x3000;
    ClickPage(page);
    const auto labels = ListColumn(0);
    const auto hex = ListColumn(1);
    const auto chars = ListColumn(2);
    // 256 rows of 16 bytes make one page of 4096. The assertion stops the test before the loop
    // could index past the end.
    ASSERT_EQ(labels.size(), 256u);
    for (int row = 0; row < 256; ++row) {
        EXPECT_EQ(labels[row], Hex(page + 16 * row)) << row;
        std::string expectedHex;
        std::string expectedChars;
        for (int i = 0; i < 16; ++i) {
            const unsigned char byte = HelperByte(0, 0x3000 + 16 * row + i);
            char two[4];
            // Two digits, a space and the terminator fill the four chars. The space after the last
            // byte stays, so a full row is 48 characters.
            std::snprintf(two, sizeof two, "%02x ", byte);
            expectedHex += two;
            // The character whose number the byte is, as the list gives its text (UTF-8).
            expectedChars += QString(QChar(byte == 0 ? ' ' : byte)).toStdString();
        }
        EXPECT_EQ(hex[row], expectedHex) << row;
        EXPECT_EQ(chars[row], expectedChars) << row;
    }
    // Row 2 begins with the marked group 41 42 00 43.
    EXPECT_EQ(hex[2].substr(0, 12), "41 42 00 43 ");
    // A zero byte shows as a space. These four characters are ASCII, so four bytes of UTF-8 cover
    // them.
    EXPECT_EQ(chars[2].substr(0, 4), "AB C");
    EXPECT_EQ(Indicators(),
              static_cast<PageFlags>(PF_CAN_READ | PF_CAN_WRITE | PF_COMMITTED | PF_PRIVATE));
}

TEST_F(Inspection, PageThatCannotBeReadIsAllQuestionMarksBelowTheReason) {
    ClickPage(kNoAccess);
    std::size_t above = 0;
    EXPECT_EQ(NoteAboveDump(&above),
              "Reading refused: the page is mapped PROT_NONE (---p): the process itself "
              "cannot read it.");
    EXPECT_GE(above, 1u);
    const auto labels = ListColumn(0);
    const auto hex = ListColumn(1);
    const auto chars = ListColumn(2);
    ASSERT_EQ(hex.size(), 256u + above);
    for (std::size_t row = 0; row < 256; ++row) {
        EXPECT_EQ(labels[above + row], Hex(kNoAccess + 16 * static_cast<DWORD>(row))) << row;
        EXPECT_EQ(hex[above + row], "?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ") << row;
        EXPECT_EQ(chars[above + row], " ?  ?  ?  ?  ?  ?  ?  ?  ?  ?  ?  ?  ?  ?  ?  ? ") << row;
    }
    EXPECT_EQ(Indicators(), static_cast<PageFlags>(PF_RESERVED | PF_PRIVATE));
}

TEST_F(Inspection, SelectionFrameMovesWithTheClick) {
    constexpr unsigned kYellow = 0xFFFF00;
    const DWORD first = kReadWrite + 0x1000;
    // The page to the right of first: they stand in columns 2 and 1 of the same row. The search
    // below goes left, so it cannot meet second's frame when it starts from first.
    const DWORD second = kReadWrite + 0x2000;
    ClickPage(first);
    ShowPage(first);
    // The frame lies on the line just left of the cell's middle.
    const auto frameLeftOf = [&](DWORD address) {
        // Walks left from the cell's middle until it meets yellow or the dialog's left edge.
        QPoint point = PageCellPoint(address);
        while (PixelAt(point) != kYellow && point.x() > 0)
            point.rx() -= 1;
        return PixelAt(point) == kYellow;
    };
    EXPECT_TRUE(frameLeftOf(first));
    ClickPage(second);
    EXPECT_TRUE(frameLeftOf(second));
    // Only the view moves back; the selection stays on second, so first must have lost its frame.
    ShowPage(first);
    EXPECT_FALSE(frameLeftOf(first));
}

TEST_F(Inspection, InformationBoxOfTheImageHeaderPage) {
    ShowPage(kReadOnlyFile);
    SettledReadOut(kReadOnlyFile);
    const std::string text = RightClickBox(PageCellPoint(kReadOnlyFile));
    // The helper removes its file once it has mapped it: the box's last line says so.
    std::string file = dialog->Document().Scan().MappingName(kReadOnlyFile);
    ASSERT_TRUE(file.ends_with(" (deleted)")) << file;
    file = file.substr(file.rfind('/') + 1);
    file.resize(file.size() - std::string(" (deleted)").size());
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "0x%08x (%d) \n Access: Can Read; Cannot Write; Cannot Execute; No Copy On "
                  "Write;  \n Flags :  \n Status : Committed \n Type : Mapped \n Value : 0x4d "
                  "0x5a 0x90 0x00 \t:\t M Z \x90 ",
                  kReadOnlyFile, static_cast<int>(kReadOnlyFile));
    // The box shows each byte as the Latin-1 character of its number, and the zero
    // byte ends the text.
    EXPECT_EQ(text, QString::fromLatin1(expected).toStdString() + "\n " + file +
                        ": the file was deleted since it was mapped");
    EXPECT_EQ(title, AfxGetAppTitle());
}

TEST_F(Inspection, AddressFromTwoGigabytesUpShowsANegativeDecimal) {
    ShowPage(kLastPage);
    const std::string text = RightClickBox(PageCellPoint(kLastPage));
    // Taken as a signed 32-bit number, 0xFFFFF000 is -4096. rfind from position 0 tests only how
    // the text begins, so the rest of the box is left open.
    EXPECT_EQ(text.rfind("0xfffff000 (-4096) \n Access: Can Read; Can Write;", 0), 0u) << text;
}

TEST_F(Inspection, RightClickChangesNothingAndBackgroundShowsNoBox) {
    ClickPage(kReadWrite);
    // Taken after a left click on one page; the right click then goes to another, so a changed
    // selection would show in the dump or the indicators.
    const auto before = std::make_pair(ListColumn(1), Indicators());
    ShowPage(kReadOnlyFile);
    EXPECT_FALSE(RightClickBox(PageCellPoint(kReadOnlyFile)).empty());
    // Beside the square picture, at the whole view, no cell lies.
    dialog->m_addressMap.SetZoom(1.0f);
    // ShowPage's close view would fill the map with cells, so zoom and centre are set here
    // directly.
    dialog->m_addressMap.SetCenter(0.5f, 0.5f);
    EXPECT_EQ(RightClickBox(MapPoint(1, 1)), "");
    EXPECT_EQ(before, std::make_pair(ListColumn(1), Indicators()));
}

} // namespace
