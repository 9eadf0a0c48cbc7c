// Statics: text alignment and wrapping, mnemonics, the sunken frame, centred
// pictures, mouse transparency, and a static whose owner paints all of it.
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextDocument>

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/detail/bitmap_image.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/static_control.h"
#include "platform/ui/window_class.h"
#include "ui_test_support.h"

namespace {

// The static is 160 x 80 in the parent's client area; the sizes and click points in the tests
// follow from these two rectangles.
constexpr RECT kTopRect{100, 100, 400, 300};
constexpr RECT kStaticRect{20, 20, 180, 100};

// Sends the raw message, so the tests cover the control's message handling and not just the
// CStatic members.
LRESULT Send(CWnd& wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageA(wnd.m_hWnd, message, wParam, lParam);
}

class Statics : public ::testing::Test {
protected:
    void SetUp() override { ui_test::CreateTopLevel(top, kTopRect); }
    // Creates the fixture's one label, so a test calls it once at most. EXPECT is used because the
    // ASSERT macros need a function returning void. The result is null if the widget is not a
    // QLabel.
    QLabel* Make(LPCSTR text, DWORD style) {
        EXPECT_TRUE(label.Create(text, WS_CHILD | WS_VISIBLE | style, kStaticRect, &top));
        return qobject_cast<QLabel*>(ui_test::WidgetOf(label));
    }
    ui_test::RecordingWnd top;
    CStatic label;
};

// What a person reads: the label's text with its markup resolved.
QString ShownText(const QLabel& label) {
    // Plain text is shown as it stands. Anything else is read as HTML, so tags and entities must
    // be resolved before the text can be compared with what is on screen.
    if (label.textFormat() == Qt::PlainText)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

TEST_F(Statics, AlignmentAndWrappingFollowTheStyle) {
    struct Case {
        DWORD style;
        Qt::Alignment alignment;
    };
    for (const Case& c : {Case{SS_LEFT, Qt::AlignLeft}, Case{SS_CENTER, Qt::AlignHCenter},
                          Case{SS_RIGHT, Qt::AlignRight}}) {
        CStatic text;
        ASSERT_TRUE(text.Create("a paragraph of words", WS_CHILD | WS_VISIBLE | c.style,
                                kStaticRect, &top));
        auto* widget = qobject_cast<QLabel*>(ui_test::WidgetOf(text));
        ASSERT_NE(widget, nullptr);
        // The alignment value also holds the vertical flags, so they are masked off here and
        // AlignTop is checked by itself.
        EXPECT_EQ(widget->alignment() & Qt::AlignHorizontal_Mask, c.alignment) << c.style;
        EXPECT_TRUE(widget->alignment() & Qt::AlignTop);
        EXPECT_TRUE(widget->wordWrap());
    }
}

TEST_F(Statics, AmpersandsMarkMnemonicsUnlessNoPrefix) {
    struct Case {
        LPCSTR text;
        DWORD style;
        const char* shown;
    };
    // A single ampersand marks the next letter and disappears, a double one shows as one, and
    // SS_NOPREFIX leaves both alone. Tags in a text must appear as typed. In the last two rows the
    // bytes are an incomplete UTF-8 sequence, so each is shown as a backslash, x and two hex
    // digits.
    const Case cases[] = {
        {"&About Memscape...", SS_LEFT, "About Memscape..."},
        {"Fish && Chips", SS_LEFT, "Fish & Chips"},
        {"<b>not bold</b> &x", SS_LEFT, "<b>not bold</b> x"},
        {"Version &0.1 && more", SS_LEFT | SS_NOPREFIX, "Version &0.1 && more"},
        // Texts are in the system's encoding, UTF-8; bytes that do not decode show by number.
        {"zi\xc3\xa9l", SS_LEFT, "zi\xc3\xa9l"},
        {"caf\xe9", SS_LEFT, "caf\\xe9"},
        {"\xe2\x82", SS_LEFT, "\\xe2\\x82"},
    };
    for (const Case& c : cases) {
        CStatic text;
        ASSERT_TRUE(text.Create(c.text, WS_CHILD | WS_VISIBLE | c.style, kStaticRect, &top));
        auto* widget = qobject_cast<QLabel*>(ui_test::WidgetOf(text));
        EXPECT_EQ(ShownText(*widget), QString::fromUtf8(c.shown)) << c.text;
    }
}

TEST_F(Statics, SunkenFrameLiesOutsideTheContents) {
    QLabel* plain = Make("MAP", SS_LEFT);
    EXPECT_EQ(plain->contentsRect(), plain->rect());
    CStatic sunken;
    ASSERT_TRUE(sunken.Create("MAP", WS_CHILD | WS_VISIBLE | SS_SUNKEN, kStaticRect, &top));
    auto* frame = qobject_cast<QLabel*>(ui_test::WidgetOf(sunken));
    EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
    // The frame takes one pixel on each side, leaving 158 x 78 of the 160 x 80 static for the
    // contents.
    EXPECT_EQ(frame->contentsRect(), frame->rect().adjusted(1, 1, -1, -1));
}

TEST_F(Statics, CentredPictureShowsAtItsOwnSize) {
    QLabel* picture = Make(nullptr, SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN);
    // Each pixel has its own colour, with red up to 8 * 25 = 200 and green up to 6 * 30 = 180, so
    // a picture that is shifted, scaled or flipped does not compare equal.
    QImage image(9, 7, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 25, y * 30, 200));
    HBITMAP bitmap = ui_detail::BitmapFromImage(image);
    // STM_SETIMAGE returns the picture shown before: none the first time, and the bitmap itself
    // when it is taken off again with 0.
    EXPECT_EQ(Send(label, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(Send(label, STM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(bitmap));
    EXPECT_EQ(Send(label, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    // Puts the picture back, because the step before removed it and the grab needs it.
    Send(label, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));

    const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = picture->contentsRect();
    // The expected top left corner, with halves rounded down. The contents start at (1, 1) and are
    // 158 x 78, so x = 1 + 149 / 2 = 75 and y = 1 + 71 / 2 = 36.
    const QPoint at(area.x() + (area.width() - 9) / 2, area.y() + (area.height() - 7) / 2);
    EXPECT_EQ(shown.copy(QRect(at, image.size())), image);
    // The test made the bitmap and deletes it itself, after the last grab that draws it.
    DeleteObject(bitmap);
}

TEST_F(Statics, MouseGoesThroughUnlessNotify) {
    Make("MAP", SS_LEFT | SS_SUNKEN);
    CStatic notifying;
    ASSERT_TRUE(
        notifying.Create("x", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {200, 20, 280, 100}, &top));
    // The centres of the two statics in the parent's coordinates: (100, 60) is on the plain one
    // and (240, 60) on the one with SS_NOTIFY.
    ui_test::Click(top, QPoint(100, 60));
    ui_test::Click(top, QPoint(240, 60));
    std::vector<CPoint> presses;
    // Other mouse messages may be recorded as well, so just the presses are picked out. The parent
    // must see the first press, at its own coordinates, and not the second.
    for (const ui_test::MouseRecord& record : top.records) {
        if (record.message == WM_LBUTTONDOWN)
            presses.push_back(record.point);
    }
    EXPECT_EQ(presses, std::vector<CPoint>{CPoint(100, 60)});
}

// Paints its static red from a memory picture and never lets the control draw.
class OwnerPainted : public CWnd {
protected:
    void OnPaint() {
        CPaintDC dc(this);
        CRect client;
        // The client area leaves out the frame, so picture and blit cover the contents and the
        // frame stays as it was.
        GetClientRect(&client);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap picture;
        picture.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        HGDIOBJ previous = memory.SelectObject(&picture);
        CBrush red(RGB(255, 0, 0));
        memory.FillRect(&client, &red);
        blitResult = dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        // picture is destroyed before memory when the function ends, so it has to be out of the
        // context first.
        memory.SelectGdiObject(previous);
    }

public:
    BOOL blitResult = -1;

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerPainted, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(Statics, OwnerPaintingShowsNothingOfTheControlsOwn) {
    QLabel* widget = Make("MAP", SS_LEFT | SS_SUNKEN);
    OwnerPainted owner;
    // UnsubclassWindow lets go of the window and returns its handle, so the same control can be
    // attached to owner, whose OnPaint then handles its painting.
    ASSERT_TRUE(owner.SubclassWindow(label.UnsubclassWindow()));
    // What the window shows in the static's client area, inside its frame.
    const QRect client = widget->contentsRect().translated(widget->pos());
    // Grabs from the parent, which draws its children too. The static sits at (20, 20) and its
    // contents at (1, 1) inside it, so the area starts at (21, 21).
    const QImage shown =
        ui_test::WidgetOf(top)->grab(client).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(owner.blitResult, TRUE);
    ASSERT_EQ(shown.size(), QSize(158, 78));
    // One pixel of another colour would mean that the control's text or background had been drawn
    // too.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
}

} // namespace
