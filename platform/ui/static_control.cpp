// CStatic over a QLabel.
#include "platform/ui/static_control.h"

#include <QLabel>
#include <QString>

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    auto* label = new QLabel(QString::fromLocal8Bit(text != nullptr ? text : ""));
    label->setAttribute(Qt::WA_TransparentForMouseEvents, (style & SS_NOTIFY) == 0);
    return CreateWithWidget(label, style, rect, parent, id);
}
