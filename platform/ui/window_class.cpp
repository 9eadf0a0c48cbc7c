// The registry of window classes and the making of windows by class name.
#include "platform/ui/window_class.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include <QRect>
#include <QWidget>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/nonclient.h"
#include "platform/ui/detail/post_box.h"
#include "platform/ui/detail/window_bridge.h"
#include "platform/ui/detail/window_registry.h"

namespace {

// Gives the key under which a class is stored and sought: "BUTTON" and "Button" both become
// "button". A null name folds to an empty string.
std::string FoldCase(LPCSTR name) {
    std::string folded = name != nullptr ? name : "";
    // tolower is undefined for negative values other than EOF, so the character goes through
    // unsigned char first; a plain char above 127 may be negative.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

// Keyed by the folded name. Never destroyed, so that windows made or let go
// during static destruction still find their classes.
std::map<std::string, WindowClassInfo>& Registered() {
    // A map keeps its entries in place as others are added, so a pointer handed out by
    // FindWindowClass outlasts later registrations.
    static auto* classes = new std::map<std::string, WindowClassInfo>;
    return *classes;
}

using ClassInfoFn = const WindowClassInfo& (*)();
// Functions rather than the infos themselves, so that each info is first asked for at a lookup and
// not while statics are being set up.
constexpr ClassInfoFn builtIns[] = {&ButtonClassInfo,   &StaticClassInfo,   &TreeViewClassInfo,
                                    &ListViewClassInfo, &TrackBarClassInfo, &DialogClassInfo,
                                    &EditClassInfo,     &ProgressClassInfo, &ToolTipClassInfo};

const WindowClassInfo* BuiltInClass(const std::string& folded) {
    for (ClassInfoFn builtIn : builtIns) {
        const WindowClassInfo& info = builtIn();
        // An entry without a factory is passed over, since MakeWindow could do nothing with it.
        if (info.createWidget != nullptr && FoldCase(info.name) == folded)
            return &info;
    }
    return nullptr;
}

} // namespace

BOOL RegisterWindowClass(const WindowClassInfo& info) {
    if (info.name == nullptr || info.createWidget == nullptr)
        return FALSE;
    // The key is a copy of the text, but the stored info still points at the caller's name.
    // Registering a name again overwrites the entry in place, so pointers to it now see the new
    // class.
    Registered()[FoldCase(info.name)] = info;
    return TRUE;
}

const WindowClassInfo* FindWindowClass(LPCSTR name) {
    if (name == nullptr)
        return nullptr;
    const std::string folded = FoldCase(name);
    const auto found = Registered().find(folded);
    // Registered classes are looked at first, so one registered as "button" hides the built-in
    // "Button".
    if (found != Registered().end())
        return &found->second;
    return BuiltInClass(folded);
}

const WindowClassInfo* WindowClassOf(HWND hWnd) {
    QWidget* widget = ui_detail::LiveWidget(hWnd);
    return widget != nullptr ? ui_detail::WindowClass(widget) : nullptr;
}

namespace ui_detail {

bool IsBuiltInControl(const WindowClassInfo* windowClass) {
    // Compares addresses, not names: a class the program registered as "Button" is a different
    // object and does not count. The dialog class is in the table but is no control.
    return windowClass != nullptr && windowClass != &DialogClassInfo() &&
           std::any_of(std::begin(builtIns), std::end(builtIns),
                       [windowClass](ClassInfoFn builtIn) { return &builtIn() == windowClass; });
}

QWidget* MakeWindow(const WindowClassInfo& windowClass, const WindowCreateInfo& info) {
    QWidget* parent = LiveWidget(info.parent);
    const bool child = (info.style & WS_CHILD) != 0;
    // Refused before the factory runs, so there is no widget to clean up.
    if (child && parent == nullptr)
        return nullptr;
    QWidget* widget = windowClass.createWidget(info);
    if (widget == nullptr)
        return nullptr;
    // A widget that has a class keeps its message bridge when a CWnd lets go of it; CWnd::Release
    // asks for the class to decide that.
    SetWindowClass(widget, &windowClass);
    AcceptPostedMessages(widget);
    // Every window of a class gets its Qt input as messages through its class
    // procedure, whether or not an object of the program is ever bound to it.
    WindowBridge::Install(widget);
    StampCreationOrder(widget);
    SetControlId(widget, info.id);
    SetWindowStyle(widget, info.style);
    SetWindowExStyle(widget, info.exStyle);
    if (info.windowName != nullptr)
        widget->setWindowTitle(TextFromAnsi(info.windowName));
    QRect place(info.rect.left, info.rect.top, std::max<LONG>(info.rect.right - info.rect.left, 0),
                std::max<LONG>(info.rect.bottom - info.rect.top, 0));
    if (child) {
        widget->setParent(parent);
        // Later siblings go beneath earlier ones, as templates stack them.
        const auto siblings = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* sibling : siblings) {
            // Qt lists children from the bottom of the stack up, so going under the first one
            // found puts the new child below them all. Owned top-level windows are in the list too
            // but do not share the parent's area.
            if (sibling != widget && !sibling->isWindow()) {
                widget->stackUnder(sibling);
                break;
            }
        }
        // From the parent's client coordinates to its widget coordinates: with a client origin of
        // (0, 20), a child asked for at y = 5 is placed at y = 25.
        place.translate(ClientOrigin(parent));
    } else if (parent != nullptr) {
        // Owned by its owner, shown on its own.
        widget->setParent(parent, widget->windowFlags() | Qt::Window);
    }
    widget->setGeometry(place);
    widget->setEnabled((info.style & WS_DISABLED) == 0);
    if (windowClass.connectSignals != nullptr)
        windowClass.connectSignals(widget);
    // Showing is left to the callers, so that CWnd::Create can bind its object before the window
    // appears.
    return widget;
}

} // namespace ui_detail

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, int id, LPVOID param) {
    const WindowClassInfo* windowClass = FindWindowClass(className);
    if (windowClass == nullptr)
        return nullptr;
    // The rectangle holds edges, not sizes: x = 10 and width = 80 give right = 90, from which
    // MakeWindow gets 80 back.
    const WindowCreateInfo info{
        className, windowName, style, exStyle, RECT{x, y, x + width, y + height},
        parent,    id,         param};
    QWidget* widget = ui_detail::MakeWindow(*windowClass, info);
    if (widget == nullptr)
        return nullptr;
    widget->setVisible((style & WS_VISIBLE) != 0);
    return ui_detail::HandleOf(widget);
}
