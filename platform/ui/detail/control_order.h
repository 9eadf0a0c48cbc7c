// A dialog's controls in template order, and their groups.
#pragma once

#include <vector>

class QWidget;

namespace ui_detail {

// The direct child controls of parent made through a window class, in the
// order they were made (a template's order).
std::vector<QWidget*> ControlsInOrder(QWidget* parent);

// The controls of control's group, in order: from the nearest control at or
// before it with WS_GROUP up to the next one with WS_GROUP, which begins the
// next group. Just control when it has no parent.
std::vector<QWidget*> GroupOf(QWidget* control);

} // namespace ui_detail
