// The "msctls_trackbar32" class over a QSlider, and CSliderCtrl over it.
#include "platform/ui/slider_ctrl.h"

#include <QSlider>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window_class.h"

namespace {

QWidget* CreateTrackBarWidget(const WindowCreateInfo& info) {
    const bool vertical = (info.style & TBS_VERT) != 0;
    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal);
    // A vertical track bar has its least position at the top, where Qt puts its greatest.
    slider->setInvertedAppearance(vertical);
    // Makes the keys and the wheel follow the flipped picture: Page Up moves towards the top,
    // which is now the minimum.
    slider->setInvertedControls(vertical);
    // A QSlider starts with the range 0 to 99, so without this the last position would be 99.
    slider->setRange(0, 100);
    // TBS_NOTICKS wins over TBS_BOTH when both are set. On a vertical slider Qt takes TicksBelow
    // to mean the right side.
    slider->setTickPosition((info.style & TBS_NOTICKS) != 0 ? QSlider::NoTicks
                            : (info.style & TBS_BOTH) != 0  ? QSlider::TicksBothSides
                                                            : QSlider::TicksBelow);
    const bool enabled = (info.style & WS_DISABLED) == 0;
    slider->setEnabled(enabled);
    // A disabled track bar is out of the tab order and out of reach of clicks.
    slider->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    return slider;
}

LRESULT TrackBarProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null when the handle has no live widget or the widget is no QSlider; the message then gets
    // the default processing.
    auto* slider = qobject_cast<QSlider*>(ui_detail::LiveWidget(hWnd));
    if (slider == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    switch (message) {
    case TBM_GETPOS:
        return slider->value();
    case TBM_SETPOS:
        // QSlider holds the value within its current range, so the range has to be set first:
        // position 150 sent while the range is still 0 to 100 ends at 100.
        slider->setValue(static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGE:
        // The low word is the minimum and the high word the maximum. The casts to short restore
        // the sign: -10 travels as 0xFFF6, which would read as 65526 without them. QSlider then
        // pulls the current value into the new range.
        slider->setRange(static_cast<short>(LOWORD(static_cast<UINT_PTR>(lParam))),
                         static_cast<short>(HIWORD(static_cast<UINT_PTR>(lParam))));
        return 0;
    case TBM_GETRANGEMIN:
        return slider->minimum();
    case TBM_GETRANGEMAX:
        return slider->maximum();
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

} // namespace

const WindowClassInfo& TrackBarClassInfo() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const WindowClassInfo info{"msctls_trackbar32", &CreateTrackBarWidget, &TrackBarProc,
                                      nullptr};
    return info;
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(TrackBarClassInfo().name, nullptr, style, rect, parent, id);
}

int CSliderCtrl::GetPos() const {
    return static_cast<int>(::SendMessageA(m_hWnd, TBM_GETPOS, 0, 0));
}

void CSliderCtrl::SetPos(int pos) {
    ::SendMessageA(m_hWnd, TBM_SETPOS, TRUE, pos);
}

// Both ends share one LPARAM, 16 bits each, so they must lie between -32768 and 32767.
void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    ::SendMessageA(m_hWnd, TBM_SETRANGE, static_cast<WPARAM>(redraw), MAKELPARAM(minimum, maximum));
}

int CSliderCtrl::GetRangeMin() const {
    return static_cast<int>(::SendMessageA(m_hWnd, TBM_GETRANGEMIN, 0, 0));
}

int CSliderCtrl::GetRangeMax() const {
    return static_cast<int>(::SendMessageA(m_hWnd, TBM_GETRANGEMAX, 0, 0));
}
