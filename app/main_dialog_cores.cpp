// Cores from the window: File > Open Core... adds a core file to the process list as a root of
// its own, and shows it as the process it was taken of.
#include "app/main_dialog.h"

#include "inventory/name_text.h"
#include "platform/process/core_processes.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

namespace {

constexpr LPCSTR kCoreFilter = "Core files (core*)|core*|All files (*)|*||";

} // namespace

void CMainDialog::AddCoreMenu() {
    if (CMenu* file = GetTopMenu("&File")) {
        file->AppendMenu(MF_SEPARATOR);
        file->AppendMenu(MF_STRING, ID_FILE_OPEN_CORE, "Open &Core...");
    }
    DrawMenuBar();
}

void CMainDialog::OnFileOpenCore() {
    CFileDialog chooser(TRUE, nullptr, nullptr, 0, kCoreFilter, this);
    if (chooser.DoModal() != IDOK)
        return;
    std::string error;
    if (!OpenCore(chooser.GetPathName().GetString(), &error))
        MessageBox(PrintableName(error).c_str(), nullptr, MB_OK);
}

bool CMainDialog::OpenCore(const std::string& path, std::string* error) {
    const DWORD processId = OpenCoreProcess(path, error);
    if (processId == 0)
        return false;
    // The list taken anew holds the core; it is then shown as any picked process is.
    RefreshProcesses();
    const LONG row = m_processTable.FindProcessRow(processId);
    if (row >= 0)
        SelectProcess(row);
    const std::optional<CoreProcessSummary> core = DescribeCoreProcess(processId);
    if (core && !core->damage.empty()) {
        std::string text = "The core is shown as far as it is whole:";
        for (const std::string& damage : core->damage)
            text += "\n- " + damage;
        MessageBox(text.c_str(), nullptr, MB_OK);
    }
    return true;
}
