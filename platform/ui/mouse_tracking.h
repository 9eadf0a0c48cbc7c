// Being told when the pointer leaves a window: TrackMouseEvent and WM_MOUSELEAVE.
#pragma once

#include "platform/ui/win_messages.h"

constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

// With TME_LEAVE, hwndTrack is sent WM_MOUSELEAVE once, when the pointer next leaves its
// client area: out of the window, or onto a child window that takes the mouse. With
// TME_CANCEL as well, the request is withdrawn.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
