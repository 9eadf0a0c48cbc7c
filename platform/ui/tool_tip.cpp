// The tool tip class: its tools and its class procedure, showing its tips in Qt's one tool
// tip window; CToolTipCtrl over its messages, and the application's shared tip.
#include "platform/ui/tool_tip.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/window_class.h"

namespace {

struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    std::string text;

    bool Is(HWND window, UINT_PTR toolId) const { return hwnd == window && id == toolId; }
    // The window whose mouse messages are the tool's.
    HWND Window() const { return (flags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(id) : hwnd; }
};

// The widget of a tool tip window, never shown itself: its tip shows in Qt's tool tip
// window, which Qt has one of, so at most one tip shows at a time.
class ToolTipWindow : public QWidget {
public:
    ToolTipWindow() : QWidget(nullptr, Qt::ToolTip) {}
    // A tip on show goes with its window.
    ~ToolTipWindow() override;

    HWND self = nullptr; // its handle, as its messages name it
    std::vector<Tool> tools;
    bool active = true;
    std::optional<std::size_t> tracking; // the tracked tool TTM_TRACKACTIVATE turned on
    POINT trackAt{0, 0};

    Tool* Find(HWND hwnd, UINT_PTR id) {
        const auto found =
            std::find_if(tools.begin(), tools.end(), [&](const Tool& t) { return t.Is(hwnd, id); });
        return found != tools.end() ? &*found : nullptr;
    }
};

// What Qt's tool tip window shows, and which tool of which tip window it is.
struct Shown {
    HWND tip = nullptr;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    POINT at{0, 0};
    std::string text; // as the tool gave it; Qt's copy holds the markup around it
};

Shown& OnShow() {
    static auto* shown = new Shown;
    return *shown;
}

void HideShown() {
    QToolTip::hideText();
    OnShow() = Shown{};
}

ToolTipWindow::~ToolTipWindow() {
    if (self != nullptr && OnShow().tip == self)
        HideShown();
}

// A box, a menu or a dialog covers what a tip describes and takes the input: a tip goes
// when one opens.
class CoveringWindowWatch : public QObject {
public:
    static void Ensure() { [[maybe_unused]] static auto* watch = new CoveringWindowWatch; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            Covers(static_cast<QWidget*>(watched)))
            HideShown();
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

bool ShowsToolOf(HWND tip, const Tool& tool) {
    const Shown& shown = OnShow();
    return shown.tip == tip && tool.Is(shown.hwnd, shown.id);
}

void HideTipOf(HWND tip) {
    if (OnShow().tip == tip)
        HideShown();
}

// Qt's window that shows its one tip, while it shows one.
QWidget* TipLabel() {
    if (!QToolTip::isVisible())
        return nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            return window;
    return nullptr;
}

// The tool's tip near the screen point, replacing whatever tip is on show; none when the
// tip window is inactive, the text empty or something covers the tool's window.
void ShowTip(HWND tip, const ToolTipWindow& window, const Tool& tool, POINT at) {
    QWidget* owner = ui_detail::LiveWidget(tool.hwnd);
    if (!window.active || tool.text.empty() || SomethingCovers(owner)) {
        HideTipOf(tip);
        return;
    }
    Shown& shown = OnShow();
    if (ShowsToolOf(tip, tool) && shown.at.x == at.x && shown.at.y == at.y &&
        shown.text == tool.text && QToolTip::isVisible())
        return;
    CoveringWindowWatch::Ensure();
    shown = Shown{tip, tool.hwnd, tool.id, at, tool.text};
    // Qt shows a tip as rich text when it looks like markup; escaping keeps every
    // character of a plain tip, "<" included, and pre keeps its line breaks.
    const QString markup = "<pre style='font-family:monospace'>" +
                           TextFromAnsi(tool.text.c_str()).toHtmlEscaped() + "</pre>";
    QToolTip::showText(QPoint(at.x, at.y), markup, owner);
    // A tip on show is given the new text in place; it is sized for it here as well, so that
    // no line of a longer text is cut off, whatever Qt's tip does with the size it had.
    if (QWidget* label = TipLabel(); label != nullptr) {
        const QSize needed = label->sizeHint().expandedTo(label->size());
        if (needed != label->size())
            label->resize(needed);
    }
}

// A tracked tool that is on shows at its place again, with what it says now.
void RefreshTracked(HWND tip, ToolTipWindow& window, const Tool& tool) {
    if (window.tracking && &window.tools[*window.tracking] == &tool)
        ShowTip(tip, window, tool, window.trackAt);
}

// The relayed mouse message of a tool's window: over a tool the tip shows near the
// pointer, elsewhere, or on a button press, it goes.
void Relay(HWND tip, ToolTipWindow& window, const MSG& msg) {
    const bool moved = msg.message == WM_MOUSEMOVE;
    const POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    const Tool* under = nullptr;
    for (const Tool& tool : window.tools) {
        if ((tool.flags & TTF_TRACK) != 0 || tool.Window() != msg.hwnd)
            continue;
        if ((tool.flags & TTF_IDISHWND) != 0 ||
            (point.x >= tool.rect.left && point.x < tool.rect.right && point.y >= tool.rect.top &&
             point.y < tool.rect.bottom)) {
            under = &tool;
            break;
        }
    }
    const Shown& shown = OnShow();
    const Tool* showing = shown.tip == tip ? window.Find(shown.hwnd, shown.id) : nullptr;
    if (moved && under != nullptr) {
        if (showing == under)
            return; // the tip stays where it came up while the pointer is over its tool
        CWnd* over = CWnd::FromHandle(msg.hwnd);
        if (over == nullptr)
            return;
        POINT at = point;
        over->ClientToScreen(&at);
        ShowTip(tip, window, *under, POINT{at.x + 16, at.y + 16});
    } else if (showing != nullptr && (showing->flags & TTF_TRACK) == 0 &&
               (moved || msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                msg.message == WM_MBUTTONDOWN || msg.message == WM_MOUSELEAVE)) {
        HideShown();
    }
}

LRESULT CopyText(const Tool* tool, WPARAM room, TTTOOLINFOA* info) {
    const std::string text = tool != nullptr ? tool->text : std::string();
    ui_detail::CopyTextOut(text, room != 0 ? room : 80, reinterpret_cast<LPARAM>(info->lpszText));
    return 0;
}

QWidget* CreateToolTipWidget(const WindowCreateInfo&) {
    return new ToolTipWindow;
}

LRESULT ToolTipProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = dynamic_cast<ToolTipWindow*>(ui_detail::LiveWidget(hWnd));
    if (window == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    window->self = hWnd;
    auto* info = reinterpret_cast<TTTOOLINFOA*>(lParam);
    switch (message) {
    case TTM_ADDTOOL: {
        if (info == nullptr)
            return FALSE;
        Tool tool{info->uFlags, info->hwnd, info->uId, info->rect,
                  info->lpszText != nullptr ? info->lpszText : ""};
        if (Tool* same = window->Find(tool.hwnd, tool.id)) {
            *same = tool;
            RefreshTracked(hWnd, *window, *same);
        } else {
            window->tools.push_back(tool);
        }
        return TRUE;
    }
    case TTM_DELTOOL: {
        Tool* tool = info != nullptr ? window->Find(info->hwnd, info->uId) : nullptr;
        if (tool == nullptr)
            return 0;
        if (ShowsToolOf(hWnd, *tool))
            HideShown();
        const auto index = static_cast<std::size_t>(tool - window->tools.data());
        if (window->tracking == index)
            window->tracking.reset();
        else if (window->tracking && *window->tracking > index)
            --*window->tracking;
        window->tools.erase(window->tools.begin() + static_cast<std::ptrdiff_t>(index));
        return 0;
    }
    case TTM_UPDATETIPTEXT: {
        Tool* tool = info != nullptr ? window->Find(info->hwnd, info->uId) : nullptr;
        if (tool == nullptr)
            return 0;
        tool->text = info->lpszText != nullptr ? info->lpszText : "";
        if (ShowsToolOf(hWnd, *tool) && (tool->flags & TTF_TRACK) == 0)
            ShowTip(hWnd, *window, *tool, OnShow().at);
        RefreshTracked(hWnd, *window, *tool);
        return 0;
    }
    case TTM_GETTEXT:
        return info != nullptr ? CopyText(window->Find(info->hwnd, info->uId), wParam, info) : 0;
    case TTM_ACTIVATE:
        window->active = wParam != 0;
        if (!window->active)
            HideTipOf(hWnd);
        return 0;
    case TTM_TRACKPOSITION:
        window->trackAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (window->tracking)
            ShowTip(hWnd, *window, window->tools[*window->tracking], window->trackAt);
        return 0;
    case TTM_TRACKACTIVATE: {
        Tool* tool = info != nullptr ? window->Find(info->hwnd, info->uId) : nullptr;
        if (tool == nullptr || (tool->flags & TTF_TRACK) == 0)
            return 0;
        const auto index = static_cast<std::size_t>(tool - window->tools.data());
        if (wParam != 0) {
            window->tracking = index;
            ShowTip(hWnd, *window, *tool, window->trackAt);
        } else if (window->tracking == index) {
            window->tracking.reset();
            if (ShowsToolOf(hWnd, *tool))
                HideShown();
        }
        return 0;
    }
    case TTM_RELAYEVENT:
        if (const auto* msg = reinterpret_cast<const MSG*>(lParam))
            Relay(hWnd, *window, *msg);
        return 0;
    case TTM_POP:
        HideTipOf(hWnd);
        return 0;
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

TTTOOLINFOA MakeToolInfo(UINT flags, HWND hwnd, UINT_PTR id, LPCSTR text) {
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    info.uFlags = flags;
    info.hwnd = hwnd;
    info.uId = id;
    info.lpszText = const_cast<LPSTR>(text);
    return info;
}

// The whole of wnd with id 0, else the tool id within it.
TTTOOLINFOA ToolInfo(CWnd* wnd, UINT_PTR id, LPCSTR text = nullptr) {
    const HWND hwnd = wnd != nullptr ? wnd->m_hWnd : nullptr;
    if (id != 0)
        return MakeToolInfo(0, hwnd, id, text);
    return MakeToolInfo(TTF_IDISHWND, hwnd, reinterpret_cast<UINT_PTR>(hwnd), text);
}

// The tip the application's windows share for ShowToolTipText, made on first use, with
// one tracked tool for the window that last showed a tip.
HWND SharedTip() {
    static HWND tip = nullptr;
    if (ui_detail::LiveWidget(tip) == nullptr)
        tip =
            CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
    return tip;
}

TTTOOLINFOA SharedTool(HWND owner, LPCSTR text = nullptr) {
    return MakeToolInfo(TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE, owner,
                        reinterpret_cast<UINT_PTR>(owner), text);
}

HWND& SharedOwner() {
    static HWND owner = nullptr;
    return owner;
}

} // namespace

const WindowClassInfo& ToolTipClassInfo() {
    static const WindowClassInfo info{TOOLTIPS_CLASS, &CreateToolTipWidget, &ToolTipProc, nullptr};
    return info;
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    return CWnd::Create(TOOLTIPS_CLASS, nullptr, WS_POPUP | style, RECT{0, 0, 0, 0}, parent, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, const RECT* rect, UINT_PTR id) {
    TTTOOLINFOA info = ToolInfo(wnd, id, text);
    if (rect != nullptr)
        info.rect = *rect;
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    TTTOOLINFOA info = ToolInfo(wnd, id);
    ::SendMessageA(m_hWnd, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id) {
    TTTOOLINFOA info = ToolInfo(wnd, id, text);
    ::SendMessageA(m_hWnd, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

std::string CToolTipCtrl::GetText(CWnd* wnd, UINT_PTR id) const {
    char text[256] = {};
    TTTOOLINFOA info = ToolInfo(wnd, id, text);
    ::SendMessageA(m_hWnd, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&info));
    return text;
}

void CToolTipCtrl::Activate(BOOL activate) {
    ::SendMessageA(m_hWnd, TTM_ACTIVATE, static_cast<WPARAM>(activate), 0);
}

void CToolTipCtrl::RelayEvent(MSG* msg) {
    ::SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

void CToolTipCtrl::Pop() {
    ::SendMessageA(m_hWnd, TTM_POP, 0, 0);
}

void ShowToolTipText(HWND owner, POINT screen, LPCSTR text) {
    const HWND tip = SharedTip();
    if (tip == nullptr)
        return;
    HWND& last = SharedOwner();
    if (last != owner) {
        TTTOOLINFOA old = SharedTool(last);
        ::SendMessageA(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&old));
        TTTOOLINFOA tool = SharedTool(owner, "");
        ::SendMessageA(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
        last = owner;
    }
    TTTOOLINFOA tool = SharedTool(owner, text != nullptr ? text : "");
    ::SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x, screen.y));
    ::SendMessageA(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void HideToolTipText() {
    if (const HWND tip = SharedTip())
        ::SendMessageA(tip, TTM_POP, 0, 0);
}

std::string ToolTipTextShown() {
    return QToolTip::isVisible() ? OnShow().text : std::string();
}
