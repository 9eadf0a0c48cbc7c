// Widget handles, window objects, control ids and styles.
#include "platform/ui/detail/window_registry.h"

#include <memory>
#include <unordered_map>

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "platform/ui/wnd.h"

namespace ui_detail {

namespace {

constexpr char controlIdProperty[] = "memscape_control_id";
constexpr char styleProperty[] = "memscape_style";
constexpr char classProperty[] = "memscape_class";

// Never destroyed: window objects of global or leaked static objects are let go
// after static destruction has begun, and must still find their maps.
std::unordered_map<QWidget*, CWnd*>& PermanentWindows() {
    static auto* windows = new std::unordered_map<QWidget*, CWnd*>;
    return *windows;
}

std::unordered_map<QWidget*, std::unique_ptr<CWnd>>& TemporaryWindows() {
    static auto* windows = new std::unordered_map<QWidget*, std::unique_ptr<CWnd>>;
    return *windows;
}

} // namespace

HWND HandleOf(QWidget* widget) {
    return reinterpret_cast<HWND>(widget);
}

QWidget* LiveWidget(HWND hWnd) {
    if (hWnd == nullptr)
        return nullptr;
    auto* widget = reinterpret_cast<QWidget*>(hWnd);
    // Known widgets are found without walking the application's widget list.
    if (PermanentWindows().count(widget) != 0 || TemporaryWindows().count(widget) != 0)
        return widget;
    return QApplication::allWidgets().contains(widget) ? widget : nullptr;
}

void RegisterWindow(QWidget* widget, CWnd* wnd) {
    PermanentWindows()[widget] = wnd;
}

void UnregisterWindow(QWidget* widget) {
    PermanentWindows().erase(widget);
}

CWnd* PermanentWindow(QWidget* widget) {
    const auto found = PermanentWindows().find(widget);
    return found != PermanentWindows().end() ? found->second : nullptr;
}

CWnd* TemporaryWindow(QWidget* widget) {
    auto& windows = TemporaryWindows();
    auto found = windows.find(widget);
    if (found != windows.end())
        return found->second.get();
    auto wnd = std::make_unique<CWnd>();
    wnd->m_hWnd = HandleOf(widget);
    CWnd* result = wnd.get();
    windows.emplace(widget, std::move(wnd));
    QObject::connect(widget, &QObject::destroyed, [widget] {
        auto& all = TemporaryWindows();
        const auto entry = all.find(widget);
        if (entry == all.end())
            return;
        // The widget is gone: the object must not try to let go of it.
        entry->second->m_hWnd = nullptr;
        all.erase(entry);
    });
    return result;
}

void SetControlId(QWidget* widget, int id) {
    widget->setProperty(controlIdProperty, id);
}

std::optional<int> ControlId(const QWidget* widget) {
    const QVariant id = widget->property(controlIdProperty);
    if (!id.isValid())
        return std::nullopt;
    return id.toInt();
}

void SetWindowStyle(QWidget* widget, DWORD style) {
    widget->setProperty(styleProperty, static_cast<quint32>(style));
}

DWORD WindowStyle(const QWidget* widget) {
    return widget->property(styleProperty).value<quint32>();
}

void StampCreationOrder(QWidget* widget) {
    static unsigned long long next = 0;
    widget->setProperty("memscape_creation_order", QVariant::fromValue(++next));
}

unsigned long long CreationOrder(const QWidget* widget) {
    return widget->property("memscape_creation_order").value<unsigned long long>();
}

void SetWindowClass(QWidget* widget, const WindowClassInfo* windowClass) {
    widget->setProperty(classProperty,
                        QVariant::fromValue(reinterpret_cast<quintptr>(windowClass)));
}

const WindowClassInfo* WindowClass(const QWidget* widget) {
    return reinterpret_cast<const WindowClassInfo*>(
        widget->property(classProperty).value<quintptr>());
}

} // namespace ui_detail
