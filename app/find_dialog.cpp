#include "app/find_dialog.h"

#include <algorithm>
#include <cstdio>

#include "app/address_text.h"
#include "app/hit_text.h"
#include "app/refusal_text.h"
#include "app/window_placement.h"
#include "platform/ui/commctrl.h"
#include "res/resource_ids.h"

namespace {

constexpr UINT WM_FIND_PROGRESS = WM_APP + 0x40;
constexpr UINT WM_FIND_DONE = WM_APP + 0x41;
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

CFindDialog::CFindDialog(CShownProcess& document, CWnd* owner)
    : CDialog(IDD_FIND, owner), m_document(document), m_owner(owner) {
    m_document.AddView(this);
}

CFindDialog::~CFindDialog() {
    m_document.RemoveView(this);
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
    m_results.InsertColumn(kWhereColumn, "Where", LVCFMT_LEFT, 260);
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
    if (made)
        PlaceBeside(*this, *m_owner);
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
    m_job.Drop(); // a run that ends now is not shown
    m_document.ClearSearch();
}

void CFindDialog::OnUpdate(CShownProcessView* /*sender*/, UINT hint) {
    // The rows on show say where their hits are, now that more of it is known.
    if ((hint & SHOWN_SYMBOLS) && m_hWnd != nullptr && m_results.GetItemCount() > 0)
        m_results.RedrawItems(m_results.GetTopIndex(),
                              m_results.GetTopIndex() + m_results.GetCountPerPage());
    if (!(hint & SHOWN_HITS))
        return;
    const bool none = m_document.SearchProcess() == 0;
    // A search given up, or of a process no longer on show, ends here too.
    if (none)
        m_job.Drop();
    if (m_hWnd == nullptr)
        return;
    const int count = static_cast<int>(m_document.Hits().size());
    if (m_results.GetItemCount() != count)
        m_results.SetItemCountEx(count);
    if (none) {
        GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, 0);
        SetStatus("");
        SetSearching(false);
    }
    if (const int i = m_document.CurrentHit(); i >= 0) {
        m_selecting = true;
        m_results.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_results.EnsureVisible(i, FALSE);
        m_selecting = false;
    }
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
    const LONG process = m_document.Row();
    if (m_document.ProcessId() == 0) {
        SetStatus("Pick a process to search first.");
        return;
    }
    auto run = std::make_shared<Run>();
    const bool whole = IsChecked(IDC_FIND_IN_PROCESS);
    if (const LONG code =
            run->search.Prepare(m_document.Table(), process, pattern, whole, m_document.Window());
        code != 0) {
        SetStatus(
            AsSentence(RefusedRowText(m_document.Table(), process, code,
                                      code == -5 ? "this process does not let this user read its "
                                                   "memory"
                                                 : "the mappings of this process cannot be read")));
        return;
    }
    const ULONGLONG toRead = run->search.BytesToRead();
    m_document.BeginSearch();
    const BOOL started = m_job.Start(
        m_hWnd, WM_FIND_PROGRESS, WM_FIND_DONE,
        [](Run& work, CJobContext& context) {
            work.outcome = work.search.Run(
                {[&context] { return context.Cancelled(); },
                 [&context](ULONGLONG done, ULONGLONG total) { context.Progress(done, total); }});
        },
        std::move(run));
    if (!started) {
        m_document.ClearSearch();
        SetStatus("The search could not be started.");
        return;
    }
    SetSearching(true);
    SetStatus("Searching " + SizeText(toRead) + "...");
}

void CFindDialog::OnStop() {
    m_job.Cancel();
}

LRESULT CFindDialog::OnSearchProgress(WPARAM done, LPARAM total) {
    if (!m_job.Pending() || total == 0)
        return 0;
    const ULONGLONG all = static_cast<ULONGLONG>(total);
    const int position = static_cast<int>(static_cast<ULONGLONG>(done) * kProgressSteps / all);
    GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
    SetStatus("Searching: " + SizeText(done) + " of " + SizeText(all) + " read");
    return 0;
}

LRESULT CFindDialog::OnSearchDone(WPARAM cancelled, LPARAM) {
    const std::shared_ptr<Run> run = m_job.Take();
    if (!run)
        return 0; // cleared while it ran
    SetSearching(false);
    SearchOutcome& outcome = run->outcome;
    const std::size_t hits = outcome.hits.size();
    m_document.EndSearch(std::move(outcome.hits));
    GetDlgItem(IDC_FIND_PROGRESS)
        ->SendMessage(PBM_SETPOS, static_cast<WPARAM>(cancelled ? 0 : kProgressSteps));
    std::string status;
    if (outcome.ended) {
        status = "The process ended after " + SizeText(outcome.bytesDone) + " of " +
                 SizeText(outcome.bytesToRead) + ": " + HitsText(hits);
    } else if (cancelled) {
        status = "Stopped after " + SizeText(outcome.bytesDone) + " of " +
                 SizeText(outcome.bytesToRead) + ": " + HitsText(hits);
    } else if (outcome.limited) {
        status = "The first " + HitsText(hits) + " (there are more)";
    } else if (hits == 0) {
        status = "No hits in " + SizeText(outcome.bytesToRead);
    } else {
        status = HitsText(hits) + " in " + SizeText(outcome.bytesToRead);
    }
    if (outcome.bytesUnreadable != 0)
        status += "; " + UnreadableText(outcome.bytesUnreadable);
    SetStatus(status);
    return 0;
}

void CFindDialog::Step(int direction) {
    if (Hits().empty()) {
        Open();
        return;
    }
    const int count = static_cast<int>(Hits().size());
    const int current = CurrentHit();
    const int next = current < 0 ? (direction > 0 ? 0 : count - 1)
                                 : ((current + direction) % count + count) % count;
    m_document.ShowHit(next, this);
}

void CFindDialog::OnGetDispInfo(NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
    *result = 0;
    const int i = info->item.iItem;
    const std::vector<SearchHit>& hits = Hits();
    if (!(info->item.mask & LVIF_TEXT) || i < 0 || i >= static_cast<int>(hits.size()))
        return;
    const SearchHit& hit = hits[static_cast<std::size_t>(i)];
    switch (info->item.iSubItem) {
    case 0:
        m_textBuffer = HitAddressText(hit.address);
        break;
    case 1:
        m_textBuffer = HitRegionText(hit);
        break;
    case kWhereColumn:
        m_textBuffer = m_document.WhereText(hit.address);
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
    if (selected && !m_selecting && change->iItem != CurrentHit())
        m_document.ShowHit(change->iItem, this);
}
