// Buttons: clicks as BN_CLICKED to the parent, check boxes that a click does or
// does not toggle, check and image messages, bitmap pictures drawn crisp, and
// group boxes that let the mouse through.
#include <vector>

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "platform/ui/button.h"
#include "platform/ui/detail/bitmap_image.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// Drives buttons through the input and messages that a dialog would use, and looks at the Qt
// widget behind them where appearance matters. The fixture opens a CommandParent, Make puts one
// button into it, and Clicked builds the command that a click must produce, to be compared with
// the list the parent recorded. Mouse input is aimed at the parent in its own coordinates, so the
// hit test decides whether the button or the dialog receives it, and the parent's records show
// what reached the dialog.
constexpr RECT kTopRect{100, 100, 400, 300};
constexpr RECT kButtonRect{20, 20, 120, 60};
constexpr UINT kButtonId = 1010;

struct CommandRecord {
    WPARAM wParam;
    LPARAM lParam;
    // Lets whole lists of commands be compared, so a surplus command fails just as a missing one
    // does.
    bool operator==(const CommandRecord&) const = default;
};

// Records the commands its controls send, and their mouse messages that reach it.
class CommandParent : public ui_test::RecordingWnd {
public:
    std::vector<CommandRecord> commands;

protected:
    // Takes WM_COMMAND as a raw message, which keeps both parameters as they were sent instead of
    // split into number and notification.
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) {
        commands.push_back({wParam, lParam});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CommandParent, ui_test::RecordingWnd)
ON_MESSAGE(WM_COMMAND, &CommandParent::OnCommand)
END_MESSAGE_MAP()

LRESULT Send(CWnd& wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    // Goes by the window handle, not through the C++ object, so the answer is the one that any
    // sender of the message gets.
    return ::SendMessageA(wnd.m_hWnd, message, wParam, lParam);
}

QPoint CenterOf(const RECT& rect) {
    // For kButtonRect this gives (20 + 120) / 2 = 70 and (20 + 60) / 2 = 40, in the parent's
    // coordinates.
    return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

class Buttons : public ::testing::Test {
protected:
    void SetUp() override { ui_test::CreateTopLevel(parent, kTopRect); }

    // Returns void because ASSERT_TRUE needs that. A failure leaves this helper, but the calling
    // test goes on.
    void Make(DWORD style, const RECT& rect = kButtonRect) {
        ASSERT_TRUE(
            button.Create("Can Read", WS_CHILD | WS_VISIBLE | style, rect, &parent, kButtonId));
    }
    CommandRecord Clicked() const {
        // The low word holds the control's number and the high word the notification; BN_CLICKED
        // is 0, so wParam is simply 1010. The button must exist by now, since its handle is part
        // of the record.
        return {MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd)};
    }

    // Declared before the button and therefore destroyed after it.
    CommandParent parent;
    CButton button;
};

struct CheckCase {
    const char* name;
    DWORD style;
    // False for the kinds that only report the click and leave the check mark to the program.
    bool clickToggles;
};

