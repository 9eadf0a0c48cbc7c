// The dialog class and its default processing: the dialog manager.
#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"

namespace {

QWidget* CreateDialogWidget(const WindowCreateInfo& info) {
    auto* widget = new QWidget;
    if ((info.style & WS_CHILD) != 0)
        return widget;
    Qt::WindowFlags flags =
        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((info.style & WS_MINIMIZEBOX) != 0)
        flags |= Qt::WindowMinimizeButtonHint;
    if ((info.style & WS_MAXIMIZEBOX) != 0)
        flags |= Qt::WindowMaximizeButtonHint;
    // A window with its own minimise or maximise box is a window of its own
    // beside its owner, not a transient dialog.
    const bool ownWindow = (info.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
    widget->setWindowFlags((ownWindow ? Qt::Window : Qt::Dialog) | flags);
    return widget;
}

LRESULT DefDlgProcA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Closing a dialog is cancelling it; its owner decides what ends it.
        SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    default:
        return DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

} // namespace

const WindowClassInfo& DialogClassInfo() {
    static const WindowClassInfo info{"#32770", &CreateDialogWidget, &DefDlgProcA, nullptr};
    return info;
}
