// The main dialog: its tree, its list columns and button pictures, selection
// and the minimised icon.
#include <cctype>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include "main_dialog_fixture.h"
#include "platform/ui/button.h"
#include "platform/ui/commctrl.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

// Checks the main dialog over a fake table of three processes: how the tree labels them, when a
// selection loads one, and how fonts, frames and the window's size come out. SetUp installs the
// fake but does not open the dialog, so a test can still change the table before it calls Open.
// Tests speak of processes by their row in the table, 0 to 2, and count loads through the fake's
// record of opens. QueuedKeys runs the same set-up once for each key sequence.
class MainDialogTree : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        FakeProcess& four = fake.Add(4);
        four.modules = {{0x400000, "/usr/bin/four"},
                        {0x7f3a12345000, "/usr/lib/x86_64-linux-gnu/libc.so.6"},
                        {0xabcdef00, "/opt/Lib Dir/libm.so"}};
        // The ids 4, 0x1abc and 0x2f are out of order on purpose of the checks: the roots must
        // follow the table and not the ids. This process has no module list, so its label falls
        // back to a fixed text.
        fake.Add(0x1abc).modulesFail = true;
        fake.Add(0x2f).modules = {{0x10000, "/bin/one"}};
        // Runs after all three are added, so each has one free region over the lower 2 GB; a test
        // that needs mapped pages replaces it.
        for (FakeProcess& process : fake.processes)
            process.regions = {{0, 0, 0, 0x80000000u, MEM_FREE, PAGE_NOACCESS, 0}};
    }
};

TEST_F(MainDialogTree, OneRootPerProcessWithItsModulesBelow) {
    Open();
    // The first module names the root and is not repeated below it; only the later ones become
    // children. A root carries the process id, a child its module's address, with more than eight
    // digits where it needs them.
    const std::vector<TreeNode> expected = {
        {"[0x00000004]   /usr/bin/four",
         {"[0x7f3a12345000]   /usr/lib/x86_64-linux-gnu/libc.so.6",
          "[0xabcdef00]   /opt/Lib Dir/libm.so"}},
        {"[0x00001abc]   <Data Unavailable>", {}},
        {"[0x0000002f]   /bin/one", {}},
    };
    EXPECT_EQ(Tree(), expected);
    CTreeCtrl& tree = dialog->m_processTree;
    // The item data is the process's row, not its id: 0, 1 and 2 here, for ids 4, 0x1abc and 0x2f.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(tree.GetItemData(Root(p)), static_cast<DWORD_PTR>(p));
    EXPECT_EQ(tree.GetItemData(tree.GetChildItem(Root(0))), 0u);
    // Nothing is selected or opened at start.
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(Loads(), 0);
}

TEST_F(MainDialogTree, LabelLongerThanItsBufferIsCutAtTheBuffersEnd) {
    const std::string longPath = "/" + std::string(2046, 'p');
    fake.processes[2].modules[0].path = longPath;
    Open();
    const std::string root = Tree()[2].text;
    // The whole label would be 15 characters of prefix and 2047 of path, 2062 in all. What stays
    // is 1023, so 1008 characters of the path.
    EXPECT_EQ(root.size(), 1023u);
    EXPECT_EQ(root, ("[0x0000002f]   " + longPath).substr(0, 1023));
}

// Names as the system gives them: UTF-8 shows as its characters, bytes that do not decode
// by their numbers, and control characters written out, so that the label stays one line.
TEST_F(MainDialogTree, LabelsShowNamesAsTheSystemEncodesThem) {
    fake.processes[2].modules[0].path = "/opt/ziel\xc3\xb6";
    // The last byte, 0xe9, starts a UTF-8 sequence that never goes on, so it must come out as the
    // four characters \xe9, while the pair c3 b6 above decodes to one letter.
    fake.processes[0].modules[1].path = "/tmp/a\nb\tc\x01/caf\xe9";
    // An image page at address 0 gives the read-out below a mapped file to name.
    fake.processes[2].regions = {
        {0, 0, PAGE_READONLY, 0x1000, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE},
        {0x1000, 0, 0, 0x80000000u - 0x1000, MEM_FREE, PAGE_NOACCESS, 0}};
    fake.processes[2].names[{0, 0}] = "/opt/ziel\xc3\xb6";
    Open();
    // Read from the Qt widget and not through Tree(), to compare the characters on show and not
    // the bytes behind them.
    QTreeWidget* tree = qobject_cast<QTreeWidget*>(ui_test::WidgetOf(dialog->m_processTree));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->topLevelItem(2)->text(0),
              QString::fromUtf8("[0x0000002f]   /opt/ziel\xc3\xb6"));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0),
              QString::fromUtf8("[0x7f3a12345000]   /tmp/a\\nb\\tc\\x01/caf\\xe9"));
    dialog->m_processTree.SelectItem(Root(2));
    const std::string readOut = SettledReadOut(0);
    // Everything from the third line on, so the check also fails if more text follows the name.
    EXPECT_EQ(QString::fromUtf8(readOut.c_str()).section('\n', 2),
              QString::fromUtf8("/opt/ziel\xc3\xb6"));
}

