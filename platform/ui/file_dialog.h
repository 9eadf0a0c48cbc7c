// The file chooser as a class: which file to save to or open, chosen by the person, through
// GetSaveFileNameA and GetOpenFileNameA.
#pragma once

#include <string>

#include "platform/ui/common_dialogs.h"
#include "platform/ui/cstring.h"
#include "platform/ui/wnd.h"

class CFileDialog {
public:
    // filter lists "Description|*.ext|" pairs, ended by "|" ("PNG pictures (*.png)|*.png||");
    // defaultExtension ("png", without the dot) is added to a name typed without one.
    CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);

    // The chooser's caption, in place of the platform's own.
    void SetTitle(LPCSTR title) { m_title = title != nullptr ? title : ""; }
    // IDOK once a file is chosen, IDCANCEL when the person gives up.
    INT_PTR DoModal();
    // The chosen file's whole path.
    CString GetPathName() const { return CString(m_path.c_str()); }

private:
    bool m_open;
    std::string m_extension;
    std::string m_fileName;
    DWORD m_flags;
    std::string m_filter;
    std::string m_title;
    CWnd* m_parent;
    std::string m_path;
};
