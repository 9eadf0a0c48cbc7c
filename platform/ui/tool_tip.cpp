// Tool tips over Qt's one tool tip window.
#include "platform/ui/tool_tip.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"

namespace {

// The text as the caller gave it; Qt's own copy holds the markup around it.
std::string& LastText() {
    static auto* text = new std::string;
    return *text;
}

// A box, a menu or a dialog covers what a tip describes and takes the input: a tip goes
// when one opens.
class CoveringWindowWatch : public QObject {
public:
    static void Ensure() { [[maybe_unused]] static auto* watch = new CoveringWindowWatch; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            Covers(static_cast<QWidget*>(watched)))
            HideToolTipText();
        return false;
    }

private:
    CoveringWindowWatch() { qApp->installEventFilter(this); }

    static bool Covers(const QWidget* widget) {
        const Qt::WindowType type = widget->windowType();
        return widget->isWindow() && (type == Qt::Popup || type == Qt::Dialog);
    }
};

// Whether a menu is open, or a modal box or dialog other than the owner's window.
bool SomethingCovers(QWidget* owner) {
    if (QApplication::activePopupWidget() != nullptr)
        return true;
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && (owner == nullptr || modal != owner->window());
}

} // namespace

void ShowToolTipText(HWND owner, POINT screen, LPCSTR text) {
    QWidget* widget = ui_detail::LiveWidget(owner);
    if (text == nullptr || *text == '\0' || SomethingCovers(widget)) {
        HideToolTipText();
        return;
    }
    CoveringWindowWatch::Ensure();
    LastText() = text;
    // Qt shows a tip as rich text when it looks like markup; escaping keeps every
    // character of a plain tip, "<" included, and pre keeps its line breaks.
    const QString markup =
        "<pre style='font-family:monospace'>" + TextFromAnsi(text).toHtmlEscaped() + "</pre>";
    QToolTip::showText(QPoint(screen.x, screen.y), markup, widget);
}

void HideToolTipText() {
    QToolTip::hideText();
    LastText().clear();
}

std::string ToolTipTextShown() {
    return QToolTip::isVisible() ? LastText() : std::string();
}
