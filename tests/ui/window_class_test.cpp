// Window classes: a message sent to a control is processed by its class
// whether or not a window object is bound to it.
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// CheckProc switches on these two values, the message map below keys on one, and the tests send
// them, so they must stay distinct.
constexpr UINT kGetCheck = 0x00F0;
constexpr UINT kSetCheck = 0x00F1;
constexpr int kCheckId = 1010;

// A check box class of the test's own, with the two messages of its kind.
LRESULT CheckProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // FromHandle yields a CWnd even when no window object is bound, so the procedure works for
    // bare controls too. The cast is unchecked: a class may use this procedure only if its factory
    // makes a QCheckBox, as both factories here do.
    auto* box = static_cast<QCheckBox*>(ui_test::WidgetOf(*CWnd::FromHandle(hWnd)));
    switch (message) {
    case kSetCheck:
        box->setChecked(wParam != 0);
        return 0;
    case kGetCheck:
        return box->isChecked() ? 1 : 0;
    default:
        return DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

// The factory ignores its creation data, so text, style, id and position have to be applied by the
// create call. The fixture's first test checks that they were.
const WindowClassInfo kCheckClass{"TestCheck",
                                  [](const WindowCreateInfo&) -> QWidget* { return new QCheckBox; },
                                  &CheckProc, nullptr};

// Counts the messages that reach its table before the class processes them.
class CountingCheck : public CWnd {
public:
    int setChecks = 0;

protected:
    // The handler gets no message number, so it names kSetCheck again when passing the message on.
    // Without that DefWindowProc call the count would rise but the box would never change, because
    // the class procedure does the checking.
    LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam) {
        ++setChecks;
        return DefWindowProc(kSetCheck, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CountingCheck, CWnd)
ON_MESSAGE(kSetCheck, &CountingCheck::OnSetCheck)
END_MESSAGE_MAP()

class WindowClasses : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so within one process the same class is registered
    // again and again, and registration must report success each time.
    void SetUp() override {
        ASSERT_TRUE(RegisterWindowClass(kCheckClass));
        ui_test::CreateTopLevel(top, RECT{100, 100, 400, 300});
        // The class was registered as "TestCheck"; the lower-case name here, and the upper-case
        // one in the first test, only work because class lookup ignores case.
        check = CreateWindowExA(0, "testcheck", "Show all", WS_CHILD | WS_VISIBLE, 10, 20, 120, 24,
                                top.m_hWnd, kCheckId, nullptr);
        ASSERT_NE(check, nullptr);
    }
    CWnd top;
    HWND check = nullptr;
};

TEST_F(WindowClasses, ControlKnowsItsClassIdStyleAndPlace) {
    EXPECT_EQ(WindowClassOf(check), FindWindowClass("TESTCHECK"));
    CWnd* item = top.GetDlgItem(kCheckId);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_hWnd, check);
    EXPECT_EQ(item->GetStyle(), WS_CHILD | WS_VISIBLE);
    CRect place;
    // GetWindowRect answers in screen coordinates, so the rectangle is brought back into the
    // parent's client area before comparing. A control at (10, 20) of size 120 x 24 ends at (130,
    // 44).
    item->GetWindowRect(&place);
    top.ScreenToClient(&place);
    EXPECT_EQ(place, CRect(10, 20, 130, 44));
    char text[32] = {};
    // The result counts characters without the terminating null: four, a space and three make 8.
    EXPECT_EQ(item->GetWindowText(text, sizeof text), 8);
    EXPECT_STREQ(text, "Show all");
}

TEST_F(WindowClasses, UnboundControlProcessesItsMessages) {
    CWnd* item = top.GetDlgItem(kCheckId);
    // This is the premise of the test: with no object bound there is no message table, so only the
    // class procedure can answer what follows.
    ASSERT_EQ(CWnd::FromHandlePermanent(check), nullptr);
    item->SendMessage(kSetCheck, 1);
    EXPECT_EQ(item->SendMessage(kGetCheck), 1);
    EXPECT_TRUE(static_cast<QCheckBox*>(ui_test::WidgetOf(*item))->isChecked());
}

TEST_F(WindowClasses, BoundControlProcessesTheSameAfterItsTable) {
    CountingCheck bound;
    ASSERT_TRUE(bound.SubclassDlgItem(kCheckId, &top));
    // Sent through the parent's lookup rather than through bound itself. The count of 1 shows that
    // the lookup leads to bound's table, and the check state read afterwards shows that the
    // message went on to the class.
    top.GetDlgItem(kCheckId)->SendMessage(kSetCheck, 1);
    EXPECT_EQ(bound.setChecks, 1);
    EXPECT_EQ(SendMessageA(check, kGetCheck, 0, 0), 1);
    bound.SendMessage(kSetCheck, 0);
    EXPECT_EQ(bound.SendMessage(kGetCheck), 0);
    bound.UnsubclassWindow();
}

