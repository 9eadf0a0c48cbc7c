// The application object.
#include "platform/ui/win_app.h"

#include <filesystem>
#include <system_error>

namespace {

// Keeps a pointer to the application object, set by its constructor and cleared by its destructor,
// and answers the Afx functions from it. With no such object the main window is null and the title
// comes from the executable's name.
CWinApp* theApplication = nullptr;

// The executable's file name without its extension.
std::string ExecutableTitle() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "memscape";
    return exe.stem().string();
}

const std::string& FallbackTitle() {
    // Never freed, so the pointer AfxGetAppTitle returns stays valid during static destruction.
    static const auto* title = new std::string(ExecutableTitle());
    return *title;
}

} // namespace

CWinApp::CWinApp(LPCSTR appName)
    : m_appName(appName != nullptr ? std::string(appName) : ExecutableTitle()) {
    // Points into m_appName, so that string must not change afterwards.
    m_pszAppName = m_appName.c_str();
    theApplication = this;
}

CWinApp::~CWinApp() {
    // If a later object has taken over the pointer, it is left alone.
    if (theApplication == this)
        theApplication = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() {
    return theApplication;
}

CWnd* AfxGetMainWnd() {
    return theApplication != nullptr ? theApplication->m_pMainWnd : nullptr;
}

LPCSTR AfxGetAppTitle() {
    return theApplication != nullptr ? theApplication->m_pszAppName : FallbackTitle().c_str();
}

HINSTANCE AfxGetInstanceHandle() {
    // Any non-null value: there is one module, and lookups do not read it.
    static char module;
    return reinterpret_cast<HINSTANCE>(&module);
}

HINSTANCE AfxFindResourceHandle(LPCSTR, UINT) {
    return AfxGetInstanceHandle();
}
