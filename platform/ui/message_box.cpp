// Message boxes.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"

// Shows an application-modal box with one OK button and blocks until it closes, giving IDOK
// however it was dismissed; CWnd::MessageBox forwards here as owner.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT /*type*/) {
    // exec() runs a nested event loop in which the owner may die and take the box along; the
    // pointer then turns null and the delete does nothing.
    QPointer<QMessageBox> box = new QMessageBox(ui_detail::OwnerWindow(owner));
    box->setObjectName("memscape_message_box");
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(TextFromAnsi(text != nullptr ? text : ""));
    box->setWindowTitle(TextFromAnsi(caption != nullptr ? caption : AfxGetAppTitle()));
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    delete box;
    return IDOK;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(m_hWnd, text, caption, type);
}
