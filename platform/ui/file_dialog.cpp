// The file chooser over Qt's own dialog (not the desktop's), so that it looks and behaves
// the same everywhere, offscreen too.
#include "platform/ui/file_dialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include "platform/ui/ansi_text.h"
#include "platform/ui/win_app.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : m_open(openFileDialog != FALSE), m_extension(defaultExtension ? defaultExtension : ""),
      m_fileName(fileName ? fileName : ""), m_flags(flags), m_filter(filter ? filter : ""),
      m_parent(parent) {}

INT_PTR CFileDialog::DoModal() {
    CWnd* owner = m_parent != nullptr ? m_parent : AfxGetMainWnd();
    QWidget* parent = owner != nullptr ? owner->GetWidget() : nullptr;
    QPointer<QFileDialog> dialog = new QFileDialog(parent != nullptr ? parent->window() : nullptr);
    dialog->setObjectName("memscape_file_dialog");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setFileMode(m_open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, (m_flags & OFN_OVERWRITEPROMPT) == 0);
    if (!m_extension.empty())
        dialog->setDefaultSuffix(TextFromAnsi(m_extension.c_str()));
    // "Description|pattern|..." pairs become Qt's "Description (pattern)" filters; the
    // description carries its pattern already.
    QStringList filters;
    const QStringList parts = TextFromAnsi(m_filter.c_str()).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty())
            filters << parts[i];
    }
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!m_fileName.empty())
        dialog->selectFile(TextFromAnsi(m_fileName.c_str()));
    dialog->setWindowModality(Qt::ApplicationModal);
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog != nullptr &&
                        !dialog->selectedFiles().isEmpty();
    if (chosen)
        m_path = dialog->selectedFiles().constFirst().toLocal8Bit().toStdString();
    delete dialog;
    return chosen ? IDOK : IDCANCEL;
}
