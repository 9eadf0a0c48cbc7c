// The Find window: a search of the process on show for a pattern, run on a worker thread,
// its hits listed, marked on the map and shown one by one in the main dialog. A view of the
// process on show, which holds the search's hits.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/document/shown_process.h"
#include "inventory/memory_search.h"
#include "inventory/narrowing.h"
#include "platform/ui/background_job.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_ctrl.h"

class CFindDialog : public CDialog, public CShownProcessView {
public:
    // owner is the window it opens beside.
    CFindDialog(CShownProcess& document, CWnd* owner);
    ~CFindDialog() override;

    // Shows the window beside the main dialog (made the first time), the pattern focused.
    void Open();
    // Shows the next (+1) or the previous (-1) hit, round the list; opens the window when
    // there are none.
    void Step(int direction);
    // Ends the search: stops it if it runs, and its hits and marks go.
    void Clear();

    const HitRows& Hits() const { return m_document.Hits(); }
    // The hit on show, -1 for none.
    int CurrentHit() const { return m_document.CurrentHit(); }
    bool IsSearching() const { return m_job.IsRunning() != FALSE; }
    bool IsNarrowing() const { return m_narrowJob.IsRunning() != FALSE; }
    // Writes the hits of the last pass to the file (CSV, or JSON for a name ending in
    // .json), or opens a file of hits as the first pass of a narrowing; false after a message
    // box with the reason.
    bool SaveHitsTo(const std::string& path);
    bool OpenHitsFrom(const std::string& path);
    // The status line's text.
    std::string StatusText() const;

    CListCtrl m_results;
    // The hits' list's column that says what each hit is in its file.
    static constexpr int kWhereColumn = 3;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;
    void OnUpdate(CShownProcessView* sender, UINT hint) override;

    void OnFind();
    void OnStop();
    void OnKindChanged();
    void OnScopeChanged();
    void OnTestChanged();
    void OnNarrow();
    void OnUndo();
    void OnSaveHits();
    void OnOpenHits();
    LRESULT OnNarrowProgress(WPARAM done, LPARAM total);
    LRESULT OnNarrowDone(WPARAM cancelled, LPARAM);
    LRESULT OnSearchProgress(WPARAM done, LPARAM total);
    LRESULT OnSearchDone(WPARAM cancelled, LPARAM);
    void OnGetDispInfo(NMHDR* header, LRESULT* result);
    void OnItemChanged(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    // What one run hands from the worker thread to this window.
    struct Run {
        CMemorySearch search;
        ScanProgress outcome;
        ValueType type;       // of the pattern's hits
        bool unknown = false; // no value: every value of the type is kept, at each step
        std::size_t step = 1;
        SnapshotOutcome snapshot;
        DWORD holdProcess = 0; // the process held still for the search, 0 for none
        int holdError = 0;     // why it could not be
        // Hits found and not yet taken by the window.
        std::mutex freshMutex;
        HitRows fresh;
    };
    // One pass of a narrowing, likewise.
    struct NarrowRun {
        CMemoryReader reader;
        std::shared_ptr<RegionList> regions = std::make_shared<RegionList>();
        NarrowPass pass;
        NarrowRule rule;
        DWORD holdProcess = 0;
        int holdError = 0;
        NarrowOutcome outcome;
        HitRows shown; // the hits kept, as the list shows them
    };

    void UpdateNarrowButtons();
    // Hands the hits the search has found since it last did to the document.
    void TakeFreshHits(Run& run);

    bool IsChecked(int id) const;
    std::string EditText(int id) const;
    // The narrowing test chosen.
    NarrowTest ChosenTest() const;
    // The scope chosen, or the reason it cannot be used, for a person.
    std::string ChosenScope(ScopeRequest* scope) const;
    void SetStatus(const std::string& text);
    void SetSearching(bool searching);

    CShownProcess& m_document;
    CWnd* m_owner;
    CResultJob<Run> m_job;
    CResultJob<NarrowRun> m_narrowJob;
    bool m_selecting = false; // the list's selection is being set from here
    std::string m_textBuffer; // the text of the row a list asked for last
};
