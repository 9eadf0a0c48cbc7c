// The minimised dialog's painting: the icon centred in the client area, drawn
// through the real paint context.
#include <QImage>
#include <QMenuBar>
#include <QWidget>

#include "main_dialog_fixture.h"
#include "platform/ui/detail/qt_pictures.h"
#include "platform/ui/images.h"
#include "ui_test_support.h"

namespace {

class MinimisedIcon : public MainDialogFixture {
protected:
    void SetUp() override {
        UseFake();
        Open();
    }

    // Shrinks the client area to width x height, minimises the window and
    // paints it; the client area's pixels.
    QImage PaintMinimised(int width, int height) {
        QWidget* widget = ui_test::WidgetOf(*dialog);
        CRect client;
        dialog->GetClientRect(&client);
        const int extraX = widget->width() - client.Width();
        const int extraY = widget->height() - client.Height();
        widget->setMinimumSize(0, 0);
        widget->setFixedSize(width + extraX, height + extraY);
        widget->setWindowState(Qt::WindowMinimized);
        // A minimised window shows no controls; a grab would draw them over the icon.
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QMenuBar*>(child) == nullptr)
                child->hide();
        }
        EXPECT_TRUE(dialog->IsIconic());
        const QImage whole = GrabClient();
        CPoint origin(0, 0);
        dialog->ClientToScreen(&origin);
        const QPoint at = widget->mapFromGlobal(QPoint(origin.x, origin.y));
        return whole.copy(at.x(), at.y(), width, height);
    }

    // Whether the icon's 32 x 32 picture lies at (x, y) of the client pixels,
    // as far as it falls inside them.
    ::testing::AssertionResult IconAt(const QImage& client, int x, int y) {
        const QImage icon =
            IconImage(dialog->m_hIcon, 32, 32).convertToFormat(QImage::Format_ARGB32);
        for (int iy = 0; iy < 32; ++iy) {
            for (int ix = 0; ix < 32; ++ix) {
                const QPoint at(x + ix, y + iy);
                const QRgb want = icon.pixel(ix, iy);
                if (!client.rect().contains(at) || qAlpha(want) != 255)
                    continue;
                if ((client.pixel(at) & 0xFFFFFF) != (want & 0xFFFFFF))
                    return ::testing::AssertionFailure()
                           << "icon pixel (" << ix << ", " << iy << ") not at (" << at.x() << ", "
                           << at.y() << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(MinimisedIcon, CentredWithDivisionsThatTruncateTowardZero) {
    struct Case {
        int width, height, x, y;
    };
    // (36 - 32 + 1) / 2 = 2; (30 - 32 + 1) / 2 = -1 / 2 = 0.
    const Case cases[] = {{36, 36, 2, 2}, {30, 36, 0, 2}, {40, 50, 4, 9}};
    for (const Case& c : cases) {
        const QImage client = PaintMinimised(c.width, c.height);
        EXPECT_TRUE(IconAt(client, c.x, c.y)) << c.width << " x " << c.height;
    }
}

} // namespace
