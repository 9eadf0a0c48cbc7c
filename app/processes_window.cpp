/*
 * Runs the window's cycle of reading, keeping and showing process sizes. A worker job fills a
 * MachineSizes and reports by window messages; OnRead then moves the result into m_model on the
 * window's thread. Grouping, filter and sort change the model first and redraw from it without a
 * new reading. m_awaitingRead lasts from the start of a job until its end message is handled, and
 * m_readAgain keeps a request that came meanwhile.
 */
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

// The message map tells progress from the end by these numbers, so they must differ; WM_APP keeps
// them clear of the system's and the controls' messages.
constexpr UINT WM_PROCESSES_PROGRESS = WM_APP + 0x160;
constexpr UINT WM_PROCESSES_READ = WM_APP + 0x161;
// The bar's range is fixed, whatever the number of processes; OnReadProgress scales to it.
constexpr int kProgressSteps = 1000;

// Text columns are known by their key, the rest by their format. A new text column without a case
// here gets the narrow 65.
int WidthOf(const ProcessColumn& column) {
    if (column.key == "program")
        return 320;
    if (column.key == "reason")
        return 360;
    if (column.key == "user")
        return 90;
    return column.format == CellFormat::Kilobytes ? 95 : 65;
}

} // namespace

// The three grouping buttons share one handler, which looks up for itself which of them is
// checked.
BEGIN_MESSAGE_MAP(CProcessesWindow, CTableWindow)
ON_EN_CHANGE(IDC_PROCESSES_FILTER, &CProcessesWindow::OnFilterChange)
ON_BN_CLICKED(IDC_PROCESSES_BY_PROCESS, &CProcessesWindow::OnGrouping)
ON_BN_CLICKED(IDC_PROCESSES_BY_USER, &CProcessesWindow::OnGrouping)
ON_BN_CLICKED(IDC_PROCESSES_BY_PROGRAM, &CProcessesWindow::OnGrouping)
ON_BN_CLICKED(IDC_PROCESSES_REFRESH, &CProcessesWindow::OnRefresh)
ON_MESSAGE(WM_PROCESSES_PROGRESS, &CProcessesWindow::OnReadProgress)
ON_MESSAGE(WM_PROCESSES_READ, &CProcessesWindow::OnRead)
END_MESSAGE_MAP()

CProcessesWindow::CProcessesWindow(CShownProcess& document)
    : CTableWindow(IDD_PROCESSES, IDC_PROCESSES_TABLE), m_model(RefusalReason),
      m_document(document) {}

CProcessesWindow::~CProcessesWindow() = default;

void CProcessesWindow::DoDataExchange(CDataExchange* pDX) {
    CTableWindow::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROCESSES_FILTER, m_filter);
    DDX_Control(pDX, IDC_PROCESSES_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_PROCESSES_TOTALS, m_totals);
}

BOOL CProcessesWindow::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the controls; m_progress and m_totals
    // cannot be used before it.
    CDialog::OnInitDialog();
    m_accelerators =
        LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_PROCESSES_ACCELERATORS));
    m_progress.SetRange32(0, kProgressSteps);
    // The button is the first id plus the grouping's value, so the ids must follow the enum's
    // order without gaps. SetGrouping and OnGrouping count on the same. The model may already hold
    // a grouping chosen before the window existed.
    CheckRadioButton(IDC_PROCESSES_BY_PROCESS, IDC_PROCESSES_BY_PROGRAM,
                     IDC_PROCESSES_BY_PROCESS + static_cast<int>(m_model.Grouping()));
    MakeColumns();
    // The totals and the table take what the window gains; Refresh and the bar move along.
    KeepPlaces({{IDC_PROCESSES_TOTALS, Anchor::Wider},
                {IDC_PROCESSES_TABLE, Anchor::WiderAndTaller},
                {IDC_PROCESSES_REFRESH, Anchor::Right},
                {IDC_PROCESSES_PROGRESS, Anchor::Right}});
    ShowModel();
    return TRUE;
}

void CProcessesWindow::OnCancel() {
    // Escape and the close box hide the window, and a reading under way stops: nothing is
    // read while it is closed.
    m_readAgain = false;
    // The flag is cleared first because OnRead also runs for a cancelled job, and would start
    // another reading if it were still set.
    m_job.Cancel();
    ShowWindow(SW_HIDE);
}

BOOL CProcessesWindow::PreTranslateMessage(MSG* msg) {
    // The window's own shortcuts come before the dialog's handling of keys, which could otherwise
    // use them up.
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
    // A request during a reading is only noted, so several of them lead to one further reading.
    if (m_job.IsRunning()) {
        m_readAgain = true;
        return;
    }
    StartReading();
}

