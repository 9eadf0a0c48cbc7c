// The pictures built into the program: each decodes to the size and depth the
// dialogs expect, and each drawing means what its button does.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <gtest/gtest.h>

#include "res/resource_ids.h"
#include "tests/res/table_lookup.h"

namespace {

QByteArray BytesOf(const FileResource& file) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(file.data),
                                   static_cast<qsizetype>(file.size));
}

WORD Word(const QByteArray& bytes, qsizetype at) {
    WORD value;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

DWORD Dword(const QByteArray& bytes, qsizetype at) {
    DWORD value;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

QImage DecodeBitmap(UINT id) {
    const FileResource* file = FindFile(RT_BITMAP, id);
    if (file == nullptr)
        return {};
    return QImage::fromData(BytesOf(*file), "BMP");
}

bool IsInk(QRgb pixel) {
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

struct BitmapCase {
    UINT id;
    int size;
    WORD bitsPerPixel;
};

class BitmapFile : public testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapFile, DecodesToItsSizeAndDepth) {
    const BitmapCase& c = GetParam();
    const FileResource* file = FindFile(RT_BITMAP, c.id);
    ASSERT_NE(file, nullptr);
    const QByteArray bytes = BytesOf(*file);
    ASSERT_GE(bytes.size(), 54);
    // The depth as the file stores it; Qt widens 24-bit pictures when decoding.
    EXPECT_EQ(Word(bytes, 0), 0x4D42); // "BM"
    EXPECT_EQ(Dword(bytes, 2), static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(Word(bytes, 28), c.bitsPerPixel);

    const QImage image = QImage::fromData(bytes, "BMP");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.size, c.size));
    if (c.bitsPerPixel == 8) {
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        EXPECT_EQ(image.colorCount(), 256);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BitmapFile,
    testing::Values(BitmapCase{IDB_ZOOM_IN, 64, 24}, BitmapCase{IDB_ZOOM_OUT, 64, 24},
                    BitmapCase{IDB_PAN_RIGHT, 64, 24}, BitmapCase{IDB_PAN_UP, 64, 24},
                    BitmapCase{IDB_PAN_LEFT, 64, 24}, BitmapCase{IDB_PAN_DOWN, 64, 24},
                    BitmapCase{IDB_LOGO, 69, 8}));

TEST(ButtonPictures, AreBlackDrawingsOnWhite) {
    for (UINT id :
         {IDB_ZOOM_IN, IDB_ZOOM_OUT, IDB_PAN_RIGHT, IDB_PAN_UP, IDB_PAN_LEFT, IDB_PAN_DOWN}) {
        SCOPED_TRACE(id);
        const QImage image = DecodeBitmap(id);
        ASSERT_FALSE(image.isNull());
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                ASSERT_TRUE(IsInk(pixel) || (pixel & 0xFFFFFF) == 0xFFFFFF)
                    << "pixel " << x << "," << y;
                ink += IsInk(pixel) ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 200);
        // The ground shows all round, so the drawing never touches the button's edge.
        for (int i = 0; i < image.width(); ++i) {
            EXPECT_FALSE(IsInk(image.pixel(i, 0)));
            EXPECT_FALSE(IsInk(image.pixel(i, image.height() - 1)));
            EXPECT_FALSE(IsInk(image.pixel(0, i)));
            EXPECT_FALSE(IsInk(image.pixel(image.width() - 1, i)));
        }
    }
}

// An arrow's head is its widest part: the line across the picture that holds
// the most ink lies on the side the arrow points to.
struct ArrowCase {
    UINT id;
    int dx, dy;
};

TEST(ButtonPictures, ArrowsPointTheirButtonsWay) {
    for (const ArrowCase& c : {ArrowCase{IDB_PAN_RIGHT, 1, 0}, ArrowCase{IDB_PAN_LEFT, -1, 0},
                               ArrowCase{IDB_PAN_UP, 0, -1}, ArrowCase{IDB_PAN_DOWN, 0, 1}}) {
        SCOPED_TRACE(c.id);
        const QImage image = DecodeBitmap(c.id);
        ASSERT_FALSE(image.isNull());
        const int size = image.width();
        int widest = -1;
        int widestInk = 0;
        for (int line = 0; line < size; ++line) {
            int ink = 0;
            for (int across = 0; across < size; ++across)
                ink += IsInk(c.dx != 0 ? image.pixel(line, across) : image.pixel(across, line));
            if (ink > widestInk) {
                widestInk = ink;
                widest = line;
            }
        }
        const int direction = c.dx != 0 ? c.dx : c.dy;
        EXPECT_GT((widest - size / 2) * direction, 0) << "widest line " << widest;
    }
}

// Zoom In and Zoom Out share their magnifier; what Zoom In has more is the
// upright stroke that turns its minus into a plus.
TEST(ButtonPictures, ZoomInIsZoomOutWithAnUprightStroke) {
    const QImage in = DecodeBitmap(IDB_ZOOM_IN);
    const QImage out = DecodeBitmap(IDB_ZOOM_OUT);
    ASSERT_FALSE(in.isNull());
    ASSERT_FALSE(out.isNull());
    QRect stroke;
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width(); ++x) {
            const bool inInk = IsInk(in.pixel(x, y));
            const bool outInk = IsInk(out.pixel(x, y));
            ASSERT_FALSE(outInk && !inInk) << "Zoom Out alone inks " << x << "," << y;
            if (inInk && !outInk)
                stroke |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(stroke.isEmpty());
    EXPECT_GT(stroke.height(), 2 * stroke.width());
}

TEST(LogoPicture, ShowsTheMapsColours) {
    const QImage logo = DecodeBitmap(IDB_LOGO);
    ASSERT_FALSE(logo.isNull());
    for (QRgb colour :
         {qRgb(0xFF, 0, 0), qRgb(0, 0, 0xFF), qRgb(0, 0xFF, 0), qRgb(0x40, 0x40, 0x40)}) {
        bool found = false;
        for (int y = 0; y < logo.height() && !found; ++y) {
            for (int x = 0; x < logo.width() && !found; ++x)
                found = logo.pixel(x, y) == colour;
        }
        EXPECT_TRUE(found) << std::hex << colour;
    }
}

TEST(ApplicationIcon, HoldsThirtyTwoAndSixteenPixelsAtFourBits) {
    const FileResource* file = FindFile(RT_GROUP_ICON, IDR_MAINFRAME);
    ASSERT_NE(file, nullptr);
    const QByteArray bytes = BytesOf(*file);
    ASSERT_GE(bytes.size(), 6 + 2 * 16);
    EXPECT_EQ(Word(bytes, 0), 0);
    EXPECT_EQ(Word(bytes, 2), 1); // an icon, not a cursor
    ASSERT_EQ(Word(bytes, 4), 2);

    const int sizes[] = {32, 16};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        const qsizetype entry = 6 + 16 * i;
        EXPECT_EQ(static_cast<unsigned char>(bytes[entry]), sizes[i]);     // width
        EXPECT_EQ(static_cast<unsigned char>(bytes[entry + 1]), sizes[i]); // height
        EXPECT_EQ(static_cast<unsigned char>(bytes[entry + 2]), 16);       // colours
        EXPECT_EQ(Word(bytes, entry + 6), 4);                              // bits per pixel
        const DWORD length = Dword(bytes, entry + 8);
        const DWORD offset = Dword(bytes, entry + 12);
        ASSERT_LE(static_cast<qsizetype>(offset) + length, bytes.size());
        ASSERT_GE(length, 40u);
        // The image's own header: the height counts the colour rows and the mask.
        EXPECT_EQ(Dword(bytes, offset), 40u);
        EXPECT_EQ(static_cast<int>(Dword(bytes, offset + 4)), sizes[i]);
        EXPECT_EQ(static_cast<int>(Dword(bytes, offset + 8)), 2 * sizes[i]);
        EXPECT_EQ(Word(bytes, offset + 14), 4);
    }

    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "ICO");
    ASSERT_EQ(reader.imageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(sizes[i], sizes[i]));
    }
}

TEST(DesktopIcons, DecodeAtTheirThemeSizes) {
    for (int size : {16, 32, 48, 256}) {
        const QString path =
            QStringLiteral(MEMSCAPE_SOURCE_DIR "/res/icons/hicolor/%1x%1/apps/memscape.png")
                .arg(size);
        const QImage image(path, "PNG");
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(size, size));
    }
}

} // namespace
