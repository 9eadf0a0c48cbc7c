// The "Button" class over Qt's buttons: its widgets, its class procedure and
// its BN_CLICKED notification, and CButton over it.
#include "platform/ui/button.h"
#include "platform/ui/detail/qt_pictures.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/bitmap_image.h"
#include "platform/ui/detail/control_order.h"
#include "platform/ui/detail/message_frame.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/images.h"
#include "platform/ui/window_class.h"

using ui_detail::HandleOf;

namespace {

// A group box as the platform draws it: an etched frame whose top line runs through the
// middle of the title, which stands over the line near its left end. What lies inside the
// frame starts just below the title's middle.
class GroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        if (title().isEmpty())
            return;
        QString shown = title();
        static const QRegularExpression mnemonic("&(?!&)");
        shown.remove(mnemonic);
        const QRect text(metrics.averageCharWidth(), 0, metrics.horizontalAdvance(shown) + 2,
                         metrics.height());
        painter.fillRect(text, palette().window());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(text.adjusted(1, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
    }
};

// What the platform keeps for a button beyond Qt's own state.
class ButtonExtras {
public:
    virtual ~ButtonExtras() = default;

    // Whether a point of the button's takes a click there.
    virtual bool Hits(const QPoint& point) const = 0;

    // A check box that is not automatic keeps its state when clicked.
    bool m_automatic = true;
    // The left button went down on it and has not come up yet.
    bool m_mouseDown = false;
    HBITMAP m_bitmap = nullptr;
    QImage m_image;
};

// A Qt button that draws the button and keeps its state; what input does to it is the
// class procedure's.
template <class QtButton> class Button : public QtButton, public ButtonExtras {
public:
    using QtButton::QtButton;
    Button() {
        // Qt looks for the checked one of a button's exclusive siblings when it is unchecked,
        // among every widget of its parent, unless the button is in a group: each is in one of
        // its own, which holds no other (the dialog's own rules group radio buttons).
        auto* own = new QButtonGroup(this);
        own->setExclusive(false);
        own->addButton(this);
    }

    bool Hits(const QPoint& point) const override { return this->hitButton(point); }

protected:
    // The check changes by the class's own processing of a click, never by Qt's.
    void nextCheckState() override {}
};

// A push button, or a check box that looks like one (BS_PUSHLIKE).
class PushButton : public Button<QPushButton> {
public:
    explicit PushButton(bool showsBitmap) : m_showsBitmap(showsBitmap) {
        // Enter belongs to the dialog manager, which presses the button itself.
        setAutoDefault(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!m_showsBitmap || m_image.isNull()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        if (option.state & (QStyle::State_Sunken | QStyle::State_On))
            area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        ui_detail::DrawImageCrisp(painter, area, m_image);
    }

private:
    bool m_showsBitmap;
};

using CheckBox = Button<QCheckBox>;

DWORD ButtonType(DWORD style) {
    return style & BS_TYPEMASK;
}

// A radio button's group is its dialog's, not Qt's: the buttons between two WS_GROUP
// controls.
class RadioButton : public Button<QRadioButton> {
public:
    RadioButton() { setAutoExclusive(false); }

protected:
    // The whole button takes the click, not only its circle and text.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// What a click changes before the parent hears of it: an automatic check box toggles; an
// automatic radio button is checked and clears the other automatic ones of its group (a
// checked one stays checked). A button that is not automatic changes nothing.
void CheckOnClick(QAbstractButton* button) {
    auto* extras = dynamic_cast<ButtonExtras*>(button);
    if (extras == nullptr || !extras->m_automatic || !button->isCheckable())
        return;
    if (dynamic_cast<RadioButton*>(button) == nullptr) {
        button->setChecked(!button->isChecked());
        return;
    }
    for (QWidget* other : ui_detail::GroupOf(button)) {
        auto* radio = dynamic_cast<RadioButton*>(other);
        if (radio != nullptr && radio != button && radio->m_automatic)
            radio->setChecked(false);
    }
    button->setChecked(true);
}

bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// What the button is to the dialog manager, from its style alone.
LRESULT DialogCode(DWORD type) {
    switch (type) {
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

bool IsAutomaticType(DWORD type) {
    return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

QWidget* CreateButtonWidget(const WindowCreateInfo& info) {
    const QString text = TextFromAnsi(info.windowName);
    const DWORD type = ButtonType(info.style);
    QWidget* widget = nullptr;
    if (type == BS_GROUPBOX) {
        auto* group = new GroupBox(text);
        // A frame with a title: what lies under it gets the mouse.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->setFocusPolicy(Qt::NoFocus);
        widget = group;
    } else if ((type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) &&
               (info.style & BS_PUSHLIKE) == 0) {
        auto* radio = new RadioButton;
        radio->setText(text);
        radio->m_automatic = IsAutomaticType(type);
        widget = radio;
    } else if (IsCheckType(type) && (info.style & BS_PUSHLIKE) == 0) {
        auto* check = new CheckBox;
        check->setText(text);
        check->m_automatic = IsAutomaticType(type);
        widget = check;
    } else {
        auto* push = new PushButton((info.style & BS_BITMAP) != 0);
        push->setText(text);
        if (IsCheckType(type)) {
            push->setCheckable(true);
            push->m_automatic = IsAutomaticType(type);
        }
        push->setDefault(type == BS_DEFPUSHBUTTON);
        widget = push;
    }
    widget->setEnabled((info.style & WS_DISABLED) == 0);
    return widget;
}

// The left button on a button: down while the mouse is over it from a press on it, and a
// click when it comes up over it. A move with no press before it is the widget's own.
LRESULT ButtonMouse(QAbstractButton& button, ButtonExtras& extras, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    if (!button.isEnabled())
        return 0;
    const QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!extras.Hits(at))
            return 0;
        if ((button.focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
            button.setFocus(Qt::MouseFocusReason);
        extras.m_mouseDown = true;
        button.setDown(true);
        button.repaint();
        return 0;
    case WM_MOUSEMOVE:
        if (!extras.m_mouseDown || (wParam & MK_LBUTTON) == 0)
            return ::DefWindowProcA(HandleOf(&button), message, wParam, lParam);
        if (extras.Hits(at) != button.isDown()) {
            button.setDown(!button.isDown());
            button.repaint();
        }
        return 0;
    default: // WM_LBUTTONUP
        if (!extras.m_mouseDown)
            return 0;
        extras.m_mouseDown = false;
        if (!button.isDown())
            return 0;
        button.setDown(false);
        if (extras.Hits(at))
            button.click();
        return 0;
    }
}

// Space presses the button while it is held and clicks it when it comes up; the repeats
// of a held key change nothing.
LRESULT ButtonSpace(QAbstractButton& button, UINT message, LPARAM lParam) {
    if (!button.isEnabled())
        return 0;
    if (message == WM_KEYDOWN) {
        if ((static_cast<DWORD>(lParam) & (1U << 30)) == 0) {
            button.setDown(true);
            button.repaint();
        }
        return 0;
    }
    if (button.isDown()) {
        button.setDown(false);
        button.click();
    }
    return 0;
}

LRESULT ButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = ui_detail::LiveWidget(hWnd);
    if (widget != nullptr && message == WM_GETDLGCODE)
        return DialogCode(ButtonType(ui_detail::WindowStyle(widget)));
    if (auto* group = qobject_cast<QGroupBox*>(widget); group != nullptr && message == WM_SETTEXT)
        group->setTitle(TextFromAnsi(reinterpret_cast<LPCSTR>(lParam)));
    auto* button = qobject_cast<QAbstractButton*>(widget);
    auto* extras = dynamic_cast<ButtonExtras*>(widget);
    if (button == nullptr || extras == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);

    switch (message) {
    case BM_GETCHECK:
        return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // None of these is three-state: any value but 0 checks.
        if (button->isCheckable())
            button->setChecked(wParam != 0);
        return 0;
    case BM_GETSTATE: {
        LRESULT state = button->isCheckable() && button->isChecked() ? BST_CHECKED : 0;
        if (button->isDown())
            state |= BST_PUSHED;
        if (button->hasFocus())
            state |= BST_FOCUS;
        return state;
    }
    case BM_SETSTATE:
        button->setDown(wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        const DWORD style = (ui_detail::WindowStyle(widget) & ~0xFFFFu) | LOWORD(wParam);
        ui_detail::SetWindowStyle(widget, style);
        if (auto* push = qobject_cast<QPushButton*>(button);
            push != nullptr && !push->isCheckable())
            push->setDefault(ButtonType(style) == BS_DEFPUSHBUTTON);
        if (lParam != 0)
            button->update();
        return 0;
    }
    case BM_CLICK:
        button->click();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        return ButtonMouse(*button, *extras, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (wParam == VK_SPACE)
            return ButtonSpace(*button, message, lParam);
        // Enter is the dialog's, whose dialog manager presses the button it means.
        if (wParam == VK_RETURN)
            return ui_detail::LeaveInputUnhandled(widget, message, wParam, lParam);
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    case BM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP)
            return 0;
        HBITMAP previous = extras->m_bitmap;
        extras->m_bitmap = reinterpret_cast<HBITMAP>(lParam);
        // The picture is taken now: the button draws it without a context of its own.
        extras->m_image = BitmapImage(extras->m_bitmap);
        button->update();
        return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(extras->m_bitmap) : 0;
    case WM_SETTEXT:
        // The shared processing keeps the window's text; the button shows it.
        button->setText(TextFromAnsi(reinterpret_cast<LPCSTR>(lParam)));
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

void ConnectButtonSignals(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr)
        return;
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        CheckOnClick(button);
        const int id = ui_detail::ControlId(button).value_or(0);
        ::SendMessageA(HandleOf(button->parentWidget()), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(HandleOf(button)));
    });
}

} // namespace

const WindowClassInfo& ButtonClassInfo() {
    static const WindowClassInfo info{"Button", &CreateButtonWidget, &ButtonProc,
                                      &ConnectButtonSignals};
    return info;
}

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(ButtonClassInfo().name, caption, style, rect, parent, id);
}

void CButton::SetCheck(int check) {
    ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

int CButton::GetCheck() const {
    return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0));
}

UINT CButton::GetState() const {
    return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0));
}

void CButton::SetState(BOOL pushed) {
    ::SendMessageA(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(pushed), 0);
}

HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        ::SendMessageA(m_hWnd, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CButton::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}
