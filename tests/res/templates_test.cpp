// The dialog templates, the menu, the string table and the version block.
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/window_styles.h"
#include "res/resource_ids.h"
#include "tests/res/table_lookup.h"

namespace {

// Compares the program's resource table with literal expectations: the extents, ids, positions,
// styles and texts written here must match what MemscapeResources returns. The tests reach a
// template through FindDialog and walk its rows with ItemsOf or by index, so a row's place in the
// template is itself under test. IsPicture and IsTextStatic divide the statics between the logo
// test and the text-fit test. WrappedLines supplies the line estimate that the text-fit test holds
// against a control's height. Moving, resizing or renumbering a listed row means changing its
// expectation here too.
constexpr int kOk = 1;

bool IsPicture(const DialogItemTemplate& item) {
    // Static types are numbers and not separate flags, so the type bits are cut out and compared
    // whole; testing with a bare & would also match other types. The class has to agree as well,
    // because the same low bits mean something else in a button or a list.
    return (item.style & SS_TYPEMASK) == SS_BITMAP && std::strcmp(item.className, "Static") == 0;
}

bool IsTextStatic(const DialogItemTemplate& item) {
    // Everything that is not a bitmap counts as text, so a static of an icon or frame type would
    // land here too and be required to carry a text.
    return std::strcmp(item.className, "Static") == 0 && !IsPicture(item);
}

TEST(ResourceTable, FindsEveryResourceByNumber) {
    const ResourceTable& table = MemscapeResources();
    EXPECT_EQ(&table, &MemscapeResources());

    struct DialogCase {
        UINT id;
        short cx, cy;
        std::size_t itemCount;
    };
    for (const DialogCase& c :
         {DialogCase{IDD_ABOUTBOX, 288, 205, 10}, DialogCase{IDD_MEMSCAPE_DIALOG, 600, 501, 28},
          DialogCase{IDD_USAGE, 520, 303, 20}, DialogCase{IDD_FIND, 394, 370, 54}}) {
        SCOPED_TRACE(c.id);
        const DialogTemplate* dialog = FindDialog(c.id);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cx, c.cx);
        EXPECT_EQ(dialog->cy, c.cy);
        EXPECT_EQ(dialog->itemCount, c.itemCount);
        EXPECT_STREQ(dialog->fontFace, "MS Sans Serif");
        EXPECT_EQ(dialog->pointSize, 8);
        EXPECT_TRUE(dialog->style & DS_SETFONT);
    }
    EXPECT_EQ(FindDialog(101), nullptr);

    for (UINT id : {IDB_ZOOM_IN, IDB_ZOOM_OUT, IDB_PAN_RIGHT, IDB_PAN_UP, IDB_PAN_LEFT,
                    IDB_PAN_DOWN, IDB_LOGO}) {
        const FileResource* file = FindFile(RT_BITMAP, id);
        ASSERT_NE(file, nullptr) << id;
        EXPECT_GT(file->size, 0u);
    }
    ASSERT_NE(FindFile(RT_GROUP_ICON, IDR_MAINFRAME), nullptr);
    EXPECT_EQ(FindFile(RT_BITMAP, IDR_MAINFRAME), nullptr);

    ASSERT_EQ(table.stringCount, 1u);
    EXPECT_EQ(table.strings[0].id, IDS_ABOUTBOX);
    EXPECT_STREQ(table.strings[0].text, "&About Memscape...");
}

TEST(ResourceTable, MenuBarHoldsTheHelpMenu) {
    const ResourceTable& table = MemscapeResources();
    ASSERT_EQ(table.menuCount, 1u);
    const MenuTemplate& menu = table.menus[0];
    EXPECT_EQ(menu.id, IDR_MAIN_MENU);
    // The dialog refers to its menu by number, so both sides have to carry the same one.
    EXPECT_EQ(FindDialog(IDD_MEMSCAPE_DIALOG)->menuId, IDR_MAIN_MENU);
    ASSERT_EQ(menu.itemCount, 1u);
    const MenuItemTemplate& help = menu.items[0];
    // Compares the whole value, so an additional flag such as a greyed state fails as well.
    EXPECT_EQ(help.flags, MF_POPUP);
    EXPECT_STREQ(help.text, "&Help");
    ASSERT_EQ(help.itemCount, 2u);
    EXPECT_STREQ(help.items[0].text, "Usage");
    EXPECT_EQ(help.items[0].id, ID_HELP_USAGE);
    EXPECT_STREQ(help.items[1].text, "About");
    EXPECT_EQ(help.items[1].id, ID_HELP_ABOUT);
}

