// Carries one widget's Qt input to its window as window messages.
#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

class CWnd;
class QEvent;

namespace ui_detail {

struct WindowMessage;

// An event filter on the widget (and on a scroll area's viewport, whose mouse
// input is the window's too). Paint, mouse, wheel, key and close events become
// messages dispatched to the window's object: its own one when it has one, else
// its temporary object, whose default processing is the window's class procedure.
// Every other event goes on to the widget untouched. Painting from the filter is
// allowed, since Qt calls the filter from inside the widget's paint event.
class WindowBridge : public QObject {
public:
    explicit WindowBridge(QWidget* widget);
    // Takes the filter off and restores the widget's mouse tracking, when the
    // widget still exists.
    ~WindowBridge() override;

    // Lets a bridge go. One whose filter is running (a handler let its own
    // window go) is detached now and deletes itself when the filter returns.
    static void Dispose(std::unique_ptr<WindowBridge> bridge);
    // Gives the widget a bridge of its own, kept in its window record, unless it has one.
    static void Install(QWidget* widget);
    // Takes the widget's bridge off, when it has one.
    static void Remove(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Detach();
    // Hands a mouse message on to the window under the pointer when Qt gave it to this
    // window only because this window took the press; true when it was handed on.
    bool RedirectUncaptured(QEvent* event, const WindowMessage& message);
    // A resize: the widget's own handling, then WM_SIZE.
    void SendSize(QEvent* event);

    // The object the widget's messages go to now, or null once the bridge is detached.
    CWnd* Target() const;

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_viewport;
    bool m_hadMouseTracking;
    bool m_viewportHadMouseTracking = false;
    int m_depth = 0;
    bool m_orphaned = false;
    // What the wheel has turned short of a whole notch.
    int m_wheelRemainder = 0;
};

} // namespace ui_detail
