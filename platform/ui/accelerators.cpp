// Accelerator tables over the resource table, and the modifier keys' state.
#include "platform/ui/accelerators.h"

#include "platform/ui/detail/qt_input.h"

#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

namespace {

// Only the top bit is set, which makes the short negative (-32768), so callers test for a result
// below zero.
constexpr short kKeyDown = static_cast<short>(0x8000);

// Gathers the modifiers in the bits that ACCEL's fVirt uses, so one equality compares both sets:
// Shift and Ctrl held give FSHIFT | FCONTROL.
BYTE HeldModifiers() {
    BYTE held = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        held |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        held |= FCONTROL;
    if (GetKeyState(VK_MENU) < 0)
        held |= FALT;
    return held;
}

bool CommandDisabled(HWND hWnd, UINT command) {
    CWnd* wnd = CWnd::FromHandle(hWnd);
    CMenu* menu = wnd != nullptr ? wnd->GetMenu() : nullptr;
    if (menu == nullptr)
        return false;
    const UINT state = menu->GetMenuState(command, MF_BYCOMMAND);
    // A command the menu lacks gives -1, whose bits are all set and would pass for disabled, so it
    // is ruled out first.
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

} // namespace

HACCEL LoadAcceleratorsA(HINSTANCE /*instance*/, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const AcceleratorTemplate* table =
        FindAcceleratorResource(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
    // The handle is the table's own address. Constness is dropped only to fit the handle type, and
    // TranslateAcceleratorA puts it back.
    return reinterpret_cast<HACCEL>(const_cast<AcceleratorTemplate*>(table));
}

BOOL DestroyAcceleratorTable(HACCEL accelerators) {
    return accelerators != nullptr;
}

int TranslateAcceleratorA(HWND hWnd, HACCEL accelerators, MSG* msg) {
    const auto* table = reinterpret_cast<const AcceleratorTemplate*>(accelerators);
    if (table == nullptr || msg == nullptr || hWnd == nullptr ||
        (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return 0;
    const BYTE held = HeldModifiers();
    for (std::size_t i = 0; i < table->count; ++i) {
        const ACCEL& entry = table->entries[i];
        // Modifiers must be equal, not merely included: with Ctrl and Shift held, an entry for
        // Ctrl alone is passed over. Entries without FVIRTKEY are skipped because wParam holds a
        // virtual-key code here, not a character.
        if ((entry.fVirt & FVIRTKEY) == 0 || entry.key != msg->wParam ||
            (entry.fVirt & (FSHIFT | FCONTROL | FALT)) != held)
            continue;
        if (!CommandDisabled(hWnd, entry.cmd))
            SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        // The first match ends the search, so a later entry with the same key and modifiers is not
        // reached, even when this command was disabled.
        return 1;
    }
    return 0;
}

short GetKeyState(int virtualKey) {
    const Qt::KeyboardModifiers held = ui_detail::HeldModifiers();
    switch (virtualKey) {
    case VK_SHIFT:
        return held.testFlag(Qt::ShiftModifier) ? kKeyDown : 0;
    case VK_CONTROL:
        return held.testFlag(Qt::ControlModifier) ? kKeyDown : 0;
    case VK_MENU:
        return held.testFlag(Qt::AltModifier) ? kKeyDown : 0;
    default:
        return 0;
    }
}
