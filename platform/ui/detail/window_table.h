// The window table: one record for every window the layer knows, found by its handle,
// which is a generation-checked slot of the table, never a pointer. A destroyed window's
// handle stays dead: it never names a window made later.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/ui/win_messages.h"

class CWnd;
class QTimer;
class QWidget;
struct WindowClassInfo;

namespace ui_detail {

class WindowBridge;

struct WindowRecord {
    QWidget* widget = nullptr;
    const WindowClassInfo* windowClass = nullptr; // null when not made through a class
    std::optional<int> controlId;
    DWORD style = 0;
    unsigned long long creationOrder = 0;
    CWnd* permanent = nullptr;       // the object that routes its messages
    std::unique_ptr<CWnd> temporary; // made on first request, when there is none
    HFONT font = nullptr;            // WM_SETFONT's
    HICON bigIcon = nullptr;         // WM_SETICON's
    HICON smallIcon = nullptr;
    HMENU menu = nullptr;                 // the menu bar's
    HMENU systemMenu = nullptr;           // GetSystemMenu's copy, once made
    std::map<UINT_PTR, QTimer*> timers;   // SetTimer's, children of the widget, by id
    std::unique_ptr<WindowBridge> bridge; // what turns the widget's Qt input into messages

    WindowRecord();
    WindowRecord(WindowRecord&&) noexcept;
    WindowRecord& operator=(WindowRecord&&) noexcept;
    ~WindowRecord();
};

// The record of a widget the layer knows, or null; never makes one.
WindowRecord* FindRecord(const QWidget* widget);
// The record of a live widget, made on first request; null for null, and for a widget that
// is being destroyed.
WindowRecord* RecordOf(QWidget* widget);
// The record a handle names while its window lives, or null.
WindowRecord* RecordOf(HWND hWnd);

} // namespace ui_detail
