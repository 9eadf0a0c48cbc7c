// Event tables: lookup along the chain of base tables, commands and
// notifications, results, and the default processing of sent messages.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/wnd.h"

namespace {

// Sends messages to small window classes and checks which handler ran and what result came back.
// Lookup starts in the map of DerivedWnd, goes on to that of BaseWnd, and ends in DefWindowProc
// when neither has an entry. Handlers of both classes write to one log and return distinct values,
// so the path and the result can be compared together. A table of cases covers the lookup; the
// tests after it cover the ways of sending, windows that do not exist, and Default.
constexpr UINT kCodeClick = static_cast<UINT>(-2); // notification codes are negative
constexpr UINT kCodeOther = static_cast<UINT>(-3);

class BaseWnd : public CWnd {
public:
    std::vector<std::string> log;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) {
        log.push_back("base down " + std::to_string(nFlags) + " " + std::to_string(point.x) + "," +
                      std::to_string(point.y));
    }
    void OnRButtonDown(UINT, CPoint) { log.push_back("base rdown"); }
    void OnBaseCommand() { log.push_back("base command"); }
    // The handler returns nothing; what it puts in the result slot, 57, becomes the return value
    // of SendMessage.
    void OnBaseNotify(NMHDR* header, LRESULT* result) {
        log.push_back("base notify " + std::to_string(header->idFrom));
        *result = 57;
    }
    LRESULT OnOverridden(WPARAM, LPARAM) {
        log.push_back("base app1");
        return 11;
    }
    LRESULT OnBaseOnly(WPARAM wParam, LPARAM lParam) {
        log.push_back("base app2");
        // The sum shows that both parameters arrived: 30 and 4 give 34.
        return static_cast<LRESULT>(wParam) + lParam;
    }
    // Calls the base but returns 99 in place of its result, so 99 marks a message that no entry
    // took.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back("default " + std::to_string(message));
        CWnd::DefWindowProc(message, wParam, lParam);
        return 99;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_COMMAND(100, &BaseWnd::OnBaseCommand)
ON_NOTIFY(kCodeClick, 7, &BaseWnd::OnBaseNotify)
ON_MESSAGE(WM_APP + 1, &BaseWnd::OnOverridden)
ON_MESSAGE(WM_APP + 2, &BaseWnd::OnBaseOnly)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
protected:
    // Not virtual: it merely hides the base function. The derived map's own entry is what makes it
    // run, and without that entry the base handler would be called.
    void OnLButtonDown(UINT nFlags, CPoint point) {
        log.push_back("derived down " + std::to_string(nFlags) + " " + std::to_string(point.x) +
                      "," + std::to_string(point.y));
    }
    void OnDerivedNotify(NMHDR*, LRESULT* result) {
        log.push_back("derived notify");
        *result = 58;
    }
    LRESULT OnOverridden(WPARAM, LPARAM) {
        log.push_back("derived app1");
        return 21;
    }

    DECLARE_MESSAGE_MAP()
};

// The second name is the link that lookup follows when nothing here matches: a click from id 8 is
// found in this map, one from id 7 only in the base map.
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_WM_LBUTTONDOWN()
ON_NOTIFY(kCodeClick, 8, &DerivedWnd::OnDerivedNotify)
ON_MESSAGE(WM_APP + 1, &DerivedWnd::OnOverridden)
END_MESSAGE_MAP()

NMHDR clickFrom7{nullptr, 7, kCodeClick};
NMHDR clickFrom8{nullptr, 8, kCodeClick};
// Same id as clickFrom7 with another code, so a match on the id alone would be noticed.
NMHDR otherFrom7{nullptr, 7, kCodeOther};

// Only the address travels in lParam, so the header must outlive the send; the cases use headers
// at namespace scope.
LPARAM Header(NMHDR& header) {
    return reinterpret_cast<LPARAM>(&header);
}

struct DispatchCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> log;
    LRESULT result;
};

// Names the case in test output.
void PrintTo(const DispatchCase& c, std::ostream* out) {
    *out << c.name;
}

