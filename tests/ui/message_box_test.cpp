// Message boxes: modal, the application's title without a caption, the text
// exactly as given.
#include <string>

#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/ui/win_app.h"
#include "ui_test_support.h"

namespace {

// Opens real message boxes and closes them from within their own modal loop. ShowAndClose
// registers its callback before it calls MessageBoxA, since that call returns only once the box is
// closed. The callback copies the text, title, button count and modality, and the tests check that
// copy and the returned result.
struct Shown {
    std::string text;
    std::string title;
    int buttons = 0;
    bool modal = false;
};

Shown ShowAndClose(HWND owner, LPCSTR text, LPCSTR caption, int* result) {
    Shown shown;
    ui_test::WhenModalShown([&shown](QWidget*) {
        QMessageBox* box = ui_test::OpenMessageBox();
        // A failure here leaves only the callback, so shown keeps its default values.
        ASSERT_NE(box, nullptr);
        shown.text = ui_test::MessageBoxText(box);
        shown.title = box->windowTitle().toStdString();
        shown.buttons = static_cast<int>(box->buttons().size());
        shown.modal = box->isModal();
        ui_test::CloseMessageBox(box);
    });
    *result = MessageBoxA(owner, text, caption, MB_OK);
    return shown;
}

TEST(MessageBox, WithoutACaptionCarriesTheApplicationsTitle) {
    int result = 0;
    const Shown shown = ShowAndClose(nullptr, "Line one\n\tindented", nullptr, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown.title, "memscape_ui_tests");
    EXPECT_EQ(std::string(AfxGetAppTitle()), "memscape_ui_tests");
    EXPECT_EQ(shown.text, "Line one\n\tindented");
    EXPECT_EQ(shown.buttons, 1);
    EXPECT_TRUE(shown.modal);
}

TEST(MessageBox, TextIsInTheSystemsEncodingAndTheCaptionIsKept) {
    CWnd owner;
    ui_test::CreateTopLevel(owner, RECT{0, 0, 100, 100});
    int result = 0;
    // UTF-8 is its characters; a byte that does not decode shows as its number.
    const Shown shown = ShowAndClose(owner.m_hWnd, "caf\xc3\xa9 \xa9", "Title", &result);
    // C3 A9 decodes to one character and stays; the lone A9 has no lead byte and shows as \xa9.
    EXPECT_EQ(shown.text, "caf\xc3\xa9 \\xa9");
    EXPECT_EQ(shown.title, "Title");
}

TEST(MessageBox, TheApplicationsNameIsItsTitle) {
    // The name given here becomes the title of a box without a caption.
    CWinApp app("Named");
    int result = 0;
    EXPECT_EQ(ShowAndClose(nullptr, "x", nullptr, &result).title, "Named");
}

} // namespace
