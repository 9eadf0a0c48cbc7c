// Opening the main dialog and reading back what it shows.
#include "main_dialog_fixture.h"

#include <QTest>

#include <cstdio>

#include <QMessageBox>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/button.h"
#include "platform/ui/commctrl.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

// Drives the main dialog for the tests and reads back its tree, list, indicators and pixels. A
// test fills the fake and calls UseFake before Open, and everything that reads or drives the
// dialog needs Open to have succeeded. Selecting a tree item is what loads a process into the map.
// For the map, ShowPage sets the view first, then PageCellPoint turns an address into a picture
// point and MapPoint carries that to dialog client coordinates; a point taken before the view
// changes is stale afterwards.
void PrintTo(const TreeNode& node, std::ostream* out) {
    *out << '"' << node.text << "\" with " << node.children.size() << " children";
    for (const std::string& child : node.children)
        *out << "\n    \"" << child << '"';
}

// The dialog goes here and not with the members: m_installed is declared last and so destroyed
// first, which would leave a living dialog without the fake's services. The handle is checked
// because creation may have failed or a test may have destroyed the window already.
MainDialogFixture::~MainDialogFixture() {
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr)
        dialog->DestroyWindow();
    dialog.reset();
    ui_test::ProcessEvents();
}

void MainDialogFixture::Open() {
    dialog = std::make_unique<CMainDialog>();
    // A failed assertion returns from Open only: the caller runs on with a dialog object that has
    // no window.
    ASSERT_TRUE(dialog->Create(IDD_MEMSCAPE_DIALOG));
    dialog->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
}

