// The dialog class and its default processing: the dialog manager.
#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"

namespace {

QWidget* CreateDialogWidget(const WindowCreateInfo& info) {
    auto* widget = new QWidget;
    if ((info.style & WS_CHILD) == 0)
        widget->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint);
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