TEST_F(MainDialogTree, EmptyTableStillGetsColumnsAndPictures) {
    // SetUp has filled the table, so it is emptied again before the dialog opens.
    fake.processes.clear();
    Open();
    EXPECT_EQ(dialog->m_processTree.GetCount(), 0u);
    const int widths[] = {100, 400, 300};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(dialog->m_contentsList.GetColumnWidth(column), widths[column]);
    // Counts on the button ids from IDC_ZOOM_IN to IDC_PAN_UP being consecutive.
    for (int id = IDC_ZOOM_IN; id <= IDC_PAN_UP; ++id)
        EXPECT_NE(dialog->GetDlgItem(id)->SendMessage(BM_GETIMAGE, IMAGE_BITMAP), 0) << id;
}

TEST_F(MainDialogTree, ChoosingAModuleLoadsItsProcessOnce) {
    Open();
    CTreeCtrl& tree = dialog->m_processTree;
    HTREEITEM libc = tree.GetChildItem(Root(0));
    ASSERT_NE(libc, nullptr);

    // The map shows no process at first, so the first choice always loads.
    tree.SelectItem(libc);
    // Choosing a child shows the process it belongs to, here row 0.
    EXPECT_EQ(dialog->Shown().process, 0);
    EXPECT_EQ(Loads(), 1);

    // The same process again, by its root or another module, loads nothing.
    tree.SelectItem(Root(0));
    tree.SelectItem(tree.GetNextSiblingItem(libc));
    EXPECT_EQ(Loads(), 1);

    tree.SelectItem(Root(2));
    EXPECT_EQ(dialog->Shown().process, 2);
    EXPECT_EQ(Loads(), 2);
}

// Each key is handled before the next is sent, so every stop loads: rows 0, 1, 2 and 1 again make
// four. Going back to row 1 loads it anew, since only the process on show is spared. The roots are
// closed, so Down moves from root to root and not into the modules.
TEST_F(MainDialogTree, KeyboardLoadsEachNewlyReachedProcess) {
    Open();
    dialog->m_processTree.SetFocus();
    ui_test::Key(*dialog, Qt::Key_Down);
    EXPECT_EQ(dialog->Shown().process, 0);
    ui_test::Key(*dialog, Qt::Key_Down);
    EXPECT_EQ(dialog->Shown().process, 1);
    ui_test::Key(*dialog, Qt::Key_Down);
    EXPECT_EQ(dialog->Shown().process, 2);
    ui_test::Key(*dialog, Qt::Key_Up);
    EXPECT_EQ(dialog->Shown().process, 1);
    EXPECT_EQ(Loads(), 4);
}

struct QueuedKeysCase {
    const char* name;
    std::vector<Qt::Key> keys;
    // The row on show once all the keys are handled, which also decides how many loads the test
    // expects.
    LONG shown;
};

// The map shows process 0 when the keys come; the tree has three processes.
const QueuedKeysCase kQueuedKeysCases[] = {
    {"down twice", {Qt::Key_Down, Qt::Key_Down}, 2},
    {"down and back", {Qt::Key_Down, Qt::Key_Up}, 0},
    {"down, back and down", {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}, 1},
    {"past the end", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 2},
};

class QueuedKeys : public MainDialogTree, public ::testing::WithParamInterface<QueuedKeysCase> {};

