// Making the widget of a window of a given class.
#pragma once

#include "platform/ui/window_class.h"

class QWidget;

namespace ui_detail {

// The class's widget with its class, id, style, text, parent and place (in
// the parent's client coordinates), its signals connected; not yet shown. Null
// when the widget cannot be made or a child has no live parent.
QWidget* MakeWindow(const WindowClassInfo& windowClass, const WindowCreateInfo& info);

} // namespace ui_detail
