// The process on show as one document: the colouring, another process and a Refresh that drops
// the process on show, in every order, over a comparison with a snapshot, and every view (the
// map, the menus, the hover read-out, the Regions window) saying the same after each step.
#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "app/regions_window.h"
#include "main_dialog_fixture.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

// Each test takes the same three steps in one of their possible orders and, before the first and
// after every step, holds the dialog's views against a small model of what should be on show.
// SetUp brings two fake processes to a running comparison; Take performs a step on the dialog and
// updates the model; ExpectViewsAgree derives the right answer for the views from that model
// alone. The model must therefore change exactly as the dialog should, whatever came before.
constexpr DWORD kBase = 0x10000000;
constexpr DWORD kPage = 4096;
constexpr DWORD kAnswer = 42;
constexpr DWORD kOther = 43;

enum class Step { Colouring, Process, Refresh };
using Order = std::array<Step, 3>;

const char* Name(Step step) {
    switch (step) {
    case Step::Colouring:
        return "View > Colour By > Residency";
    case Step::Process:
        return "another process picked";
    default:
        return "Refresh without the process on show";
    }
}

class ShownProcessViews : public MainDialogFixture, public ::testing::WithParamInterface<Order> {
protected:
    void SetUp() override {
        UseFake();
        // The order of the ids matters: the second round copies its regions from processes[0],
        // which the first round has created.
        for (DWORD pid : {kAnswer, kOther}) {
            FakeProcess& process = pid == kAnswer ? AddCommittedProcess(kBase, 8) : fake.Add(pid);
            if (pid == kOther) {
                process.modules = {{0x400000, "/bin/other"}};
                process.regions = fake.processes[0].regions;
            }
            process.regions.push_back(
                {kBase + 8 * kPage, 0, 0, 0 - (kBase + 8 * kPage), MEM_FREE, PAGE_NOACCESS, 0});
            // Every byte holds the process id, 0x2A for 42 and 0x2B for 43, so the contents of the
            // two processes differ throughout.
            process.memory[kBase] = std::vector<BYTE>(8 * kPage, static_cast<BYTE>(pid));
        }
        Open();
        dialog->SendMessage(WM_COMMAND, ID_VIEW_REGIONS, 0);
        ASSERT_TRUE(SelectProcessById(kAnswer));
        // The fake serves one thread at a time: the snapshot's reading waits for the regions'.
        WaitForRegions();
        ASSERT_TRUE(dialog->TakeSnapshot());
        // One byte at the start of page 3 changes between snapshot and comparison. Flipping all
        // its bits, 0x2A to 0xD5, guarantees a difference.
        fake.processes[0].memory[kBase][3 * kPage] ^= 0xFF;
        ASSERT_TRUE(dialog->CompareWithSnapshot());
    }

    void WaitForRegions() {
        CRegionsWindow* regions = dialog->GetRegionsWindow();
        ASSERT_NE(regions, nullptr);
        ui_test::ProcessEventsUntil([regions] { return !regions->IsLoading(); },
                                    std::chrono::milliseconds(2500));
        ui_test::ProcessEvents();
    }

    UINT State(UINT id) { return dialog->GetMenu()->GetMenuState(id, MF_BYCOMMAND); }

    // What a person expects after the steps so far.
    struct Expected {
        // The defaults describe the dialog as SetUp leaves it: comparing, with state as the colour
        // choice.
        DWORD shown = kAnswer;
        bool comparing = true;
        bool byResidency = false;
    };

