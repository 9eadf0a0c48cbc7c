// The dialog class and its default processing: the dialog manager, with the keys of a
// dialog (Enter, Escape, Tab, the arrows in a group of radio buttons, Alt+Space), its
// default push button, and the focus it moves between its controls and keeps.
#include <algorithm>
#include <vector>

#include <QWidget>

#include "platform/ui/accelerators.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/detail/control_order.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_class.h"
#include "platform/ui/wnd.h"

namespace {

using ui_detail::ControlsInOrder;
using ui_detail::HandleOf;

// What the control is to the dialog manager, and which keys it keeps, as its class answers
// WM_GETDLGCODE; told of the key message when there is one.
UINT DialogCode(QWidget* control, const MSG* msg = nullptr) {
    return control != nullptr ? static_cast<UINT>(SendMessageA(HandleOf(control), WM_GETDLGCODE,
                                                               msg != nullptr ? msg->wParam : 0,
                                                               reinterpret_cast<LPARAM>(msg)))
                              : 0;
}

bool IsRadioButton(QWidget* control) {
    return (DialogCode(control) & DLGC_RADIOBUTTON) != 0;
}

bool CanTakeFocus(const QWidget* control) {
    return control->isVisibleTo(control->window()) && control->isEnabled();
}

// An arrow key on a radio button moves to the next (or previous) button of its
// group that can take the focus, and an automatic one is then clicked.
bool MoveInGroup(QWidget* focus, bool forward) {
    std::vector<QWidget*> group = ui_detail::GroupOf(focus);
    group.erase(std::remove_if(group.begin(), group.end(),
                               [focus](QWidget* control) {
                                   return control != focus &&
                                          (!CanTakeFocus(control) || !IsRadioButton(control));
                               }),
                group.end());
    const auto at = std::find(group.begin(), group.end(), focus);
    if (group.size() < 2 || at == group.end())
        return true;
    const std::size_t index = static_cast<std::size_t>(at - group.begin());
    QWidget* next = group[(index + (forward ? 1 : group.size() - 1)) % group.size()];
    next->setFocus(Qt::OtherFocusReason);
    if ((ui_detail::WindowStyle(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessageA(HandleOf(next), BM_CLICK, 0, 0);
    return true;
}

bool TakesTab(const QWidget* control) {
    return (ui_detail::WindowStyle(control) & WS_TABSTOP) != 0 && CanTakeFocus(control);
}

// The control of dialog that holds widget (the focus may be inside a control).
QWidget* ControlHolding(QWidget* dialog, QWidget* widget) {
    while (widget != nullptr && widget->parentWidget() != dialog)
        widget = widget->parentWidget();
    return widget;
}

// The dialog's control with the id, or null.
QWidget* ControlWithId(QWidget* dialog, int id) {
    for (QWidget* control : ControlsInOrder(dialog)) {
        if (ui_detail::ControlId(control) == id)
            return control;
    }
    return nullptr;
}

// The id of the default push button: the one DM_SETDEFID named, else the first control
// that says it is a default push button; 0 when there is none.
int DefaultId(QWidget* dialog, const ui_detail::DialogState& state) {
    if (state.defaultId)
        return *state.defaultId;
    for (QWidget* control : ControlsInOrder(dialog)) {
        if ((DialogCode(control) & DLGC_DEFPUSHBUTTON) != 0)
            return ui_detail::ControlId(control).value_or(0);
    }
    return 0;
}

// Makes a push button the default one or a plain one again, keeping its other styles.
void RestyleButton(QWidget* button, UINT from, DWORD type) {
    if (button == nullptr || (DialogCode(button) & from) == 0)
        return;
    const DWORD style = (ui_detail::WindowStyle(button) & 0xFFFFu & ~BS_TYPEMASK) | type;
    SendMessageA(HandleOf(button), BM_SETSTYLE, style, TRUE);
}

LRESULT SetDefaultId(QWidget* dialog, ui_detail::DialogState& state, int id) {
    const int old = DefaultId(dialog, state);
    if (old != id) {
        RestyleButton(ControlWithId(dialog, old), DLGC_DEFPUSHBUTTON, BS_PUSHBUTTON);
        RestyleButton(ControlWithId(dialog, id), DLGC_UNDEFPUSHBUTTON, BS_DEFPUSHBUTTON);
    }
    state.defaultId = id;
    return TRUE;
}

// WM_NEXTDLGCTL: the control named by wParam when lParam's low word is set, else the
// next (wParam 0) or previous tab stop from the focus.
LRESULT MoveFocus(QWidget* dialog, WPARAM wParam, LPARAM lParam) {
    Qt::FocusReason reason = Qt::TabFocusReason;
    QWidget* next = nullptr;
    if (LOWORD(static_cast<UINT_PTR>(lParam)) != 0) {
        next = ui_detail::LiveWidget(reinterpret_cast<HWND>(wParam));
        if (next != nullptr && !dialog->isAncestorOf(next))
            next = nullptr;
    } else {
        const bool previous = wParam != 0;
        reason = previous ? Qt::BacktabFocusReason : Qt::TabFocusReason;
        QWidget* focus = ControlHolding(dialog, dialog->focusWidget());
        next = ui_detail::LiveWidget(
            GetNextDlgTabItem(HandleOf(dialog), HandleOf(focus), previous ? TRUE : FALSE));
    }
    if (next != nullptr)
        next->setFocus(reason);
    return 0;
}

// Deactivated, the dialog keeps the control that had the focus; activated or given the
// focus, it gives it back, or to the first tab stop when that control is gone.
LRESULT KeepFocus(QWidget* dialog, ui_detail::DialogState& state, UINT message, WPARAM wParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
        state.focus = HandleOf(ControlHolding(dialog, dialog->focusWidget()));
        return 0;
    }
    QWidget* kept = ui_detail::LiveWidget(state.focus);
    if (kept == nullptr || !dialog->isAncestorOf(kept) || !CanTakeFocus(kept))
        kept = ui_detail::LiveWidget(GetNextDlgTabItem(HandleOf(dialog), nullptr, FALSE));
    if (kept != nullptr)
        kept->setFocus(Qt::ActiveWindowFocusReason);
    return 0;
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
    ui_detail::WindowRecord* record = ui_detail::RecordOf(hWnd);
    if (record == nullptr || record->widget == nullptr)
        return DefWindowProcA(hWnd, message, wParam, lParam);
    QWidget* dialog = record->widget;
    switch (message) {
    case DM_GETDEFID: {
        const int id = DefaultId(dialog, record->dialog);
        return id != 0 ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        return SetDefaultId(dialog, record->dialog, static_cast<int>(wParam));
    case WM_NEXTDLGCTL:
        return MoveFocus(dialog, wParam, lParam);
    case WM_ACTIVATE:
    case WM_SETFOCUS:
        return KeepFocus(dialog, record->dialog, message, wParam);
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
    // A control may keep keys for itself: all of them, Tab, or the arrows.
    const UINT code = DialogCode(focus, msg);
    if ((code & DLGC_WANTALLKEYS) != 0)
        return FALSE;
    switch (msg->wParam) {
    case VK_ESCAPE: {
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                     reinterpret_cast<LPARAM>(HandleOf(ControlWithId(dialog, IDCANCEL))));
        return TRUE;
    }
    case VK_RETURN: {
        // A focused push button takes Enter itself; elsewhere it is the default button's,
        // or OK when the dialog has none. A disabled default button takes it and does
        // nothing.
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
            SendMessageA(HandleOf(focus), BM_CLICK, 0, 0);
            return TRUE;
        }
        const LRESULT defaultId = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
        const bool hasDefault = HIWORD(static_cast<UINT_PTR>(defaultId)) == DC_HASDEFID;
        const int id = hasDefault ? LOWORD(static_cast<UINT_PTR>(defaultId)) : IDOK;
        QWidget* button = hasDefault ? ControlWithId(dialog, id) : nullptr;
        if (button != nullptr && !button->isEnabled())
            return TRUE;
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, 0),
                     reinterpret_cast<LPARAM>(HandleOf(button)));
        return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if ((code & DLGC_WANTARROWS) != 0 || (code & DLGC_RADIOBUTTON) == 0)
            return FALSE;
        return MoveInGroup(focus, msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN) ? TRUE : FALSE;
    case VK_TAB: {
        if ((code & DLGC_WANTTAB) != 0)
            return FALSE;
        // From the control the message names, which need not be where the focus is now.
        const bool back = GetKeyState(VK_SHIFT) < 0;
        const HWND next = GetNextDlgTabItem(hDlg, HandleOf(focus), back ? TRUE : FALSE);
        if (next != nullptr)
            SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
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
    return HandleOf(stops[index]);
}
