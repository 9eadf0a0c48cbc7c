#include "app/find_dialog.h"

#include <algorithm>
#include <cstdio>

#include "app/address_text.h"
#include "app/find_request.h"
#include "app/hit_text.h"
#include "app/refusal_text.h"
#include "app/window_placement.h"
#include "inventory/hit_file.h"
#include "inventory/name_text.h"
#include "inventory/process_hold.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/file_dialog.h"
#include "res/resource_ids.h"

namespace {

constexpr UINT WM_FIND_PROGRESS = WM_APP + 0x40;
constexpr UINT WM_FIND_DONE = WM_APP + 0x41;
constexpr UINT WM_FIND_NARROW_PROGRESS = WM_APP + 0x42;
constexpr UINT WM_FIND_NARROW_DONE = WM_APP + 0x43;
constexpr const char* kHitsFilter = "CSV files (*.csv)|*.csv|JSON files (*.json)|*.json||";
// The progress bar counts in thousandths of the bytes to read.
constexpr int kProgressSteps = 1000;

std::string Count(std::size_t hits) {
    char text[32];
    // The %03 keeps inner zeros: 1005 gives "1,005", not "1,5".
    if (hits >= 1000)
        std::snprintf(text, sizeof text, "%zu,%03zu", hits / 1000, hits % 1000);
    else
        std::snprintf(text, sizeof text, "%zu", hits);
    return text;
}

// Holds the process still for a pass, on the worker (the stop waits for every thread of the
// process): false, with the reason in *error, when it cannot be; nothing to do for process 0.
bool HoldFor(DWORD process, CProcessHold& hold, int* error) {
    *error = process != 0 ? hold.Hold(process) : 0;
    return *error == 0;
}

// What a pass on a worker asks and tells through its job.
SearchControl ControlOf(CJobContext& context) {
    SearchControl control;
    control.cancelled = [&context] { return context.Cancelled(); };
    control.progress = [&context](ULONGLONG done, ULONGLONG total) {
        context.Progress(done, total);
    };
    return control;
}

std::string HitsText(std::size_t hits) {
    return hits == 1 ? "1 hit" : Count(hits) + " hits";
}

// The narrowing tests' buttons, with the test each stands for.
constexpr std::pair<int, NarrowTest> kTestButtons[] = {
    {IDC_FIND_CHANGED, NarrowTest::Changed},
    {IDC_FIND_UNCHANGED, NarrowTest::Unchanged},
    {IDC_FIND_INCREASED, NarrowTest::Increased},
    {IDC_FIND_DECREASED, NarrowTest::Decreased},
    {IDC_FIND_EQUALS, NarrowTest::Equal},
    {IDC_FIND_NOT_EQUALS, NarrowTest::NotEqual},
    {IDC_FIND_INCREASED_BY, NarrowTest::IncreasedBy},
    {IDC_FIND_DECREASED_BY, NarrowTest::DecreasedBy},
    {IDC_FIND_WITHIN, NarrowTest::Within},
};

} // namespace

BEGIN_MESSAGE_MAP(CFindDialog, CDialog)
ON_BN_CLICKED(IDC_FIND_START, &CFindDialog::OnFind)
ON_BN_CLICKED(IDC_FIND_STOP, &CFindDialog::OnStop)
ON_BN_CLICKED(IDC_FIND_TEXT, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_HEX, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_INTEGER, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_FLOAT, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_UTF16, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_UNKNOWN, &CFindDialog::OnKindChanged)
ON_BN_CLICKED(IDC_FIND_IN_WINDOW, &CFindDialog::OnScopeChanged)
ON_BN_CLICKED(IDC_FIND_IN_PROCESS, &CFindDialog::OnScopeChanged)
ON_BN_CLICKED(IDC_FIND_IN_REGION, &CFindDialog::OnScopeChanged)
ON_BN_CLICKED(IDC_FIND_IN_RANGE, &CFindDialog::OnScopeChanged)
ON_BN_CLICKED(IDC_FIND_CHANGED, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_UNCHANGED, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_INCREASED, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_DECREASED, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_EQUALS, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_NOT_EQUALS, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_INCREASED_BY, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_DECREASED_BY, &CFindDialog::OnTestChanged)
ON_BN_CLICKED(IDC_FIND_WITHIN, &CFindDialog::OnTestChanged)
ON_MESSAGE(WM_FIND_PROGRESS, &CFindDialog::OnSearchProgress)
ON_MESSAGE(WM_FIND_DONE, &CFindDialog::OnSearchDone)
ON_BN_CLICKED(IDC_FIND_NARROW, &CFindDialog::OnNarrow)
ON_BN_CLICKED(IDC_FIND_UNDO, &CFindDialog::OnUndo)
ON_BN_CLICKED(IDC_FIND_SAVE_HITS, &CFindDialog::OnSaveHits)
ON_BN_CLICKED(IDC_FIND_OPEN_HITS, &CFindDialog::OnOpenHits)
ON_MESSAGE(WM_FIND_NARROW_PROGRESS, &CFindDialog::OnNarrowProgress)
ON_MESSAGE(WM_FIND_NARROW_DONE, &CFindDialog::OnNarrowDone)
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
    m_narrowJob.Cancel();
    m_narrowJob.Wait();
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
    for (int id : {IDC_FIND_TEXT, IDC_FIND_WIDTH32, IDC_FIND_IN_WINDOW, IDC_FIND_CHANGED})
        GetDlgItem(id)->SendMessage(BM_SETCHECK, BST_CHECKED);
    GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETRANGE32, 0, kProgressSteps);
    OnKindChanged();
    OnScopeChanged();
    OnTestChanged();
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
    UpdateNarrowButtons();
}

