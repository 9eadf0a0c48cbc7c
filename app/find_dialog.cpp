#include "app/find_dialog.h"

#include <algorithm>
#include <cstdio>

#include "app/hit_text.h"
#include "app/main_dialog.h"
#include "app/refusal_text.h"
#include "platform/ui/commctrl.h"
#include "res/resource_ids.h"

namespace {

constexpr UINT WM_FIND_PROGRESS = WM_APP + 0x40;
constexpr UINT WM_FIND_DONE = WM_APP + 0x41;
constexpr ULONGLONG kWindowSize = 0x100000000ULL;
// The progress bar counts in thousandths of the bytes to read.
constexpr int kProgressSteps = 1000;

std::string Count(std::size_t hits) {
    char text[32];
    if (hits >= 1000)
        std::snprintf(text, sizeof text, "%zu,%03zu", hits / 1000, hits % 1000);
    else
        std::snprintf(text, sizeof text, "%zu", hits);
    return text;
}

std::string HitsText(std::size_t hits) {
    return hits == 1 ? "1 hit" : Count(hits) + " hits";
}

} // namespace

BEGIN_MESSAGE_MAP(CFindDialog, CDialog)
ON_BN_CLICKED(IDC_FIND_START, &CFindDialog::OnFind)
ON_BN_CLICKED(IDC_FIND_STOP, &CFindDialog::OnStop)
ON_BN_CLICKED(IDC_FIND_TEXT, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_HEX, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_INTEGER, &CFindDialog::OnKindChanged)
ON_MESSAGE(WM_FIND_PROGRESS, &CFindDialog::OnSearchProgress)
ON_MESSAGE(WM_FIND_DONE, &CFindDialog::OnSearchDone)
ON_NOTIFY(LVN_GETDISPINFOA, IDC_FIND_RESULTS, &CFindDialog::OnGetDispInfo)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_FIND_RESULTS, &CFindDialog::OnItemChanged)
END_MESSAGE_MAP()

CFindDialog::CFindDialog(CMainDialog* owner) : CDialog(IDD_FIND, owner), m_owner(owner) {}

CFindDialog::~CFindDialog() {
    m_job.Cancel();
    m_job.Wait();
}

void CFindDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FIND_RESULTS, m_results);
}

BOOL CFindDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // Wide enough for an address in full and 16 bytes in hex.
    m_results.InsertColumn(0, "Address", LVCFMT_LEFT, 150);
    m_results.InsertColumn(1, "Region", LVCFMT_LEFT, 150);
    m_results.InsertColumn(2, "Bytes around the hit", LVCFMT_LEFT, 340);
    for (int id : {IDC_FIND_TEXT, IDC_FIND_WIDTH32, IDC_FIND_IN_WINDOW})
        GetDlgItem(id)->SendMessage(BM_SETCHECK, BST_CHECKED);
    GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETRANGE32, 0, kProgressSteps);
    OnKindChanged();
    return TRUE;
}

void CFindDialog::Open() {
    const bool made = m_hWnd == nullptr;
    if (made && !Create(IDD_FIND, m_owner))
        return;
    ShowWindow(SW_SHOW);
    if (made) {
        // Beside the main window, where it hides none of the map, when the screen has room.
        CRect mine;
        GetClientRect(&mine);
        CRect owner;
        m_owner->GetClientRect(&owner);
        m_owner->ClientToScreen(&owner);
        const int x = owner.right + 12;
        if (x + mine.Width() <= GetSystemMetrics(SM_CXSCREEN))
            MoveWindow(x, owner.top, mine.Width(), mine.Height());
    }
    GetDlgItem(IDC_FIND_PATTERN)->SetFocus();
}

