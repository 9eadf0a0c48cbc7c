// The "Edit" class over a QLineEdit: its class procedure and its EN_CHANGE
// notification, and CEdit over it.
#include "platform/ui/edit.h"

#include <algorithm>

#include <QLineEdit>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/window_class.h"

using ui_detail::HandleOf;

namespace {

// The platform's limit of a single-line edit's text when none is set.
constexpr int kDefaultLimit = 0x7FFFFFFE;

QWidget* CreateEditWidget(const WindowCreateInfo& info) {
    auto* edit = new QLineEdit;
    edit->setText(TextFromAnsi(info.windowName));
    edit->setReadOnly((info.style & ES_READONLY) != 0);
    if ((info.style & ES_PASSWORD) != 0)
        edit->setEchoMode(QLineEdit::Password);
    // With both bits set the value equals neither style, and the text goes left.
    const DWORD align = info.style & (ES_CENTER | ES_RIGHT);
    edit->setAlignment((align == ES_RIGHT    ? Qt::AlignRight
                        : align == ES_CENTER ? Qt::AlignHCenter
                                             : Qt::AlignLeft) |
                       Qt::AlignVCenter);
    edit->setFrame((info.style & WS_BORDER) != 0 || (info.exStyle & WS_EX_CLIENTEDGE) != 0);
    edit->setMaxLength(kDefaultLimit);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setEnabled((info.style & WS_DISABLED) == 0);
    return edit;
}

// Answers the edit's messages from the live QLineEdit, which holds all the state; the CEdit
// methods below only send these messages. A handle with no live QLineEdit behind it gets the
// default processing.
LRESULT EditProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* edit = qobject_cast<QLineEdit*>(ui_detail::LiveWidget(hWnd));
    if (edit == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT:
        edit->setText(TextFromAnsi(reinterpret_cast<LPCSTR>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return ui_detail::CopyTextOut(AnsiFromText(edit->text()), wParam, lParam);
    // Counts the bytes of the converted text, not the QString's characters, so that it agrees with
    // what WM_GETTEXT copies.
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(AnsiFromText(edit->text()).size());
    case EM_GETSEL: {
        // With nothing selected both ends are the cursor position. With "bcd" selected in
        // "abcdef", start is 1 and end 4, packed as 0x00040001.
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        const int end =
            edit->hasSelectedText() ? start + static_cast<int>(edit->selectedText().size()) : start;
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        // Each half keeps only 16 bits, so positions above 65535 come back whole only through the
        // pointers.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
    }
    case EM_SETSEL: {
        // A start of -1 takes the selection away; an end of -1 is the text's end.
        const int length = static_cast<int>(edit->text().size());
        // SetSel widens its int through INT_PTR; the same way back makes -1 negative again for the
        // test below.
        const auto start = static_cast<int>(static_cast<INT_PTR>(wParam));
        const auto end = static_cast<int>(lParam);
        if (start < 0) {
            edit->deselect();
            return 0;
        }
        // Both ends are held within the text, as QLineEdit refuses a start beyond it. For a text
        // of 5, (2, -1) selects 3 characters from 2. An end before the start gives a negative
        // length: (4, 1) becomes setSelection(4, -3), which selects 1 to 4 and leaves the cursor
        // at 1.
        const int from = std::min(start, length);
        const int to = end < 0 ? length : std::min(end, length);
        edit->setSelection(from, to - from);
        return 0;
    }
    case EM_REPLACESEL:
        // insert() replaces the selection, or adds at the cursor when there is none, within the
        // length limit.
        edit->insert(TextFromAnsi(reinterpret_cast<LPCSTR>(lParam)));
        return 0;
    case EM_SETREADONLY:
        edit->setReadOnly(wParam != 0);
        return TRUE;
    case EM_SETLIMITTEXT:
        // Zero restores the default limit. The smaller value is picked while still unsigned, so
        // 0xFFFFFFFF becomes 0x7FFFFFFE instead of a negative int.
        edit->setMaxLength(wParam == 0 ? kDefaultLimit
                                       : static_cast<int>(std::min<WPARAM>(wParam, kDefaultLimit)));
        return 0;
    case EM_GETLIMITTEXT:
        return edit->maxLength();
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

// Needs the finished widget, so the text CreateEditWidget sets sends no EN_CHANGE. Setting the
// text the edit already has sends none either, since textChanged fires only on a difference.
void ConnectEditSignals(QWidget* widget) {
    auto* edit = qobject_cast<QLineEdit*>(widget);
    if (edit == nullptr)
        return;
    // The edit is also the connection's context, so the lambda and its captured pointer go when
    // the edit does. The id and parent are looked up at each change, not fixed here.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
        const int id = ui_detail::ControlId(edit).value_or(0);
        ::SendMessageA(HandleOf(edit->parentWidget()), WM_COMMAND, MAKEWPARAM(id, EN_CHANGE),
                       reinterpret_cast<LPARAM>(HandleOf(edit)));
    });
}

} // namespace

const WindowClassInfo& EditClassInfo() {
    static const WindowClassInfo info{"Edit", &CreateEditWidget, &EditProc, &ConnectEditSignals};
    return info;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(EditClassInfo().name, nullptr, style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL /*noScroll*/) {
    ::SendMessageA(m_hWnd, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(start)), end);
}

// Reads the ends through the pointers, not from the packed result, so long texts keep their full
// positions.
void CEdit::GetSel(int& start, int& end) const {
    DWORD from = 0;
    DWORD to = 0;
    ::SendMessageA(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                   reinterpret_cast<LPARAM>(&to));
    start = static_cast<int>(from);
    end = static_cast<int>(to);
}

// A null text is sent as an empty string, so the message carries a valid pointer either way.
void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) {
    ::SendMessageA(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(canUndo),
                   reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

// The result is the procedure's answer to the message, not the earlier read-only state.
BOOL CEdit::SetReadOnly(BOOL readOnly) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(readOnly), 0));
}

// A maximum of 0 lifts the limit to the default, and GetLimitText then returns 0x7FFFFFFE, not 0.
void CEdit::SetLimitText(UINT maximum) {
    ::SendMessageA(m_hWnd, EM_SETLIMITTEXT, maximum, 0);
}

UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(::SendMessageA(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}