TEST(ResourceTable, VersionBlockNamesVersionZeroPointOne) {
    const VersionResource* version = MemscapeResources().version;
    ASSERT_NE(version, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(version->fileVersion[i], i == 1 ? 1 : 0);
        EXPECT_EQ(version->productVersion[i], i == 1 ? 1 : 0);
    }
    EXPECT_EQ(version->fileFlags, VS_FF_SPECIALBUILD);
    EXPECT_STREQ(version->translation, "040904b0");
    std::set<std::string> keys;
    for (const VersionString& entry : std::span(version->strings, version->stringCount)) {
        // insert reports in second whether the key was new, so a key listed twice fails with its
        // name.
        EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
        ASSERT_NE(entry.value, nullptr) << entry.key;
        if (std::strcmp(entry.key, "FileVersion") == 0 ||
            std::strcmp(entry.key, "ProductVersion") == 0) {
            EXPECT_STREQ(entry.value, "0, 1, 0, 0");
        }
    }
    // Checks presence only: an additional key in the block passes, a lost one fails.
    for (const char* key : {"Comments", "CompanyName", "FileDescription", "FileVersion",
                            "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
                            "PrivateBuild", "ProductName", "ProductVersion", "SpecialBuild"})
        EXPECT_TRUE(keys.count(key)) << key;
}

// Rows whose place in the template, number or kind the program relies on.
struct RowCase {
    UINT dialog;
    std::size_t index; // 0-based template position
    const char* className;
    // -1 stands for a row without a number of its own; several rows may carry it, so only the
    // index tells them apart.
    int id;
    short x, y, cx, cy;
};

TEST(DialogTemplates, KeyRowsSitWhereTheDialogsExpectThem) {
    const RowCase rows[] = {
        {IDD_MEMSCAPE_DIALOG, 0, "Static", IDC_MAP, 5, 5, 385, 262},
        {IDD_MEMSCAPE_DIALOG, 1, "SysListView32", IDC_CONTENTS_LIST, 15, 395, 569, 100},
        {IDD_MEMSCAPE_DIALOG, 2, "Button", IDC_CAN_READ, 424, 149, 59, 13},
        {IDD_MEMSCAPE_DIALOG, 8, "Button", IDC_COMMITTED, 508, 178, 59, 13},
        {IDD_MEMSCAPE_DIALOG, 10, "Button", IDC_RESERVED, 508, 149, 59, 13},
        {IDD_MEMSCAPE_DIALOG, 13, "Button", IDC_PRIVATE, 508, 244, 59, 13},
        {IDD_MEMSCAPE_DIALOG, 18, "Button", -1, 413, 126, 165, 143},
        {IDD_MEMSCAPE_DIALOG, 19, "SysTreeView32", IDC_PROCESS_TREE, 15, 280, 569, 100},
        {IDD_MEMSCAPE_DIALOG, 22, "Button", IDC_ZOOM_IN, 448, 48, 48, 40},
        {IDD_MEMSCAPE_DIALOG, 25, "Button", IDC_PAN_LEFT, 401, 48, 46, 40},
        {IDD_MEMSCAPE_DIALOG, 26, "Button", IDC_PAN_DOWN, 472, 88, 46, 38},
        {IDD_MEMSCAPE_DIALOG, 27, "Button", IDC_PAN_UP, 471, 8, 48, 40},
        {IDD_ABOUTBOX, 0, "Static", -1, 56, 8, 152, 8},
        {IDD_ABOUTBOX, 2, "Button", kOk, 0, 184, 280, 14},
        {IDD_ABOUTBOX, 3, "Static", -1, 8, 8, 46, 42},
        {IDD_ABOUTBOX, 8, "Static", -1, 32, 152, 240, 16},
        {IDD_USAGE, 0, "Button", kOk, 456, 289, 50, 14},
        {IDD_USAGE, 1, "Static", -1, 8, 8, 46, 42},
        {IDD_USAGE, 8, "msctls_trackbar32", IDC_USAGE_DIVIDER, 256, 0, 8, 296},
        {IDD_USAGE, 11, "Static", -1, 272, 208, 240, 16},
        {IDD_USAGE, 19, "Static", -1, 272, 228, 240, 48},
    };
    for (const RowCase& row : rows) {
        SCOPED_TRACE(testing::Message() << "dialog " << row.dialog << " row " << row.index);
        const DialogTemplate* dialog = FindDialog(row.dialog);
        ASSERT_NE(dialog, nullptr);
        ASSERT_LT(row.index, dialog->itemCount);
        const DialogItemTemplate& item = dialog->items[row.index];
        EXPECT_STREQ(item.className, row.className);
        EXPECT_EQ(item.id, row.id);
        EXPECT_EQ(item.x, row.x);
        EXPECT_EQ(item.y, row.y);
        EXPECT_EQ(item.cx, row.cx);
        EXPECT_EQ(item.cy, row.cy);
    }
    EXPECT_STREQ(FindDialog(IDD_ABOUTBOX)->items[0].text, "Memscape Version 0.1");
}