void CFindDialog::UpdateNarrowButtons() {
    if (m_hWnd == nullptr)
        return;
    const bool busy = IsSearching() || IsNarrowing();
    const CNarrowing& narrowing = m_document.Narrowing();
    GetDlgItem(IDC_FIND_NARROW)->EnableWindow(!busy && narrowing.IsStarted());
    GetDlgItem(IDC_FIND_UNDO)->EnableWindow(!busy && narrowing.CanUndo());
    GetDlgItem(IDC_FIND_SAVE_HITS)->EnableWindow(!busy && narrowing.IsStarted());
    GetDlgItem(IDC_FIND_OPEN_HITS)->EnableWindow(!busy);
    // A float's tolerance is offered once there are floats to narrow.
    OnTestChanged();
}

void CFindDialog::OnKindChanged() {
    // UTF-16 and case are of text; integers have four widths and a sign, floats two widths;
    // numbers and UTF-16 have a byte order and an alignment.
    const bool text = IsChecked(IDC_FIND_TEXT);
    const bool integer = IsChecked(IDC_FIND_INTEGER);
    const bool number = integer || IsChecked(IDC_FIND_FLOAT);
    const bool utf16 = text && IsChecked(IDC_FIND_UTF16);
    GetDlgItem(IDC_FIND_UTF16)->EnableWindow(text);
    GetDlgItem(IDC_FIND_IGNORE_CASE)->EnableWindow(text);
    GetDlgItem(IDC_FIND_WIDTH8)->EnableWindow(integer);
    GetDlgItem(IDC_FIND_WIDTH16)->EnableWindow(integer);
    GetDlgItem(IDC_FIND_WIDTH32)->EnableWindow(number);
    GetDlgItem(IDC_FIND_WIDTH64)->EnableWindow(number);
    GetDlgItem(IDC_FIND_UNSIGNED)->EnableWindow(integer);
    GetDlgItem(IDC_FIND_BIG_ENDIAN)->EnableWindow(number || utf16);
    GetDlgItem(IDC_FIND_ALIGNED)->EnableWindow(number || utf16);
    GetDlgItem(IDC_FIND_UNKNOWN)->EnableWindow(number);
}

void CFindDialog::OnScopeChanged() {
    const bool region = IsChecked(IDC_FIND_IN_REGION);
    const bool range = IsChecked(IDC_FIND_IN_RANGE);
    GetDlgItem(IDC_FIND_REGION_ADDRESS)->EnableWindow(region);
    GetDlgItem(IDC_FIND_RANGE_LOW)->EnableWindow(range);
    GetDlgItem(IDC_FIND_RANGE_HIGH)->EnableWindow(range);
    // One region is the region of the hit or the page on show, until another address is typed.
    CWnd* address = GetDlgItem(IDC_FIND_REGION_ADDRESS);
    char typed[64] = "";
    address->GetWindowText(typed, sizeof typed);
    std::optional<ULONGLONG> shown = m_document.HitAddress();
    if (!shown && m_document.Page())
        shown = m_document.Window() + *m_document.Page();
    if (region && typed[0] == '\0' && shown)
        address->SetWindowText(FullAddressText(*shown).c_str());
}

