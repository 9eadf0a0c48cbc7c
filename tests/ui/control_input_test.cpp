// Input to the controls: the same clicks and keys, as real Qt input and as messages sent to
// the control, reach the control's class procedure as the same messages and do the same
// (the same notifications to the parent, the same state afterwards), whether or not an
// object of the program is bound to the control.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPoint>

#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/tree_ctrl.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// Runs each case in four ways and holds every way to one expectation. A case names a recording
// class, a style and a list of inputs; Give turns an input into Qt events or sent messages, and
// Expected turns the same input into the messages that should arrive. RecordingProc collects
// arrivals in the global g_reached, ListeningParent collects what the parent is told, and State
// reads the control at the end. Both records must be cleared after the control is created and
// filled, and before the first input.
constexpr RECT kTopRect{100, 100, 500, 400};
// Given to the control at creation and checked in ListeningParent::OnCommand, so the two must
// agree.
constexpr UINT kControlId = 1040;

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The stream is set
// back to decimal because std::hex would otherwise stay in force for later output.
void PrintTo(const Message& m, std::ostream* out) {
    *out << "{0x" << std::hex << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << std::dec
         << "}";
}

// The mouse button and key messages that reached a recording class's procedure.
std::vector<Message> g_reached;

// The mouse range starts just above WM_MOUSEMOVE, so moves are dropped here as they are in
// Expected. The key range also spans WM_CHAR, so a character message that reached the procedure
// would fail the comparison as an extra entry.
bool IsButtonOrKey(UINT message) {
    return (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) ||
           (message >= WM_KEYDOWN && message <= WM_SYSKEYUP);
}

// A class that is a built-in one but for recording what reaches its procedure, which
// hands everything on to the built-in class's procedure.
template <const WindowClassInfo& (*BuiltIn)()>
LRESULT RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before the hand-over, so the order is that of arrival even if the built-in
    // procedure sends further messages while it works.
    if (IsButtonOrKey(message))
        g_reached.push_back({message, wParam, lParam});
    return BuiltIn().classProc(hWnd, message, wParam, lParam);
}

// A class procedure is a plain function with no room for state, so the built-in class to forward
// to is fixed as a template argument. Widget creation and signal connection are taken over as they
// are, which leaves the procedure as the only difference besides the name.
template <const WindowClassInfo& (*BuiltIn)()> WindowClassInfo RecordingClass(LPCSTR name) {
    return WindowClassInfo{name, BuiltIn().createWidget, &RecordingProc<BuiltIn>,
                           BuiltIn().connectSignals};
}

// What the parent hears: a command's notification code, or a notification's code and,
// for a change of the tree's caret, its cause.
struct Heard {
    UINT code;
    // Stays 0 for everything except TVN_SELCHANGED, which lets a case write just the code, as in
    // {NM_CLICK}.
    UINT action = 0;
    bool operator==(const Heard&) const = default;
};

// Notification codes such as NM_CLICK are small negative numbers kept in an unsigned field; the
// cast prints -2 instead of 4294967294.
void PrintTo(const Heard& h, std::ostream* out) {
    *out << "{code " << static_cast<int>(h.code) << ", action " << h.action << "}";
}

class ListeningParent : public CWnd {
public:
    std::vector<Heard> heard;

protected:
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        // Commands with another id are ignored; the high word of wParam is the notification code.
        if (LOWORD(wParam) == kControlId)
            heard.push_back({HIWORD(wParam)});
        return 0;
    }
    LRESULT OnNotify(WPARAM, LPARAM lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        Heard record{header->code};
        // The header is the first member of NMTREEVIEWA, so the same pointer serves for both, but
        // the larger type may be read only once the code shows that it is one.
        if (header->code == TVN_SELCHANGED)
            record.action = reinterpret_cast<const NMTREEVIEWA*>(lParam)->action;
        heard.push_back(record);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ListeningParent, CWnd)
ON_MESSAGE(WM_COMMAND, &ListeningParent::OnCommand)
ON_MESSAGE(WM_NOTIFY, &ListeningParent::OnNotify)
END_MESSAGE_MAP()

