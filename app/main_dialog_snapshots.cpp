// Snapshots from the window: File > Take Snapshot (Ctrl+T), Save Snapshot..., Open
// Snapshot..., and View > Compare With Snapshot, which colours the map by what changed since
// the snapshot kept and says it in the hover read-out.
#include "app/main_dialog.h"

#include "app/refusal_text.h"
#include "app/snapshot_command.h"
#include "app/snapshot_dialog.h"
#include "inventory/name_text.h"
#include "inventory/snapshot_file.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

namespace {

// Each entry is a description and a pattern parted by a bar, and a double bar ends the list. The
// save and open choosers share it.
constexpr LPCSTR kSnapshotFilter = "Memscape snapshots (*.snapshot)|*.snapshot||";

} // namespace

// GetTopMenu makes a popup that is not there yet; if it returns null, that popup's items are left
// out. The text after the tab only displays the key and binds nothing.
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
}

// Returns null whenever there is no snapshot. The user has been told why by then, except when the
// progress dialog ends without IDOK while the process still lives, so callers add no message of
// their own.
std::unique_ptr<Snapshot> CMainDialog::TakeSnapshotNow() {
    const LONG index = Shown().process;
    if (index < 0) {
        MessageBox("No process is shown: pick one in the process list first.", nullptr, MB_OK);
        return nullptr;
    }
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
    // The job is asked for its process only after Prepare has returned 0.
    const std::string what = "process " + std::to_string(job.ProcessId());
    CSnapshotDialog progress(job, what, this);
    if (progress.DoModal() != IDOK) {
        if (job.ProcessEnded())
            MessageBox(("No snapshot was taken: " + what + " has ended.").c_str(), nullptr, MB_OK);
        return nullptr;
    }
    return progress.Take();
}

bool CMainDialog::TakeSnapshot() {
    std::unique_ptr<Snapshot> taken = TakeSnapshotNow();
    if (taken == nullptr)
        return false;
    // Ownership passes to the document. The flag is false for a snapshot just taken and true in
    // OpenSnapshotFrom, whose snapshot already has a file.
    m_document.KeepSnapshot(std::move(taken), false);
    return true;
}

// With nothing kept it fails before the path is used, which SaveSnapshotAs relies on.
bool CMainDialog::SaveSnapshotTo(const std::string& path, std::string* error) {
    const Snapshot* kept = m_document.KeptSnapshot();
    if (kept == nullptr) {
        *error = "No snapshot is kept: take one with File > Take Snapshot first.";
        return false;
    }
    if (!SaveSnapshotFile(path, *kept, error))
        return false;
    // Told only after the file is written, so a failed save does not count as one when the window
    // closes.
    m_document.SnapshotSaved();
    return true;
}

bool CMainDialog::OpenSnapshotFrom(const std::string& path, std::string* error) {
    // Loading goes into a fresh object, so a file that fails to load leaves the kept snapshot in
    // place.
    auto opened = std::make_unique<Snapshot>();
    if (!LoadSnapshotFile(path, opened.get(), error))
        return false;
    m_document.KeepSnapshot(std::move(opened), true);
    return true;
}

// The second snapshot serves this comparison only: it is passed by reference and freed on return,
// while the kept one stays with the document. CanCompare is asked first, before time is spent on
// taking it.
bool CMainDialog::CompareWithSnapshot() {
    if (!m_document.CanCompare())
        return false;
    std::unique_ptr<Snapshot> now = TakeSnapshotNow();
    if (now == nullptr)
        return false;
    std::string why;
    if (!m_document.Compare(*now, &why)) {
        MessageBox(("The snapshots cannot be compared: " + why + ".").c_str(), nullptr, MB_OK);
        return false;
    }
    return true;
}

std::string CMainDialog::ChangeText(DWORD address) const {
    const CChangeColouring& changes = m_document.Changes();
    const PageChange change = changes.ChangeAt(address);
    // A change without a legend entry is either None, unmapped both times, or a page that stayed
    // as it was.
    const ChangeLegendEntry* entry = ChangeLegendOf(change);
    std::string text =
        std::string("Since the snapshot: ") +
        (entry != nullptr             ? std::string(entry->words) + " (" + entry->colourName + ")"
         : change == PageChange::None ? "unmapped at both times"
                                      : "unchanged (dimmed)");
    if (const RegionChange* region = changes.RegionAt(address)) {
        const std::string words = region->Words();
        if (!words.empty())
            text += "\nIts region" + RegionSections(region->region) + ": " + words;
    }
    return text;
}