class CheckBoxClicks : public Buttons, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckBoxClicks, ClickSendsBnClickedAndTogglesOnlyAutomaticOnes) {
    const CheckCase& c = GetParam();
    Make(c.style);
    // Two clicks: an automatic box goes to checked and back to unchecked, while the others stay
    // unchecked both times.
    for (const LRESULT expected : {c.clickToggles ? BST_CHECKED : BST_UNCHECKED, BST_UNCHECKED}) {
        ui_test::Click(parent, CenterOf(kButtonRect));
        EXPECT_EQ(Send(button, BM_GETCHECK), expected);
    }
    // The same through BM_CLICK.
    Send(button, BM_CLICK);
    // The third click starts from unchecked again, so an automatic box ends up checked.
    EXPECT_EQ(Send(button, BM_GETCHECK), c.clickToggles ? BST_CHECKED : BST_UNCHECKED);
    // Three clicks make three equal commands, whether or not the box toggled.
    EXPECT_EQ(parent.commands, std::vector<CommandRecord>(3, Clicked()));
    // Presses on a button belong to it, not to the dialog beneath.
    for (const ui_test::MouseRecord& record : parent.records)
        EXPECT_NE(record.message, WM_LBUTTONDOWN);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CheckBoxClicks,
    ::testing::Values(CheckCase{"PushLikeIndicator", BS_CHECKBOX | BS_PUSHLIKE, false},
                      CheckCase{"PushLikeAutomatic", BS_AUTOCHECKBOX | BS_PUSHLIKE, true},
                      CheckCase{"PlainCheckBox", BS_CHECKBOX, false},
                      CheckCase{"PlainAutomatic", BS_AUTOCHECKBOX, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Buttons, SetCheckTreatsEveryNonZeroValueAsCheckedAndSendsNothing) {
    Make(BS_CHECKBOX | BS_PUSHLIKE);
    // 2 is the third state of a three-state button, yet reads back as checked here. The low byte
    // of 0x800 is zero, so code that cut the value to a byte would lose it.
    for (const WPARAM value : {WPARAM{1}, WPARAM{2}, WPARAM{0x800}, WPARAM{0xFFFF}}) {
        // Cleared first, so each value has to set the check by itself.
        Send(button, BM_SETCHECK, 0);
        EXPECT_EQ(Send(button, BM_GETCHECK), BST_UNCHECKED);
        Send(button, BM_SETCHECK, value);
        EXPECT_EQ(Send(button, BM_GETCHECK), BST_CHECKED) << value;
        // BM_GETSTATE mixes the check with other bits such as pushed and focus, so the check is
        // masked out.
        EXPECT_EQ(Send(button, BM_GETSTATE) & BST_CHECKED, BST_CHECKED);
    }
    EXPECT_TRUE(parent.commands.empty());
}

TEST_F(Buttons, MessagesWorkTheSameWithoutABoundObject) {
    // Made straight from the window class, with no CButton attached. The menu argument of a child
    // window is its number, here 1017.
    HWND bare =
        CreateWindowExA(0, "button", "Free", WS_CHILD | WS_VISIBLE | BS_CHECKBOX | BS_PUSHLIKE, 20,
                        80, 100, 30, parent.m_hWnd, 1017, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(::SendMessageA(bare, BM_SETCHECK, 1, 0), 0);
    EXPECT_EQ(parent.GetDlgItem(1017)->SendMessage(BM_GETCHECK), BST_CHECKED);
    ::SendMessageA(bare, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Reserved"));
    auto* push = qobject_cast<QPushButton*>(ui_test::WidgetOf(*CWnd::FromHandle(bare)));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->text(), "Reserved");
    char text[16] = {};
    // The result counts the characters without the closing zero: "Reserved" has 8.
    EXPECT_EQ(::SendMessageA(bare, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 8);
    EXPECT_STREQ(text, "Reserved");
    // The middle of this button: 20 + 100 / 2 = 70 and 80 + 30 / 2 = 95.
    ui_test::Click(parent, QPoint(70, 95));
    // Still checked from the message above, because a click does not toggle a plain BS_CHECKBOX.
    EXPECT_EQ(::SendMessageA(bare, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(parent.commands, (std::vector<CommandRecord>{{MAKEWPARAM(1017, BN_CLICKED),
                                                            reinterpret_cast<LPARAM>(bare)}}));
}

TEST_F(Buttons, PushLikeCheckBoxLooksPressedWhileChecked) {
    Make(BS_CHECKBOX | BS_PUSHLIKE);
    auto* push = qobject_cast<QPushButton*>(ui_test::WidgetOf(button));
    ASSERT_NE(push, nullptr);
    const QImage unchecked = push->grab().toImage();
    Send(button, BM_SETCHECK, 1);
    const QImage checked = push->grab().toImage();
    EXPECT_NE(unchecked, checked);
    Send(button, BM_SETCHECK, 0);
    // Clearing the check must restore the first picture pixel for pixel.
    EXPECT_EQ(push->grab().toImage(), unchecked);
}

TEST_F(Buttons, PushButtonsClickAndOnlyTheDefaultOneLooksDefault) {
    Make(BS_PUSHBUTTON);
    CButton other;
    ASSERT_TRUE(other.Create("OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, {150, 20, 250, 60},
                             &parent, 1));
    auto* push = qobject_cast<QPushButton*>(ui_test::WidgetOf(button));
    auto* defaultPush = qobject_cast<QPushButton*>(ui_test::WidgetOf(other));
    ASSERT_NE(push, nullptr);
    ASSERT_NE(defaultPush, nullptr);
    EXPECT_FALSE(push->isDefault());
    EXPECT_TRUE(defaultPush->isDefault());
    // Enter is for the dialog manager, never Qt's own default-button handling.
    EXPECT_FALSE(push->autoDefault());
    EXPECT_FALSE(defaultPush->autoDefault());

    ui_test::Click(parent, CenterOf(kButtonRect));
    EXPECT_EQ(Send(button, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(parent.commands, std::vector<CommandRecord>{Clicked()});

    // Enter on either is left to the dialog: neither presses itself.
    QTest::keyClick(defaultPush, Qt::Key_Return);
    QTest::keyClick(push, Qt::Key_Enter);
    EXPECT_EQ(parent.commands, std::vector<CommandRecord>{Clicked()});
    // Space is the button's own key.
    QTest::keyClick(push, Qt::Key_Space);
    EXPECT_EQ(parent.commands, std::vector<CommandRecord>(2, Clicked()));

    // The dialog manager moves the default look with BM_SETSTYLE.
    Send(other, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    // Each message changes one button only, so the old default has to be demoted as well as the
    // new one raised.
    Send(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_TRUE(push->isDefault());
    EXPECT_FALSE(defaultPush->isDefault());
    // The window style has to follow too, since code that looks for the default button reads it
    // there.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

// Vertical stripes two pixels wide, alternating between two colours.
QImage Stripes(int width, int height, QRgb first, QRgb second) {
    QImage image(width, height, QImage::Format_RGB32);
    // x / 2 numbers the stripe and its parity picks the colour: columns 0 and 1 get the first, 2
    // and 3 the second, 4 and 5 the first again.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x / 2) % 2 == 0 ? first : second);
    return image;
}

// Tries each position at which the needle fits whole and asks for exact equality, so a scaled or
// smoothed copy is not found. A needle larger than the haystack gives false without a comparison.
bool Contains(const QImage& haystack, const QImage& needle) {
    for (int top = 0; top + needle.height() <= haystack.height(); ++top)
        for (int left = 0; left + needle.width() <= haystack.width(); ++left)
            if (haystack.copy(left, top, needle.width(), needle.height()) == needle)
                return true;
    return false;
}

TEST_F(Buttons, SetImageReturnsThePreviousBitmapAndShowsItAtItsOwnSize) {
    Make(BS_PUSHBUTTON | BS_BITMAP);
    const QImage picture = Stripes(12, 10, qRgb(255, 0, 0), qRgb(0, 0, 255));
    HBITMAP first = ui_detail::BitmapFromImage(picture);
    HBITMAP second = ui_detail::BitmapFromImage(Stripes(4, 4, qRgb(0, 0, 0), qRgb(255, 255, 255)));
    ASSERT_NE(first, nullptr);
    // 0 because no bitmap was set before.
    EXPECT_EQ(Send(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(second)), 0);
    EXPECT_EQ(Send(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(first)),
              reinterpret_cast<LRESULT>(second));
    EXPECT_EQ(Send(button, BM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(first));
    // Only bitmaps are taken.
    EXPECT_EQ(Send(button, BM_SETIMAGE, IMAGE_ICON, 0), 0);
    // The refused icon message carried a null handle and must not have cleared the bitmap.
    EXPECT_EQ(Send(button, BM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(first));

    // QImage equality also compares the pixel format, so the grab is brought to the RGB32 that
    // Stripes uses.
    const QImage shown =
        ui_test::WidgetOf(button)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(Contains(shown, picture));
    // The test made both bitmaps and frees both; replacing one on the button does not delete it.
    DeleteObject(first);
    DeleteObject(second);
}

TEST_F(Buttons, PictureLargerThanTheButtonShrinksWithoutBlending) {
    // 60 - 20 = 40 by 50 - 20 = 30 pixels, smaller than the 64 by 64 bitmap in both directions.
    Make(BS_PUSHBUTTON | BS_BITMAP, {20, 20, 60, 50});
    HBITMAP bitmap = ui_detail::BitmapFromImage(Stripes(64, 64, qRgb(255, 0, 0), qRgb(0, 0, 255)));
    Send(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    const QImage shown =
        ui_test::WidgetOf(button)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    int blue = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            // The comparison adds 1 or 0, so this counts pixels of exactly that colour.
            red += pixel == qRgb(255, 0, 0);
            blue += pixel == qRgb(0, 0, 255);
            // A blend of the two would show as purple.
            EXPECT_FALSE(qRed(pixel) > 40 && qBlue(pixel) > 40 && qGreen(pixel) < 40)
                << x << "," << y;
        }
    }
    // A button that showed no picture would also be free of purple; these counts rule that out.
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
    DeleteObject(bitmap);
}

TEST_F(Buttons, GroupBoxLetsTheMouseThroughToTheDialog) {
    Make(BS_GROUPBOX);
    ui_test::Click(parent, CenterOf(kButtonRect));
    ui_test::DoubleClick(parent, CenterOf(kButtonRect));
    ui_test::Wheel(parent, CenterOf(kButtonRect), QPoint(0, 120));
    std::vector<UINT> messages;
    for (const ui_test::MouseRecord& record : parent.records) {
        // Moves are left out, as their number says nothing about who received the buttons and the
        // wheel.
        if (record.message != WM_MOUSEMOVE)
            messages.push_back(record.message);
    }
    // The click gives down and up, the double click down, up, double-click and up, and the wheel
    // one message: 2 + 4 + 1 = 7.
    EXPECT_EQ(messages,
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                 WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_MOUSEWHEEL}));
    EXPECT_TRUE(parent.commands.empty());
    EXPECT_EQ(Send(button, BM_GETCHECK), 0);

    button.SetWindowText("Status:");
    auto* group = qobject_cast<QGroupBox*>(ui_test::WidgetOf(button));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Status:");
}

} // namespace

namespace {

// The same press and release, as real input and as messages sent to a bound and to an
// unbound button: the parent hears the same commands each time.
TEST_F(Buttons, SentButtonMessagesDoWhatTheSameInputDoes) {
    Make(BS_PUSHBUTTON);
    const QPoint centre = CenterOf(kButtonRect);
    ui_test::Click(parent, centre);
    // The outcome of real input serves as the yardstick for the sent messages below.
    const std::vector<CommandRecord> real = parent.commands;
    ASSERT_EQ(real, (std::vector<CommandRecord>{Clicked()}));

    // Messages sent straight to a button carry its own client coordinates, so (10, 10) lies inside
    // both buttons.
    const LPARAM inside = MAKELPARAM(10, 10);
    parent.commands.clear();
    Send(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    Send(button, WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(parent.commands, real);

    HWND bare = CreateWindowExA(0, "Button", "Bare", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 150, 20,
                                80, 40, parent.m_hWnd, kButtonId + 1, nullptr);
    ASSERT_NE(bare, nullptr);
    parent.commands.clear();
    ::SendMessageA(bare, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    ::SendMessageA(bare, WM_LBUTTONUP, 0, inside);
    EXPECT_EQ(parent.commands, (std::vector<CommandRecord>{{MAKEWPARAM(kButtonId + 1, BN_CLICKED),
                                                            reinterpret_cast<LPARAM>(bare)}}));

    // Released off the button: no click, as with the mouse.
    parent.commands.clear();
    Send(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    // (500, 500) is far outside the button's 100 by 40 pixels.
    Send(button, WM_LBUTTONUP, 0, MAKELPARAM(500, 500));
    EXPECT_TRUE(parent.commands.empty());
}

} // namespace

namespace {

// A held key repeats its key-down alone: Space held on a button presses it once and clicks
// it once, when the key comes up.
TEST_F(Buttons, HeldSpaceClicksOnceWhenItComesUp) {
    Make(BS_PUSHBUTTON);
    // Keys go to the window with the focus, so the button needs it before Space is held.
    button.SetFocus();
    ui_test::HoldKey(parent, Qt::Key_Space, 3);
    EXPECT_TRUE(parent.commands.empty());
    // Shows that the key did arrive and the button is down, so the empty list above means a click
    // still to come and not a lost key.
    EXPECT_EQ(Send(button, BM_GETSTATE) & BST_PUSHED, BST_PUSHED);
    ui_test::LetGoOfKey(parent, Qt::Key_Space);
    EXPECT_EQ(parent.commands, (std::vector<CommandRecord>{Clicked()}));
    // Letting go must also release the button, not only send the click.
    EXPECT_EQ(Send(button, BM_GETSTATE) & BST_PUSHED, 0);
}

} // namespace