// One piece of input, at a point of the control's client area for the mouse.
struct Input {
    // Key uses key and qtKey and leaves the point empty; the other kinds use only the point.
    enum Kind { Click, DoubleClick, Key, Press, Drag, Release } kind;
    QPoint at;
    UINT key = 0;
    Qt::Key qtKey = Qt::Key_unknown;
};

Input ClickAt(int x, int y) {
    return {Input::Click, QPoint(x, y)};
}
Input DoubleClickAt(int x, int y) {
    return {Input::DoubleClick, QPoint(x, y)};
}
// The left button going down, moving with it held, and coming up.
Input PressAt(int x, int y) {
    return {Input::Press, QPoint(x, y)};
}
Input DragTo(int x, int y) {
    return {Input::Drag, QPoint(x, y)};
}
Input ReleaseAt(int x, int y) {
    return {Input::Release, QPoint(x, y)};
}
// Both codes must mean the same key: sent messages and Expected use the first, real input the
// second. A mismatch would fail only in the two real-input ways.
Input KeyOf(UINT key, Qt::Key qtKey) {
    return {Input::Key, QPoint(), key, qtKey};
}

// One case covers all four ways, so its expected values cannot depend on how the input is given.
struct Case {
    const char* name;
    LPCSTR className; // a recording class
    DWORD style;
    std::vector<Input> inputs;
    // What the parent hears, and the control's state afterwards (see State).
    std::vector<Heard> heard;
    LRESULT state;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The numeric value is what the test's trace prints on a failure: 0 is RealInputUnbound and 3 is
// SentBound.
enum class Way { RealInputUnbound, RealInputBound, SentUnbound, SentBound };

// Bits of a key message's lParam: a repeat count of 1, with the scan code left at 0. Real key
// presses are compared with this exact value too.
constexpr LPARAM kKeyDown = 1;
// Repeat count 1 with bits 30 and 31 set, meaning the key was down before and is now being
// released.
constexpr LPARAM kKeyUp = static_cast<LPARAM>(0xC0000001U);

// The check of a button; the row of the tree's caret (-1 for none); the selected row of
// a list; a track bar's position; an edit's selection.
LRESULT State(HWND control, LPCSTR className) {
    // Copied into a string so that == compares the characters and not the pointers.
    const std::string name = className;
    if (name == "RecordingButton")
        return ::SendMessageA(control, BM_GETCHECK, 0, 0);
    if (name == "RecordingTrackBar")
        return ::SendMessageA(control, TBM_GETPOS, 0, 0);
    // The result packs the start of the selection in the low word and its end in the high word. A
    // caret after the sixth character would give 0x60006; 0 means a caret at the very start.
    if (name == "RecordingEdit")
        return ::SendMessageA(control, EM_GETSEL, 0, 0);
    // Starting from -1 searches from the first row on, and -1 comes back when no row is selected.
    if (name == "RecordingList")
        return ::SendMessageA(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    // Any name not matched above is treated as a tree.
    const auto caret =
        reinterpret_cast<HTREEITEM>(::SendMessageA(control, TVM_GETNEXTITEM, TVGN_CARET, 0));
    int row = 0;
    // Only the top level is walked, from the first root item through its siblings, which is enough
    // because Fill inserts no children. With no caret, no item matches and the result is -1.
    for (auto item =
             reinterpret_cast<HTREEITEM>(::SendMessageA(control, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item != nullptr; ++row,
              item = reinterpret_cast<HTREEITEM>(::SendMessageA(control, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                reinterpret_cast<LPARAM>(item)))) {
        if (item == caret)
            return row;
    }
    return -1;
}

// Gives a tree or a list three rows, numbered from 0 in the order State counts them; the other
// classes are left as created.
void Fill(HWND control, LPCSTR className) {
    const std::string name = className;
    for (int row = 0; row < 3; ++row) {
        std::string text = "row " + std::to_string(row);
        if (name == "RecordingTree") {
            TVINSERTSTRUCTA insert{};
            insert.hParent = TVI_ROOT;
            // Appending keeps the insertion order, so the item made for row 1 is also the one
            // State reports as 1.
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT;
            insert.item.pszText = text.data();
            ::SendMessageA(control, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
        } else if (name == "RecordingList") {
            // A report list needs a column before its rows can show, and it is added just once.
            // Its width of 200 equals the control's, so a click at x 30 falls inside it.
            if (row == 0) {
                LVCOLUMNA column{};
                column.mask = LVCF_TEXT | LVCF_WIDTH;
                column.pszText = const_cast<LPSTR>("Name");
                column.cx = 200;
                ::SendMessageA(control, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
            }
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = text.data();
            ::SendMessageA(control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
}

void Give(Way way, CWnd& parent, HWND control, const Input& input) {
    // The x coordinate goes in the low word and y in the high word: (30, 20) becomes 0x0014001E.
    const LPARAM at = MAKELPARAM(input.at.x(), input.at.y());
    if (way == Way::SentUnbound || way == Way::SentBound) {
        switch (input.kind) {
        case Input::Click:
            ::SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::SendMessageA(control, WM_LBUTTONUP, 0, at);
            break;
        // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN, and its
        // release is an ordinary one.
        case Input::DoubleClick:
            ::SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::SendMessageA(control, WM_LBUTTONUP, 0, at);
            ::SendMessageA(control, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            ::SendMessageA(control, WM_LBUTTONUP, 0, at);
            break;
        case Input::Key:
            ::SendMessageA(control, WM_KEYDOWN, input.key, kKeyDown);
            ::SendMessageA(control, WM_KEYUP, input.key, kKeyUp);
            break;
        // Leaves the button down, so a case with a Press needs a Release later in its list.
        case Input::Press:
            ::SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
            break;
        case Input::Drag:
            ::SendMessageA(control, WM_MOUSEMOVE, MK_LBUTTON, at);
            break;
        case Input::Release:
            ::SendMessageA(control, WM_LBUTTONUP, 0, at);
            break;
        }
        return;
    }
    // The ui_test helpers take points of the parent, so the point goes through screen coordinates.
    // For a borderless control placed at (20, 20), (30, 20) becomes (50, 40); converting instead
    // of adding 20 also allows for a border.
    POINT point{input.at.x(), input.at.y()};
    CWnd::FromHandle(control)->ClientToScreen(&point);
    parent.ScreenToClient(&point);
    switch (input.kind) {
    case Input::Click:
        ui_test::Click(parent, QPoint(point.x, point.y));
        break;
    case Input::DoubleClick:
        ui_test::DoubleClick(parent, QPoint(point.x, point.y));
        break;
    case Input::Key:
        // Real keys go to whatever has the focus, while sent ones name their window. This runs
        // after the parent's record was cleared, so a command the control sent on gaining the
        // focus would count as heard.
        CWnd::FromHandle(control)->SetFocus();
        ui_test::Key(parent, input.qtKey);
        break;
    case Input::Press:
        ui_test::Press(parent, QPoint(point.x, point.y));
        break;
    case Input::Drag:
        ui_test::Move(parent, QPoint(point.x, point.y));
        break;
    case Input::Release:
        ui_test::Release(parent, QPoint(point.x, point.y));
        break;
    }
}

// The messages that the input is, as they reach the class procedure (moves left out: real
// input has more of them than the ones it is asked for).
std::vector<Message> Expected(const std::vector<Input>& inputs) {
    // Mirrors the sending half of Give message for message, lParam included, so a change to one
    // needs the same change in the other.
    std::vector<Message> messages;
    for (const Input& input : inputs) {
        const LPARAM at = MAKELPARAM(input.at.x(), input.at.y());
        switch (input.kind) {
        case Input::DoubleClick:
            messages.push_back({WM_LBUTTONDOWN, MK_LBUTTON, at});
            messages.push_back({WM_LBUTTONUP, 0, at});
            messages.push_back({WM_LBUTTONDBLCLK, MK_LBUTTON, at});
            messages.push_back({WM_LBUTTONUP, 0, at});
            break;
        case Input::Click:
            messages.push_back({WM_LBUTTONDOWN, MK_LBUTTON, at});
            messages.push_back({WM_LBUTTONUP, 0, at});
            break;
        case Input::Key:
            messages.push_back({WM_KEYDOWN, input.key, kKeyDown});
            messages.push_back({WM_KEYUP, input.key, kKeyUp});
            break;
        case Input::Press:
            messages.push_back({WM_LBUTTONDOWN, MK_LBUTTON, at});
            break;
        case Input::Drag:
            break;
        case Input::Release:
            messages.push_back({WM_LBUTTONUP, 0, at});
            break;
        }
    }
    return messages;
}

class ControlInput : public ::testing::TestWithParam<Case> {
protected:
    // Runs once, before the first case. The names are the ones that the cases use and that State
    // and Fill compare against, so a new class has to be added in all of these places.
    static void SetUpTestSuite() {
        ASSERT_TRUE(RegisterWindowClass(RecordingClass<&ButtonClassInfo>("RecordingButton")));
        ASSERT_TRUE(RegisterWindowClass(RecordingClass<&TreeViewClassInfo>("RecordingTree")));
        ASSERT_TRUE(RegisterWindowClass(RecordingClass<&ListViewClassInfo>("RecordingList")));
        ASSERT_TRUE(RegisterWindowClass(RecordingClass<&TrackBarClassInfo>("RecordingTrackBar")));
        ASSERT_TRUE(RegisterWindowClass(RecordingClass<&EditClassInfo>("RecordingEdit")));
    }
};

TEST_P(ControlInput, RealInputAndSentMessagesDoTheSameBoundOrNot) {
    const Case& c = GetParam();
    // Parent and control are made afresh for each way, so a check or caret left by one way cannot
    // help the next to pass.
    for (Way way : {Way::RealInputUnbound, Way::RealInputBound, Way::SentUnbound, Way::SentBound}) {
        SCOPED_TRACE(static_cast<int>(way));
        ListeningParent parent;
        ui_test::CreateTopLevel(parent, kTopRect);
        // The control covers 200 by 120, so the drag target (250, 50) in the cases lies outside it
        // but still within the parent.
        HWND control =
            CreateWindowExA(0, c.className, "Choice", WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.style,
                            20, 20, 200, 120, parent.m_hWnd, kControlId, nullptr);
        ASSERT_NE(control, nullptr);
        Fill(control, c.className);
        // Declared after parent, so it is destroyed first. In the unbound ways it never gets a
        // window.
        CWnd bound;
        if (way == Way::RealInputBound || way == Way::SentBound) {
            ASSERT_TRUE(bound.SubclassWindow(control));
        }
        // Events left over from creating, filling and binding are handled before the records are
        // cleared; otherwise their notifications would be counted as results of the input.
        ui_test::ProcessEvents();
        g_reached.clear();
        parent.heard.clear();

        for (const Input& input : c.inputs)
            Give(way, parent, control, input);

        EXPECT_EQ(g_reached, Expected(c.inputs));
        EXPECT_EQ(parent.heard, c.heard);
        EXPECT_EQ(State(control, c.className), c.state);
        // Detaches the object while the control still exists, so that bound goes out of scope
        // without a window attached.
        if (bound.m_hWnd != nullptr)
            bound.UnsubclassWindow();
    }
}

const Input kSpace = KeyOf(VK_SPACE, Qt::Key_Space);
const Input kEnter = KeyOf(VK_RETURN, Qt::Key_Return);
const Input kDown = KeyOf(VK_DOWN, Qt::Key_Down);
const Input kRight = KeyOf(VK_RIGHT, Qt::Key_Right);
const Input kHome = KeyOf(VK_HOME, Qt::Key_Home);
// BN_CLICKED is 0, so this record is {0, 0}; an expected click shows in the length of the list
// more than in its content.
const Heard kClicked{BN_CLICKED};

// Expected states follow from the fresh control. AutoCheckBoxToggles flips three times, from
// unchecked to checked, unchecked and checked again. TreeClickAndArrow clicks at y 5, in row 0,
// and Down takes the caret to row 1. TrackBarArrows moves from 0 by one for each key, to 2. The
// function at the end makes the case's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlInput,
    ::testing::Values(
        Case{"PushButtonClicked",
             "RecordingButton",
             BS_PUSHBUTTON,
             {ClickAt(30, 20)},
             {kClicked},
             BST_UNCHECKED},
        // A press that leaves the button is no click unless it comes back before the release.
        Case{"PushButtonReleasedOffIt",
             "RecordingButton",
             BS_PUSHBUTTON,
             {PressAt(30, 20), DragTo(250, 50), ReleaseAt(250, 50)},
             {},
             BST_UNCHECKED},
        Case{"PushButtonBackOnItBeforeTheRelease",
             "RecordingButton",
             BS_PUSHBUTTON,
             {PressAt(30, 20), DragTo(250, 50), DragTo(40, 30), ReleaseAt(40, 30)},
             {kClicked},
             BST_UNCHECKED},
        Case{"PushButtonSpace",
             "RecordingButton",
             BS_PUSHBUTTON,
             {kSpace},
             {kClicked},
             BST_UNCHECKED},
        // Enter is the dialog manager's to give to a button; the button does nothing with it.
        Case{"DefaultPushButtonEnter",
             "RecordingButton",
             BS_DEFPUSHBUTTON,
             {kEnter},
             {},
             BST_UNCHECKED},
        Case{"AutoCheckBoxToggles",
             "RecordingButton",
             BS_AUTOCHECKBOX,
             {ClickAt(10, 60), kSpace, kSpace},
             {kClicked, kClicked, kClicked},
             BST_CHECKED},
        Case{"CheckBoxOnlyNotifies",
             "RecordingButton",
             BS_CHECKBOX,
             {ClickAt(10, 60), kSpace},
             {kClicked, kClicked},
             BST_UNCHECKED},
        Case{"PushLikeCheckBoxOnlyNotifies",
             "RecordingButton",
             BS_CHECKBOX | BS_PUSHLIKE,
             {ClickAt(30, 20)},
             {kClicked},
             BST_UNCHECKED},
        Case{"AutoRadioButtonChecks",
             "RecordingButton",
             BS_AUTORADIOBUTTON,
             {ClickAt(10, 60)},
             {kClicked},
             BST_CHECKED},
        Case{"RadioButtonOnlyNotifies",
             "RecordingButton",
             BS_RADIOBUTTON,
             {ClickAt(10, 60), kSpace},
             {kClicked, kClicked},
             BST_UNCHECKED},
        // The press moves the caret; the click is told when the button comes up.
        Case{"TreeClickAndArrow",
             "RecordingTree",
             WS_BORDER,
             {ClickAt(30, 5), kDown},
             {{TVN_SELCHANGED, TVC_BYMOUSE}, {NM_CLICK}, {TVN_SELCHANGED, TVC_BYKEYBOARD}},
             1},
        Case{"TreeDoubleClick",
             "RecordingTree",
             WS_BORDER,
             {DoubleClickAt(30, 5)},
             {{TVN_SELCHANGED, TVC_BYMOUSE}, {NM_CLICK}, {NM_DBLCLK}},
             0},
        Case{"ListDoubleClickOnARow",
             "RecordingList",
             LVS_REPORT | LVS_SINGLESEL,
             {DoubleClickAt(30, 5)},
             {{LVN_ITEMCHANGED}, {NM_DBLCLK}},
             0},
        Case{"TrackBarArrows", "RecordingTrackBar", 0, {kRight, kRight}, {}, 2},
        // From the end of "Choice", where the text was put, to its start.
        Case{"EditHome", "RecordingEdit", WS_BORDER, {kHome}, {}, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