class MessageDispatch : public ::testing::TestWithParam<DispatchCase> {
protected:
    void SetUp() override {
        // The cases expect nothing but their own line in the log, so creating the window must not
        // add one.
        ASSERT_TRUE(wnd.Create(nullptr, "dispatch", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    }
    DerivedWnd wnd;
};

TEST_P(MessageDispatch, ReachesTheEntryAlongTheChainBeforeReturning) {
    const DispatchCase& c = GetParam();
    EXPECT_EQ(SendMessageA(wnd.GetSafeHwnd(), c.message, c.wParam, c.lParam), c.result);
    // The whole log is compared, so a base handler or the default processing running after the
    // derived handler would fail the case.
    EXPECT_EQ(wnd.log, c.log);
}

const std::string defaultCommand = "default " + std::to_string(WM_COMMAND);
const std::string defaultNotify = "default " + std::to_string(WM_NOTIFY);

// The first case traced: MK_LBUTTON is 1 and MK_SHIFT is 4, which gives the 5 in the log. The x of
// -5 is packed as 0xFFFB and reads as 65531 unless its sign is restored.
INSTANTIATE_TEST_SUITE_P(
    Tables, MessageDispatch,
    ::testing::Values(
        // Negative coordinates survive the packing into lParam.
        DispatchCase{"DerivedHandlerWins",
                     WM_LBUTTONDOWN,
                     MK_LBUTTON | MK_SHIFT,
                     MAKELPARAM(-5, 7),
                     {"derived down 5 -5,7"},
                     0},
        DispatchCase{"BaseHandlerThroughChain", WM_RBUTTONDOWN, MK_RBUTTON, 0, {"base rdown"}, 0},
        DispatchCase{"DerivedMessageEntryWins", WM_APP + 1, 0, 0, {"derived app1"}, 21},
        DispatchCase{"BaseMessageEntryResult", WM_APP + 2, 30, 4, {"base app2"}, 34},
        DispatchCase{"UnknownMessageToDefault",
                     WM_APP + 3,
                     0,
                     0,
                     {"default " + std::to_string(WM_APP + 3)},
                     99},
        DispatchCase{"CommandById", WM_COMMAND, MAKEWPARAM(100, 0), 0, {"base command"}, 0},
        // A control's notification other than a click is not the command; an
        // accelerator's (code 1, from no control) is.
        DispatchCase{
            "CommandWithOtherCode", WM_COMMAND, MAKEWPARAM(100, 1), 0x5000, {defaultCommand}, 99},
        DispatchCase{
            "CommandFromAnAccelerator", WM_COMMAND, MAKEWPARAM(100, 1), 0, {"base command"}, 0},
        DispatchCase{"CommandWithOtherId", WM_COMMAND, MAKEWPARAM(101, 0), 0, {defaultCommand}, 99},
        DispatchCase{
            "NotifyResultSlotInBase", WM_NOTIFY, 7, Header(clickFrom7), {"base notify 7"}, 57},
        DispatchCase{
            "NotifyForOtherIdInDerived", WM_NOTIFY, 8, Header(clickFrom8), {"derived notify"}, 58},
        DispatchCase{"NotifyWithOtherCode", WM_NOTIFY, 7, Header(otherFrom7), {defaultNotify}, 99},
        DispatchCase{"NotifyWithoutHeader", WM_NOTIFY, 7, 0, {defaultNotify}, 99}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

TEST(SendMessage, MemberAndFreeFormReachTheSameHandler) {
    DerivedWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "dispatch", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(wnd.SendMessage(WM_APP + 2, 1, 2), 3);
    EXPECT_EQ(SendMessageA(wnd.m_hWnd, WM_APP + 2, 3, 4), 7);
    // Both sends end in the base handler, as the derived map has no entry for WM_APP + 2.
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"base app2", "base app2"}));
}

TEST(SendMessage, HandleOfNoLiveWidgetGivesZero) {
    EXPECT_EQ(SendMessageA(nullptr, WM_APP + 2, 1, 2), 0);
    HWND stale = nullptr;
    {
        DerivedWnd wnd;
        ASSERT_TRUE(wnd.Create(nullptr, "dispatch", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
        // Copied before the block ends, because the window goes with its object; the handle then
        // names no live widget.
        stale = wnd.m_hWnd;
    }
    EXPECT_EQ(SendMessageA(stale, WM_APP + 2, 1, 2), 0);
}

TEST(SendMessage, ObjectWithoutWindowDispatchesNothing) {
    DerivedWnd wnd;
    // No window was created. The handler would have returned 3 and logged a line, so 0 and an
    // empty log show that it did not run.
    EXPECT_EQ(wnd.SendMessage(WM_APP + 2, 1, 2), 0);
    EXPECT_TRUE(wnd.log.empty());
}

// A handler that passes a sent message on: no Qt event stands behind it, so the
// default processing has nothing to run and gives 0.
class ForwardingWnd : public CWnd {
public:
    // Starts at -1, so a 0 afterwards can only come from Default.
    LRESULT defaultResult = -1;

protected:
    LRESULT OnForward(WPARAM, LPARAM) {
        defaultResult = Default();
        // Differs from the default's 0, so the test can tell the handler's own result from the one
        // it stored.
        return 5;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ForwardingWnd, CWnd)
ON_MESSAGE(WM_APP, &ForwardingWnd::OnForward)
END_MESSAGE_MAP()

TEST(SendMessage, DefaultOfASentMessageGivesZero) {
    ForwardingWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "dispatch", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(wnd.SendMessage(WM_APP), 5);
    EXPECT_EQ(wnd.defaultResult, 0);
}

} // namespace
