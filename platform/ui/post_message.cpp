// PostMessageA: messages queued for a window from any thread and delivered on
// the window's thread through its event table.
//
// Each window that takes posted messages has a small object of its own (a
// child of its widget, so on its thread and gone with it), listed under a lock
// by the window's handle. Posting looks the handle up and queues a Qt event
// to that object while holding the lock; the object takes itself off the list
// under the same lock before Qt drops what is still queued for it. So a message
// for a window destroyed meanwhile is dropped, never delivered to a dead object.
#include <mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/ui/detail/post_box.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/wnd.h"

namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessage : public QEvent {
public:
    PostedMessage(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(kPostedMessage), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

class PostBox;

// Never destroyed: windows may go after static destruction has begun.
std::mutex& BoxesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::unordered_map<HWND, PostBox*>& Boxes() {
    static auto* boxes = new std::unordered_map<HWND, PostBox*>;
    return *boxes;
}

constexpr char kBoxName[] = "memscape_post_box";

class PostBox : public QObject {
public:
    explicit PostBox(QWidget* widget) : QObject(widget), m_hWnd(ui_detail::HandleOf(widget)) {
        setObjectName(kBoxName);
        const std::lock_guard<std::mutex> hold(BoxesLock());
        Boxes()[m_hWnd] = this;
    }
    ~PostBox() override {
        const std::lock_guard<std::mutex> hold(BoxesLock());
        const auto found = Boxes().find(m_hWnd);
        if (found != Boxes().end() && found->second == this)
            Boxes().erase(found);
    }

    bool event(QEvent* event) override {
        if (event->type() != kPostedMessage)
            return QObject::event(event);
        const auto* posted = static_cast<PostedMessage*>(event);
        ::SendMessageA(m_hWnd, posted->m_message, posted->m_wParam, posted->m_lParam);
        return true;
    }

private:
    HWND m_hWnd;
};

} // namespace

namespace ui_detail {

void AcceptPostedMessages(QWidget* widget) {
    if (widget == nullptr ||
        widget->findChild<PostBox*>(kBoxName, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new PostBox(widget);
}

} // namespace ui_detail

BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::lock_guard<std::mutex> hold(BoxesLock());
    const auto found = Boxes().find(hWnd);
    if (found == Boxes().end())
        return FALSE;
    QCoreApplication::postEvent(found->second, new PostedMessage(message, wParam, lParam));
    return TRUE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