NarrowTest CFindDialog::ChosenTest() const {
    for (const auto& [id, test] : kTestButtons) {
        if (IsChecked(id))
            return test;
    }
    return NarrowTest::Changed;
}

void CFindDialog::OnTestChanged() {
    // The values a test takes: one (equal, not equal, an amount), two (within), none.
    const int values = NarrowTestValues(ChosenTest());
    GetDlgItem(IDC_FIND_NARROW_VALUE)->EnableWindow(values >= 1);
    GetDlgItem(IDC_FIND_NARROW_HIGH)->EnableWindow(values >= 2);
    const CNarrowing& narrowing = m_document.Narrowing();
    const bool isFloat =
        narrowing.IsStarted() && narrowing.Current().Type().kind == ValueKind::Float;
    GetDlgItem(IDC_FIND_TOLERANCE)->EnableWindow(values >= 1 && isFloat);
}

std::string CFindDialog::EditText(int id) const {
    char text[256] = "";
    GetDlgItem(id)->GetWindowText(text, sizeof text);
    return text;
}

std::string CFindDialog::ChosenScope(ScopeRequest* scope) const {
    scope->kind = IsChecked(IDC_FIND_IN_PROCESS)  ? ScopeRequest::Kind::WholeProcess
                  : IsChecked(IDC_FIND_IN_REGION) ? ScopeRequest::Kind::Region
                  : IsChecked(IDC_FIND_IN_RANGE)  ? ScopeRequest::Kind::Range
                                                  : ScopeRequest::Kind::Window;
    scope->window = m_document.Window();
    const auto address = [this](int id, const char* what, ULONGLONG* value) -> std::string {
        const std::string text = EditText(id);
        if (text.empty())
            return std::string("Type ") + what + ".";
        if (!ParseUnsigned(text, value))
            return "'" + PrintableName(text) + "' is not an address.";
        return "";
    };
    if (scope->kind == ScopeRequest::Kind::Region)
        return address(IDC_FIND_REGION_ADDRESS, "an address in the region to search",
                       &scope->address);
    if (scope->kind == ScopeRequest::Kind::Range) {
        if (std::string why =
                address(IDC_FIND_RANGE_LOW, "the first address to search", &scope->low);
            !why.empty())
            return why;
        return address(IDC_FIND_RANGE_HIGH, "the address the search ends before", &scope->high);
    }
    return "";
}

void CFindDialog::OnOK() {
    // Enter starts a search, as the default button does; it never closes the window.
    if (!IsSearching())
        OnFind();
}

// Hiding keeps the controls alive, so the pattern typed and the choices made are there at the next
// Open. The hits and marks do go.
void CFindDialog::OnCancel() {
    Clear();
    ShowWindow(SW_HIDE);
}

