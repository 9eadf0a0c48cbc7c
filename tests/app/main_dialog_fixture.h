// The main dialog, made modeless and shown offscreen, over a fixed table of
// fake processes or over this machine's real ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>

#include "app/main_dialog.h"
#include "platform/process/fake_process_services.h"

// The texts of the tree: each root with its children.
struct TreeNode {
    std::string text;
    std::vector<std::string> children;
    bool operator==(const TreeNode& other) const {
        return text == other.text && children == other.children;
    }
};
void PrintTo(const TreeNode& node, std::ostream* out);

class MainDialogFixture : public ::testing::Test {
protected:
    ~MainDialogFixture() override;

    // Makes and shows the dialog; with the fake installed it reads the fake's table.
    void Open();
    void UseFake() { m_installed = std::make_unique<ScopedProcessServices>(fake); }

    // The fake's process 42, "/bin/answer", with one committed read-write page of 0x5A bytes
    // at 0x00400000 and nothing else, opened and picked in the tree.
    void OpenOnePageProcess();
    // Adds the fake's process 42, "/bin/answer": free below `base`, then `pages` committed
    // read-write private pages; the caller adds the regions above them.
    FakeProcess& AddCommittedProcess(DWORD base, DWORD pages);

    std::vector<TreeNode> Tree();
    // Selects the tree's root of the process with that id; false when it has none.
    bool SelectProcessById(DWORD processId);
    // The same, shown through the lowest window that holds a mapping (as --window names one)
    // rather than where it opens.
    bool SelectProcessInLowestWindow(DWORD processId);
    HTREEITEM Root(int index);
    // The number of process loads the fake has seen.
    int Loads() const;
    // Which indicators show checked, as a word of their bits.
    PageFlags Indicators();
    std::vector<std::string> ListColumn(int column);
    // The text of the rows above the dump (those without an address), its lines joined; the
    // number of those rows in rows.
    std::string NoteAboveDump(std::size_t* rows = nullptr);

    // Asks what the page at the offset is in its file and waits until the answer is known
    // (the tables load on a worker thread); the read-out then.
    std::string SettledReadOut(DWORD address);
    // Whether no symbol table of the process on show is loading.
    bool SymbolsSettled() const;

    // Dialog client points of the map's client area and of a page's cell at the
    // current view.
    QPoint MapPoint(int x, int y);
    QPoint PageCellPoint(DWORD address);
    // The text of the information box that a right click on the page's cell opens (closed
    // again at once).
    std::string InformationBoxOf(DWORD address);
    // Centres the view on the page's cell at a zoom at which cells are large.
    void ShowPage(DWORD address, float zoom = 1.0f / 64);
    // The dialog's pixels, 0xRRGGBB, at a dialog client point.
    unsigned PixelAt(QPoint point);
    QImage GrabClient();

    FakeProcessServices fake;
    std::unique_ptr<CMainDialog> dialog;

private:
    std::unique_ptr<ScopedProcessServices> m_installed;
};
