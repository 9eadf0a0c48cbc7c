// Leave tracking over Qt's enter and leave events: Qt tells a widget when the pointer
// leaves it for good, but not when it moves on to one of the widget's children, which for a
// window means leaving its client area too.
#include "platform/ui/mouse_tracking.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/wnd.h"

namespace {

// Keeps a list of widgets waiting for WM_MOUSELEAVE and filters the application's Enter and Leave
// events to see when the pointer leaves one. TrackMouseEvent checks a request, then adds or
// withdraws the widget here. The filter takes a widget off the list before sending its message, so
// a request is answered once and the handler may ask again.
class LeaveWatch : public QObject {
public:
    static LeaveWatch& Instance() {
        static auto* watch = new LeaveWatch;
        return *watch;
    }

    void Track(QWidget* widget, bool track) {
        // Dropping any earlier entry first keeps a repeated request from listing the widget twice.
        Forget(widget);
        if (track)
            m_tracked.emplace_back(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_tracked.empty() ||
            (event->type() != QEvent::Enter && event->type() != QEvent::Leave) ||
            !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Collected first, because a handler run by SendMessageA may call TrackMouseEvent and
        // change m_tracked, which would break a loop over it.
        std::vector<QWidget*> left;
        for (const QPointer<QWidget>& tracked : m_tracked) {
            if (tracked == nullptr)
                continue;
            // Leave counts for the tracked widget itself, Enter for a widget inside it: with a
            // panel tracked, moving onto a button in that panel ends the tracking.
            const bool leaves = event->type() == QEvent::Leave
                                    ? widget == tracked
                                    : widget != tracked && tracked->isAncestorOf(widget);
            if (leaves)
                left.push_back(tracked);
        }
        for (QWidget* tracked : left) {
            Forget(tracked);
            SendMessageA(ui_detail::HandleOf(tracked), WM_MOUSELEAVE, 0, 0);
        }
        return false;
    }

private:
    LeaveWatch() { qApp->installEventFilter(this); }

    void Forget(QWidget* widget) {
        m_tracked.erase(std::remove_if(m_tracked.begin(), m_tracked.end(),
                                       [widget](const QPointer<QWidget>& tracked) {
                                           // Entries of destroyed widgets have turned null and are
                                           // cleared out here as well.
                                           return tracked == nullptr || tracked == widget;
                                       }),
                        m_tracked.end());
    }

    std::vector<QPointer<QWidget>> m_tracked;
};

} // namespace

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT) || qApp == nullptr)
        return FALSE;
    QWidget* widget = ui_detail::LiveWidget(track->hwndTrack);
    if (widget == nullptr || (track->dwFlags & TME_LEAVE) == 0)
        return FALSE;
    LeaveWatch::Instance().Track(widget, (track->dwFlags & TME_CANCEL) == 0);
    return TRUE;
}
