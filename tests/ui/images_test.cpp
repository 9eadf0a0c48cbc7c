// Bitmaps and icons from a resource table: decoded to the drawing layer's
// 32-bit pixels, shared icons, the nearest icon size, and what fails.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/gdi/gdi.h"
#include "platform/ui/detail/qt_pictures.h"
#include "platform/ui/images.h"
#include "platform/ui/resources.h"

namespace {

// Makes small pictures in memory, encodes them as BMP and ICO data and checks that the bitmap and
// icon loaders give the same pixels back. SetUp lists the encoded bytes as numbered resources and
// installs that table for the whole process; TearDown puts the previous one back. The table holds
// plain pointers into the fixture's vectors, so these must not change while it is installed.
// Little-endian helpers let JoinIcons merge single-picture icons into one, which gives the icon
// test two sizes to choose from.
std::vector<unsigned char> Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Painted as RGB32 first, because setPixel on an indexed image takes a palette index and not a
// colour. Each channel follows another formula, so swapped rows, columns or channels show: pixel
// (2, 1) is red 106, green 71, blue 87.
QImage Pattern(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 53) & 0xFF, (y * 71) & 0xFF, ((x + y) * 29) & 0xFF));
    return image.convertToFormat(format);
}

// Low byte first, written in place: the vector must already reach at + 1, as nothing here grows
// it.
void Put16(std::vector<unsigned char>& out, std::size_t at, unsigned value) {
    out[at] = static_cast<unsigned char>(value);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
}
void Put32(std::vector<unsigned char>& out, std::size_t at, unsigned value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}
unsigned Get32(const std::vector<unsigned char>& in, std::size_t at) {
    // The top byte is made unsigned before the shift, since a promoted int would be shifted into
    // its sign bit.
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) |
           (static_cast<unsigned>(in[at + 3]) << 24);
}

// One .ico file holding the pictures of several single-picture ones.
std::vector<unsigned char> JoinIcons(const std::vector<std::vector<unsigned char>>& icons) {
    // 6 bytes of header and a 16-byte entry for each picture: with two icons the first picture
    // starts at byte 38.
    const std::size_t header = 6 + 16 * icons.size();
    std::vector<unsigned char> out(header);
    Put16(out, 2, 1);
    Put16(out, 4, static_cast<unsigned>(icons.size()));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const auto& icon = icons[i];
        // Each input holds one picture, so its only entry starts at byte 6, with the size at 8 and
        // the offset at 12 within it.
        const unsigned size = Get32(icon, 6 + 8);
        const unsigned offset = Get32(icon, 6 + 12);
        std::memcpy(&out[6 + 16 * i], &icon[6], 16);
        // The copied entry still has the offset from its own file. The new one is the present end
        // of the output, so it has to be taken before the picture is appended.
        Put32(out, 6 + 16 * i + 12, static_cast<unsigned>(out.size()));
        out.insert(out.end(), icon.begin() + offset, icon.begin() + offset + size);
    }
    return out;
}

class Images : public ::testing::Test {
protected:
    void SetUp() override {
        previous = AfxGetResourceTable();
        // Odd widths make the BMP rows need padding: 5 pixels of 3 bytes are 15, stored as 16. A
        // wrong row length would shift the colours.
        picture24 = Pattern(5, 3, QImage::Format_RGB888);
        picture8 = Pattern(7, 4, QImage::Format_Indexed8);
        icon32 = Pattern(32, 32, QImage::Format_ARGB32);
        // Unmirrored, this would equal the top left corner of the large icon; flipped, it shows
        // which of the two pictures was picked.
        icon16 = Pattern(16, 16, QImage::Format_ARGB32).mirrored();
        bmp24 = Encode(picture24, "BMP");
        bmp8 = Encode(picture8, "BMP");
        ico = JoinIcons({Encode(icon32, "ICO"), Encode(icon16, "ICO")});
        broken = bmp24;
        // 20 bytes end inside the BMP headers, so the resource is found but cannot be decoded.
        broken.resize(20);
        // Filled only after every vector has its final size, because a later resize could move the
        // bytes these entries point to.
        files = {{RT_BITMAP, 135, bmp24.data(), bmp24.size()},
                 {RT_BITMAP, 143, bmp8.data(), bmp8.size()},
                 {RT_BITMAP, 150, broken.data(), broken.size()},
                 {RT_GROUP_ICON, 128, ico.data(), ico.size()}};
        table = ResourceTable{};
        table.files = files.data();
        table.fileCount = files.size();
        AfxSetResourceTable(&table);
    }
    void TearDown() override { AfxSetResourceTable(previous); }