// Goes by the window's own flags and not by the job, which can have ended while its result still
// waits for OnRead.
bool CProcessesWindow::IsLoading() const {
    return m_awaitingRead || m_readAgain;
}

void CProcessesWindow::StartReading() {
    m_readAgain = false;
    // Each job gets a new buffer, owned jointly with the worker's lambda, so it stays alive for as
    // long as the worker may write to it.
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
        // A job that did not start sends no end message, so the flag must be taken back here or
        // IsLoading would stay true.
        m_awaitingRead = false;
        m_totals.SetWindowText("The processes cannot be read now.");
    }
}

LRESULT CProcessesWindow::OnReadProgress(WPARAM done, LPARAM total) {
    const auto all = static_cast<ULONGLONG>(total);
    // A total of 0 is skipped, as it would divide by zero. 50 of 200 gives 50 * 1000 / 200 = 250;
    // dividing first would give 0 in whole numbers.
    if (all > 0)
        m_progress.SetPos(static_cast<int>(static_cast<ULONGLONG>(done) * kProgressSteps / all));
    return 0;
}

LRESULT CProcessesWindow::OnRead(WPARAM cancelled, LPARAM) {
    // The worker has to be finished before its buffer is moved from below, or a new job is
    // started.
    m_job.Wait();
    m_awaitingRead = false;
    // A refresh was asked for after this reading began, so its result is dropped unseen and a new
    // reading starts.
    if (m_readAgain) {
        StartReading();
        return 0;
    }
    m_progress.SetPos(cancelled ? 0 : kProgressSteps);
    if (cancelled) {
        // Puts back the line that StartReading replaced; the model still holds what it had before.
        ShowTotals();
        return 0;
    }
    // The row chosen stays chosen when its process is still listed.
    const int selected = m_table.GetNextItem(-1, LVNI_SELECTED);
    const ProcessSizes* was =
        selected >= 0 && static_cast<std::size_t>(selected) < m_model.RowCount()
            ? m_model.Row(static_cast<std::size_t>(selected)).process
            : nullptr;
    // The id is copied before SetMachine replaces the data that "was" points into. Row numbers
    // cannot be used instead, as they may change. 0 means that no single process was chosen.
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

// Also works before the window exists: the model takes the grouping, and OnInitDialog makes the
// button and columns match it later.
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
    // Passing over the current grouping spares rebuilding the columns when the chosen button is
    // clicked again.
    for (const ProcessGrouping grouping :
         {ProcessGrouping::Process, ProcessGrouping::User, ProcessGrouping::Program}) {
        if (IsDlgButtonChecked(IDC_PROCESSES_BY_PROCESS + static_cast<int>(grouping)) ==
                BST_CHECKED &&
            grouping != m_model.Grouping())
            SetGrouping(grouping);
    }
}

void CProcessesWindow::MakeColumns() {
    // The list is emptied first so that it has no rows to draw while its columns are exchanged, as
    // the model has already moved on to the new ones.
    m_table.SetItemCountEx(0, 0);
    // Counts the columns in the control, not those of the model, which may differ by now. Going
    // from the last keeps the other indexes valid: 3 columns go as 2, 1, 0.
    while (m_columnCount > 0)
        m_table.DeleteColumn(--m_columnCount);
    const auto& columns = m_model.Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        InsertTableColumn(static_cast<int>(c), columns[c].title, columns[c].format,
                          WidthOf(columns[c]));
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
    ShowTableRows();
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
    // Replaces the sums built above, which before a first reading would be a row of zeros.
    if (!machine.listed && totals.processes == 0)
        text = "No processes read yet.";
    m_totals.SetWindowText(text.c_str());
}

void CProcessesWindow::OnFilterChange() {
    m_model.SetFilterText(WindowTextOf(m_filter));
    ShowTableRows();
}

std::size_t CProcessesWindow::TableRowCount() const {
    return m_model.RowCount();
}

std::size_t CProcessesWindow::TableColumnCount() const {
    return m_model.Columns().size();
}

std::string CProcessesWindow::TableCellText(std::size_t row, std::size_t column) const {
    return PrintableName(m_model.CellText(row, column));
}

void CProcessesWindow::OnTableHeadingClick(std::size_t column) {
    m_model.SortByHeader(column);
    ShowSortArrow();
    ShowTableRows();
}

void CProcessesWindow::OnTableRowSelected(std::size_t row) {
    // A row that sums a user or a program has no single process to show.
    const ProcessSizes* process = m_model.Row(row).process;
    if (process != nullptr)
        m_document.ShowProcessOfId(process->processId);
}
