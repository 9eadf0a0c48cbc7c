// Handles of menus and fonts are generation-checked slots of one handle table: a freed
// object's handle is refused from then on, whatever is made later.
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "platform/ui/detail/qt_pictures.h"
#include "platform/ui/font.h"
#include "platform/ui/menu.h"

namespace {

TEST(Handles, AFreedMenusHandleIsRefusedAndNeverComesBack) {
    CMenu first;
    ASSERT_TRUE(first.CreatePopupMenu());
    const HMENU stale = first.m_hMenu;
    ASSERT_NE(CMenu::FromHandle(stale), nullptr);
    ASSERT_TRUE(first.DestroyMenu());
    EXPECT_EQ(CMenu::FromHandle(stale), nullptr);
    std::vector<CMenu> later(20);
    for (CMenu& menu : later) {
        ASSERT_TRUE(menu.CreatePopupMenu());
        EXPECT_NE(menu.m_hMenu, stale);
    }
    EXPECT_EQ(CMenu::FromHandle(stale), nullptr);
}

TEST(Handles, AFreedFontsHandleIsRefusedAndItsTemporaryGoes) {
    const HFONT stale = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(CFont::FromHandle(stale)->m_hObject, stale);
    ASSERT_TRUE(DeleteFont(stale));
    EXPECT_FALSE(QtFontOf(stale).has_value());
    EXPECT_FALSE(DeleteFont(stale));
    for (int i = 0; i < 20; ++i) {
        const HFONT later = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
        EXPECT_NE(later, stale);
        EXPECT_TRUE(DeleteFont(later));
    }
    EXPECT_FALSE(QtFontOf(stale).has_value());
}

// Fonts are drawing objects: selected into a context and back like a brush, and freed by
// DeleteObject, at once or, while a context holds one, when the context lets go of it.
TEST(Handles, AFontIsSelectedIntoAContextAndFreedLikeOtherDrawingObjects) {
    const DWORD objectsBefore = GetGdiObjectCount();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CFont font;
    ASSERT_TRUE(font.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    CGdiObject* asObject = &font;
    const HFONT handle = font;

    const HGDIOBJ defaultFont = dc.SelectObject(asObject);
    ASSERT_NE(defaultFont, nullptr);
    EXPECT_EQ(dc.SelectGdiObject(defaultFont), handle);
    EXPECT_EQ(dc.SelectObject(&font), defaultFont);

    // Deleted while selected: its handle is dead at once, its face goes with the context.
    EXPECT_TRUE(asObject->DeleteObject());
    EXPECT_EQ(font.m_hObject, nullptr);
    EXPECT_FALSE(QtFontOf(handle).has_value());
    EXPECT_FALSE(::DeleteObject(handle));
    EXPECT_TRUE(dc.DeleteDC());
    EXPECT_EQ(GetGdiObjectCount(), objectsBefore);

    const HFONT other = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(CFont::FromHandle(other), nullptr);
    EXPECT_TRUE(::DeleteObject(other));
    EXPECT_FALSE(DeleteFont(other));
    EXPECT_EQ(GetGdiObjectCount(), objectsBefore);
}

} // namespace
