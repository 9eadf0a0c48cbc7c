// Client areas of the kinds of widgets the window layer makes.
#include "platform/ui/detail/client_area.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QMenuBar>
#include <QWidget>

namespace ui_detail {

namespace {

// The object name is the only link between MarkMenuBar and MenuBarOf, so renaming a marked bar
// hides it from ClientArea.
constexpr char menuBarName[] = "memscape_menu_bar";

} // namespace

void MarkMenuBar(QWidget* bar) {
    bar->setObjectName(menuBarName);
}

QWidget* MenuBarOf(const QWidget* window) {
    return window->findChild<QMenuBar*>(menuBarName, Qt::FindDirectChildrenOnly);
}

QRect ClientArea(const QWidget* widget) {
    if (widget == nullptr)
        return QRect();
    // Tested before QFrame because a scroll area is a QFrame too and would otherwise give its
    // contents rectangle.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
        const QWidget* viewport = area->viewport();
        if (viewport != nullptr)
            return viewport->geometry();
    }
    if (const auto* frame = qobject_cast<const QFrame*>(widget))
        return frame->contentsRect();
    QRect area = widget->rect();
    const QWidget* bar = MenuBarOf(widget);
    // isHidden() is false for a bar whose window is merely not shown yet, so the area is already
    // right then. A bar on rows 0 to 19 has bottom() 19, and the area starts at 20.
    if (bar != nullptr && !bar->isHidden())
        area.setTop(bar->geometry().bottom() + 1);
    return area;
}

} // namespace ui_detail