void CFindDialog::Clear() {
    m_job.Drop(); // a run that ends now is not shown
    m_narrowJob.Drop();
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
    if (none) {
        m_job.Drop();
        m_narrowJob.Drop();
    }
    if (m_hWnd == nullptr)
        return;
    UpdateNarrowButtons();
    const int count = static_cast<int>(m_document.Hits().Count());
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
                   : IsChecked(IDC_FIND_FLOAT)   ? PatternKind::Float
                                                 : PatternKind::Text;
    const bool isText = request.kind == PatternKind::Text;
    const bool number = request.kind == PatternKind::Integer || request.kind == PatternKind::Float;
    request.utf16 = isText && IsChecked(IDC_FIND_UTF16);
    request.ignoreCase = isText && IsChecked(IDC_FIND_IGNORE_CASE);
    request.width = IsChecked(IDC_FIND_WIDTH64)   ? 64
                    : IsChecked(IDC_FIND_WIDTH16) ? 16
                    : IsChecked(IDC_FIND_WIDTH8)  ? 8
                                                  : 32;
    if (request.kind == PatternKind::Float && request.width < 32)
        request.width = 32;
    request.isUnsigned = request.kind == PatternKind::Integer && IsChecked(IDC_FIND_UNSIGNED);
    request.bigEndian = (number || request.utf16) && IsChecked(IDC_FIND_BIG_ENDIAN);
    request.aligned = (number || request.utf16) && IsChecked(IDC_FIND_ALIGNED);
    // Without a value, every value of the type in writable memory is kept for narrowing.
    const bool unknown = number && IsChecked(IDC_FIND_UNKNOWN);
    if (unknown)
        request.text = "0";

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
    ScopeRequest scope;
    if (const std::string refusal = ChosenScope(&scope); !refusal.empty()) {
        SetStatus(refusal);
        return;
    }
    scope.writableOnly = unknown || IsChecked(IDC_FIND_WRITABLE);
    std::string why;
    const LONG code = run->search.Prepare(m_document.Table(), process, pattern, scope, &why);
    if (code == -6) {
        // A region or range that cannot be searched says why; a window of nothing readable
        // simply holds no hits.
        const bool chosen =
            scope.kind == ScopeRequest::Kind::Region || scope.kind == ScopeRequest::Kind::Range;
        SetStatus(chosen ? "Nothing to search: " + why + "." : "No hits: " + why + ".");
        return;
    }
    if (code != 0) {
        SetStatus(
            AsSentence(RefusedRowText(m_document.Table(), process, code,
                                      code == -5 ? "this process does not let this user read its "
                                                   "memory"
                                                 : "the mappings of this process cannot be read")));
        return;
    }
    const ULONGLONG toRead = run->search.BytesToRead();
    run->holdProcess = IsChecked(IDC_FIND_HOLD) ? m_document.ProcessId() : 0;
    run->type = pattern.type;
    run->unknown = unknown;
    run->step = pattern.alignment;
    m_document.BeginSearch();
    const BOOL started = m_job.Start(
        m_hWnd, WM_FIND_PROGRESS, WM_FIND_DONE,
        [](Run& work, CJobContext& context) {
            CProcessHold hold;
            if (!HoldFor(work.holdProcess, hold, &work.holdError))
                return;
            const SearchControl control = ControlOf(context);
            if (work.unknown) {
                work.snapshot = TakeValueSnapshot(work.search.Reader(), work.search.Scope(),
                                                  work.type, work.step, control);
                work.outcome = work.snapshot;
            } else {
                // Kept for the window, which takes them with the next progress it hears of.
                work.outcome =
                    work.search.RunForRows(control, kHitListLimit, [&work](HitRows rows) {
                        const std::lock_guard lock(work.freshMutex);
                        work.fresh.Append(std::move(rows));
                    });
            }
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
    m_narrowJob.Cancel();
}

LRESULT CFindDialog::OnSearchProgress(WPARAM done, LPARAM total) {
    if (!m_job.Pending() || total == 0)
        return 0;
    // The hits found since the last progress, as one batch.
    if (const std::shared_ptr<Run> run = m_job.Peek())
        TakeFreshHits(*run);
    const ULONGLONG all = static_cast<ULONGLONG>(total);
    const int position = static_cast<int>(static_cast<ULONGLONG>(done) * kProgressSteps / all);
    GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
    SetStatus("Searching: " + SizeText(done) + " of " + SizeText(all) + " read");
    return 0;
}

void CFindDialog::TakeFreshHits(Run& run) {
    HitRows batch;
    {
        const std::lock_guard lock(run.freshMutex);
        std::swap(batch, run.fresh);
    }
    m_document.AddHits(std::move(batch));
}

LRESULT CFindDialog::OnSearchDone(WPARAM cancelled, LPARAM) {
    const std::shared_ptr<Run> run = m_job.Take();
    if (!run)
        return 0; // cleared while it ran
    SetSearching(false);
    if (run->holdError != 0) {
        m_document.ClearSearch();
        SetStatus(AsSentence(HoldRefusalText(run->holdProcess, run->holdError)));
        return 0;
    }
    if (run->unknown) {
        const SnapshotOutcome& taken = run->snapshot;
        std::string status;
        if (taken.tooLarge)
            status = "Writable memory of more than " + SizeText(kValueSnapshotLimit) +
                     " is too much to keep every value of: search the address window on show.";
        else if (taken.outOfMemory)
            status = "There was no memory to keep every value.";
        else if (taken.ended)
            status = "The process ended while its values were read.";
        else if (cancelled)
            status = "Stopped: no values were kept.";
        if (!status.empty()) {
            m_document.ClearSearch();
            SetStatus(status);
            return 0;
        }
        m_document.EndSearch({});
        const std::size_t values = taken.snapshot->Count();
        const std::size_t memory = taken.snapshot->MemoryBytes();
        m_document.StartNarrowing({{}, taken.snapshot}, {});
        GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, kProgressSteps);
        SetStatus(Count(values) + " values of " + SizeText(taken.bytesToRead) + " kept (" +
                  SizeText(memory) + "): change the program, then Narrow");
        UpdateNarrowButtons();
        return 0;
    }
    const ScanProgress& outcome = run->outcome;
    TakeFreshHits(*run);
    m_document.EndSearch();
    const std::size_t hits = m_document.Hits().Count();
    // The hits' values as found, from the bytes kept around each, for narrowing them.
    if (HitList values; hits != 0 && m_document.Hits().Values(run->type, &values))
        m_document.StartNarrowing({std::move(values), nullptr});
    UpdateNarrowButtons();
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
    if (Hits().Empty()) {
        Open();
        return;
    }
    const int count = static_cast<int>(Hits().Count());
    const int current = CurrentHit();
    const int next = current < 0 ? (direction > 0 ? 0 : count - 1)
                                 : ((current + direction) % count + count) % count;
    m_document.ShowHit(next, this);
}

void CFindDialog::OnGetDispInfo(NMHDR* header, LRESULT* result) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
    *result = 0;
    const int i = info->item.iItem;
    const HitRows& hits = Hits();
    if (!(info->item.mask & LVIF_TEXT) || i < 0 || static_cast<std::size_t>(i) >= hits.Count())
        return;
    const SearchHit hit = hits.Hit(static_cast<std::size_t>(i));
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

void CFindDialog::OnNarrow() {
    if (IsSearching() || IsNarrowing() || !m_document.Narrowing().IsStarted())
        return;
    const NarrowPass& current = m_document.Narrowing().Current();
    const NarrowTest test = ChosenTest();
    const bool isFloat = current.Type().kind == ValueKind::Float;
    std::optional<double> tolerance;
    if (const std::string typed = EditText(IDC_FIND_TOLERANCE); isFloat && !typed.empty()) {
        double given = 0;
        if (!ParseTolerance(typed, &given)) {
            SetStatus("The tolerance is a number of 0 or more, not '" + PrintableName(typed) +
                      "'.");
            return;
        }
        tolerance = given;
    }
    auto run = std::make_shared<NarrowRun>();
    if (const std::string refusal =
            MakeNarrowRule(current.Type(), test, EditText(IDC_FIND_NARROW_VALUE),
                           NarrowTestValues(test) >= 2 ? EditText(IDC_FIND_NARROW_HIGH) : "",
                           tolerance, &run->rule);
        !refusal.empty()) {
        SetStatus(AsSentence(refusal));
        return;
    }
    const LONG row = m_document.Row();
    if (m_document.ProcessId() != m_document.SearchProcess() || row < 0 ||
        m_document.Table().ListRegions(row, run->regions.get()) != 0 ||
        run->reader.Open(m_document.Table(), row) != 0) {
        SetStatus("The process of these hits cannot be read now.");
        return;
    }
    run->pass = current;
    run->holdProcess = IsChecked(IDC_FIND_HOLD) ? m_document.ProcessId() : 0;
    const BOOL started = m_narrowJob.Start(
        m_hWnd, WM_FIND_NARROW_PROGRESS, WM_FIND_NARROW_DONE,
        [](NarrowRun& work, CJobContext& context) {
            CProcessHold hold;
            if (!HoldFor(work.holdProcess, hold, &work.holdError))
                return;
            work.outcome = Narrow(work.reader, work.pass, work.rule, ControlOf(context));
            // The bytes around each hit kept (none while a snapshot) are read while the
            // process is held.
            if (!work.outcome.cancelled && !work.outcome.ended)
                work.shown =
                    DescribeHits(work.reader, work.regions, work.outcome.kept.hits.addresses);
        },
        std::move(run));
    if (!started) {
        SetStatus("The narrowing could not be started.");
        return;
    }
    GetDlgItem(IDC_FIND_STOP)->EnableWindow(TRUE);
    UpdateNarrowButtons();
    SetStatus("Narrowing " + HitsText(current.Count()) + "...");
}

LRESULT CFindDialog::OnNarrowProgress(WPARAM done, LPARAM total) {
    if (!m_narrowJob.Pending() || total == 0)
        return 0;
    const auto position = static_cast<int>(static_cast<ULONGLONG>(done) * kProgressSteps /
                                           static_cast<ULONGLONG>(total));
    GetDlgItem(IDC_FIND_PROGRESS)->SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
    return 0;
}

LRESULT CFindDialog::OnNarrowDone(WPARAM cancelled, LPARAM) {
    const std::shared_ptr<NarrowRun> run = m_narrowJob.Take();
    GetDlgItem(IDC_FIND_STOP)->EnableWindow(FALSE);
    if (!run) {
        UpdateNarrowButtons();
        return 0;
    }
    GetDlgItem(IDC_FIND_PROGRESS)
        ->SendMessage(PBM_SETPOS, static_cast<WPARAM>(cancelled ? 0 : kProgressSteps));
    const std::size_t before = run->pass.Count();
    const NarrowOutcome& outcome = run->outcome;
    std::string status;
    if (run->holdError != 0)
        status = AsSentence(HoldRefusalText(run->holdProcess, run->holdError));
    else if (outcome.ended)
        status = "The process ended: the hits are as they were.";
    else if (cancelled || outcome.cancelled)
        status = "Stopped: the hits are as they were.";
    else if (outcome.outOfMemory)
        status = "There was no memory for the pass: the hits are as they were.";
    if (!status.empty()) {
        SetStatus(status);
        UpdateNarrowButtons();
        return 0;
    }
    const std::size_t left = outcome.kept.Count();
    const std::size_t lost = outcome.unreadable;
    const bool values = run->pass.IsSnapshot();
    m_document.AddNarrowPass(std::move(run->outcome), std::move(run->shown));
    status =
        Count(left) + " of " + (values ? Count(before) + " values" : HitsText(before)) + " left";
    if (lost != 0)
        status += "; " + Count(lost) + " could no longer be read";
    if (m_document.Narrowing().Current().IsSnapshot())
        status += ": narrow again to list them";
    SetStatus(status);
    UpdateNarrowButtons();
    return 0;
}

void CFindDialog::OnUndo() {
    if (IsNarrowing() || !m_document.Narrowing().CanUndo())
        return;
    m_document.UndoNarrowPass();
    SetStatus("Back to " + HitsText(m_document.Narrowing().Current().Count()));
    UpdateNarrowButtons();
}

bool CFindDialog::SaveHitsTo(const std::string& path) {
    std::string why = m_document.Narrowing().IsStarted()
                          ? "Every value is kept, not a list of hits: narrow them first."
                          : "There are no hits to save.";
    RegionList regions;
    const LONG row = m_document.Row();
    if (m_document.Narrowing().IsStarted() && !m_document.Narrowing().Current().IsSnapshot()) {
        if (row >= 0)
            m_document.Table().ListRegions(row, &regions);
        const HitOwner owner{m_document.SearchProcess(),
                             row >= 0 && m_document.Table().GetModuleCount(row) > 0
                                 ? m_document.Table().GetModulePath(row, 0)
                                 : ""};
        if (SaveHits(path, m_document.Narrowing().Current().hits, regions, owner, &why))
            return true;
        why = AsSentence(why);
    }
    MessageBox(PrintableName(why).c_str(), nullptr, MB_OK);
    return false;
}

bool CFindDialog::OpenHitsFrom(const std::string& path) {
    HitList hits;
    HitOwner owner;
    std::string why;
    if (m_document.ProcessId() == 0) {
        why = "Pick the process to narrow the hits against first.";
    } else if (OpenHits(path, &hits, &owner, &why)) {
        Clear();
        auto regions = std::make_shared<RegionList>();
        if (m_document.Row() >= 0)
            m_document.Table().ListRegions(m_document.Row(), regions.get());
        HitRows shown(regions);
        for (const ULONGLONG address : hits.addresses)
            shown.AddAddress(address);
        const std::size_t count = hits.Count();
        m_document.StartNarrowing({std::move(hits), nullptr}, std::move(shown));
        SetStatus(HitsText(count) + " opened, to narrow against this process");
        UpdateNarrowButtons();
        return true;
    } else {
        why = AsSentence(why);
    }
    MessageBox(PrintableName(why).c_str(), nullptr, MB_OK);
    return false;
}

void CFindDialog::OnSaveHits() {
    CFileDialog chooser(FALSE, "csv", "hits.csv", OFN_OVERWRITEPROMPT, kHitsFilter, this);
    if (chooser.DoModal() == IDOK)
        SaveHitsTo(chooser.GetPathName().GetString());
}

void CFindDialog::OnOpenHits() {
    CFileDialog chooser(TRUE, "csv", nullptr, 0, kHitsFilter, this);
    if (chooser.DoModal() == IDOK)
        OpenHitsFrom(chooser.GetPathName().GetString());
}
