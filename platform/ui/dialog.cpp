// CDialog: dialogs from templates, modal runs and data exchange, over the dialog manager.
#include "platform/ui/dialog.h"
#include "platform/ui/detail/qt_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "platform/ui/accelerators.h"
#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/client_area.h"
#include "platform/ui/detail/control_order.h"
#include "platform/ui/detail/key_pump.h"
#include "platform/ui/detail/make_window.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/font.h"
#include "platform/ui/images.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_class.h"

namespace {

// Button messages and styles the dialog manager uses; the button class
// defines the full set.
constexpr UINT kStaticSetImage = 0x0172; // STM_SETIMAGE
constexpr WPARAM kImageBitmap = 0;

// The template's face names of the platform's dialog font; they stand for the
// system's own sans font.
bool IsPlatformDialogFace(LPCSTR face) {
    if (face == nullptr || face[0] == '\0')
        return true;
    for (LPCSTR name :
         {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"}) {
        if (QString::fromLatin1(face).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QFont DialogFont(const DialogTemplate& dialog) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!IsPlatformDialogFace(dialog.fontFace))
        font.setFamily(TextFromAnsi(dialog.fontFace));
    font.setPointSize(dialog.pointSize > 0 ? dialog.pointSize : 8);
    if (dialog.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(dialog.weight, 1, 1000)));
    font.setItalic(dialog.italic != 0);
    return font;
}

// The height of a menu bar in the dialog's font.
int MenuBarHeight(const QFont& font) {
    QMenuBar bar;
    bar.setFont(font);
    bar.addMenu(QStringLiteral("&File"));
    return bar.sizeHint().height();
}

} // namespace

int DialogUnits::ToPixelsX(int units) const {
    return static_cast<int>(std::lround(units * static_cast<double>(baseX) * scale / 4.0));
}

int DialogUnits::ToPixelsY(int units) const {
    return static_cast<int>(std::lround(units * static_cast<double>(baseY) * scale / 8.0));
}

DialogUnits DialogUnitsFor(const DialogTemplate& dialog) {
    const QFont font = DialogFont(dialog);
    const QFontMetrics metrics(font);
    DialogUnits units;
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The platform rounds the average of the 52 letters to the nearest pixel.
    units.baseX = (letters / 26 + 1) / 2;
    units.baseY = metrics.height();

    // The whole window (caption, frame and menu bar included) must fit the
    // screen's available area; the layout shrinks evenly when it does not.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return units;
    const QRect available = screen->availableGeometry();
    const QStyle* style = QApplication::style();
    const int frame = style != nullptr ? style->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const int caption = style != nullptr ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    const int extraWidth = 2 * frame;
    const int extraHeight = 2 * frame + caption + (dialog.menuId != 0 ? MenuBarHeight(font) : 0);
    const int width = units.ToPixelsX(dialog.cx);
    const int height = units.ToPixelsY(dialog.cy);
    double scale = 1.0;
    if (width > 0 && width + extraWidth > available.width())
        scale = std::min(scale, static_cast<double>(available.width() - extraWidth) / width);
    if (height > 0 && height + extraHeight > available.height())
        scale = std::min(scale, static_cast<double>(available.height() - extraHeight) / height);
    units.scale = std::max(scale, 0.1);
    return units;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (pDX == nullptr || pDX->m_pDlgWnd == nullptr || control.m_hWnd != nullptr)
        return;
    control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::OnInitDialogMessage)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    if (m_loop != nullptr)
        m_loop->exit();
}