    const ResourceTable* previous = nullptr;
    QImage picture24, picture8, icon32, icon16;
    std::vector<unsigned char> bmp24, bmp8, ico, broken;
    std::vector<FileResource> files;
    ResourceTable table{};
};

TEST_F(Images, BitmapsBecome32BitPicturesOfTheDrawingLayer) {
    for (const auto& [id, source] : {std::pair{135u, &picture24}, std::pair{143u, &picture8}}) {
        HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(id));
        ASSERT_NE(bitmap, nullptr) << id;
        BITMAP info{};
        ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, source->width());
        EXPECT_EQ(info.bmHeight, source->height());
        EXPECT_EQ(info.bmBitsPixel, 32);
        // Read before the bitmap is selected below: while a context holds it, BitmapImage gives a
        // null image.
        EXPECT_EQ(BitmapImage(bitmap), source->convertToFormat(QImage::Format_RGB32)) << id;

        // Drawing reads the same colours, top row first.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (int y = 0; y < source->height(); ++y) {
            for (int x = 0; x < source->width(); ++x) {
                const QRgb pixel = source->pixel(x, y);
                EXPECT_EQ(GetPixel(dc, x, y), RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)));
            }
        }
        // The old bitmap goes back first, so that the context no longer holds this one when it is
        // deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}

TEST_F(Images, MissingOrUnreadableBitmapsGiveNull) {
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(136)), nullptr);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(150)), nullptr);
    // A name made of digits is not the number: "135" finds nothing although 135 exists.
    EXPECT_EQ(LoadBitmapA(nullptr, "135"), nullptr);
    // The icon is no bitmap.
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(128)), nullptr);
    EXPECT_TRUE(BitmapImage(nullptr).isNull());
    AfxSetResourceTable(nullptr);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(135)), nullptr);
}

TEST_F(Images, BitmapHeldByAContextIsNotReadBehindItsBack) {
    HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(135));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_TRUE(BitmapImage(bitmap).isNull());
    SelectObject(dc, old);
    EXPECT_FALSE(BitmapImage(bitmap).isNull());
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_TRUE(BitmapImage(bitmap).isNull());
}

TEST_F(Images, IconsAreSharedAndGiveTheNearestSize) {
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(128)), icon);
    // Both sides are converted to RGB32, so the comparison is of colours and leaves alpha out.
    EXPECT_EQ(IconImage(icon, 32, 32).convertToFormat(QImage::Format_RGB32),
              icon32.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(IconImage(icon, 16, 16).convertToFormat(QImage::Format_RGB32),
              icon16.convertToFormat(QImage::Format_RGB32));
    // 20 lies nearer 16 than 32: the small picture, scaled up.
    const QImage scaled = IconImage(icon, 20, 20);
    EXPECT_EQ(scaled.size(), QSize(20, 20));
    EXPECT_EQ(scaled.convertToFormat(QImage::Format_RGB32),
              icon16.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32));

    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(129)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, "128"), nullptr);
    EXPECT_TRUE(IconImage(nullptr, 32, 32).isNull());
    // A valid pointer that is no icon handle has to give a null image too.
    EXPECT_TRUE(IconImage(reinterpret_cast<HICON>(&table), 32, 32).isNull());
    EXPECT_TRUE(IconImage(icon, 0, 32).isNull());
}

} // namespace
