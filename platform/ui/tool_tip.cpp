// Tool tips over Qt's one tool tip window.
#include "platform/ui/tool_tip.h"

#include <QToolTip>

#include "platform/ui/ansi_text.h"
#include "platform/ui/detail/window_registry.h"

namespace {

// The text as the caller gave it; Qt's own copy holds the markup around it.
std::string& LastText() {
    static auto* text = new std::string;
    return *text;
}

} // namespace

void ShowToolTipText(HWND owner, POINT screen, LPCSTR text) {
    if (text == nullptr || *text == '\0') {
        HideToolTipText();
        return;
    }
    LastText() = text;
    // Qt shows a tip as rich text when it looks like markup; escaping keeps every
    // character of a plain tip, "<" included, and pre keeps its line breaks.
    const QString markup =
        "<pre style='font-family:monospace'>" + TextFromAnsi(text).toHtmlEscaped() + "</pre>";
    QToolTip::showText(QPoint(screen.x, screen.y), markup, ui_detail::LiveWidget(owner));
}

void HideToolTipText() {
    QToolTip::hideText();
    LastText().clear();
}

std::string ToolTipTextShown() {
    return QToolTip::isVisible() ? LastText() : std::string();
}
