// Modeless dialogs: resizable from a template with a sizing border, told of
// each new size, owned by a dialog whose modal run goes on while they take
// input, and put away by Escape and the close box.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include "control_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/resources.h"
#include "ui_test_support.h"

namespace {

using namespace control_test;

// Keeps its list over the client area and its edit along the bottom.
class SizableDialog : public CDialog {
public:
    // The base class gets the template's number here as well, though the tests that open the
    // dialog modeless pass the same number to Create.
    SizableDialog() : CDialog(kSizableDialog) {}
    struct Size {
        UINT type;
        int cx;
        int cy;
        bool operator==(const Size& other) const {
            return type == other.type && cx == other.cx && cy == other.cy;
        }
    };
    // Each size message is appended here, the first ones from the opening included, so the tests
    // look at the last entry rather than at a count.
    std::vector<Size> sizes;
    std::vector<std::string> log;
    CListCtrl list;
    CEdit edit;
    static constexpr int kEditHeight = 20;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        // Both members get their windows from this exchange. Until it has run, OnSize records
        // sizes but moves nothing.
        DDX_Control(pDX, kSizableList, list);
        DDX_Control(pDX, kEdit, edit);
    }
    void OnSize(UINT nType, int cx, int cy) {
        CDialog::OnSize(nType, cx, cy);
        sizes.push_back({nType, cx, cy});
        // The size is recorded above even while the controls are missing, but the layout waits
        // until both have a window to move.
        if (list.m_hWnd != nullptr && edit.m_hWnd != nullptr) {
            list.MoveWindow(0, 0, cx, cy - kEditHeight);
            // The edit keeps its height and the list takes the rest. At 420 by 300 the list ends
            // at 280 and the edit runs from 280 to 300. SWP_NOZORDER is what makes the null window
            // argument mean nothing.
            edit.SetWindowPos(nullptr, 0, cy - kEditHeight, cx, kEditHeight, SWP_NOZORDER);
        }
    }
    void OnEditChange() { log.push_back("change"); }
    // Escape and the close box both end up here. The base class call then hides the window but
    // leaves it in being, as the tests below check.
    void OnCancel() override {
        log.push_back("cancel");
        CDialog::OnCancel();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SizableDialog, CDialog)
ON_WM_SIZE()
ON_EN_CHANGE(kEdit, &SizableDialog::OnEditChange)
END_MESSAGE_MAP()

class ModelessDialogs : public ::testing::Test {
protected:
    void SetUp() override { AfxSetResourceTable(&kResources); }
    // The dialogs are locals of the test body and are gone by now. Events they left in the queue
    // are handled while the resource table is still set.
    void TearDown() override {
        ui_test::ProcessEvents();
        AfxSetResourceTable(nullptr);
    }
    static CRect ClientOf(CWnd& wnd) {
        CRect client;
        wnd.GetClientRect(&client);
        return client;
    }
    // A child's place, border and all, in its parent's client coordinates.
    static CRect PlaceOf(CWnd& child, CWnd& parent) {
        CRect place;
        // The window rectangle comes in screen coordinates, so it has to be converted before it
        // can be compared with a place in the parent.
        child.GetWindowRect(&place);
        parent.ScreenToClient(&place);
        return place;
    }
};

TEST_F(ModelessDialogs, ASizingBorderLetsTheWindowBeSizedAndEachSizeIsTold) {
    SizableDialog dialog;
    ASSERT_TRUE(dialog.Create(kSizableDialog));
    dialog.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    QWidget* widget = ui_test::WidgetOf(dialog);
    // A Qt widget of fixed size has equal minimum and maximum sizes, so a difference means that it
    // can be resized.
    EXPECT_NE(widget->minimumSize(), widget->maximumSize());
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // It opened at the template's size, and was told so.
    const CRect opened = ClientOf(dialog);
    EXPECT_EQ(opened.Width(), dialog.GetDialogUnits().ToPixelsX(100));
    ASSERT_FALSE(dialog.sizes.empty());
    EXPECT_EQ(dialog.sizes.back(),
              (SizableDialog::Size{SIZE_RESTORED, opened.Width(), opened.Height()}));

    // The window system sizes it.
    widget->windowHandle()->resize(420, 300);
    // The new size reaches OnSize as an event, so nothing below holds until the queue has been
    // run.
    ui_test::ProcessEvents();
    EXPECT_EQ(ClientOf(dialog), CRect(0, 0, 420, 300));
    EXPECT_EQ(dialog.sizes.back(), (SizableDialog::Size{SIZE_RESTORED, 420, 300}));
    EXPECT_EQ(PlaceOf(dialog.list, dialog), CRect(0, 0, 420, 280));
    EXPECT_EQ(PlaceOf(dialog.edit, dialog), CRect(0, 280, 420, 300));

    // The program sizes it, keeping its place.
    CRect before;
    dialog.GetWindowRect(&before);
    // SetWindowPos takes the size of the whole window, frame included. The width before less the
    // client's 420 is what the frame adds; added to 250 it leaves a client area 250 wide. The
    // height works the same way with 300 and 200. SWP_NOMOVE makes the zero position count for
    // nothing.
    dialog.SetWindowPos(nullptr, 0, 0, 250 + before.Width() - 420, 200 + before.Height() - 300,
                        SWP_NOMOVE | SWP_NOZORDER);
    ui_test::ProcessEvents();
    CRect after;
    dialog.GetWindowRect(&after);
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    EXPECT_EQ(dialog.sizes.back(), (SizableDialog::Size{SIZE_RESTORED, 250, 200}));
    EXPECT_EQ(PlaceOf(dialog.edit, dialog), CRect(0, 180, 250, 200));

    dialog.ShowWindow(SW_MAXIMIZE);
    ui_test::ProcessEvents();
    EXPECT_EQ(dialog.sizes.back().type, SIZE_MAXIMIZED);
    // The maximized size depends on the screen, so the width told is compared with the client area
    // and not with a fixed number.
    EXPECT_EQ(dialog.sizes.back().cx, ClientOf(dialog).Width());
    dialog.DestroyWindow();
}

TEST_F(ModelessDialogs, AnOwnedOneTakesInputWhileItsOwnersModalRunGoesOn) {
    CDialog owner(kControlsDialog);
    SizableDialog owned;
    bool hiddenWhileRunning = false;
    std::string typed;
    // The steps in the lambda run inside the owner's modal loop, and EndDialog at their end gives
    // RunModal its result.
    const INT_PTR result = ui_test::RunModal(owner, [&] {
        ASSERT_TRUE(owned.Create(kSizableDialog, &owner));
        owned.ShowWindow(SW_SHOW);
        ui_test::ProcessEvents();
        // A person clicks into its edit and types.
        const CRect field = PlaceOf(owned.edit, owned);
        // The edit is only 20 pixels high, so 3 below its top is still inside it.
        ui_test::Click(owned, QPoint((field.left + field.right) / 2, field.top + 3));
        // The click may put the caret anywhere in the text; End makes the place of the next letter
        // certain.
        ui_test::Key(owned, Qt::Key_End);
        ui_test::Key(owned, Qt::Key_X);
        char text[32];
        owned.edit.GetWindowText(text, sizeof text);
        typed = text;
        ui_test::Key(owned, Qt::Key_Escape);
        // This must be read before EndDialog, since afterwards the owner is no longer on the
        // screen either.
        hiddenWhileRunning = !owned.IsWindowVisible() && owner.IsWindowVisible();
        owner.EndDialog(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(typed, "x");
    EXPECT_TRUE(hiddenWhileRunning);
    EXPECT_EQ(owned.log, (std::vector<std::string>{"change", "cancel"}));
    // Escape put it away; the end of its owner destroyed it with the owner.
    EXPECT_EQ(owned.m_hWnd, nullptr);
}

TEST_F(ModelessDialogs, TheCloseBoxHidesItAndDestroyWindowEndsIt) {
    SizableDialog dialog;
    ASSERT_TRUE(dialog.Create(kSizableDialog));
    dialog.ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    ui_test::CloseBox(dialog);
    ui_test::ProcessEvents();
    EXPECT_EQ(dialog.log, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(dialog.IsWindowVisible());
    // The window was hidden and not destroyed, which is why the same handle can be shown again
    // below.
    ASSERT_NE(dialog.m_hWnd, nullptr);
    dialog.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

} // namespace
