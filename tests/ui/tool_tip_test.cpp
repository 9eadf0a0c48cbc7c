// The tool tip class through its messages: tools and their texts, a tracked tip turned on,
// moved, updated, popped and deactivated, and tips of relayed mouse messages.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/tool_tip.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

class ToolTips : public ::testing::Test {
protected:
    void SetUp() override {
        ui_test::CreateTopLevel(owner, RECT{40, 40, 340, 240});
        ASSERT_TRUE(tip.Create(&owner));
    }
    void TearDown() override {
        tip.DestroyWindow();
        owner.DestroyWindow();
        ui_test::ProcessEvents();
    }

    // For the messages whose lParam is a tool description; the caller's struct is passed by
    // address, so a reply can be written through it.
    LRESULT Send(UINT message, WPARAM wParam, TTTOOLINFOA* info) {
        return SendMessageA(tip.m_hWnd, message, wParam, reinterpret_cast<LPARAM>(info));
    }
    // Describes the owner window itself as a tool. TTF_IDISHWND makes uId a window handle,
    // TTF_TRACK leaves showing to TTM_TRACKACTIVATE instead of the mouse, and TTF_ABSOLUTE places
    // the tip at the given point. The tip's members called with just &owner act on this same tool.
    TTTOOLINFOA Tracked(LPCSTR text = nullptr) {
        TTTOOLINFOA info{};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
        info.hwnd = owner.m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(owner.m_hWnd);
        info.lpszText = const_cast<LPSTR>(text);
        return info;
    }
    void Relay(UINT message, int x, int y) {
        // The position travels in lParam, x in the low word and y in the high word, as in a real
        // mouse message; time and screen point are left at zero.
        MSG msg{owner.m_hWnd, message, 0, MAKELPARAM(x, y), 0, POINT{0, 0}};
        tip.RelayEvent(&msg);
    }

    CWnd owner;
    CToolTipCtrl tip;
};

TEST_F(ToolTips, TheClassIsFoundByItsNameInAnyCase) {
    const WindowClassInfo* found = FindWindowClass("TOOLTIPS_CLASS32");
    ASSERT_NE(found, nullptr);
    // Compares addresses: the lookup must return the one shared class description and not an equal
    // copy.
    EXPECT_EQ(found, &ToolTipClassInfo());
    EXPECT_EQ(WindowClassOf(tip.m_hWnd), &ToolTipClassInfo());
}

// Each tool is its window and id; adding the same one again replaces it.
TEST_F(ToolTips, ToolsKeepTheirTextsUntilUpdatedOrDeleted) {
    const RECT left{0, 0, 100, 100};
    ASSERT_TRUE(tip.AddTool(&owner, "whole"));
    // A second tool of the same window, told apart by id 7 and limited to a rectangle.
    ASSERT_TRUE(tip.AddTool(&owner, "left", &left, 7));
    // The steps build on each other, so their order matters; both texts are checked after each to
    // show that a change to one tool leaves the other alone.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string whole;
        std::string part;
    };
    // A deleted tool has an empty text, and updating it afterwards does not bring it back.
    const Step steps[] = {
        {"as added", [] {}, "whole", "left"},
        {"updated", [&] { tip.UpdateTipText("left half", &owner, 7); }, "whole", "left half"},
        {"added again", [&] { tip.AddTool(&owner, "again"); }, "again", "left half"},
        {"deleted", [&] { tip.DelTool(&owner); }, "", "left half"},
        {"an update of no tool", [&] { tip.UpdateTipText("none", &owner); }, "", "left half"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(tip.GetText(&owner), step.whole) << step.what;
        EXPECT_EQ(tip.GetText(&owner, 7), step.part) << step.what;
    }
    // A text longer than the caller's room is cut to it.
    tip.UpdateTipText("0123456789", &owner, 7);
    // Room for four characters and the closing zero. wParam tells the control the size, so
    // "0123456789" must arrive as "0123".
    char room[5] = {};
    TTTOOLINFOA info{};
    info.hwnd = owner.m_hWnd;
    info.uId = 7;
    info.lpszText = room;
    Send(TTM_GETTEXT, sizeof room, &info);
    EXPECT_STREQ(room, "0123");
}

