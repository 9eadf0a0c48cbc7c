// Accelerator tables: keys with modifiers that stand for commands, loaded from
// the program's resources and turned into WM_COMMAND by TranslateAccelerator.
#pragma once

#include "platform/ui/win_messages.h"

struct HACCEL__;
using HACCEL = HACCEL__*;

// The accelerator resource of that name (MAKEINTRESOURCEA(id)), or null. The
// table is the resource itself: nothing needs freeing.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
inline HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
    return LoadAcceleratorsA(instance, name);
}
BOOL DestroyAcceleratorTable(HACCEL accelerators);

// For a WM_KEYDOWN or WM_SYSKEYDOWN whose key and held modifiers (Shift, Ctrl,
// Alt, exactly) match an entry, sends WM_COMMAND with the entry's command and
// the notification code 1 to hWnd and returns nonzero; 0 for any other
// message. A command whose item in hWnd's menu is disabled is not sent, but
// the key is still taken.
int TranslateAcceleratorA(HWND hWnd, HACCEL accelerators, MSG* msg);
inline int TranslateAccelerator(HWND hWnd, HACCEL accelerators, MSG* msg) {
    return TranslateAcceleratorA(hWnd, accelerators, msg);
}

// Whether a key is down at the time of the message being handled: the high bit
// (the result is negative) when it is. Knows VK_SHIFT, VK_CONTROL and VK_MENU.
short GetKeyState(int virtualKey);
