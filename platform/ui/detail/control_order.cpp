// Template order and groups of a dialog's controls.
#include "platform/ui/detail/control_order.h"

#include <algorithm>

#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window_styles.h"

namespace ui_detail {

std::vector<QWidget*> ControlsInOrder(QWidget* parent) {
    std::vector<QWidget*> controls;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Child widgets that are windows themselves, such as owned dialogs, are no controls, nor
        // are helper widgets without a window class.
        if (!child->isWindow() && WindowClass(child) != nullptr)
            controls.push_back(child);
    }
    // Sorted because the order of Qt's child list can change, for example when a widget is raised.
    std::stable_sort(controls.begin(), controls.end(), [](const QWidget* a, const QWidget* b) {
        return CreationOrder(a) < CreationOrder(b);
    });
    return controls;
}

std::vector<QWidget*> GroupOf(QWidget* control) {
    QWidget* parent = control != nullptr ? control->parentWidget() : nullptr;
    // A null control gives a list holding one null, not an empty list.
    if (parent == nullptr || control->isWindow())
        return {control};
    const std::vector<QWidget*> controls = ControlsInOrder(parent);
    const auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end())
        return {control};
    // With A and C marked WS_GROUP in A B C D, B gives A B and C gives C D. The walk back stops at
    // once on a marked control, and the walk forward starts after it so that its own mark does not
    // end the group.
    auto first = at;
    while (first != controls.begin() && (WindowStyle(*first) & WS_GROUP) == 0)
        --first;
    auto last = at + 1;
    while (last != controls.end() && (WindowStyle(*last) & WS_GROUP) == 0)
        ++last;
    return std::vector<QWidget*>(first, last);
}

} // namespace ui_detail
