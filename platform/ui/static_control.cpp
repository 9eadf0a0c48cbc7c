// The "Static" class over a QLabel: its widget, its class procedure, and
// CStatic over it.
#include "platform/ui/static_control.h"
#include "platform/ui/detail/qt_pictures.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/bitmap_image.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/images.h"
#include "platform/ui/window_class.h"

namespace {

// "&x" shows x underlined and "&&" one ampersand, as the platform draws
// mnemonics; the result is rich text, so everything else is escaped.
QString PrefixedText(const QString& text) {
    QString html;
    // Only a first guess that leaves room for a pair of tags; the string still grows when escapes
    // need more.
    html.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        bool underline = false;
        // Looking one character ahead is allowed only when there is one, so a final ampersand
        // falls to the branch below. For example, "&Open && A<B" becomes "<u>O</u>pen &amp;
        // A&lt;B".
        if (c == u'&' && i + 1 < text.size()) {
            // Stepping past the marked character here keeps the loop from seeing it again;
            // otherwise the second ampersand of a pair would start a mnemonic of its own.
            c = text[++i];
            underline = c != u'&';
        } else if (c == u'&') {
            continue; // a trailing ampersand marks nothing
        }
        QString piece = QString(c).toHtmlEscaped();
        // Rich text treats a line feed as a plain space, so the break has to be a tag.
        if (c == u'\n')
            piece = QStringLiteral("<br>");
        html += underline ? QStringLiteral("<u>") + piece + QStringLiteral("</u>") : piece;
    }
    return html;
}

class StaticLabel : public QLabel {
public:
    // The style is taken once, at creation, and decides from then on between text and picture and
    // how each is drawn.
    explicit StaticLabel(DWORD style) : m_style(style) {}

    void SetText(const QString& text) {
        // The format is set explicitly in both branches, because a QLabel left to itself guesses
        // from the text whether it is markup.
        if ((m_style & SS_NOPREFIX) != 0) {
            setTextFormat(Qt::PlainText);
            setText(text);
        } else {
            setTextFormat(Qt::RichText);
            setText(PrefixedText(text));
        }
    }

    bool ShowsBitmap() const { return (m_style & SS_TYPEMASK) == SS_BITMAP; }

    // The handle is kept to be given back by STM_GETIMAGE and STM_SETIMAGE, while painting uses
    // m_image. The two are set together in StaticProc, and the label never deletes the bitmap.
    HBITMAP m_bitmap = nullptr;
    QImage m_image;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!ShowsBitmap()) {
            QLabel::paintEvent(event);
            return;
        }
        QFrame::paintEvent(event); // the frame alone
        QPainter painter(this);
        // The area inside the frame, so the picture does not cover a sunken border.
        const QRect area = contentsRect();
        if ((m_style & SS_CENTERIMAGE) != 0) {
            ui_detail::DrawImageCrisp(painter, area, m_image);
        } else if (!m_image.isNull()) {
            // The picture is drawn unscaled from the top left corner, and the clip keeps a larger
            // one off the frame: in an area of 100 by 50, a picture of 120 by 80 loses its right
            // 20 columns and bottom 30 rows.
            painter.setClipRect(area);
            painter.drawImage(area.topLeft(), m_image);
        }
    }

private:
    DWORD m_style;
};

QWidget* CreateStaticWidget(const WindowCreateInfo& info) {
    auto* label = new StaticLabel(info.style);
    // The type is a number held in the masked bits, not a set of flags, so it is compared as a
    // whole.
    const DWORD type = info.style & SS_TYPEMASK;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    if (type == SS_CENTER)
        alignment = Qt::AlignHCenter | Qt::AlignTop;
    else if (type == SS_RIGHT)
        alignment = Qt::AlignRight | Qt::AlignTop;
    label->setAlignment(alignment);
    // Text statics wrap at word breaks, as the platform draws them.
    label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
    // A picture's window name is not passed to the label, since paintEvent would not draw it.
    if (!label->ShowsBitmap())
        label->SetText(TextFromAnsi(info.windowName));
    if ((info.style & SS_SUNKEN) != 0) {
        // A frame of the QFrame, so that the client area lies inside it.
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    label->setAttribute(Qt::WA_TransparentForMouseEvents, (info.style & SS_NOTIFY) == 0);
    label->setEnabled((info.style & WS_DISABLED) == 0);
    return label;
}

LRESULT StaticProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // StaticLabel declares no Q_OBJECT, so qobject_cast could not tell it from a plain QLabel.
    auto* label = dynamic_cast<StaticLabel*>(ui_detail::LiveWidget(hWnd));
    if (label == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    switch (message) {
    case STM_SETIMAGE: {
        // Another kind of image is turned down, and the present bitmap stays.
        if (wParam != IMAGE_BITMAP)
            return 0;
        // Read before it is overwritten, because the old handle is the message's result. It goes
        // back to the sender undeleted, and is null the first time.
        HBITMAP previous = label->m_bitmap;
        label->m_bitmap = reinterpret_cast<HBITMAP>(lParam);
        label->m_image = BitmapImage(label->m_bitmap);
        // Replacing the image does not repaint by itself, so the label asks for it here.
        label->update();
        return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(label->m_bitmap) : 0;
    case WM_SETTEXT:
        // The shared processing keeps the window's text; the label shows it.
        if (!label->ShowsBitmap())
            label->SetText(TextFromAnsi(reinterpret_cast<LPCSTR>(lParam)));
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

} // namespace

const WindowClassInfo& StaticClassInfo() {
    static const WindowClassInfo info{"Static", &CreateStaticWidget, &StaticProc, nullptr};
    return info;
}

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(StaticClassInfo().name, text, style, rect, parent, id);
}

// The handle travels as LPARAM to StaticProc, and the previous one comes back as the result.
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        ::SendMessageA(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(::SendMessageA(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}
