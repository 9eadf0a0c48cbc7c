#include "app/processes_window.h"

#include "app/refusal_text.h"
#include "inventory/name_text.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "res/resource_ids.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT WM_PROCESSES_PROGRESS = WM_APP + 0x160;
constexpr UINT WM_PROCESSES_READ = WM_APP + 0x161;
constexpr int kProgressSteps = 1000;

int WidthOf(const ProcessColumn& column) {
    if (column.key == "program")
        return 320;
    if (column.key == "reason")
        return 360;
    if (column.key == "user")
        return 90;
    return column.format == CellFormat::Kilobytes ? 95 : 65;
}

std::string Heading(const ProcessColumn& column) {
    return column.format == CellFormat::Kilobytes ? column.title + " (KB)" : column.title;
}

} // namespace

BEGIN_MESSAGE_MAP(CProcessesWindow, CDialog)
ON_WM_SIZE()
ON_EN_CHANGE(IDC_PROCESSES_FILTER, &CProcessesWindow::OnFilterChange)
ON_BN_CLICKED(IDC_PROCESSES_BY_PROCESS, &CProcessesWindow::OnGrouping)
ON_BN_CLICKED(IDC_PROCESSES_BY_USER, &CProcessesWindow::OnGrouping)
ON_BN_CLICKED(IDC_PROCESSES_BY_PROGRAM, &CProcessesWindow::OnGrouping)
ON_BN_CLICKED(IDC_PROCESSES_REFRESH, &CProcessesWindow::OnRefresh)
ON_NOTIFY(LVN_GETDISPINFOA, IDC_PROCESSES_TABLE, &CProcessesWindow::OnGetDispInfo)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_PROCESSES_TABLE, &CProcessesWindow::OnColumnClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_PROCESSES_TABLE, &CProcessesWindow::OnItemChanged)
ON_MESSAGE(WM_PROCESSES_PROGRESS, &CProcessesWindow::OnReadProgress)
ON_MESSAGE(WM_PROCESSES_READ, &CProcessesWindow::OnRead)
END_MESSAGE_MAP()

CProcessesWindow::CProcessesWindow(CShownProcess& document)
    : CDialog(IDD_PROCESSES), m_model(RefusalReason), m_document(document) {}

CProcessesWindow::~CProcessesWindow() = default;

void CProcessesWindow::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROCESSES_FILTER, m_filter);
    DDX_Control(pDX, IDC_PROCESSES_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_PROCESSES_TOTALS, m_totals);
    DDX_Control(pDX, IDC_PROCESSES_TABLE, m_table);
}

BOOL CProcessesWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    m_accelerators =
        LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_PROCESSES_ACCELERATORS));
    m_progress.SetRange32(0, kProgressSteps);
    CheckRadioButton(IDC_PROCESSES_BY_PROCESS, IDC_PROCESSES_BY_PROGRAM,
                     IDC_PROCESSES_BY_PROCESS + static_cast<int>(m_model.Grouping()));
    MakeColumns();
    CRect client;
    GetClientRect(&client);
    CWnd* refresh = GetDlgItem(IDC_PROCESSES_REFRESH);
    if (refresh != nullptr)
        m_places = Places{PlaceOf(m_totals),   PlaceOf(m_table), PlaceOf(*refresh),
                          PlaceOf(m_progress), client.Width(),   client.Height()};
    ShowModel();
    return TRUE;
}

CRect CProcessesWindow::PlaceOf(CWnd& control) {
    CRect place;
    control.GetWindowRect(&place);
    ScreenToClient(&place);
    return place;
}

void CProcessesWindow::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_places || type == SIZE_MINIMIZED || cx <= 0 || cy <= 0)
        return;
    const Places& at = *m_places;
    const int dx = cx - at.width;
    const int dy = cy - at.height;
    m_totals.MoveWindow(at.totals.left, at.totals.top, std::max(8, at.totals.Width() + dx),
                        at.totals.Height());
    m_table.MoveWindow(at.table.left, at.table.top, std::max(8, at.table.Width() + dx),
                       std::max(8, at.table.Height() + dy));
    if (CWnd* refresh = GetDlgItem(IDC_PROCESSES_REFRESH))
        refresh->MoveWindow(at.refresh.left + dx, at.refresh.top, at.refresh.Width(),
                            at.refresh.Height());
    m_progress.MoveWindow(at.progress.left + dx, at.progress.top, at.progress.Width(),
                          at.progress.Height());
}

