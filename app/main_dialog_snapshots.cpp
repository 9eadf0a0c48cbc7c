// Snapshots from the window: File > Take Snapshot (Ctrl+T), Save Snapshot..., Open
// Snapshot..., and View > Compare With Snapshot, which colours the map by what changed since
// the snapshot kept and says it in the hover read-out.
#include "app/main_dialog.h"

#include "app/refusal_text.h"
#include "app/snapshot_command.h"
#include "app/snapshot_dialog.h"
#include "inventory/snapshot_file.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

namespace {

constexpr LPCSTR kSnapshotFilter = "Memscape snapshots (*.snapshot)|*.snapshot||";

} // namespace

void CMainDialog::AddSnapshotMenus() {
    if (CMenu* file = GetTopMenu("&File")) {
        file->AppendMenu(MF_SEPARATOR);
        file->AppendMenu(MF_STRING, ID_FILE_TAKE_SNAPSHOT, "&Take Snapshot\tCtrl+T");
        file->AppendMenu(MF_STRING, ID_FILE_SAVE_SNAPSHOT, "Sa&ve Snapshot...");
        file->AppendMenu(MF_STRING, ID_FILE_OPEN_SNAPSHOT, "&Open Snapshot...");
    }
    if (CMenu* view = GetTopMenu("&View"))
        view->AppendMenu(MF_STRING, ID_VIEW_COMPARE_SNAPSHOT, "Compare With &Snapshot");
    DrawMenuBar();
    UpdateSnapshotMenus();
}

DWORD CMainDialog::ShownProcessId() const {
    const ProcessEntry* entry =
        m_shown.process >= 0 ? m_processTable.GetProcessEntry(m_shown.process) : nullptr;
    return entry != nullptr ? entry->m_processId : 0;
}

bool CMainDialog::CanCompare() const {
    return m_snapshot != nullptr && ShownProcessId() != 0 &&
           (m_snapshotOpened || m_snapshot->processId == ShownProcessId());
}

void CMainDialog::UpdateSnapshotMenus() {
    CMenu* file = m_hWnd != nullptr ? GetTopMenu("&File") : nullptr;
    CMenu* view = m_hWnd != nullptr ? GetTopMenu("&View") : nullptr;
    if (file == nullptr || view == nullptr)
        return;
    const auto enable = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
    file->EnableMenuItem(ID_FILE_TAKE_SNAPSHOT, enable(ShownProcessId() != 0));
    file->EnableMenuItem(ID_FILE_SAVE_SNAPSHOT, enable(m_snapshot != nullptr));
    view->EnableMenuItem(ID_VIEW_COMPARE_SNAPSHOT, enable(CanCompare()));
    view->CheckMenuItem(ID_VIEW_COMPARE_SNAPSHOT, m_comparing ? MF_CHECKED : MF_UNCHECKED);
}

std::unique_ptr<Snapshot> CMainDialog::TakeSnapshotNow() {
    const LONG index = m_shown.process;
    if (index < 0)
        return nullptr;
    CSnapshotJob job;
    const LONG prepared = job.Prepare(m_processTable, index);
    if (prepared != 0) {
        MessageBox(AsSentence("No snapshot can be taken: " +
                              RefusedRowText(m_processTable, index, prepared,
                                             SnapshotPrepareError(prepared)))
                       .c_str(),
                   nullptr, MB_OK);
        return nullptr;
    }
    const std::string what = "process " + std::to_string(job.ProcessId());
    CSnapshotDialog progress(job, what, this);
    if (progress.DoModal() != IDOK) {
        if (job.ProcessEnded())
            MessageBox(("No snapshot was taken: " + what + " has ended.").c_str(), nullptr, MB_OK);
        return nullptr;
    }
    return std::make_unique<Snapshot>(std::move(progress.Taken()));
}

bool CMainDialog::TakeSnapshot() {
    std::unique_ptr<Snapshot> taken = TakeSnapshotNow();
    if (taken == nullptr)
        return false;
    m_snapshot = std::move(taken);
    m_snapshotOpened = false;
    UpdateSnapshotMenus();
    return true;
}

