// Controls of the main dialog land where the dialog font's base units put them.
#include <cmath>

#include <QFontMetrics>
#include <QWidget>

#include "main_dialog_fixture.h"
#include "res/resource_ids.h"
#include "ui_test_support.h"

namespace {

class TemplateGeometry : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        Open();
    }

    // A control's rectangle in the dialog's client coordinates.
    CRect ControlRect(int id) {
        CRect rect;
        dialog->GetDlgItem(id)->GetWindowRect(&rect);
        dialog->ScreenToClient(&rect);
        return rect;
    }
};

TEST_F(TemplateGeometry, ControlsSitWhereTheFontsBaseUnitsPutThem) {
    // The base units from the dialog font itself: the average width of the 52
    // letters across, the font's height down.
    const QFontMetrics metrics(ui_test::WidgetOf(*dialog)->font());
    const double baseX = std::round(
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
    const double baseY = metrics.height();
    const double scale = dialog->GetDialogUnits().scale;
    ASSERT_GT(scale, 0.0);
    ASSERT_LE(scale, 1.0);
    const auto x = [&](int units) { return std::lround(units * baseX * scale / 4); };
    const auto y = [&](int units) { return std::lround(units * baseY * scale / 8); };

    struct Case {
        int id;
        int left, top, width, height; // dialog units
    };
    const Case cases[] = {
        {IDC_MAP, 5, 5, 385, 262},
        {IDC_CONTENTS_LIST, 15, 395, 569, 100},
        {IDC_PROCESS_TREE, 15, 280, 569, 100},
        {IDC_PAN_UP, 471, 8, 48, 40},
        {IDC_COMMITTED, 508, 178, 59, 13},
    };
    for (const Case& c : cases) {
        const CRect rect = ControlRect(c.id);
        EXPECT_EQ(rect.left, x(c.left)) << c.id;
        EXPECT_EQ(rect.top, y(c.top)) << c.id;
        EXPECT_NEAR(rect.right, x(c.left + c.width), 1) << c.id;
        EXPECT_NEAR(rect.bottom, y(c.top + c.height), 1) << c.id;
    }
    // The client area is the template's size below the menu bar.
    CRect client;
    dialog->GetClientRect(&client);
    EXPECT_NEAR(client.Width(), x(600), 1);
    EXPECT_NEAR(client.Height(), y(501), 1);
}

} // namespace
