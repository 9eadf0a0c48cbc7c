// Message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    QPointer<QMessageBox> box = new QMessageBox(ui_detail::OwnerWindow(owner));
    box->setObjectName("memscape_message_box");
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(TextFromAnsi(text != nullptr ? text : ""));
    box->setWindowTitle(TextFromAnsi(caption != nullptr ? caption : AfxGetAppTitle()));
    const bool question = (type & MB_TYPEMASK) == MB_YESNOCANCEL;
    box->setStandardButtons(question ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                     : QMessageBox::Ok);
    if (question) {
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
    }
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    int result = IDOK;
    if (box != nullptr && question) {
        QAbstractButton* clicked = box->clickedButton();
        result = clicked == box->button(QMessageBox::Yes)  ? IDYES
                 : clicked == box->button(QMessageBox::No) ? IDNO
                                                           : IDCANCEL;
    }
    delete box;
    return result;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(m_hWnd, text, caption, type);
}
