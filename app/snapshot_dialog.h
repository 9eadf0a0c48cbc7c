// The progress box of a snapshot: the snapshot is taken on a worker thread while the box
// shows how far it is; Cancel (or Escape, or the close box) stops it and leaves no snapshot.
#pragma once

#include <memory>
#include <string>

#include "inventory/snapshot_job.h"
#include "platform/ui/background_job.h"
#include "platform/ui/dialog.h"
#include "platform/ui/progress_ctrl.h"

class CSnapshotDialog : public CDialog {
public:
    // Takes the prepared job; what says what is read ("process 1234 (bash)").
    CSnapshotDialog(CSnapshotJob& job, std::string what, CWnd* parent = nullptr);

    // IDOK once the snapshot is taken (handed over by Take()), IDCANCEL when it was cancelled
    // or its process ended.
    std::unique_ptr<Snapshot> Take();

    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    LRESULT OnJobProgress(WPARAM done, LPARAM total);
    LRESULT OnJobDone(WPARAM cancelled, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    CSnapshotJob& m_job;
    std::string m_what;
    CResultJob<Snapshot> m_worker;
    std::shared_ptr<Snapshot> m_taken;
    bool m_done = false;
};
