// CPaintDC with a QPainter on the widget being painted.
#include "platform/ui/paint_dc.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/message_frame.h"
#include "platform/ui/detail/painter_sink.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/wnd.h"

// Opens a QPainter on the widget whose paint event is being handled and wraps it, through a sink,
// in the m_hDC that drawing calls use. For any other window or event it returns early with no
// context, and BitBlt then gives FALSE.
CPaintDC::CPaintDC(CWnd* wnd) {
    ui_detail::MessageFrame* frame = ui_detail::CurrentFrame();
    QWidget* widget = ui_detail::WidgetOf(wnd);
    // Qt lets a widget be painted only from inside its paint event.
    if (frame == nullptr || widget == nullptr || frame->wnd != wnd || frame->widget != widget ||
        frame->event == nullptr || frame->event->type() != QEvent::Paint)
        return;
    const QRect client = ui_detail::ClientArea(widget);
    const QRect area = static_cast<const QPaintEvent*>(frame->event)->rect().intersected(client);
    m_ps.fErase = TRUE;
    // rcPaint is relative to the client area: with the client at 3,23, a 50 by 20 update at 10,30
    // inside it becomes 7,7,57,27.
    m_ps.rcPaint =
        RECT{area.left() - client.left(), area.top() - client.top(),
             area.left() - client.left() + area.width(), area.top() - client.top() + area.height()};
    m_painter = std::make_unique<QPainter>(widget);
    // The clip comes before the translation because client is in widget coordinates; set
    // afterwards, it would be shifted by the client's offset twice.
    m_painter->setClipRect(client);
    m_painter->translate(client.topLeft());
    m_sink = std::make_unique<ui_detail::PainterSink>(*m_painter);
    m_hDC = CreateSinkDC(m_sink.get());
    m_ps.hdc = m_hDC;
}

CPaintDC::~CPaintDC() {
    // The context goes before the sink it draws on.
    DeleteDC();
}

BOOL CPaintDC::BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                      DWORD rop) {
    if (m_hDC == nullptr || src == nullptr)
        return FALSE;
    return ::BitBlt(m_hDC, x, y, width, height, src->GetSafeHdc(), srcX, srcY, rop);
}