BOOL CDialog::CreateFromTemplate(QWidget* owner) {
    const DialogTemplate* dialog = FindDialogResource(m_templateId);
    if (dialog == nullptr || m_hWnd != nullptr)
        return FALSE;
    ui_detail::InstallKeyPump();
    m_units = DialogUnitsFor(*dialog);
    const QFont font = DialogFont(*dialog);
    const HFONT fontHandle = FontHandleFor(font);

    const int width = m_units.ToPixelsX(dialog->cx);
    const int height = m_units.ToPixelsY(dialog->cy);
    const DWORD style = dialog->style & ~(WS_VISIBLE | WS_CHILD);
    const WindowCreateInfo info{"#32770",
                                dialog->caption,
                                style,
                                dialog->exStyle,
                                RECT{0, 0, width, height},
                                ui_detail::HandleOf(owner),
                                0,
                                nullptr};
    QWidget* widget = ui_detail::MakeWindow(DialogClassInfo(), info);
    if (widget == nullptr || !BindCreatedWidget(widget)) {
        delete widget;
        return FALSE;
    }
    widget->setFont(font);
    ui_detail::SetWindowFontHandle(widget, fontHandle);
    if (dialog->menuId != 0)
        ui_detail::SetWindowMenu(widget, ui_detail::LoadMenuResource(dialog->menuId));
    // The client area is the template's size; a menu bar comes on top of it.
    // Only a sizing border (WS_THICKFRAME) lets the size change afterwards.
    const int menuHeight = ui_detail::ClientOrigin(widget).y();
    if ((dialog->style & WS_THICKFRAME) != 0)
        widget->resize(width, height + menuHeight);
    else
        widget->setFixedSize(width, height + menuHeight);

    // Centred on the owner, or on the screen's available area.
    QRect frame = owner != nullptr ? owner->window()->geometry() : QRect();
    if (frame.isEmpty() && QGuiApplication::primaryScreen() != nullptr)
        frame = QGuiApplication::primaryScreen()->availableGeometry();
    widget->move(frame.center() - QPoint(widget->width() / 2, widget->height() / 2));

    for (std::size_t i = 0; i < dialog->itemCount; ++i) {
        const DialogItemTemplate& item = dialog->items[i];
        // Corners convert, as MapDialogRect does, so that a control that ends where the
        // dialog ends in dialog units ends there in pixels too.
        RECT place{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&place);
        HWND control =
            CreateWindowExA(item.exStyle, item.className, item.imageId != 0 ? nullptr : item.text,
                            item.style, place.left, place.top, place.right - place.left,
                            place.bottom - place.top, m_hWnd, item.id, nullptr);
        if (control == nullptr)
            continue; // a class this program does not offer: the rest still works
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle), FALSE);
        if (item.imageId != 0) {
            HBITMAP picture = LoadBitmapA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(item.imageId));
            SendMessageA(control, kStaticSetImage, kImageBitmap, reinterpret_cast<LPARAM>(picture));
        }
    }

    const HWND firstStopHandle = GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    QWidget* firstStop = ui_detail::LiveWidget(firstStopHandle);
    const LRESULT focusDefault =
        SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStopHandle), 0);
    // TRUE from WM_INITDIALOG leaves the focus to the first tab stop; it takes
    // it when the dialog is shown.
    if (focusDefault != 0 && firstStop != nullptr && ui_detail::WidgetOf(this) == widget)
        firstStop->setFocus(Qt::TabFocusReason);
    return ui_detail::WidgetOf(this) == widget;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_templateId = templateId;
    m_pParentWnd = parent;
    m_ended = false;
    m_modeless = true;
    if (!CreateFromTemplate(ui_detail::WidgetOf(parent)))
        return FALSE;
    const DialogTemplate* dialog = FindDialogResource(templateId);
    if (dialog != nullptr && (dialog->style & WS_VISIBLE) != 0)
        ui_detail::WidgetOf(this)->show();
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    QWidget* owner = ui_detail::WidgetOf(m_pParentWnd);
    if (owner == nullptr) {
        CWnd* main = AfxGetMainWnd();
        if (main != nullptr && main != this)
            owner = ui_detail::WidgetOf(main);
    }
    m_ended = false;
    m_modeless = false;
    m_nModalResult = -1;
    if (!CreateFromTemplate(owner))
        return -1;
    if (!m_ended) {
        QWidget* widget = ui_detail::WidgetOf(this);
        // The owner, and every other window, takes no input while this runs.
        widget->setWindowModality(Qt::ApplicationModal);
        widget->show();
        widget->raise();
        widget->activateWindow();
        QEventLoop loop;
        m_loop = &loop;
        QObject::connect(widget, &QObject::destroyed, &loop, [&loop] { loop.exit(); });
        loop.exec(QEventLoop::DialogExec);
        m_loop = nullptr;
    }
    // The run is over and no event of the window is under way: destroying it
    // here is safe, and a window a handler already destroyed is gone now too.
    DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_ended = true;
    if (QWidget* widget = ui_detail::WidgetOf(this))
        widget->hide();
    if (m_loop != nullptr)
        m_loop->exit();
}

LRESULT CDialog::OnInitDialogMessage(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    if (m_modeless)
        ShowWindow(SW_HIDE);
    else
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    // A modeless dialog has no run to end: it is put away, to be shown again
    // or destroyed by whoever made it.
    if (m_modeless)
        ShowWindow(SW_HIDE);
    else
        EndDialog(IDCANCEL);
}

BOOL CDialog::OnCmdMsg(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (CWnd::OnCmdMsg(wParam, lParam, result))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(wParam, lParam, result);
}

void CDialog::MapDialogRect(RECT* rect) const {
    *rect = RECT{m_units.ToPixelsX(rect->left), m_units.ToPixelsY(rect->top),
                 m_units.ToPixelsX(rect->right), m_units.ToPixelsY(rect->bottom)};
}

BOOL CDialog::IsDialogMessage(MSG* msg) {
    return ::IsDialogMessageA(m_hWnd, msg);
}