void CProcessesWindow::OnOK() {
    // Enter in the filter box filters as it types already; it does not close the window.
}

void CProcessesWindow::OnCancel() {
    // Escape and the close box hide the window, and a reading under way stops: nothing is
    // read while it is closed.
    m_readAgain = false;
    m_job.Cancel();
    ShowWindow(SW_HIDE);
}

BOOL CProcessesWindow::PreTranslateMessage(MSG* msg) {
    if (m_accelerators != nullptr && TranslateAccelerator(m_hWnd, m_accelerators, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CProcessesWindow::OnRefresh() {
    Refresh();
}

void CProcessesWindow::Refresh() {
    if (m_hWnd == nullptr || !IsWindowVisible())
        return;
    if (m_job.IsRunning()) {
        m_readAgain = true;
        return;
    }
    StartReading();
}

bool CProcessesWindow::IsLoading() const {
    return m_awaitingRead || m_readAgain;
}

void CProcessesWindow::StartReading() {
    m_readAgain = false;
    auto reading = std::make_shared<MachineSizes>();
    m_reading = reading;
    m_totals.SetWindowText("Reading every process...");
    m_progress.SetPos(0);
    m_awaitingRead = true;
    // Each process's rollup makes the kernel walk its page tables under its memory lock, which
    // a process changing its mappings holds: never on the window's thread.
    const BOOL started = m_job.Start(
        m_hWnd, WM_PROCESSES_PROGRESS, WM_PROCESSES_READ, [reading](CJobContext& context) {
            ReadMachineSizes(reading.get(), [&context](std::size_t done, std::size_t total) {
                context.Progress(done, total);
                return !context.Cancelled();
            });
        });
    if (!started) {
        m_awaitingRead = false;
        m_totals.SetWindowText("The processes cannot be read now.");
    }
}

LRESULT CProcessesWindow::OnReadProgress(WPARAM done, LPARAM total) {
    const auto all = static_cast<ULONGLONG>(total);
    if (all > 0)
        m_progress.SetPos(static_cast<int>(static_cast<ULONGLONG>(done) * kProgressSteps / all));
    return 0;
}

LRESULT CProcessesWindow::OnRead(WPARAM cancelled, LPARAM) {
    m_job.Wait();
    m_awaitingRead = false;
    if (m_readAgain) {
        StartReading();
        return 0;
    }
    m_progress.SetPos(cancelled ? 0 : kProgressSteps);
    if (cancelled) {
        ShowTotals();
        return 0;
    }
    // The row chosen stays chosen when its process is still listed.
    const int selected = m_table.GetNextItem(-1, LVNI_SELECTED);
    const ProcessSizes* was =
        selected >= 0 && static_cast<std::size_t>(selected) < m_model.RowCount()
            ? m_model.Row(static_cast<std::size_t>(selected)).process
            : nullptr;
    const DWORD chosen = was != nullptr ? was->processId : 0;
    m_model.SetMachine(std::move(*m_reading));
    ShowModel();
    if (const std::optional<std::size_t> row = m_model.RowOfProcess(chosen); chosen && row) {
        const int item = static_cast<int>(*row);
        m_table.SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_table.EnsureVisible(item, FALSE);
    }
    return 0;
}

void CProcessesWindow::SetGrouping(ProcessGrouping grouping) {
    if (m_hWnd != nullptr)
        CheckRadioButton(IDC_PROCESSES_BY_PROCESS, IDC_PROCESSES_BY_PROGRAM,
                         IDC_PROCESSES_BY_PROCESS + static_cast<int>(grouping));
    m_model.SetGrouping(grouping);
    if (m_hWnd == nullptr)
        return;
    MakeColumns();
    ShowModel();
}

void CProcessesWindow::OnGrouping() {
    for (const ProcessGrouping grouping :
         {ProcessGrouping::Process, ProcessGrouping::User, ProcessGrouping::Program}) {
        if (IsDlgButtonChecked(IDC_PROCESSES_BY_PROCESS + static_cast<int>(grouping)) ==
                BST_CHECKED &&
            grouping != m_model.Grouping())
            SetGrouping(grouping);
    }
}

void CProcessesWindow::MakeColumns() {
    m_table.SetItemCountEx(0, 0);
    while (m_columnCount > 0)
        m_table.DeleteColumn(--m_columnCount);
    const auto& columns = m_model.Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        m_table.InsertColumn(static_cast<int>(c), Heading(columns[c]).c_str(),
                             IsNumeric(columns[c].format) ? LVCFMT_RIGHT : LVCFMT_LEFT,
                             WidthOf(columns[c]));
        m_table.FitColumnToHeading(static_cast<int>(c));
    }
    m_columnCount = static_cast<int>(columns.size());
    ShowSortArrow();
}

void CProcessesWindow::ShowSortArrow() {
    m_table.SetSortArrow(static_cast<int>(m_model.SortColumn()), m_model.SortAscending());
}

void CProcessesWindow::ShowModel() {
    if (m_hWnd == nullptr)
        return;
    ShowTotals();
    m_table.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Every row shown anew: the rows under each index have changed.
    m_table.SetItemCountEx(static_cast<int>(m_model.RowCount()), 0);
}

void CProcessesWindow::ShowTotals() {
    const ProcessRow& totals = m_model.Totals();
    const auto& machine = m_model.Machine();
    std::string text = std::to_string(totals.processes) + " processes";
    if (totals.unread > 0)
        text += " (" + std::to_string(totals.unread) + " not read)";
    text += ": RSS " + FormatCell(totals.memory.rss, CellFormat::Kilobytes) + " KB, PSS " +
            FormatCell(totals.memory.pss, CellFormat::Kilobytes) + " KB, USS " +
            FormatCell(totals.memory.uss, CellFormat::Kilobytes) + " KB, swap " +
            FormatCell(totals.memory.swap, CellFormat::Kilobytes) + " KB";
    if (machine.memory)
        text += "   |   MemTotal " + FormatCell(machine.memory->Total, CellFormat::Kilobytes) +
                " KB, MemAvailable " +
                FormatCell(machine.memory->Available, CellFormat::Kilobytes) + " KB";
    if (!machine.listed && totals.processes == 0)
        text = "No processes read yet.";
    m_totals.SetWindowText(text.c_str());
}

void CProcessesWindow::OnFilterChange() {
    std::string text(static_cast<std::size_t>(m_filter.GetWindowTextLength()) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        m_filter.GetWindowText(text.data(), static_cast<int>(text.size()))));
    m_model.SetFilterText(text);
    m_table.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_table.SetItemCountEx(static_cast<int>(m_model.RowCount()), 0);
}

void CProcessesWindow::OnGetDispInfo(NMHDR* header, LRESULT* result) {
    *result = 0;
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
    LVITEMA& item = info->item;
    if (!(item.mask & LVIF_TEXT) || item.iItem < 0 ||
        static_cast<std::size_t>(item.iItem) >= m_model.RowCount() || item.iSubItem < 0 ||
        static_cast<std::size_t>(item.iSubItem) >= m_model.Columns().size()) {
        return;
    }
    // Names as one line, their control characters and stray bytes written out.
    m_cellText = PrintableName(m_model.CellText(static_cast<std::size_t>(item.iItem),
                                                static_cast<std::size_t>(item.iSubItem)));
    if (item.pszText != nullptr && item.cchTextMax > 0) {
        const std::size_t copied =
            std::min(m_cellText.size(), static_cast<std::size_t>(item.cchTextMax - 1));
        std::memcpy(item.pszText, m_cellText.data(), copied);
        item.pszText[copied] = '\0';
    }
}

void CProcessesWindow::OnColumnClick(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto* list = reinterpret_cast<NMLISTVIEW*>(header);
    if (list->iSubItem < 0)
        return;
    m_model.SortByHeader(static_cast<std::size_t>(list->iSubItem));
    ShowSortArrow();
    m_table.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_table.SetItemCountEx(static_cast<int>(m_model.RowCount()), 0);
}

void CProcessesWindow::OnItemChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto* list = reinterpret_cast<NMLISTVIEW*>(header);
    const bool selected = (list->uChanged & LVIF_STATE) && (list->uNewState & LVIS_SELECTED) &&
                          !(list->uOldState & LVIS_SELECTED);
    if (!selected || list->iItem < 0 || static_cast<std::size_t>(list->iItem) >= m_model.RowCount())
        return;
    const ProcessSizes* process = m_model.Row(static_cast<std::size_t>(list->iItem)).process;
    if (process != nullptr)
        m_document.ShowProcessOfId(process->processId);
}
