// The window table, and over it what the layer keeps for each window: its handle, its
// window objects, control id, style, class and creation order.
#include "platform/ui/detail/window_registry.h"

#include <unordered_map>

#include <QApplication>
#include <QWidget>

#include "platform/handle_table.h"
#include "platform/ui/detail/window_bridge.h"
#include "platform/ui/detail/window_table.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"

namespace ui_detail {

WindowRecord::WindowRecord() = default;
WindowRecord::WindowRecord(WindowRecord&&) noexcept = default;
WindowRecord& WindowRecord::operator=(WindowRecord&&) noexcept = default;
WindowRecord::~WindowRecord() = default;

namespace {

// Never destroyed: window objects of global or leaked static objects are let go after
// static destruction has begun, and must still find their records.
struct WindowTable {
    HandleTable<WindowRecord> records;
    std::unordered_map<const QWidget*, std::uint32_t> byWidget;

    static WindowTable& Instance() {
        static auto* table = new WindowTable;
        return *table;
    }

    // The widget is gone: its handle dies with its record.
    void Release(const QWidget* widget) {
        const auto found = byWidget.find(widget);
        if (found == byWidget.end())
            return;
        const std::uint32_t index = found->second;
        byWidget.erase(found);
        WindowRecord& record = records.At(index);
        // Its object, if it has one, is left without a window, as it would be by
        // DestroyWindow; the bridge goes once its filter (should one be running) returns.
        if (record.permanent != nullptr)
            LetGoOfDestroyedWidget(record.permanent);
        WindowBridge::Dispose(std::move(record.bridge));
        record.widget = nullptr;
        // The temporary object must not try to let go of the widget.
        if (record.temporary != nullptr)
            record.temporary->m_hWnd = nullptr;
        records.Free(index);
    }
};

} // namespace

WindowRecord* FindRecord(const QWidget* widget) {
    WindowTable& table = WindowTable::Instance();
    const auto found = table.byWidget.find(widget);
    return found != table.byWidget.end() ? &table.records.At(found->second) : nullptr;
}

WindowRecord* RecordOf(QWidget* widget) {
    if (widget == nullptr)
        return nullptr;
    if (WindowRecord* record = FindRecord(widget))
        return record;
    // A widget whose destruction has begun has left the application's list: it gets no
    // record, which would outlive it.
    if (!QApplication::allWidgets().contains(widget))
        return nullptr;
    WindowTable& table = WindowTable::Instance();
    WindowRecord record;
    record.widget = widget;
    const std::uint32_t index = table.records.Add(std::move(record));
    table.byWidget.emplace(widget, index);
    QObject::connect(widget, &QObject::destroyed,
                     [widget] { WindowTable::Instance().Release(widget); });
    return &table.records.At(index);
}

WindowRecord* RecordOf(HWND hWnd) {
    return hWnd != nullptr ? WindowTable::Instance().records.Get(hWnd) : nullptr;
}

HWND HandleOf(QWidget* widget) {
    if (widget == nullptr || RecordOf(widget) == nullptr)
        return nullptr;
    WindowTable& table = WindowTable::Instance();
    return static_cast<HWND>(table.records.HandleOf(table.byWidget.at(widget)));
}

QWidget* LiveWidget(HWND hWnd) {
    WindowRecord* record = RecordOf(hWnd);
    return record != nullptr ? record->widget : nullptr;
}

QWidget* WidgetOf(const CWnd* wnd) {
    return wnd != nullptr ? LiveWidget(wnd->m_hWnd) : nullptr;
}

QWidget* OwnerWindow(HWND owner) {
    QWidget* widget = LiveWidget(owner);
    if (widget == nullptr) {
        if (CWnd* main = AfxGetMainWnd())
            widget = WidgetOf(main);
    }
    return widget != nullptr ? widget->window() : nullptr;
}

void RegisterWindow(QWidget* widget, CWnd* wnd) {
    if (WindowRecord* record = RecordOf(widget))
        record->permanent = wnd;
}

void UnregisterWindow(QWidget* widget) {
    if (WindowRecord* record = FindRecord(widget))
        record->permanent = nullptr;
}

CWnd* PermanentWindow(QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    return record != nullptr ? record->permanent : nullptr;
}

CWnd* TemporaryWindow(QWidget* widget) {
    WindowRecord* record = RecordOf(widget);
    if (record == nullptr)
        return nullptr;
    if (record->temporary == nullptr) {
        record->temporary = std::make_unique<CWnd>();
        record->temporary->m_hWnd = HandleOf(widget);
    }
    return record->temporary.get();
}

void SetControlId(QWidget* widget, int id) {
    if (WindowRecord* record = RecordOf(widget))
        record->controlId = id;
}

std::optional<int> ControlId(const QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    return record != nullptr ? record->controlId : std::nullopt;
}

void SetWindowStyle(QWidget* widget, DWORD style) {
    if (WindowRecord* record = RecordOf(widget))
        record->style = style;
}

DWORD WindowStyle(const QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    return record != nullptr ? record->style : 0;
}

void StampCreationOrder(QWidget* widget) {
    static unsigned long long next = 0;
    if (WindowRecord* record = RecordOf(widget))
        record->creationOrder = ++next;
}

unsigned long long CreationOrder(const QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    return record != nullptr ? record->creationOrder : 0;
}

void SetWindowClass(QWidget* widget, const WindowClassInfo* windowClass) {
    if (WindowRecord* record = RecordOf(widget))
        record->windowClass = windowClass;
}

const WindowClassInfo* WindowClass(const QWidget* widget) {
    const WindowRecord* record = FindRecord(widget);
    return record != nullptr ? record->windowClass : nullptr;
}

} // namespace ui_detail