TEST_P(QueuedKeys, LoadOnlyWhereTheSelectionStops) {
    const QueuedKeysCase& c = GetParam();
    Open();
    dialog->m_processTree.SetFocus();
    ui_test::Key(*dialog, Qt::Key_Down);
    ASSERT_EQ(dialog->Shown().process, 0);
    ASSERT_EQ(Loads(), 1);
    // All the keys are waiting before the first is handled; sent one by one, each would load its
    // process as in the test above.
    ui_test::QueueKeys(*dialog, c.keys);
    ASSERT_TRUE(ui_test::ProcessQueuedInput());
    EXPECT_EQ(dialog->Shown().process, c.shown);
    // One load came from the first Down. "down, back and down" stops at row 1 and adds one, where
    // loading at each step would add three; "down and back" ends on row 0, already on show, and
    // adds none.
    EXPECT_EQ(Loads(), c.shown != 0 ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Picks, QueuedKeys, ::testing::ValuesIn(kQueuedKeysCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: "down, back and down" becomes "down__back_and_down". The
                             // cast is needed because isalnum is undefined for negative values.
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(MainDialogTree, FixedPitchFontGoesToTheTreeAndTheListOnly) {
    Open();
    const auto font = static_cast<HFONT>(dialog->m_fixedFont);
    // Without this, the comparisons below could pass with null on both sides.
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(dialog->m_processTree.SendMessage(WM_GETFONT)), font);
    EXPECT_EQ(reinterpret_cast<HFONT>(dialog->m_contentsList.SendMessage(WM_GETFONT)), font);
    EXPECT_NE(reinterpret_cast<HFONT>(dialog->GetDlgItem(IDC_CAN_READ)->SendMessage(WM_GETFONT)),
              font);
}

} // namespace

namespace {

// Each inner group box's frame runs through the middle of its title, above the indicators
// it holds: the first frame row, seen down a column just inside the frame's right edge,
// lies above every control within the box.
TEST_F(MainDialogTree, GroupFramesRunAboveTheirFirstIndicators) {
    Open();
    QWidget* top = ui_test::WidgetOf(*dialog);
    const QImage picture = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int checked = 0;
    for (QGroupBox* group : top->findChildren<QGroupBox*>()) {
        const QRect box = group->geometry();
        // The box's top row serves as the background: the frame starts lower, at the middle of the
        // title, and the column is near the right edge, away from the title's text.
        const QRgb background = picture.pixel(box.right() - 3, box.top());
        int line = -1;
        for (int y = box.top(); y <= box.bottom() && line < 0; ++y) {
            if (picture.pixel(box.right() - 3, y) != background)
                line = y;
        }
        ASSERT_GE(line, 0) << group->title().toStdString();
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
            // Only visible buttons that lie wholly within the box are compared. Both rectangles
            // are in their parents' coordinates, so the test needs the group and the button to
            // share the window as parent.
            if (button->isVisible() && box.contains(button->geometry()) &&
                static_cast<QWidget*>(button) != group) {
                EXPECT_LT(line, button->geometry().top()) << group->title().toStdString();
                ++checked;
            }
        }
    }
    // Guards against a pass without comparisons, as when no button is found inside a box.
    EXPECT_GE(checked, 12);
}

} // namespace

namespace {

// The template has no sizing border: the window tells the window manager one size, its
// template's, as the help boxes do, and refuses any other.
TEST_F(MainDialogTree, TheWindowKeepsTheSizeOfItsTemplate) {
    Open();
    QWidget* window = ui_test::WidgetOf(*dialog);
    const QSize size = window->size();
    // The native window exists only once the widget has been created on the platform, which
    // showing it in Open brings about.
    ASSERT_NE(window->windowHandle(), nullptr);
    // Equal minimum and maximum are how a fixed size reaches the window manager; the resize after
    // them checks that a request from the program is held to it too.
    EXPECT_EQ(window->windowHandle()->minimumSize(), size);
    EXPECT_EQ(window->windowHandle()->maximumSize(), size);
    window->resize(32767, 32767);
    EXPECT_EQ(window->size(), size);
    CRect client;
    dialog->GetClientRect(&client);
    // The template's size is in dialog units, which depend on the font, so 600 by 501 is turned
    // into pixels before it is compared.
    EXPECT_EQ(client.Width(), dialog->GetDialogUnits().ToPixelsX(600));
    EXPECT_EQ(client.Height(), dialog->GetDialogUnits().ToPixelsY(501));
}

} // namespace
