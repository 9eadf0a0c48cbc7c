// Carries one widget's Qt input to its window object as window messages.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class CWnd;
class QEvent;

namespace ui_detail {

// An event filter on the widget. Paint and mouse events become messages
// dispatched through the object's table; every other event goes on to the
// widget untouched. Painting from the filter is allowed, since Qt calls the
// filter from inside the widget's paint event.
class WindowBridge : public QObject {
public:
    WindowBridge(CWnd* wnd, QWidget* widget);
    // Takes the filter off and restores the widget's mouse tracking, when the
    // widget still exists.
    ~WindowBridge() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWnd* m_wnd;
    QPointer<QWidget> m_widget;
    bool m_hadMouseTracking;
};

} // namespace ui_detail
