// The dialog class and its default processing: the dialog manager, with the keys of a
// dialog (Enter, Escape, Tab, the arrows in a group of radio buttons, Alt+Space).
#include <algorithm>
#include <vector>

#include <QPushButton>
#include <QWidget>

#include "platform/ui/accelerators.h"
#include "platform/ui/button.h"
#include "platform/ui/detail/control_order.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"

namespace {

constexpr UINT kButtonClick = 0x00F5; // BM_CLICK

bool IsPushButton(const QWidget* widget) {
    const DWORD type = ui_detail::WindowStyle(widget) & BS_TYPEMASK;
    const auto* button = qobject_cast<const QPushButton*>(widget);
    return button != nullptr && !button->isCheckable() &&
           (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

using ui_detail::ControlsInOrder;

bool IsRadioButton(const QWidget* widget) {
    const DWORD type = ui_detail::WindowStyle(widget) & BS_TYPEMASK;
    return ui_detail::WindowClass(widget) == &ButtonClassInfo() &&
           (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// An arrow key on a radio button moves to the next (or previous) button of its
// group that can take the focus, and an automatic one is then clicked.
bool MoveInGroup(QWidget* focus, bool forward) {
    std::vector<QWidget*> group = ui_detail::GroupOf(focus);
    group.erase(std::remove_if(group.begin(), group.end(),
                               [focus](QWidget* control) {
                                   return control != focus &&
                                          (!control->isVisibleTo(control->window()) ||
                                           !control->isEnabled() || !IsRadioButton(control));
                               }),
                group.end());
    const auto at = std::find(group.begin(), group.end(), focus);
    if (group.size() < 2 || at == group.end())
        return true;
    const std::size_t index = static_cast<std::size_t>(at - group.begin());
    QWidget* next = group[(index + (forward ? 1 : group.size() - 1)) % group.size()];
    next->setFocus(Qt::OtherFocusReason);
    if ((ui_detail::WindowStyle(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessageA(ui_detail::HandleOf(next), kButtonClick, 0, 0);
    return true;
}

bool TakesTab(const QWidget* control) {
    return (ui_detail::WindowStyle(control) & WS_TABSTOP) != 0 &&
           control->isVisibleTo(control->window()) && control->isEnabled();
}

// The control of dialog that holds widget (the focus may be inside a control).
QWidget* ControlHolding(QWidget* dialog, QWidget* widget) {
    while (widget != nullptr && widget->parentWidget() != dialog)
        widget = widget->parentWidget();
    return widget;
}

QWidget* DefaultButton(QWidget* dialog) {
    for (QWidget* control : ControlsInOrder(dialog)) {
        if ((ui_detail::WindowStyle(control) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            qobject_cast<QPushButton*>(control) != nullptr)
            return control;
    }
    return nullptr;
}

// The handle of the dialog's control with the id, or null.
HWND ControlWithId(QWidget* dialog, int id) {
    for (QWidget* control : ControlsInOrder(dialog)) {
        if (ui_detail::ControlId(control) == id)
            return ui_detail::HandleOf(control);
    }
    return nullptr;
}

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

BOOL IsDialogMessageA(HWND hDlg, MSG* msg) {
    QWidget* dialog = ui_detail::LiveWidget(hDlg);
    if (dialog == nullptr || msg == nullptr)
        return FALSE;
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_SPACE) {
        SendMessageA(hDlg, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
        return TRUE;
    }
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    // The control the key came to, as the message names it; the dialog's own focus when the
    // message names the dialog itself.
    QWidget* target = ui_detail::LiveWidget(msg->hwnd);
    QWidget* focus =
        ControlHolding(dialog, target != nullptr && target != dialog && dialog->isAncestorOf(target)
                                   ? target
                                   : dialog->focusWidget());
    switch (msg->wParam) {
    case VK_ESCAPE: {
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                     reinterpret_cast<LPARAM>(ControlWithId(dialog, IDCANCEL)));
        return TRUE;
    }
    case VK_RETURN: {
        if (focus != nullptr && IsPushButton(focus)) {
            SendMessageA(ui_detail::HandleOf(focus), kButtonClick, 0, 0);
            return TRUE;
        }
        QWidget* button = DefaultButton(dialog);
        const int id = button != nullptr ? ui_detail::ControlId(button).value_or(IDOK) : IDOK;
        if (button != nullptr && !button->isEnabled())
            return TRUE;
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, 0),
                     reinterpret_cast<LPARAM>(ui_detail::HandleOf(button)));
        return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (focus == nullptr || !IsRadioButton(focus))
            return FALSE;
        return MoveInGroup(focus, msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN) ? TRUE : FALSE;
    case VK_TAB: {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        QWidget* next = ui_detail::LiveWidget(
            GetNextDlgTabItem(hDlg, ui_detail::HandleOf(focus), back ? TRUE : FALSE));
        if (next != nullptr)
            next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous) {
    QWidget* dialog = ui_detail::LiveWidget(hDlg);
    if (dialog == nullptr)
        return nullptr;
    std::vector<QWidget*> stops;
    for (QWidget* control : ControlsInOrder(dialog)) {
        if (TakesTab(control))
            stops.push_back(control);
    }
    if (stops.empty())
        return nullptr;
    const auto at = std::find(stops.begin(), stops.end(), ui_detail::LiveWidget(hCtl));
    std::size_t index = 0;
    if (at == stops.end())
        index = previous ? stops.size() - 1 : 0;
    else if (previous)
        index = (static_cast<std::size_t>(at - stops.begin()) + stops.size() - 1) % stops.size();
    else
        index = (static_cast<std::size_t>(at - stops.begin()) + 1) % stops.size();
    return ui_detail::HandleOf(stops[index]);
}
