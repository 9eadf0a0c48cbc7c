// Window classes: what makes a widget a button, a tree view or a dialog.
//
// A class pairs a widget factory with the class procedure, the default
// processing of the class's messages, and with the wiring of the widget's Qt
// signals into the WM_COMMAND and WM_NOTIFY messages that the platform sends
// to a control's parent. Every widget made through CreateWindowExA knows its
// class next to its control id and style, so a message sent to a control is
// processed the same whether or not a window object is bound to it.
#pragma once

#include "platform/gdi/geometry.h"
#include "platform/ui/win_messages.h"

class QWidget;

using WNDPROC = LRESULT (*)(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window being made, as CreateWindowExA was asked for it.
struct WindowCreateInfo {
    LPCSTR className;
    LPCSTR windowName; // the control's text; may be null
    DWORD style;
    DWORD exStyle;
    RECT rect;   // in pixels; in the parent's client coordinates for a child
    HWND parent; // null for a top-level window
    int id;      // the control id of a child
    LPVOID param;
};

struct WindowClassInfo {
    // Compared without regard to case, as the platform does.
    LPCSTR name;
    // The bare widget for the window, not yet given its parent, place, id or
    // style; null when it cannot be made.
    QWidget* (*createWidget)(const WindowCreateInfo& info);
    // The class's processing of a message that no event table took. It hands
    // what it does not know to ::DefWindowProcA.
    WNDPROC classProc;
    // Connects the widget's signals so that they reach the parent as WM_COMMAND
    // or WM_NOTIFY; called once the widget has its parent and id. May be null.
    void (*connectSignals)(QWidget* widget);
};

// Adds a class, or replaces the one of the same name.
BOOL RegisterWindowClass(const WindowClassInfo& info);
// The class of that name (the built-in ones are always there), or null.
const WindowClassInfo* FindWindowClass(LPCSTR name);
// The class of a live window, or null for a widget that was not made through a class.
const WindowClassInfo* WindowClassOf(HWND hWnd);

// The built-in classes, each defined next to its class procedure.
const WindowClassInfo& ButtonClassInfo();   // "Button"
const WindowClassInfo& StaticClassInfo();   // "Static"
const WindowClassInfo& TreeViewClassInfo(); // "SysTreeView32"
const WindowClassInfo& ListViewClassInfo(); // "SysListView32"
const WindowClassInfo& TrackBarClassInfo(); // "msctls_trackbar32"
const WindowClassInfo& EditClassInfo();     // "Edit"
const WindowClassInfo& ProgressClassInfo(); // "msctls_progress32"
const WindowClassInfo& DialogClassInfo();   // "#32770"
const WindowClassInfo& ToolTipClassInfo();  // "tooltips_class32"

// Makes a window of a registered class: null when the class is unknown, the
// widget cannot be made, or a child has no live parent.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, int id, LPVOID param);

// The processing every window shares (text, font, icons, closing, ...), for
// messages that the window's class does not handle itself.
LRESULT DefWindowProcA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