// Gives an empty string unless the name starts with a slash and the range is not empty; the latter
// also keeps end - 1 inside the region.
std::string CMainDialog::RegionSections(const Region& region) const {
    if (region.name.empty() || region.name.front() != '/' || region.end <= region.start)
        return "";
    // The sections at its ends, where its file's tables are loaded (the page's own line
    // asked for them).
    CShownSymbols& symbols = m_document.Symbols();
    const std::optional<ADDRESS_SYMBOL> first = symbols.Lookup(region.start, region.name);
    // The end is exclusive: for 0x1000 to 0x3000 the last byte is 0x2fff, and 0x3000 may belong to
    // the next region.
    const std::optional<ADDRESS_SYMBOL> last = symbols.Lookup(region.end - 1, region.name);
    if (!first || !last || first->Section.empty())
        return "";
    const std::string from = PrintableName(first->Section);
    const std::string to = PrintableName(last->Section);
    // Ends in .text and .rodata give " (.text to .rodata)"; if the last is empty or also .text, "
    // (.text)". The leading space joins it to the caller's words.
    return " (" + (to.empty() || to == from ? from : from + " to " + to) + ")";
}

void CMainDialog::OnFileTakeSnapshot() {
    TakeSnapshot();
}

// True only once the file is written; EndAfterAsking closes after a Yes on that answer alone.
bool CMainDialog::SaveSnapshotAs() {
    std::string error;
    if (m_document.KeptSnapshot() == nullptr) {
        // Called with an empty path just to get the error text.
        SaveSnapshotTo(std::string(), &error);
        MessageBox(error.c_str(), nullptr, MB_OK);
        return false;
    }
    CFileDialog chooser(FALSE, "snapshot", "memscape.snapshot", OFN_OVERWRITEPROMPT,
                        kSnapshotFilter, this);
    if (chooser.DoModal() != IDOK)
        return false;
    if (SaveSnapshotTo(chooser.GetPathName().GetString(), &error))
        return true;
    MessageBox(error.c_str(), nullptr, MB_OK);
    return false;
}

void CMainDialog::OnFileSaveSnapshot() {
    SaveSnapshotAs();
}

void CMainDialog::OnFileOpenSnapshot() {
    CFileDialog chooser(TRUE, "snapshot", nullptr, 0, kSnapshotFilter, this);
    if (chooser.DoModal() != IDOK)
        return;
    std::string error;
    if (!OpenSnapshotFrom(chooser.GetPathName().GetString(), &error))
        MessageBox(error.c_str(), nullptr, MB_OK);
}

// Ending a comparison needs no new snapshot; beginning one does.
void CMainDialog::OnViewCompareSnapshot() {
    if (m_document.IsComparing())
        m_document.StopComparing();
    else
        CompareWithSnapshot();
}

void CMainDialog::OnOK() {
    EndAfterAsking(IDOK);
}

void CMainDialog::OnCancel() {
    EndAfterAsking(IDCANCEL);
}

void CMainDialog::EndAfterAsking(int result) {
    // A snapshot that was taken and never saved would be lost with the window.
    if (m_document.SnapshotUnsaved()) {
        const int answer =
            MessageBox("The snapshot taken has not been saved. Save it before Memscape ends?",
                       nullptr, MB_YESNOCANCEL);
        // Cancel keeps the window open, and so does a Yes whose chooser was dismissed or whose
        // write failed. No goes on and drops the snapshot.
        if (answer == IDCANCEL || (answer == IDYES && !SaveSnapshotAs()))
            return;
    }
    // The base class is named explicitly, since this class's own OnOK and OnCancel would lead
    // straight back here.
    if (result == IDOK)
        CDialog::OnOK();
    else
        CDialog::OnCancel();
}