bool CFindDialog::IsChecked(int id) const {
    CWnd* button = GetDlgItem(id);
    return button != nullptr && button->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void CFindDialog::SetStatus(const std::string& text) {
    if (CWnd* status = GetDlgItem(IDC_FIND_STATUS))
        status->SetWindowText(text.c_str());
}

std::string CFindDialog::StatusText() const {
    CWnd* status = GetDlgItem(IDC_FIND_STATUS);
    if (status == nullptr)
        return "";
    char text[256] = "";
    status->GetWindowText(text, sizeof text);
    return text;
}

void CFindDialog::SetSearching(bool searching) {
    GetDlgItem(IDC_FIND_START)->EnableWindow(!searching);
    GetDlgItem(IDC_FIND_STOP)->EnableWindow(searching);
}

void CFindDialog::OnKindChanged() {
    // UTF-16 is a form of text, and only integers have a width.
    const bool integer = IsChecked(IDC_FIND_INTEGER);
    GetDlgItem(IDC_FIND_UTF16)->EnableWindow(IsChecked(IDC_FIND_TEXT));
    GetDlgItem(IDC_FIND_WIDTH32)->EnableWindow(integer);
    GetDlgItem(IDC_FIND_WIDTH64)->EnableWindow(integer);
}

void CFindDialog::OnOK() {
    // Enter starts a search, as the default button does; it never closes the window.
    if (!IsSearching())
        OnFind();
}

void CFindDialog::OnCancel() {
    Clear();
    ShowWindow(SW_HIDE);
}

void CFindDialog::Clear() {
    m_job.Cancel();
    m_run.reset(); // a run that ends now is not shown
    m_hits.clear();
    m_current = -1;
    m_processId = 0;
    if (m_hWnd != nullptr) {
        m_results.SetItemCountEx(0);
        GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, 0);
        SetStatus("");
        SetSearching(false);
    }
    m_owner->m_addressMap.SetMarkedPages({});
}

void CFindDialog::OnFind() {
    if (IsSearching())
        return;
    PatternRequest request;
    char text[1024] = "";
    GetDlgItem(IDC_FIND_PATTERN)->GetWindowText(text, sizeof text);
    request.text = text;
    request.kind = IsChecked(IDC_FIND_HEX)       ? PatternKind::Hex
                   : IsChecked(IDC_FIND_INTEGER) ? PatternKind::Integer
                                                 : PatternKind::Text;
    request.utf16 = IsChecked(IDC_FIND_UTF16);
    request.width = IsChecked(IDC_FIND_WIDTH64) ? 64 : 32;

    Clear();
    SearchPattern pattern;
    if (const std::string refusal = ParsePattern(request, &pattern); !refusal.empty()) {
        // The refusal reads as a sentence of its own here.
        SetStatus(AsSentence(refusal));
        return;
    }
    const LONG process = m_owner->Shown().process;
    const ProcessEntry* entry =
        process >= 0 ? m_owner->m_processTable.GetProcessEntry(process) : nullptr;
    if (entry == nullptr) {
        SetStatus("Pick a process to search first.");
        return;
    }
    auto run = std::make_shared<Run>();
    const bool whole = IsChecked(IDC_FIND_IN_PROCESS);
    const ULONGLONG window = m_owner->Shown().window;
    if (const LONG code =
            run->search.Prepare(m_owner->m_processTable, process, pattern, whole, window);
        code != 0) {
        SetStatus(
            AsSentence(RefusedRowText(m_owner->m_processTable, process, code,
                                      code == -5 ? "this process does not let this user read its "
                                                   "memory"
                                                 : "the mappings of this process cannot be read")));
        return;
    }
    m_processId = entry->m_processId;
    m_window = window;
    m_run = run;
    const BOOL started =
        m_job.Start(m_hWnd, WM_FIND_PROGRESS, WM_FIND_DONE, [run](CJobContext& context) {
            run->outcome = run->search.Run(
                {[&context] { return context.Cancelled(); },
                 [&context](ULONGLONG done, ULONGLONG total) { context.Progress(done, total); }});
        });
    if (!started) {
        m_run.reset();
        SetStatus("The search could not be started.");
        return;
    }
    SetSearching(true);
    SetStatus("Searching " + SearchedBytesText(run->search.BytesToRead()) + "...");
}

void CFindDialog::OnStop() {
    m_job.Cancel();
}

LRESULT CFindDialog::OnSearchProgress(WPARAM done, LPARAM total) {
    if (!m_run || total == 0)
        return 0;
    const ULONGLONG all = static_cast<ULONGLONG>(total);
    const int position = static_cast<int>(static_cast<ULONGLONG>(done) * kProgressSteps / all);
    GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
    SetStatus("Searching: " + SearchedBytesText(done) + " of " + SearchedBytesText(all) + " read");
    return 0;
}

