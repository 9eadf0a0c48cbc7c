// Bitmaps and icons from the resource table, decoded by Qt's image readers.
#include "platform/ui/images.h"
#include "platform/ui/detail/qt_pictures.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/ui/detail/bitmap_image.h"
#include "platform/ui/resources.h"

namespace {

// The pictures of one group icon, every size it holds.
struct IconData {
    std::vector<QImage> images;
};

// Shared icons by resource number. Never destroyed, so that a handle stays good
// for as long as anything, global objects included, may hold it.
std::map<UINT, std::unique_ptr<IconData>>& Icons() {
    static auto* icons = new std::map<UINT, std::unique_ptr<IconData>>;
    return *icons;
}

const IconData* FindIcon(HICON icon) {
    if (icon == nullptr)
        return nullptr;
    for (const auto& [id, data] : Icons()) {
        if (reinterpret_cast<HICON>(data.get()) == icon)
            return data.get();
    }
    return nullptr;
}

QByteArray ResourceBytes(UINT type, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return {};
    const FileResource* file =
        FindFileResource(type, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
    if (file == nullptr || file->data == nullptr)
        return {};
    return QByteArray(reinterpret_cast<const char*>(file->data),
                      static_cast<qsizetype>(file->size));
}

} // namespace

HBITMAP LoadBitmapA(HINSTANCE /*instance*/, LPCSTR name) {
    const QByteArray bytes = ResourceBytes(RT_BITMAP, name);
    if (bytes.isEmpty())
        return nullptr;
    return ui_detail::BitmapFromImage(QImage::fromData(bytes, "BMP"));
}

HICON LoadIconA(HINSTANCE /*instance*/, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    auto& icons = Icons();
    if (const auto found = icons.find(id); found != icons.end())
        return reinterpret_cast<HICON>(found->second.get());

    QByteArray bytes = ResourceBytes(RT_GROUP_ICON, name);
    if (bytes.isEmpty())
        return nullptr;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    auto data = std::make_unique<IconData>();
    do {
        QImage image = reader.read();
        if (!image.isNull())
            data->images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    } while (reader.jumpToNextImage());
    if (data->images.empty())
        return nullptr;
    auto* handle = reinterpret_cast<HICON>(data.get());
    icons.emplace(id, std::move(data));
    return handle;
}

QImage BitmapImage(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof info, &info) == 0)
        return {};
    // The pixels are read through a context of their own, which also says in
    // which order the rows lie in memory.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    QImage image;
    DCPixels pixels;
    if (previous != nullptr && GetDCPixels(dc, &pixels)) {
        image = QImage(pixels.width, pixels.height, QImage::Format_RGB32);
        for (LONG y = 0; y < pixels.height; ++y) {
            const std::uint32_t* in = pixels.Row(y);
            auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (LONG x = 0; x < pixels.width; ++x)
                out[x] = in[x] | 0xFF000000u;
        }
    }
    if (previous != nullptr)
        SelectObject(dc, previous);
    DeleteDC(dc);
    return image;
}

QImage IconImage(HICON icon, int width, int height) {
    const IconData* data = FindIcon(icon);
    if (data == nullptr || width <= 0 || height <= 0)
        return {};
    const QImage* best = nullptr;
    long bestDistance = 0;
    for (const QImage& image : data->images) {
        const long distance = std::labs(image.width() - width) + std::labs(image.height() - height);
        // On a tie the larger picture wins: scaling down keeps more detail.
        if (best == nullptr || distance < bestDistance ||
            (distance == bestDistance && image.width() > best->width())) {
            best = &image;
            bestDistance = distance;
        }
    }
    if (best->width() == width && best->height() == height)
        return *best;
    return best->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
