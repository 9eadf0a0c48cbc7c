/*
 * Packs the constructor's choices into one OPENFILENAMEA, runs the open or save chooser on it and
 * keeps the path left in its buffer; a cancelled DoModal leaves the path of an earlier one as it
 * was.
 */
#include "platform/ui/file_dialog.h"

#include <vector>

#include "platform/ui/win_app.h"

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : m_open(openFileDialog != FALSE), m_extension(defaultExtension ? defaultExtension : ""),
      m_fileName(fileName ? fileName : ""), m_flags(flags), m_filter(filter ? filter : ""),
      m_parent(parent) {}

INT_PTR CFileDialog::DoModal() {
    // "Description|pattern|...|" becomes the call's "Description\0pattern\0...\0\0".
    std::string filters = m_filter;
    for (char& c : filters) {
        if (c == '|')
            c = '\0';
    }
    // The list must end in an empty string; the two terminators added here give it one even when
    // the filter lacks its closing "||".
    filters.append(2, '\0');
    std::vector<char> path(4096, '\0');
    // The buffer takes the suggested name in and brings the path out; stopping one byte short
    // keeps its terminator.
    m_fileName.copy(path.data(), path.size() - 1);
    OPENFILENAMEA choice;
    CWnd* owner = m_parent != nullptr ? m_parent : AfxGetMainWnd();
    choice.hwndOwner = owner != nullptr ? owner->m_hWnd : nullptr;
    choice.lpstrFilter = m_filter.empty() ? nullptr : filters.c_str();
    choice.lpstrFile = path.data();
    choice.nMaxFile = static_cast<DWORD>(path.size());
    choice.Flags = m_flags;
    choice.lpstrDefExt = m_extension.empty() ? nullptr : m_extension.c_str();
    choice.lpstrTitle = m_title.empty() ? nullptr : m_title.c_str();
    const BOOL chosen = m_open ? GetOpenFileNameA(&choice) : GetSaveFileNameA(&choice);
    if (chosen)
        m_path = path.data();
    return chosen ? IDOK : IDCANCEL;
}