std::vector<TreeNode> MainDialogFixture::Tree() {
    std::vector<TreeNode> nodes;
    CTreeCtrl& tree = dialog->m_processTree;
    for (HTREEITEM root = tree.GetRootItem(); root != nullptr;
         root = tree.GetNextSiblingItem(root)) {
        TreeNode node{std::string(tree.GetItemText(root)), {}};
        for (HTREEITEM child = tree.GetChildItem(root); child != nullptr;
             child = tree.GetNextSiblingItem(child))
            node.children.emplace_back(tree.GetItemText(child));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool MainDialogFixture::SelectProcessById(DWORD processId) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[0x%08x]", static_cast<unsigned>(processId));
    CTreeCtrl& tree = dialog->m_processTree;
    for (HTREEITEM root = tree.GetRootItem(); root != nullptr;
         root = tree.GetNextSiblingItem(root)) {
        // Only a match at position 0 counts. Process 42 gives "[0x0000002a]", and the closing
        // bracket makes the whole id match.
        if (std::string(tree.GetItemText(root)).rfind(prefix, 0) == 0) {
            tree.SelectItem(root);
            return true;
        }
    }
    return false;
}

bool MainDialogFixture::SelectProcessInLowestWindow(DWORD processId) {
    CProcessTable& table = dialog->m_processTable;
    const LONG row = table.FindProcessRow(processId);
    if (row < 0)
        return false;
    // The window is set before the selection, since the selection loads the process and takes the
    // window from here.
    dialog->SetStartProcess(processId, table.DefaultAddressWindow(row));
    return SelectProcessById(processId);
}

// An index past the last root gives null, not the last root.
HTREEITEM MainDialogFixture::Root(int index) {
    CTreeCtrl& tree = dialog->m_processTree;
    HTREEITEM root = tree.GetRootItem();
    for (int i = 0; i < index && root != nullptr; ++i)
        root = tree.GetNextSiblingItem(root);
    return root;
}

int MainDialogFixture::Loads() const {
    // A load from the tree opens the process for queries twice: for the window it is first
    // shown through, and for the scan, whose regions give the View menu's address windows.
    int opens = 0;
    // Opens with other rights do not count, so reading a page's memory leaves the number of loads
    // as it was.
    for (const auto& [pid, right] : fake.openCalls)
        opens += right == PROCESS_QUERY_INFORMATION ? 1 : 0;
    return opens / 2;
}

// Relies on the control ids from IDC_CAN_READ to IDC_PRIVATE being consecutive and in the order of
// the PageFlags bits: the third id sets 1 << 2, which is 4.
PageFlags MainDialogFixture::Indicators() {
    PageFlags shown = 0;
    for (int id = IDC_CAN_READ; id <= IDC_PRIVATE; ++id) {
        if (dialog->GetDlgItem(id)->SendMessage(BM_GETCHECK) == BST_CHECKED)
            shown |= 1u << (id - IDC_CAN_READ);
    }
    return shown;
}

// Takes in the note rows above the dump too, so a dump row's index is shifted by the count
// NoteAboveDump gives.
std::vector<std::string> MainDialogFixture::ListColumn(int column) {
    std::vector<std::string> texts;
    CListCtrl& list = dialog->m_contentsList;
    for (int row = 0; row < list.GetItemCount(); ++row)
        texts.emplace_back(list.GetItemText(row, column));
    return texts;
}

std::string MainDialogFixture::SettledReadOut(DWORD address) {
    // This first call only sets the loading off; its text is dropped, as the answer may not be
    // known yet. On a timeout the expectation fails but the second text is still returned.
    dialog->DescribePage(address);
    EXPECT_TRUE(QTest::qWaitFor([this] { return SymbolsSettled(); }, 30000));
    return dialog->DescribePage(address);
}

bool MainDialogFixture::SymbolsSettled() const {
    return !dialog->Document().Symbols().Loading();
}

std::string MainDialogFixture::NoteAboveDump(std::size_t* rows) {
    CListCtrl& list = dialog->m_contentsList;
    std::string note;
    int row = 0;
    // The first row with an address label ends the note; an empty list gives an empty note and 0
    // rows.
    for (; row < list.GetItemCount() && std::string(list.GetItemText(row, 0)).empty(); ++row) {
        const std::string line(list.GetItemText(row, 1));
        // A person reads each line whole: none runs past its column.
        EXPECT_LT(list.GetStringWidth(line.c_str()), list.GetColumnWidth(1)) << line;
        EXPECT_EQ(std::string(list.GetItemText(row, 2)), "");
        note += (note.empty() ? "" : " ") + line;
    }
    if (rows != nullptr)
        *rows = static_cast<std::size_t>(row);
    return note;
}

void MainDialogFixture::OpenOnePageProcess() {
    constexpr DWORD kCommitted = 0x00400000;
    UseFake();
    FakeProcess& process = AddCommittedProcess(kCommitted, 1);
    // Free from 0x00401000 for 0x7FBFF000 bytes, so that the regions reach 0x80000000 without a
    // gap.
    process.regions.push_back(
        {kCommitted + 0x1000, 0, 0, 0x80000000u - kCommitted - 0x1000, MEM_FREE, PAGE_NOACCESS, 0});
    process.memory[kCommitted] = std::vector<BYTE>(4096, 0x5A);
    Open();
    dialog->m_processTree.SelectItem(Root(0));
}

FakeProcess& MainDialogFixture::AddCommittedProcess(DWORD base, DWORD pages) {
    FakeProcess& process = fake.Add(42);
    process.modules = {{0x400000, "/bin/answer"}};
    process.regions = {
        {0, 0, 0, base, MEM_FREE, PAGE_NOACCESS, 0},
        {base, base, PAGE_READWRITE, pages * 0x1000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
    };
    return process;
}

std::string MainDialogFixture::InformationBoxOf(DWORD address) {
    ShowPage(address);
    std::string said;
    // Set up before the click is sent, because SendMessage does not return until the box is
    // closed, and the box is closed from in here.
    ui_test::WhenModalShown([&](QWidget*) {
        QMessageBox* box = ui_test::OpenMessageBox();
        said = ui_test::MessageBoxText(box);
        ui_test::CloseMessageBox(box);
    });
    const QPoint at = PageCellPoint(address);
    dialog->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(at.x(), at.y()));
    return said;
}

// Goes by way of screen coordinates, the one system that the map and the dialog share.
QPoint MainDialogFixture::MapPoint(int x, int y) {
    CPoint point(x, y);
    dialog->m_addressMap.ClientToScreen(&point);
    dialog->ScreenToClient(&point);
    return QPoint(point.x, point.y);
}

QPoint MainDialogFixture::PageCellPoint(DWORD address) {
    // The picture's cells are 5 pixels with a line of 1 before each; 1024 of them a row.
    const DWORD page = address / 4096;
    // The line is at offset 0 and the cell at 1 to 5, so 3 is its middle. The lowest addresses lie
    // in the bottom row: 0x00400000 is page 1024, column 0, row 1022 from the top, which gives x =
    // 3 and y = 6135.
    LONG x = static_cast<LONG>(6 * (page % 1024) + 3);
    LONG y = static_cast<LONG>(6 * (1023 - page / 1024) + 3);
    dialog->m_addressMap.ImageToClient(&x, &y);
    return MapPoint(x, y);
}

void MainDialogFixture::ShowPage(DWORD address, float zoom) {
    const DWORD page = address / 4096;
    // 1024 cells of 6 pixels and one closing line. The centre is given as a fraction of this side,
    // and 3.5 is the middle of the pixel that PageCellPoint aims at.
    const float side = 6145.0f;
    dialog->m_addressMap.SetZoom(zoom);
    dialog->m_addressMap.SetCenter((6.0f * (page % 1024) + 3.5f) / side,
                                   (6.0f * (1023 - page / 1024) + 3.5f) / side);
    ui_test::ProcessEvents();
}

QImage MainDialogFixture::GrabClient() {
    return ui_test::WidgetOf(*dialog)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

unsigned MainDialogFixture::PixelAt(QPoint point) {
    CPoint screen(point.x(), point.y());
    dialog->ClientToScreen(&screen);
    // The widget's origin need not be that of the dialog's client area, so the point is mapped
    // through the screen.
    const QPoint inWidget = ui_test::WidgetOf(*dialog)->mapFromGlobal(QPoint(screen.x, screen.y));
    const QImage image = GrabClient();
    // The grabbed image is in device pixels: at a ratio of 2, widget point 10 is image pixel 20.
    // The mask below drops the alpha byte, leaving 0xRRGGBB.
    const qreal ratio = image.devicePixelRatio();
    return image.pixel(QPoint(static_cast<int>(inWidget.x() * ratio),
                              static_cast<int>(inWidget.y() * ratio))) &
           0xFFFFFF;
}