bool CMainDialog::SaveSnapshotTo(const std::string& path, std::string* error) const {
    if (m_snapshot == nullptr) {
        *error = "No snapshot is kept: take one with File > Take Snapshot first.";
        return false;
    }
    return SaveSnapshotFile(path, *m_snapshot, error);
}

bool CMainDialog::OpenSnapshotFrom(const std::string& path, std::string* error) {
    auto opened = std::make_unique<Snapshot>();
    if (!LoadSnapshotFile(path, opened.get(), error))
        return false;
    m_snapshot = std::move(opened);
    m_snapshotOpened = true;
    UpdateSnapshotMenus();
    return true;
}

bool CMainDialog::CompareWithSnapshot() {
    if (!CanCompare())
        return false;
    std::unique_ptr<Snapshot> now = TakeSnapshotNow();
    if (now == nullptr)
        return false;
    auto comparison = std::make_shared<SnapshotComparison>();
    std::string why;
    if (!CompareSnapshots(*m_snapshot, *now, comparison.get(), &why)) {
        MessageBox(("The snapshots cannot be compared: " + why + ".").c_str(), nullptr, MB_OK);
        return false;
    }
    m_changes.SetComparison(std::move(comparison), m_shown.window);
    m_comparedProcess = now->processId;
    m_comparing = true;
    // The map is read again too, so that its words are of the same moment as the changes.
    SelectProcess(m_shown.process);
    m_addressMap.SetColouring(&m_changes);
    if (m_regionsWindow) {
        // Its rows are read again too, to be of the same moment as the changes.
        m_regionsWindow->SetComparison(m_changes.Shared());
        FollowInRegions(true);
    }
    UpdateSnapshotMenus();
    return true;
}

void CMainDialog::StopComparing() {
    if (!m_comparing)
        return;
    m_comparing = false;
    if (m_addressMap.m_hWnd != nullptr)
        m_addressMap.SetColouring(m_byResidency ? &m_residency : nullptr);
    if (m_regionsWindow)
        m_regionsWindow->SetComparison(nullptr);
    UpdateSnapshotMenus();
}

void CMainDialog::FollowComparison(LONG index) {
    if (!m_comparing)
        return;
    const ProcessEntry* entry = m_processTable.GetProcessEntry(index);
    if (entry != nullptr && entry->m_processId == m_comparedProcess)
        m_changes.SetComparison(m_changes.Shared(), m_processTable.GetAddressWindow());
    else
        StopComparing();
}

std::string CMainDialog::ChangeText(DWORD address) const {
    const PageChange change = m_changes.ChangeAt(address);
    const ChangeLegendEntry* entry = ChangeLegendOf(change);
    std::string text =
        std::string("Since the snapshot: ") +
        (entry != nullptr             ? std::string(entry->words) + " (" + entry->colourName + ")"
         : change == PageChange::None ? "unmapped at both times"
                                      : "unchanged (dimmed)");
    if (const RegionChange* region = m_changes.RegionAt(address)) {
        const std::string words = region->Words();
        if (!words.empty())
            text += "\nIts region: " + words;
    }
    return text;
}

void CMainDialog::OnFileTakeSnapshot() {
    TakeSnapshot();
}

void CMainDialog::OnFileSaveSnapshot() {
    std::string error;
    if (m_snapshot == nullptr) {
        SaveSnapshotTo(std::string(), &error);
        MessageBox(error.c_str(), nullptr, MB_OK);
        return;
    }
    CFileDialog chooser(FALSE, "snapshot", "memscape.snapshot", OFN_OVERWRITEPROMPT,
                        kSnapshotFilter, this);
    if (chooser.DoModal() != IDOK)
        return;
    if (!SaveSnapshotTo(chooser.GetPathName().GetString(), &error))
        MessageBox(error.c_str(), nullptr, MB_OK);
}

void CMainDialog::OnFileOpenSnapshot() {
    CFileDialog chooser(TRUE, "snapshot", nullptr, 0, kSnapshotFilter, this);
    if (chooser.DoModal() != IDOK)
        return;
    std::string error;
    if (!OpenSnapshotFrom(chooser.GetPathName().GetString(), &error))
        MessageBox(error.c_str(), nullptr, MB_OK);
}

void CMainDialog::OnViewCompareSnapshot() {
    if (m_comparing)
        StopComparing();
    else
        CompareWithSnapshot();
}
