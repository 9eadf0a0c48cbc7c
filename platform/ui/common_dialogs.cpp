/*
 * Shows one modal Qt file dialog for both the save and the open call and writes the answer back
 * into the caller's OPENFILENAMEA. The two entry points differ only in a flag that picks the
 * dialog's object name, accept mode and file mode. The caller's filter list is turned into Qt
 * filters first, and its order links nFilterIndex to the dialog's selection in both directions.
 */
#include "platform/ui/common_dialogs.h"

#include <cstring>

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"

namespace {

// "Description\0pattern\0...\0" as Qt's "Description (pattern)" filters.
QStringList Filters(LPCSTR list) {
    // Each turn consumes one pair, so "CSV\0*.csv\0\0" gives "CSV (*.csv)" and then stops at the
    // empty description. A description with an empty pattern also ends the list, and a null list
    // gives no filters.
    QStringList filters;
    while (list != nullptr && *list != '\0') {
        const char* pattern = list + std::strlen(list) + 1;
        if (*pattern == '\0') {
            break;
        }
        QString description = TextFromAnsi(list);
        // A description that names its pattern already says it once.
        if (!description.contains('(')) {
            description += " (" + TextFromAnsi(pattern) + ")";
        }
        filters << description;
        list = pattern + std::strlen(pattern) + 1;
    }
    return filters;
}

// The chooser of both calls: a file to write, or one that exists to read.
BOOL RunFileChooser(OPENFILENAMEA* choice, bool open) {
    // lpstrFile is both input and output, so a call without a buffer is refused before a dialog is
    // made.
    if (choice == nullptr || choice->lpstrFile == nullptr || choice->nMaxFile == 0) {
        return FALSE;
    }
    QPointer<QFileDialog> dialog = new QFileDialog(ui_detail::OwnerWindow(choice->hwndOwner));
    dialog->setObjectName(open ? "memscape_open_file" : "memscape_save_file");
    // The same dialog everywhere, and one that tests can drive.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(choice->Flags & OFN_OVERWRITEPROMPT));
    if (choice->lpstrTitle != nullptr)
        dialog->setWindowTitle(TextFromAnsi(choice->lpstrTitle));
    const QStringList filters = Filters(choice->lpstrFilter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // nFilterIndex counts from 1 and the Qt list from 0: 2 selects filters[1], while 0 and 1
        // both select filters[0]. An index past the end leaves the dialog's own choice.
        const auto index = choice->nFilterIndex > 0 ? choice->nFilterIndex - 1 : 0;
        if (index < static_cast<DWORD>(filters.size()))
            dialog->selectNameFilter(filters[static_cast<qsizetype>(index)]);
    }
    if (choice->lpstrDefExt != nullptr)
        dialog->setDefaultSuffix(TextFromAnsi(choice->lpstrDefExt));
    if (choice->lpstrFile[0] != '\0')
        dialog->selectFile(TextFromAnsi(choice->lpstrFile));
    dialog->setWindowModality(Qt::ApplicationModal);
    // exec() runs a nested event loop in which the owner can be destroyed, taking its child dialog
    // with it. The QPointer then reads null, so it is tested again before the selection is read.
    const bool accepted = dialog != nullptr && dialog->exec() == QDialog::Accepted &&
                          dialog != nullptr && !dialog->selectedFiles().isEmpty();
    BOOL result = FALSE;
    if (accepted) {
        const QByteArray path = dialog->selectedFiles().front().toLocal8Bit();
        // The strict comparison keeps a byte for the terminator: an nMaxFile of 260 takes a path
        // of at most 259 bytes. A longer one leaves lpstrFile and nFilterIndex as they were.
        if (static_cast<std::size_t>(path.size()) < choice->nMaxFile) {
            std::memcpy(choice->lpstrFile, path.constData(), static_cast<std::size_t>(path.size()));
            choice->lpstrFile[path.size()] = '\0';
            // A selected filter that is not in the list gives -1, which is raised to 0 and
            // reported as 1.
            choice->nFilterIndex = static_cast<DWORD>(
                std::max<qsizetype>(0, filters.indexOf(dialog->selectedNameFilter())) + 1);
            result = TRUE;
        }
    }
    delete dialog;
    return result;
}

} // namespace

BOOL GetSaveFileNameA(OPENFILENAMEA* choice) {
    return RunFileChooser(choice, false);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* choice) {
    return RunFileChooser(choice, true);
}