TEST(DialogTemplates, EveryControlIdIsUniqueWithinItsDialog) {
    for (UINT id : {IDD_ABOUTBOX, IDD_MEMSCAPE_DIALOG, IDD_USAGE, IDD_FIND}) {
        // A new set for each dialog, because a number may recur across dialogs: 1 is the OK button
        // in both the about box and the usage dialog.
        std::set<int> seen;
        for (const DialogItemTemplate& item : ItemsOf(*FindDialog(id))) {
            EXPECT_TRUE(item.style & WS_CHILD);
            EXPECT_TRUE(item.style & WS_VISIBLE);
            // Rows with -1 are exempt since they share it; for a real number, a lookup by id could
            // reach only one of two rows that carry it.
            if (item.id != -1) {
                EXPECT_TRUE(seen.insert(item.id).second) << "dialog " << id << " id " << item.id;
            }
        }
    }
}

// The styles that decide how the main dialog behaves, not only how it looks.
TEST(DialogTemplates, MainDialogStylesCarryItsBehaviour) {
    const std::span<const DialogItemTemplate> items = ItemsOf(*FindDialog(IDD_MEMSCAPE_DIALOG));
    // The map must stay transparent to the mouse.
    EXPECT_FALSE(items[0].style & SS_NOTIFY);
    // Twelve indicators, 1010 to 1021, that a click cannot toggle.
    std::set<int> indicators;
    for (const DialogItemTemplate& item : items) {
        // Relies on the indicator ids being consecutive: 1021 - 1010 + 1 = 12, the size the set
        // must have below. An id used twice would count once and leave the set short.
        if (item.id >= IDC_CAN_READ && item.id <= IDC_PRIVATE) {
            indicators.insert(item.id);
            // BS_CHECKBOX is 2 and BS_AUTOCHECKBOX is 3, so a plain & would accept the automatic
            // kind, which toggles itself on a click. Only the masked comparison tells them apart.
            EXPECT_EQ(item.style & BS_TYPEMASK, BS_CHECKBOX) << item.id;
            EXPECT_TRUE(item.style & BS_PUSHLIKE) << item.id;
        }
    }
    EXPECT_EQ(indicators.size(), 12u);
    for (int id :
         {IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_PAN_RIGHT, IDC_PAN_LEFT, IDC_PAN_DOWN, IDC_PAN_UP}) {
        // The style check runs only on a match, so a missing button would pass unnoticed without
        // this count.
        int found = 0;
        for (const DialogItemTemplate& item : items) {
            if (item.id == id) {
                ++found;
                EXPECT_TRUE(item.style & BS_BITMAP) << id;
            }
        }
        EXPECT_EQ(found, 1) << id;
    }
    // Row 1 is the contents list, as the row table above fixes; the report type is the one that
    // shows columns.
    EXPECT_EQ(items[1].style & LVS_TYPEMASK, LVS_REPORT);
}