LRESULT CFindDialog::OnSearchDone(WPARAM cancelled, LPARAM) {
    if (!m_run)
        return 0; // cleared while it ran
    const std::shared_ptr<Run> run = std::move(m_run);
    SetSearching(false);
    SearchOutcome& outcome = run->outcome;
    m_hits = std::move(outcome.hits);
    m_results.SetItemCountEx(static_cast<int>(m_hits.size()));
    GetDlgItem(IDC_FIND_PROGRESS)
        ->SendMessage(PBM_SETPOS, static_cast<WPARAM>(cancelled ? 0 : kProgressSteps));
    std::string status;
    if (outcome.ended) {
        status = "The process ended after " + SearchedBytesText(outcome.bytesDone) + " of " +
                 SearchedBytesText(outcome.bytesToRead) + ": " + HitsText(m_hits.size());
    } else if (cancelled) {
        status = "Stopped after " + SearchedBytesText(outcome.bytesDone) + " of " +
                 SearchedBytesText(outcome.bytesToRead) + ": " + HitsText(m_hits.size());
    } else if (outcome.limited) {
        status = "The first " + HitsText(m_hits.size()) + " (there are more)";
    } else if (m_hits.empty()) {
        status = "No hits in " + SearchedBytesText(outcome.bytesToRead);
    } else {
        status = HitsText(m_hits.size()) + " in " + SearchedBytesText(outcome.bytesToRead);
    }
    if (outcome.bytesUnreadable != 0)
        status += "; " + UnreadableText(outcome.bytesUnreadable);
    SetStatus(status);
    MarkHits();
    return 0;
}

void CFindDialog::OnMapLoaded(DWORD processId, ULONGLONG base) {
    if (m_processId == 0)
        return;
    if (processId != m_processId) {
        Clear();
        return;
    }
    m_window = base;
    MarkHits();
}

void CFindDialog::MarkHits() {
    CAddressMap& map = m_owner->m_addressMap;
    const ULONGLONG pageSize = m_owner->m_processTable.GetPageSize();
    std::vector<DWORD> pages;
    for (const SearchHit& hit : m_hits) {
        if (hit.address - m_window < kWindowSize)
            pages.push_back(static_cast<DWORD>((hit.address - m_window) / pageSize));
    }
    map.SetMarkedPages(std::move(pages));
}

void CFindDialog::Step(int direction) {
    if (m_hits.empty()) {
        Open();
        return;
    }
    const int count = static_cast<int>(m_hits.size());
    const int next = m_current < 0 ? (direction > 0 ? 0 : count - 1)
                                   : ((m_current + direction) % count + count) % count;
    ShowHit(next);
}

void CFindDialog::ShowHit(int i) {
    if (i < 0 || i >= static_cast<int>(m_hits.size()))
        return;
    m_current = i;
    if (m_hWnd != nullptr) {
        m_selecting = true;
        m_results.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_results.EnsureVisible(i, FALSE);
        m_selecting = false;
    }
    m_owner->ShowSearchHit(m_hits[static_cast<std::size_t>(i)].address);
}

void CFindDialog::OnGetDispInfo(NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
    *result = 0;
    const int i = info->item.iItem;
    if (!(info->item.mask & LVIF_TEXT) || i < 0 || i >= static_cast<int>(m_hits.size()))
        return;
    const SearchHit& hit = m_hits[static_cast<std::size_t>(i)];
    switch (info->item.iSubItem) {
    case 0:
        m_textBuffer = HitAddressText(hit.address);
        break;
    case 1:
        m_textBuffer = HitRegionText(hit);
        break;
    default:
        m_textBuffer = HitContextText(hit);
        break;
    }
    info->item.pszText = m_textBuffer.data();
}

void CFindDialog::OnItemChanged(NMHDR* header, LRESULT* result) {
    const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    *result = 0;
    const bool selected = (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                          !(change->uOldState & LVIS_SELECTED);
    if (selected && !m_selecting && change->iItem != m_current)
        ShowHit(change->iItem);
}
