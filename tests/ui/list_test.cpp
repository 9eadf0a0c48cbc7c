// The list view in report view: columns, rows, texts kept byte for byte, one
// character on screen per byte, and the messages without a bound object.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include "platform/ui/font.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// Checks a list control in report view from both sides: through the list's calls and messages, and
// through the Qt tree view and model that show it. Before each test the fixture makes a parent
// window and a list with three columns. The stored text and the shown text are separate things:
// GetItemText returns the bytes that were given, while Shown reads the model's display text with
// its substitutes. Tests about widths set a font by message and then measure with the view's own
// font.
constexpr RECT kTopRect{100, 100, 1000, 400};
// 880 wide, so the three columns of 100, 400 and 300 fit without scrolling sideways.
constexpr RECT kListRect{10, 10, 890, 290};

class List : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::CreateTopLevel(parent, kTopRect);
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT |
                                    LVS_NOLABELWRAP,
                                kListRect, &parent, 1009));
        // The return value is the column's index; later tests address the columns as 0, 1 and 2.
        ASSERT_EQ(list.InsertColumn(0, "Address", LVCFMT_LEFT, 100), 0);
        ASSERT_EQ(list.InsertColumn(1, "Hex Bytes", LVCFMT_LEFT, 400), 1);
        ASSERT_EQ(list.InsertColumn(2, "ASCII Bytes", LVCFMT_LEFT, 300), 2);
    }
    QTreeView* View() { return dynamic_cast<QTreeView*>(ui_test::WidgetOf(list)); }
    // Takes the display role, so the result is what a cell draws after substitution and not the
    // bytes that were set.
    QString Shown(int row, int column) {
        QAbstractItemModel* model = View()->model();
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }

    CWnd parent;
    // Declared after parent and so destroyed before it, while the parent window still exists.
    CListCtrl list;
};

TEST_F(List, ColumnsHaveTheirHeadingsAndWidthsLeftAligned) {
    QAbstractItemModel* model = View()->model();
    const char* headings[] = {"Address", "Hex Bytes", "ASCII Bytes"};
    const int widths[] = {100, 400, 300};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
        EXPECT_EQ(list.GetColumnWidth(column), widths[column]);
        EXPECT_EQ(View()->header()->sectionSize(column), widths[column]);
        const auto alignment =
            model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_TRUE(alignment & Qt::AlignLeft);
    }
    EXPECT_FALSE(View()->isHeaderHidden());
    // Column 3 is one past the last, and its width reads as 0.
    EXPECT_EQ(list.GetColumnWidth(3), 0);
}

TEST_F(List, RowsKeepEveryByteTheyWereGiven) {
    std::string all;
    // Starts at 1 because a zero byte would end the C string. Many of these bytes are not valid
    // UTF-8, so the list can only return them unchanged if it keeps the bytes and not a decoded
    // text.
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    ASSERT_EQ(list.InsertItem(0, "0x7ffdf000"), 0);
    ASSERT_TRUE(list.SetItemText(0, 1, "41 42 00 43 "));
    ASSERT_TRUE(list.SetItemText(0, 2, all.c_str()));
    EXPECT_EQ(std::string(list.GetItemText(0, 0)), "0x7ffdf000");
    EXPECT_EQ(std::string(list.GetItemText(0, 1)), "41 42 00 43 ");
    EXPECT_EQ(std::string(list.GetItemText(0, 2)), all);

    // Rows go where they are asked to, or at the end.
    EXPECT_EQ(list.InsertItem(0, "first"), 0);
    // With two rows present, 99 lies past the end; the row is appended and the result tells its
    // real index, 2.
    EXPECT_EQ(list.InsertItem(99, "last"), 2);
    EXPECT_EQ(list.GetItemCount(), 3);
    // Inserting at 0 moved the older row from 0 to 1 together with its text.
    EXPECT_EQ(std::string(list.GetItemText(1, 0)), "0x7ffdf000");
    EXPECT_EQ(std::string(list.GetItemText(2, 1)), "");

    // Cells that do not exist are refused and read as empty.
    EXPECT_FALSE(list.SetItemText(3, 0, "x"));
    // Columns run from 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(list.SetItemText(0, 3, "x"));
    EXPECT_EQ(std::string(list.GetItemText(7, 0)), "");

    ASSERT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(std::string(list.GetItemText(0, 0)), "");
}

// The characters of the codes 1 to 255, in the system's encoding of texts (UTF-8).
std::string CodesOneTo255() {
    // In UTF-8 the codes from 128 up take two bytes each: 127 + 2 * 128 = 383 bytes for 255
    // characters. A count of what is shown therefore tells characters from bytes.
    return QString::fromUcs4([] {
               std::u32string codes;
               for (char32_t code = 1; code < 256; ++code)
                   codes += code;
               return codes;
           }()
                                 .c_str())
        .toStdString();
}