    void Take(Step step, Expected& expected) {
        switch (step) {
        case Step::Colouring:
            dialog->SendMessage(WM_COMMAND, ID_VIEW_COLOUR_RESIDENCY, 0);
            expected.byResidency = true;
            // Choosing a colouring ends the comparison, since the map shows one or the other.
            expected.comparing = false;
            break;
        case Step::Process:
            ASSERT_TRUE(SelectProcessById(kOther));
            expected.shown = kOther;
            // The comparison ends with the process it belongs to, but byResidency is left alone:
            // the colour choice outlives a change of process.
            expected.comparing = false;
            break;
        case Step::Refresh: {
            const DWORD shown = expected.shown;
            auto& list = fake.processes;
            // What is dropped is whichever process is on show by now, 42 or, after the Process
            // step, 43. If Refresh comes first, 43 is still there to be picked.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [shown](const FakeProcess& p) { return p.pid == shown; }),
                       list.end());
            dialog->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
            // No process remains on show, but comparing is not reset: a comparison under way
            // outlasts the loss of its process.
            expected.shown = 0;
            break;
        }
        }
        ui_test::ProcessEvents();
    }

    void ExpectViewsAgree(const Expected& expected) {
        const CShownProcess& shown = dialog->Document();
        EXPECT_EQ(shown.ProcessId(), expected.shown);
        EXPECT_EQ(shown.IsComparing(), expected.comparing);
        EXPECT_EQ(shown.ColoursByResidency(), expected.byResidency);

        // The map's colours.
        const CCellColouring* colouring = nullptr;
        // Without a comparison or residency colours the pointer stays null, which stands for plain
        // state colours.
        if (expected.comparing)
            colouring = &shown.Changes();
        else if (expected.byResidency)
            colouring = &shown.Residency();
        EXPECT_EQ(dialog->m_addressMap.GetColouring(), colouring);

        // The menus: nothing offered that would do nothing.
        EXPECT_EQ((State(ID_FILE_TAKE_SNAPSHOT) & MF_GRAYED) == 0, expected.shown != 0);
        // The item stays enabled during a comparison, even with no process on show, and otherwise
        // needs process 42, whose snapshot was taken. With 43 on show it is grayed.
        const bool canCompare = expected.comparing || expected.shown == kAnswer;
        EXPECT_EQ((State(ID_VIEW_COMPARE_SNAPSHOT) & MF_GRAYED) == 0, canCompare);
        EXPECT_EQ((State(ID_VIEW_COMPARE_SNAPSHOT) & MF_CHECKED) != 0, expected.comparing);
        EXPECT_EQ((State(ID_VIEW_COLOUR_RESIDENCY) & MF_CHECKED) != 0, expected.byResidency);
        EXPECT_EQ((State(ID_VIEW_COLOUR_STATE) & MF_CHECKED) != 0, !expected.byResidency);

        // The hover read-out.
        EXPECT_EQ(dialog->DescribePage(kBase + 3 * kPage).find("Since the snapshot") !=
                      std::string::npos,
                  expected.comparing);

        // The Regions window: the process on show's rows, a Change only while comparing.
        WaitForRegions();
        CRegionTable& model = dialog->GetRegionsWindow()->m_model;
        const std::size_t change = CRegionTable::kChange;
        ASSERT_EQ(model.Columns()[change].title, "Change");
        EXPECT_EQ(model.RowCount() != 0, expected.shown != 0);
        bool changed = false;
        for (std::size_t row = 0; row < model.RowCount(); ++row)
            changed = changed || !model.CellText(row, change).empty();
        // If Refresh comes first, comparing is still true but there are no rows, so the process
        // has to be part of the condition.
        EXPECT_EQ(changed, expected.comparing && expected.shown == kAnswer);
    }
};

TEST_P(ShownProcessViews, EveryViewAgreesAfterEachStep) {
    Expected expected;
    {
        SCOPED_TRACE("comparing");
        ExpectViewsAgree(expected);
    }
    for (Step step : GetParam()) {
        SCOPED_TRACE(Name(step));
        Take(step, expected);
        ExpectViewsAgree(expected);
    }
}

std::vector<Order> EveryOrder() {
    Order order = {Step::Colouring, Step::Process, Step::Refresh};
    std::vector<Order> orders;
    // The starting order is sorted by enumerator value, so next_permutation runs through all 3! =
    // 6 orders; the do loop keeps the first one.
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

INSTANTIATE_TEST_SUITE_P(Orders, ShownProcessViews, ::testing::ValuesIn(EveryOrder()),
                         [](const ::testing::TestParamInfo<Order>& info) {
                             // Names such as ColourProcessRefresh are built from short words
                             // because GoogleTest accepts no spaces or punctuation in them, which
                             // rules out the texts of Name.
                             std::string name;
                             for (Step step : info.param)
                                 name += step == Step::Colouring ? "Colour"
                                         : step == Step::Process ? "Process"
                                                                 : "Refresh";
                             return name;
                         });

} // namespace