TEST(DialogTemplates, HelpDialogsCloseWithTheirDefaultOkButton) {
    for (UINT id : {IDD_ABOUTBOX, IDD_USAGE}) {
        int defaults = 0;
        for (const DialogItemTemplate& item : ItemsOf(*FindDialog(id))) {
            if (std::strcmp(item.className, "Button") == 0 &&
                (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                ++defaults;
                // 1 is the number Windows gives IDOK, which the standard dialog handling takes as
                // the command to close.
                EXPECT_EQ(item.id, kOk);
                EXPECT_STREQ(item.text, "OK");
            }
        }
        EXPECT_EQ(defaults, 1) << id;
    }
    // The divider never takes the focus or any input.
    const DialogItemTemplate& divider = FindDialog(IDD_USAGE)->items[8];
    EXPECT_TRUE(divider.style & WS_DISABLED);
    // Trackbars are horizontal unless this style is set, and this one is 8 units wide and 296
    // high.
    EXPECT_TRUE(divider.style & TBS_VERT);
}

TEST(DialogTemplates, PicturesShowTheLogo) {
    for (UINT id : {IDD_ABOUTBOX, IDD_USAGE}) {
        int pictures = 0;
        for (const DialogItemTemplate& item : ItemsOf(*FindDialog(id))) {
            if (!IsPicture(item))
                continue;
            ++pictures;
            EXPECT_EQ(item.imageId, IDB_LOGO);
            // The right constant is not enough: the number must also lead to a bitmap in the
            // table, or the static would stay empty.
            EXPECT_NE(FindFile(RT_BITMAP, item.imageId), nullptr);
        }
        EXPECT_EQ(pictures, 1) << id;
    }
}

// Lines a text takes in a static of the given width, wrapped at words as a
// static control wraps it. The dialog font's average character is 4 dialog
// units wide; words, capitals and spaces run a little wider, so count 4.4.
int WrappedLines(const std::string& text, int width) {
    // The cast drops the fraction, which errs towards more lines: a width of 152 gives 34.5 and so
    // 34 characters.
    const std::size_t perLine = static_cast<std::size_t>(width / 4.4);
    int lines = 0;
    std::istringstream paragraphs(text);
    std::string paragraph;
    // Each newline ends a line, so an empty paragraph between two others still counts as one. A
    // newline at the very end adds none, and an empty text gives 0.
    while (std::getline(paragraphs, paragraph)) {
        ++lines;
        std::istringstream words(paragraph);
        std::string word;
        std::size_t used = 0;
        while (words >> word) {
            // True only for the first word of a paragraph, whose line is already counted. A word
            // longer than perLine is not split and takes one line, so the estimate is too low for
            // such a word.
            if (used == 0) {
                used = word.size();
            } else if (used + 1 + word.size() <= perLine) {
                // The 1 is the space between two words; it counts only when the word stays on the
                // same line.
                used += 1 + word.size();
            } else {
                ++lines;
                used = word.size();
            }
        }
    }
    return lines;
}

TEST(DialogTemplates, HelpTextsAreShownWholeInTheirStatics) {
    for (UINT id : {IDD_ABOUTBOX, IDD_USAGE}) {
        for (const DialogItemTemplate& item : ItemsOf(*FindDialog(id))) {
            if (!IsTextStatic(item))
                continue;
            // Must come before the copy, since building a std::string from a null pointer is
            // undefined.
            ASSERT_NE(item.text, nullptr);
            const std::string text = item.text;
            SCOPED_TRACE(testing::Message() << "dialog " << id << " static at " << item.x << ","
                                            << item.y << ": " << text);
            EXPECT_FALSE(text.empty());
            // The window layer reads these texts as Latin-1; keep them plain ASCII.
            for (unsigned char ch : text)
                EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(ch);
            // A line of text is 8 dialog units high, so a static of 16 units has room for 16 / 8 =
            // 2 lines; the integer division ignores a part of a line.
            EXPECT_LE(WrappedLines(text, item.cx), item.cy / 8);
        }
    }
}

TEST(DialogTemplates, LineCountOfTheFitEstimate) {
    // 240 units hold 54 characters a line.
    EXPECT_EQ(WrappedLines(std::string(54, 'x'), 240), 1);
    // 27 + 1 + 27 = 55 is one more than 54, so the second word moves to a new line.
    EXPECT_EQ(WrappedLines(std::string(27, 'x') + " " + std::string(27, 'x'), 240), 2);
    // Joined by a space the words would take 7 + 1 + 5 = 13 characters and fit one line; the
    // newline alone makes it two.
    EXPECT_EQ(WrappedLines("address\nmaker", 240), 2);
}

} // namespace
