// Stand-ins for the control classes and pictures whose own definitions live
// with the controls: weak, so that the real ones take their place as soon as
// they are linked. A class without a widget factory is not offered by the
// registry.
#include <QImage>

#include "platform/ui/images.h"
#include "platform/ui/window_class.h"

namespace {

const WindowClassInfo& Pending(LPCSTR name) {
    // One per name is enough: the registry only reads the factory.
    static const WindowClassInfo info{name, nullptr, nullptr, nullptr};
    return info;
}

} // namespace

[[gnu::weak]] const WindowClassInfo& ButtonClassInfo() {
    return Pending("Button");
}
[[gnu::weak]] const WindowClassInfo& StaticClassInfo() {
    return Pending("Static");
}
[[gnu::weak]] const WindowClassInfo& TreeViewClassInfo() {
    return Pending("SysTreeView32");
}
[[gnu::weak]] const WindowClassInfo& ListViewClassInfo() {
    return Pending("SysListView32");
}
[[gnu::weak]] const WindowClassInfo& TrackBarClassInfo() {
    return Pending("msctls_trackbar32");
}
[[gnu::weak]] QImage IconImage(HICON, int, int) {
    return QImage();
}
[[gnu::weak]] HBITMAP LoadBitmapA(HINSTANCE, LPCSTR) {
    return nullptr;
}
