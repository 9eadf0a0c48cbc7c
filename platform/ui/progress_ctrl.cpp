// The "msctls_progress32" class over a QProgressBar, and CProgressCtrl over it.
#include "platform/ui/progress_ctrl.h"

#include <algorithm>

#include <QProgressBar>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window_class.h"

namespace {

// Creates a QProgressBar for the window class and answers its PBM_ messages from the bar's own
// range and value, so no second copy of them has to be kept in step. CProgressCtrl's range and
// position methods send those messages to m_hWnd, and ProgressProc turns them into calls on the
// bar. Other messages, and handles without a live bar, go to DefWindowProcA.
QWidget* CreateProgressWidget(const WindowCreateInfo& info) {
    auto* bar = new QProgressBar;
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setEnabled((info.style & WS_DISABLED) == 0);
    return bar;
}

// Returns the position before.
LRESULT MoveTo(QProgressBar& bar, long long pos) {
    const int previous = bar.value();
    // Clamped while still 64 bits wide, so narrowing to int loses nothing.
    bar.setValue(static_cast<int>(std::clamp<long long>(pos, bar.minimum(), bar.maximum())));
    return previous;
}

LRESULT ProgressProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* bar = qobject_cast<QProgressBar*>(ui_detail::LiveWidget(hWnd));
    if (bar == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    switch (message) {
    case PBM_SETRANGE: {
        // Read before setRange replaces it. The minimum goes in the low word and the maximum in
        // the high word, so 0 to 100 gives 0x00640000.
        const LRESULT previous =
            MAKELONG(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
        bar->setRange(LOWORD(static_cast<UINT_PTR>(lParam)), HIWORD(static_cast<UINT_PTR>(lParam)));
        return previous;
    }
    case PBM_SETRANGE32: {
        const LRESULT previous =
            MAKELONG(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
        // The cast through INT_PTR recovers the sign that SetRange32 widened into the unsigned
        // WPARAM, so -5 arrives as -5.
        const auto lower = static_cast<int>(static_cast<INT_PTR>(wParam));
        const auto upper = static_cast<int>(lParam);
        // Limits given in reverse are swapped: 50 and 10 become 10 to 50.
        bar->setRange(std::min(lower, upper), std::max(lower, upper));
        return previous;
    }
    case PBM_GETRANGE: {
        // The structure is optional; the return value alone gives one limit, the lower when wParam
        // is nonzero.
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) {
            range->iLow = bar->minimum();
            range->iHigh = bar->maximum();
        }
        return wParam != 0 ? bar->minimum() : bar->maximum();
    }
    case PBM_SETPOS:
        return MoveTo(*bar, static_cast<int>(static_cast<INT_PTR>(wParam)));
    case PBM_DELTAPOS:
        // Added in 64 bits, so a huge delta cannot overflow int before MoveTo clamps it. From 90
        // in a range up to 100, a delta of 20 stops at 100 and returns 90.
        return MoveTo(*bar, static_cast<long long>(bar->value()) +
                                static_cast<int>(static_cast<INT_PTR>(wParam)));
    case PBM_GETPOS:
        return bar->value();
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

} // namespace

const WindowClassInfo& ProgressClassInfo() {
    static const WindowClassInfo info{"msctls_progress32", &CreateProgressWidget, &ProgressProc,
                                      nullptr};
    return info;
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(ProgressClassInfo().name, nullptr, style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    ::SendMessageA(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(static_cast<INT_PTR>(lower)), upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    // Both limits come back as 0 if nothing fills the structure.
    PBRANGE range{0, 0};
    ::SendMessageA(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    lower = range.iLow;
    upper = range.iHigh;
}

// Gives the position before the change, not the new one.
int CProgressCtrl::SetPos(int pos) {
    return static_cast<int>(
        ::SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(static_cast<INT_PTR>(pos)), 0));
}

int CProgressCtrl::GetPos() const {
    return static_cast<int>(::SendMessageA(m_hWnd, PBM_GETPOS, 0, 0));
}

// Like SetPos, returns the old position; call GetPos for the clamped result.
int CProgressCtrl::OffsetPos(int delta) {
    return static_cast<int>(
        ::SendMessageA(m_hWnd, PBM_DELTAPOS, static_cast<WPARAM>(static_cast<INT_PTR>(delta)), 0));
}
