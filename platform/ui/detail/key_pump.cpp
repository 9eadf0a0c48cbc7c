// The application's key filter: PreTranslateMessage, the dialog manager and
// the owners' shortcuts, in that order.
#include "platform/ui/detail/key_pump.h"

#include <optional>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "platform/ui/detail/qt_input.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/dialog.h"

namespace ui_detail {

namespace {

// True when the walk was stopped: a window took the message, or a handler
// destroyed the window the key was meant for.
bool Walk(MSG& msg, QWidget* from, QWidget* to, const QPointer<QWidget>& top) {
    for (QPointer<QWidget> window = from; window != nullptr; window = window->parentWidget()) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(HandleOf(window))) {
            if (wnd->PreTranslateMessage(&msg))
                return true;
        }
        if (top == nullptr)
            return true;
        if (window == to)
            break;
    }
    return false;
}

class KeyPump : public QObject {
public:
    explicit KeyPump(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (target == nullptr)
            return false;
        QPointer<QWidget> top = target->window();
        // Only the windows of this layer; message boxes and menus keep their keys.
        CWnd* topWnd = CWnd::FromHandlePermanent(HandleOf(top));
        if (topWnd == nullptr)
            return false;
        // A key event travels from the focus widget up its parents; it is
        // translated once, where it starts.
        QWidget* start = top->focusWidget() != nullptr ? top->focusWidget() : top.data();
        if (target != start)
            return false;
        const std::optional<WindowMessage> message = MessageFromEvent(*event);
        if (!message)
            return false;
        const QPoint cursor = QCursor::pos();
        MSG msg{HandleOf(target),
                message->message,
                message->wParam,
                message->lParam,
                static_cast<DWORD>(static_cast<QKeyEvent*>(event)->timestamp()),
                POINT{cursor.x(), cursor.y()}};

        const KeyStateScope keyState(static_cast<QKeyEvent*>(event)->modifiers());
        if (Walk(msg, target, top, top))
            return true;
        topWnd = CWnd::FromHandlePermanent(HandleOf(top));
        if (auto* dialog = dynamic_cast<CDialog*>(topWnd)) {
            if (dialog->IsDialogMessage(&msg))
                return true;
        }
        // The owners' top-level windows, nearest first. A modal window's
        // owners take no input while it runs, and neither do theirs.
        for (QPointer<QWidget> owned = top;
             owned != nullptr && !owned->isModal() && owned->parentWidget() != nullptr;) {
            QPointer<QWidget> owner = owned->parentWidget()->window();
            if (CWnd* wnd = CWnd::FromHandlePermanent(HandleOf(owner))) {
                if (wnd->PreTranslateMessage(&msg))
                    return true;
            }
            if (top == nullptr)
                return true;
            owned = owner;
        }
        return false;
    }
};

} // namespace

void InstallKeyPump() {
    static QPointer<KeyPump> pump;
    if (pump == nullptr && qApp != nullptr)
        pump = new KeyPump(qApp);
}

} // namespace ui_detail
