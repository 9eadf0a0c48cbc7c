// Making the widget of a window of a given class, and which classes are built in.
#pragma once

#include "platform/ui/window_class.h"

class QWidget;

namespace ui_detail {

// Whether the class is one of the built-in controls (the dialog class is built in but is no
// control); a class registered under a built-in's name is not.
bool IsBuiltInControl(const WindowClassInfo* windowClass);

// The class's widget with its class, id, style, text, parent and place (in
// the parent's client coordinates), its signals connected; not yet shown. Null
// when the widget cannot be made or a child has no live parent.
QWidget* MakeWindow(const WindowClassInfo& windowClass, const WindowCreateInfo& info);

} // namespace ui_detail
