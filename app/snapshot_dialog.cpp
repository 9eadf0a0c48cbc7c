#include "app/snapshot_dialog.h"

#include "app/address_text.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "res/resource_ids.h"

namespace {

constexpr UINT kJobProgress = WM_APP + 40;
constexpr UINT kJobDone = WM_APP + 41;
// The bar's steps: fine enough for a smooth bar whatever the size.
constexpr int kBarSteps = 1000;

} // namespace

BEGIN_MESSAGE_MAP(CSnapshotDialog, CDialog)
ON_MESSAGE(kJobProgress, &CSnapshotDialog::OnJobProgress)
ON_MESSAGE(kJobDone, &CSnapshotDialog::OnJobDone)
END_MESSAGE_MAP()

CSnapshotDialog::CSnapshotDialog(CSnapshotJob& job, std::string what, CWnd* parent)
    : CDialog(IDD_SNAPSHOT, parent), m_job(job), m_what(std::move(what)) {}

void CSnapshotDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SNAPSHOT_PROGRESS, m_progress);
}

BOOL CSnapshotDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* what = GetDlgItem(IDC_SNAPSHOT_WHAT))
        what->SetWindowText(("Reading the memory of " + m_what + "...").c_str());
    m_progress.SetRange32(0, kBarSteps);
    OnJobProgress(0, static_cast<LPARAM>(m_job.BytesToRead()));
    // The job is the caller's and outlives the box, which waits for the work to end.
    m_worker.Start(m_hWnd, kJobProgress, kJobDone,
                   [job = &m_job](Snapshot& taken, CJobContext& context) {
                       // The snapshot stops before its next chunk once the job is cancelled.
                       std::atomic<bool> stop{context.Cancelled()};
                       job->Run(&taken, &stop, [&](ULONGLONG done, ULONGLONG total) {
                           context.Progress(done, total);
                           stop = context.Cancelled();
                       });
                   });
    return TRUE;
}

LRESULT CSnapshotDialog::OnJobProgress(WPARAM done, LPARAM total) {
    const auto all = static_cast<ULONGLONG>(total);
    const auto read = static_cast<ULONGLONG>(done);
    m_progress.SetPos(all != 0 ? static_cast<int>(read * kBarSteps / all) : 0);
    if (CWnd* text = GetDlgItem(IDC_SNAPSHOT_DONE))
        text->SetWindowText((SizeText(read) + " of " + SizeText(all)).c_str());
    return 0;
}

LRESULT CSnapshotDialog::OnJobDone(WPARAM cancelled, LPARAM) {
    m_done = true;
    m_taken = m_worker.Take();
    // A process that ended during the reading leaves no snapshot, as Cancel does.
    if (cancelled || m_job.ProcessEnded())
        m_taken.reset();
    EndDialog(m_taken ? IDOK : IDCANCEL);
    return 0;
}

void CSnapshotDialog::OnCancel() {
    // The box stays until the work has stopped, so that nothing is left running.
    if (m_done) {
        CDialog::OnCancel();
        return;
    }
    m_worker.Cancel();
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
}

std::unique_ptr<Snapshot> CSnapshotDialog::Take() {
    if (!m_taken)
        return nullptr;
    return std::make_unique<Snapshot>(std::move(*m_taken));
}
