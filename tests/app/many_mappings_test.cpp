// A click on a page of a process with very many mappings: the dump of a page that cannot be
// read, or that a userfaultfd handler holds, comes back at once however many mappings there
// are.
#include <chrono>
#include <cstdio>
#include <string>

#include "main_dialog_fixture.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"
#include "ui_test_support.h"

namespace {

class ManyMappings : public MainDialogFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--mappings", "20000"}))
            << helper.Error();
        Open();
        // Clicked in the lowest 4 GB window, which holds the mappings.
        ASSERT_TRUE(SelectProcessInLowestWindow(static_cast<unsigned>(helper.Pid())));
        ASSERT_NE(dialog->Shown().process, -1);
    }

    HelperProcess helper;
};

// A bound that only a click which reads smaps per read reaches (a listing of the 20,000
// mappings for each of the dump's 1,024 reads: about a minute), however loaded the machine
// and with the sanitizers' slower reads. The benchmark holds the real figure.
constexpr double kClickBoundSeconds = 10.0;

struct ClickCase {
    const char* what;
    DWORD address;
    bool readable;
};

TEST_F(ManyMappings, AClickOnAnyPageReturnsAtOnce) {
    const ClickCase cases[] = {
        {"reserved", static_cast<DWORD>(HELPER_MANY_BASE + 4001 * HELPER_PAGE_SIZE), false},
        {"held by userfaultfd", static_cast<DWORD>(HELPER_HELD_PAGE), false},
        {"read-write", static_cast<DWORD>(HELPER_MANY_BASE + 4002 * HELPER_PAGE_SIZE), true},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        ShowPage(c.address);
        const auto start = std::chrono::steady_clock::now();
        ui_test::Click(*dialog, PageCellPoint(c.address));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, kClickBoundSeconds);
        // A page that cannot be read has a note above its rows.
        std::size_t above = 0;
        const std::string note = NoteAboveDump(&above);
        const auto hex = ListColumn(1);
        ASSERT_EQ(hex.size(), 256u + above);
        // A held page reads as zeros where the system does not let the helper hold it.
        if (c.address != HELPER_HELD_PAGE || hex[above][0] == '?') {
            EXPECT_EQ(hex[above].substr(0, 2) != "??", c.readable) << hex[above];
            EXPECT_EQ(note.empty(), c.readable) << note;
        }
        if (c.address == HELPER_HELD_PAGE && !note.empty()) {
            EXPECT_NE(note.find("userfaultfd"), std::string::npos) << note;
        }
    }
}

} // namespace