TEST_F(ToolTips, ATrackedTipShowsWhereItIsPutWhileItIsOn) {
    // The lambdas share this struct, and its text stays "first" throughout. Adding the tool again
    // near the end therefore shows "first" and not the later "third".
    TTTOOLINFOA tool = Tracked("first");
    ASSERT_TRUE(Send(TTM_ADDTOOL, 0, &tool));
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string shown;
    };
    // Each row starts from the state the row before left. A pop hides the tip without ending its
    // tracking, so placing it again shows it. While the control is inactive, turning the tool on
    // shows nothing. An empty text hides the tip, and a new text brings it back without another
    // activation.
    const Step steps[] = {
        {"added: not on yet", [] {}, ""},
        {"placed: not on yet",
         [&] { SendMessageA(tip.m_hWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(100, 100)); }, ""},
        {"turned on", [&] { Send(TTM_TRACKACTIVATE, TRUE, &tool); }, "first"},
        {"moved", [&] { SendMessageA(tip.m_hWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(120, 90)); },
         "first"},
        {"updated",
         [&] {
             // A separate struct carries the new text, so the shared one keeps its own.
             TTTOOLINFOA update = Tracked("second");
             Send(TTM_UPDATETIPTEXT, 0, &update);
         },
         "second"},
        {"popped", [&] { tip.Pop(); }, ""},
        {"placed again after a pop",
         [&] { SendMessageA(tip.m_hWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(110, 90)); }, "second"},
        {"deactivated", [&] { tip.Activate(FALSE); }, ""},
        {"turned on while inactive", [&] { Send(TTM_TRACKACTIVATE, TRUE, &tool); }, ""},
        {"activated and turned on",
         [&] {
             tip.Activate(TRUE);
             Send(TTM_TRACKACTIVATE, TRUE, &tool);
         },
         "second"},
        {"an empty text", [&] { tip.UpdateTipText("", &owner); }, ""},
        {"a text again", [&] { tip.UpdateTipText("third", &owner); }, "third"},
        {"turned off", [&] { Send(TTM_TRACKACTIVATE, FALSE, &tool); }, ""},
        {"turned on and deleted",
         [&] {
             Send(TTM_TRACKACTIVATE, TRUE, &tool);
             Send(TTM_DELTOOL, 0, &tool);
         },
         ""},
        {"turned on and its window destroyed",
         [&] {
             Send(TTM_ADDTOOL, 0, &tool);
             Send(TTM_TRACKACTIVATE, TRUE, &tool);
             // Makes sure the tip is up before its window goes, otherwise the empty text expected
             // afterwards would prove nothing. A failure here leaves just this lambda, and the
             // loop goes on.
             ASSERT_EQ(ToolTipTextShown(), "first");
             tip.DestroyWindow();
         },
         ""},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(ToolTipTextShown(), step.shown) << step.what;
    }
}

// Relayed mouse messages of the tools' window show the tip of the tool under the pointer;
// leaving the tools, or pressing a button, takes it away.
TEST_F(ToolTips, RelayedMouseMessagesShowTheTipOfTheToolUnderThePointer) {
    // The two areas meet at x = 100 and end at y = 100, so (150, 150) is in the window but on
    // neither tool.
    const RECT left{0, 0, 100, 100};
    const RECT right{100, 0, 200, 100};
    tip.AddTool(&owner, "left", &left, 1);
    tip.AddTool(&owner, "right", &right, 2);
    struct Case {
        UINT message;
        int x, y;
        std::string shown;
    };
    // The rows run in order on one tip. After the press hides it, moving onto the other tool shows
    // a tip again. WM_MOUSELEAVE carries (0, 0), which lies on the left tool, yet must hide the
    // tip: the message decides, not the position.
    const Case cases[] = {
        {WM_MOUSEMOVE, 10, 10, "left"},   {WM_MOUSEMOVE, 50, 50, "left"},
        {WM_MOUSEMOVE, 150, 50, "right"}, {WM_MOUSEMOVE, 150, 150, ""},
        {WM_MOUSEMOVE, 20, 20, "left"},   {WM_LBUTTONDOWN, 20, 20, ""},
        {WM_MOUSEMOVE, 110, 20, "right"}, {WM_MOUSELEAVE, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Relay(c.message, c.x, c.y);
        EXPECT_EQ(ToolTipTextShown(), c.shown) << c.message << " at " << c.x << "," << c.y;
    }
    // An inactive tip shows nothing for the same moves.
    tip.Activate(FALSE);
    // The same move as in the first row, which showed "left" while the control was active.
    Relay(WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(ToolTipTextShown(), "");
}

} // namespace