// Texts are in the system's encoding; each character shows as one, those without a glyph
// (control codes, the soft hyphen) as a middle dot, and a byte that does not decode by its
// number.
TEST_F(List, EachCharacterShowsAsOne) {
    struct Case {
        unsigned char byte;
        char16_t shown;
    };
    // The codes sit on both sides of each border: 0x1F and the space, '~' and 0x7F, 0x9F and 0xA0.
    const Case cases[] = {
        {'A', u'A'},       {' ', u' '},       {'~', u'~'},       {0x01, u'\u00B7'},
        {'\t', u'\u00B7'}, {'\n', u'\u00B7'}, {'\r', u'\u00B7'}, {0x1F, u'\u00B7'},
        {0x7F, u'\u00B7'}, {0x80, u'\u00B7'}, {0x90, u'\u00B7'}, {0x9F, u'\u00B7'},
        {0xA0, u'\u00A0'}, {0xAD, u'\u00B7'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    list.InsertItem(0, "0x00000000");
    for (const Case& c : cases) {
        // The code is taken as a character and then encoded, so 0xE9 is stored as the two bytes C3
        // A9. The brackets show that nothing beside it is swallowed or added.
        const std::string text = "[" + QString(QChar(c.byte)).toStdString() + "]";
        list.SetItemText(0, 2, text.c_str());
        EXPECT_EQ(Shown(0, 2), QString(u'[') + QChar(c.shown) + u']') << int{c.byte};
    }
    // A lone E9 announces a longer sequence, but "]" cannot continue it. The byte shows as the
    // four characters \xe9 and the bracket has to survive.
    list.SetItemText(0, 2, "[\xe9]");
    EXPECT_EQ(Shown(0, 2), QString("[\\xe9]"));
}

TEST_F(List, RowsStayAlignedInTheFixedPitchFont) {
    // No face name is given, so the fixed-pitch request alone has to lead to a suitable font.
    HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, nullptr);
    ASSERT_NE(font, nullptr);
    ::SendMessageA(list.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const std::string all = CodesOneTo255();
    std::string plain(255, 'M');
    list.InsertItem(0, all.c_str());
    list.InsertItem(1, plain.c_str());
    const QFontMetrics metrics(View()->font());
    // 255 and not 383: one shown character for each code.
    EXPECT_EQ(Shown(0, 0).size(), 255);
    // Equal only if each substitute is as wide as an ordinary letter; otherwise rows with control
    // codes would drift out of line.
    EXPECT_EQ(metrics.horizontalAdvance(Shown(0, 0)), metrics.horizontalAdvance(Shown(1, 0)));
    DeleteFont(font);
}

// A dump's row in the fixed-pitch font of the dump is drawn whole in its column, not cut
// short with an ellipsis: each of its 16 bytes stays on screen.
TEST_F(List, ADumpRowFitsItsColumnInTheFixedPitchFont) {
    HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, nullptr);
    ASSERT_NE(font, nullptr);
    ::SendMessageA(list.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    list.InsertItem(0, "0x10005000");
    // 16 bytes of three characters make 48, so a column of 400 leaves about 8 pixels for each,
    // margins included.
    list.SetItemText(0, 1, "00 07 0e 15 1c 23 2a 31 38 3f 46 4d 54 5b 62 69 ");
    list.SetItemText(0, 2, "MMMMMMMMMMMMMMMM");
    const QFontMetrics metrics(View()->font());
    // The margin Qt's item views keep on each side of a cell's text.
    const int margin =
        View()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View()) + 1;
    for (int column = 0; column < 3; ++column) {
        const QString text = Shown(0, column);
        // The margin counts twice, as it is kept on both sides; a wider text would be cut with an
        // ellipsis.
        EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, list.GetColumnWidth(column))
            << text.toStdString();
    }
    EXPECT_LE(metrics.height(), 16);
    DeleteFont(font);
}

TEST_F(List, StringWidthIsWhatACellDrawsInTheListsFont) {
    HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, nullptr);
    ASSERT_NE(font, nullptr);
    ::SendMessageA(list.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const QFontMetrics metrics(View()->font());
    EXPECT_EQ(list.GetStringWidth(""), 0);
    EXPECT_EQ(list.GetStringWidth("Reading refused"),
              metrics.horizontalAdvance(QStringLiteral("Reading refused")));
    // A control byte is drawn as its one substitute, as in a cell.
    EXPECT_EQ(list.GetStringWidth("a\tb"), metrics.horizontalAdvance(QStringLiteral("axb")));
    // A null text is measured as 0 wide.
    EXPECT_EQ(::SendMessageA(list.m_hWnd, LVM_GETSTRINGWIDTH, 0, 0), 0);
    DeleteFont(font);
}

TEST_F(List, MessagesReachAnUnboundList) {
    // Made by class name with no CListCtrl attached, so the messages alone have to do the work.
    HWND bare = CreateWindowExA(0, "SysListView32", "List1", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0,
                                0, 200, 100, parent.m_hWnd, 1010, nullptr);
    ASSERT_NE(bare, nullptr);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<LPSTR>("Address");
    column.cx = 77;
    EXPECT_EQ(::SendMessageA(bare, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)), 0);
    EXPECT_EQ(::SendMessageA(bare, LVM_GETCOLUMNWIDTH, 0, 0), 77);
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<LPSTR>("row");
    item.lParam = 9;
    EXPECT_EQ(::SendMessageA(bare, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(::SendMessageA(bare, LVM_GETITEMCOUNT, 0, 0), 1);
    char text[8] = {};
    LVITEMA read{};
    read.mask = LVIF_TEXT | LVIF_PARAM;
    read.pszText = text;
    // The size counts the closing zero, so "row" comes back as "ro".
    read.cchTextMax = 3;
    EXPECT_TRUE(::SendMessageA(bare, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_STREQ(text, "ro");
    // The value stored with the row comes back because both masks name LVIF_PARAM.
    EXPECT_EQ(read.lParam, 9);
    EXPECT_TRUE(::SendMessageA(bare, LVM_ENSUREVISIBLE, 0, FALSE));
    EXPECT_TRUE(::SendMessageA(bare, LVM_DELETEITEM, 0, 0));
    EXPECT_EQ(::SendMessageA(bare, LVM_GETITEMCOUNT, 0, 0), 0);
}

} // namespace