TEST_F(WindowClasses, UnknownClassOrMissingParentMakesNothing) {
    // Each call breaks one condition only: the first has a good parent but an unregistered class,
    // the second a registered class but no parent for a WS_CHILD window.
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_CHILD, 0, 0, 1, 1, top.m_hWnd, 1, nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExA(0, "TestCheck", "", WS_CHILD, 0, 0, 1, 1, nullptr, 1, nullptr),
              nullptr);
}

TEST_F(WindowClasses, CreateGoesThroughTheNamedClass) {
    CountingCheck made;
    ASSERT_TRUE(made.Create("TestCheck", "x", WS_CHILD, RECT{0, 0, 50, 20}, &top, 77));
    // qobject_cast gives null for any other widget type, so this proves that Create used the named
    // class's factory.
    EXPECT_NE(qobject_cast<QCheckBox*>(ui_test::WidgetOf(made)), nullptr);
    made.SendMessage(kSetCheck, 1);
    EXPECT_EQ(made.setChecks, 1);
    EXPECT_EQ(made.SendMessage(kGetCheck), 1);
}

} // namespace

namespace {

// Closes by default, or keeps itself open.
class ClosingWnd : public CWnd {
public:
    bool keepOpen = false;
    std::vector<UINT> seen;

protected:
    // The message is logged before the choice, so both runs record WM_CLOSE. Only the base handler
    // leads on to destruction; skipping it is what keeps the window open.
    void OnClose() {
        seen.push_back(WM_CLOSE);
        if (!keepOpen)
            CWnd::OnClose();
    }
    void OnDestroy() {
        seen.push_back(WM_DESTROY);
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClosingWnd, CWnd)
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(Closing, TheCloseBoxDestroysAPlainWindowOnceItsEventIsOver) {
    for (bool keepOpen : {false, true}) {
        ClosingWnd wnd;
        wnd.keepOpen = keepOpen;
        ui_test::CreateTopLevel(wnd, RECT{40, 40, 140, 140});
        // A QPointer turns null when its widget is deleted, so it can be tested after the close
        // without touching freed memory.
        QPointer<QWidget> widget = ui_test::WidgetOf(wnd);
        ui_test::CloseBox(wnd);
        ui_test::ProcessEvents();
        if (keepOpen) {
            EXPECT_EQ(wnd.seen, std::vector<UINT>{WM_CLOSE});
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->isVisible()); // Qt did not hide it behind the table's back
        } else {
            EXPECT_EQ(wnd.seen, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
            EXPECT_EQ(wnd.m_hWnd, nullptr);
            EXPECT_EQ(widget, nullptr);
        }
    }
}

} // namespace

namespace {

// Every message a bound window's table leaves to the default goes through its class
// procedure, input from Qt as much as sent messages; the procedure's own default then hands
// the input to the widget.
std::vector<UINT> g_classSaw;

// Only these three messages are recorded, so paints, moves and the kGetCheck query cannot upset
// the exact list compared below.
LRESULT RecordingCheckProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == kSetCheck)
        g_classSaw.push_back(message);
    return CheckProc(hWnd, message, wParam, lParam);
}

const WindowClassInfo kRecordingCheckClass{
    "TestRecordingCheck", [](const WindowCreateInfo&) -> QWidget* { return new QCheckBox; },
    &RecordingCheckProc, nullptr};

TEST(ClassProcedures, InputFromQtAndSentMessagesBothReachTheClassProcedure) {
    ASSERT_TRUE(RegisterWindowClass(kRecordingCheckClass));
    CWnd top;
    ui_test::CreateTopLevel(top, RECT{100, 100, 400, 300});
    HWND check = CreateWindowExA(0, "TestRecordingCheck", "Box", WS_CHILD | WS_VISIBLE, 10, 20, 120,
                                 24, top.m_hWnd, kCheckId, nullptr);
    ASSERT_NE(check, nullptr);
    CountingCheck bound;
    ASSERT_TRUE(bound.SubclassWindow(check));
    // The list is global and creation or binding may already have sent messages, so recording
    // starts afresh just before the click.
    g_classSaw.clear();
    auto* box = qobject_cast<QCheckBox*>(ui_test::WidgetOf(bound));
    ASSERT_NE(box, nullptr);
    // Click takes coordinates of top, hence the box's own position is added. For a box at (10, 20)
    // and 24 high the point is (18, 32).
    ui_test::Click(top, box->geometry().topLeft() + QPoint(8, box->height() / 2));
    // The widget's own handling ran: a click toggles a Qt check box.
    EXPECT_EQ(::SendMessageA(check, kGetCheck, 0, 0), 1);
    ::SendMessageA(check, kSetCheck, 0, 0);
    EXPECT_EQ(g_classSaw, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, kSetCheck}));
    bound.UnsubclassWindow();
}

} // namespace
