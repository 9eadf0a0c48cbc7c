// What the window layer knows of each widget: its window object, its control
// id and its style.
#pragma once

#include <optional>

#include "platform/ui/win_messages.h"

class CWnd;
class QWidget;
struct WindowClassInfo;

namespace ui_detail {

HWND HandleOf(QWidget* widget);
// The widget that hWnd names, or null when it names no live widget.
QWidget* LiveWidget(HWND hWnd);
// The widget of wnd's window: null for a null wnd and for one without a live window.
QWidget* WidgetOf(const CWnd* wnd);
// The top-level widget a box or common dialog opened for owner sits over: owner's window,
// else the application's main window's; null when there is neither.
QWidget* OwnerWindow(HWND owner);

// The object that routes the widget's messages (one at most per widget).
void RegisterWindow(QWidget* widget, CWnd* wnd);
void UnregisterWindow(QWidget* widget);
CWnd* PermanentWindow(QWidget* widget);
// An object for a widget that has none of its own, made on first request and
// deleted when the widget is destroyed.
CWnd* TemporaryWindow(QWidget* widget);

void SetControlId(QWidget* widget, int id);
std::optional<int> ControlId(const QWidget* widget);
void SetWindowStyle(QWidget* widget, DWORD style);
DWORD WindowStyle(const QWidget* widget);
// Windows made through a class are numbered in the order they were made:
// a dialog's tab order is its template's order.
void StampCreationOrder(QWidget* widget);
unsigned long long CreationOrder(const QWidget* widget);
void SetWindowClass(QWidget* widget, const WindowClassInfo* windowClass);
// Null for a widget that was not made through a window class.
const WindowClassInfo* WindowClass(const QWidget* widget);

} // namespace ui_detail
