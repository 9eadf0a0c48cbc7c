/*
 * Runs one paint cycle: the caller's callback draws into an off-screen bitmap, which a single blit
 * then copies to the window.
 */
#include "platform/ui/buffered_paint.h"

#include "platform/ui/paint_dc.h"
#include "platform/ui/wnd.h"

void PaintBuffered(CWnd* wnd,
                   const std::function<void(CDC* picture, LONG width, LONG height)>& draw) {
    CPaintDC dc(wnd);
    CRect client;
    wnd->GetClientRect(&client);
    const LONG width = client.Width();
    const LONG height = client.Height();
    CDC back;
    back.CreateCompatibleDC(&dc);
    CBitmap buffer;
    buffer.CreateCompatibleBitmap(&dc, width, height);
    HGDIOBJ previous = back.SelectObject(&buffer);
    draw(&back, width, height);
    dc.BitBlt(0, 0, width, height, &back, 0, 0, SRCCOPY);
    // The bitmap must leave the context before it is deleted, so the earlier one is selected back
    // first.
    back.SelectGdiObject(previous);
    back.DeleteDC();
    buffer.DeleteObject();
}
