// The non-client part of a window: the client rectangle its frame and menu bar leave, and
// the painting of that frame.
#include "platform/ui/detail/nonclient.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QFrame>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>
#include <qdrawutil.h>

#include "platform/ui/detail/make_window.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/window_class.h"

namespace ui_detail {

namespace {

// Works out which part of a widget is client area and paints what surrounds it. CalcClientRect
// takes layers off from the outside in: border, menu bar, then edge. PaintNonClient draws the
// border and edge in that same order, so the two must change together. Scroll areas and Qt frames
// are measured by Qt instead. Styles come from the window's record, and the menu bar is found by
// the object name that MarkMenuBar gives it.
constexpr char menuBarName[] = "memscape_menu_bar";

constexpr int kBorder = 1;
constexpr int kClientEdge = 2;
constexpr int kStaticEdge = 1;

bool HasBorder(DWORD style) {
    // WS_BORDER counts only together with WS_CHILD; a top-level window gets no border here.
    return (style & WS_CHILD) != 0 && (style & WS_BORDER) != 0;
}

int EdgeWidth(DWORD exStyle) {
    // With both edge styles set, the client edge wins; the widths are not added.
    if ((exStyle & WS_EX_CLIENTEDGE) != 0)
        return kClientEdge;
    return (exStyle & WS_EX_STATICEDGE) != 0 ? kStaticEdge : 0;
}

RECT Inset(const RECT& rect, int by) {
    // The far sides stop at the near ones, so a small rectangle becomes empty instead of inverted:
    // 0 to 3 inset by 2 gives 2 to 2.
    return RECT{rect.left + by, rect.top + by, std::max(rect.left + by, rect.right - by),
                std::max(rect.top + by, rect.bottom - by)};
}

// The built-in controls are Qt's own controls: each draws its border inside itself.
bool DrawsItsOwnBorder(const WindowClassInfo* windowClass) {
    return IsBuiltInControl(windowClass);
}

// The styles the frame is drawn from: none for a built-in control.
struct FrameStyles {
    DWORD style = 0;
    DWORD exStyle = 0;
};

FrameStyles FrameStylesOf(const QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    // A widget with no record is treated like a built-in control: no styles, so no frame.
    if (record == nullptr || DrawsItsOwnBorder(record->windowClass))
        return FrameStyles{};
    return FrameStyles{record->style, record->exStyle};
}

int MenuBarHeight(const QWidget* window) {
    const QWidget* bar = MenuBarOf(window);
    // isHidden() rather than isVisible(), so a bar whose window is not on screen yet can still
    // take its height.
    return bar != nullptr && !bar->isHidden() ? bar->height() : 0;
}

QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// A Qt frame's own frame, for when the window's painting stood in for the frame's.
void PaintQtFrame(QFrame* frame) {
    if (frame->frameShape() == QFrame::NoFrame || frame->frameWidth() <= 0)
        return;
    QPainter painter(frame);
    qDrawShadePanel(&painter, frame->frameRect(), frame->palette(),
                    frame->frameShadow() == QFrame::Sunken, frame->frameWidth());
}

} // namespace

// For a 100 by 80 child with a border, a client edge and a 20-pixel bar, the border leaves
// 1,1,99,79, the bar moves the top to 21, and the edge leaves 3,23,97,77.
RECT CalcClientRect(const RECT& window, DWORD style, DWORD exStyle, int menuBarHeight) {
    RECT client = HasBorder(style) ? Inset(window, kBorder) : window;
    // A bar taller than the window puts the top at the bottom, leaving an empty area; a negative
    // height counts as 0.
    client.top = std::min(client.bottom, client.top + std::max(menuBarHeight, 0));
    return Inset(client, EdgeWidth(exStyle));
}

QRect ClientArea(const QWidget* widget) {
    if (widget == nullptr)
        return QRect();
    // Tested before QFrame, because a scroll area is a QFrame too and would otherwise give its
    // contents rectangle instead of its viewport's.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
        const QWidget* viewport = area->viewport();
        if (viewport != nullptr)
            return viewport->geometry();
    }
    if (const auto* frame = qobject_cast<const QFrame*>(widget))
        return frame->contentsRect();
    const FrameStyles frame = FrameStylesOf(widget);
    return ToQRect(CalcClientRect(RECT{0, 0, widget->width(), widget->height()}, frame.style,
                                  frame.exStyle, MenuBarHeight(widget)));
}

void PaintNonClient(QWidget* widget, bool windowPainted) {
    if (widget == nullptr)
        return;
    if (qobject_cast<QAbstractScrollArea*>(widget) != nullptr)
        return; // its frame is part of its own painting, which always runs
    if (auto* frame = qobject_cast<QFrame*>(widget)) {
        if (windowPainted)
            PaintQtFrame(frame);
        return;
    }
    const FrameStyles frame = FrameStylesOf(widget);
    const int edge = EdgeWidth(frame.exStyle);
    if (!HasBorder(frame.style) && edge == 0)
        return;
    QPainter painter(widget);
    const QPalette& palette = widget->palette();
    RECT outside{0, 0, widget->width(), widget->height()};
    if (HasBorder(frame.style)) {
        qDrawPlainRect(&painter, ToQRect(outside), palette.color(QPalette::WindowText), kBorder);
        outside = Inset(outside, kBorder);
    }
    // The edge goes around the area below the menu bar, not around the bar, matching
    // CalcClientRect.
    outside.top = std::min(outside.bottom, outside.top + MenuBarHeight(widget));
    if (edge == kClientEdge)
        qDrawWinPanel(&painter, ToQRect(outside), palette, true);
    else if (edge == kStaticEdge)
        qDrawShadePanel(&painter, ToQRect(outside), palette, true, kStaticEdge);
}

void MarkMenuBar(QWidget* bar) {
    bar->setObjectName(menuBarName);
}

QWidget* MenuBarOf(const QWidget* window) {
    // Direct children only, so the menu bar of a nested window is not taken for this window's.
    return window->findChild<QMenuBar*>(menuBarName, Qt::FindDirectChildrenOnly);
}

void PlaceMenuBar(QWidget* window, QWidget* bar, int height) {
    const int border = HasBorder(FrameStylesOf(window).style) ? kBorder : 0;
    // The bar sits inside the border but outside the edge, so only the border narrows it.
    bar->setGeometry(border, border, std::max(window->width() - 2 * border, 0), height);
}

} // namespace ui_detail
