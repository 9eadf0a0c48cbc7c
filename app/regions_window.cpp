/*
 * Shows a process's regions in a window that follows the document's process, address window and
 * comparison. OnUpdate or Open leads to Read, which starts a background job; OnRegionsRead then
 * moves the result into m_model, and ShowModel redraws the strip, note, totals and rows from it.
 * The rows come straight from m_model or, when grouped, from m_groups, which is built from m_model
 * and must be rebuilt after each change to it. Column numbers come in two kinds, a place in the
 * list and an index in the model, and ShownColumns() maps the first to the second.
 */
#include "app/regions_window.h"

#include "app/refusal_text.h"
#include "app/region_columns_dialog.h"
#include "inventory/address_windows.h"
#include "inventory/region_export.h"
#include "platform/files/atomic_file.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/file_dialog.h"
#include "res/resource_ids.h"

#include <algorithm>
#include <cstring>

namespace {

// Posted by the worker that reads the regions, once it is done.
constexpr UINT WM_REGIONS_PROGRESS = WM_APP + 0x140;
// OnRegionsRead handles this one; the progress message has no entry in the map below, as the
// worker reports no progress.
constexpr UINT WM_REGIONS_READ = WM_APP + 0x141;

// The table's columns' widths in pixels, by the standard columns.
constexpr int kColumnWidths[] = {140, 140, 80, 55, 85, 95, 75, 120, 80, 115, 85, 300, 200};

// The totals' columns: the kind, the number of regions, then the sums.
constexpr std::size_t kTotalsColumns[] = {CRegionTable::kSize,     CRegionTable::kResident,
                                          CRegionTable::kPss,      CRegionTable::kPrivateDirty,
                                          CRegionTable::kSwap,     CRegionTable::kHugePages,
                                          CRegionTable::kLocked,   CRegionTable::kActive,
                                          CRegionTable::kInactive, CRegionTable::kUnevictable};

// The width of a column: its own, or one for texts and sizes that have none.
int WidthOf(std::size_t column) {
    // There are 13 widths, so column 12 gets 200 and column 13, the first past them, gets 95.
    return column < std::size(kColumnWidths) ? kColumnWidths[column] : 95;
}

// The length test comes first because the subtraction would wrap for a text shorter than the
// ending. Case counts: ".JSON" does not match ".json".
bool EndsWith(const std::string& text, const char* ending) {
    const std::size_t length = std::strlen(ending);
    return text.size() >= length && text.compare(text.size() - length, length, ending) == 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CRegionsWindow, CTableWindow)
ON_WM_LBUTTONDOWN()
ON_EN_CHANGE(IDC_REGIONS_FILTER, &CRegionsWindow::OnFilterChange)
ON_BN_CLICKED(IDC_REGIONS_CHANGED_ONLY, &CRegionsWindow::OnChangedOnly)
ON_BN_CLICKED(IDC_REGIONS_EXPORT, &CRegionsWindow::OnExport)
ON_BN_CLICKED(IDC_REGIONS_GROUP_BY_FILE, &CRegionsWindow::OnGroupByFile)
ON_BN_CLICKED(IDC_REGIONS_COLUMNS, &CRegionsWindow::OnColumns)
ON_NOTIFY(NM_DBLCLK, IDC_REGIONS_TABLE, &CRegionsWindow::OnDblClkTable)
ON_NOTIFY(LVN_GETINFOTIPA, IDC_REGIONS_TABLE, &CRegionsWindow::OnGetInfoTip)
ON_MESSAGE(WM_REGIONS_READ, &CRegionsWindow::OnRegionsRead)
END_MESSAGE_MAP()

CRegionsWindow::CRegionsWindow(CShownProcess& document)
    : CTableWindow(IDD_REGIONS, IDC_REGIONS_TABLE), m_document(document) {
    // Updates can arrive from here on, before the window exists, which is why the methods they
    // reach test m_hWnd.
    m_document.AddView(this);
    m_model.SetComparison(m_document.SharedComparison());
    // The flag and the comparison are looked up whenever the filter runs, so a change to either
    // shows only after the model filters again. With no comparison the filter lets each region
    // through.
    m_model.AddFilter([this](const Region& region, std::size_t) {
        return !m_changedOnly || m_model.Comparison() == nullptr || !ChangeOf(region).empty();
    });
}

std::string CRegionsWindow::ChangeOf(const Region& region) const {
    return m_model.ChangeOf(region);
}

// The hints are bits and several may be set at once. When a read starts, the strip's base is not
// set here, since ShowModel sets it along with the new regions.
void CRegionsWindow::OnUpdate(CShownProcessView* sender, UINT hint) {
    if (hint & SHOWN_COMPARISON) {
        // The rows are filtered again with the changes now known, or gone.
        m_model.SetComparison(m_document.SharedComparison());
        ShowModel();
    }
    // A closed window reads nothing: sizes cost the target a walk of its page tables.
    if (m_hWnd == nullptr || !IsWindowVisible())
        return;
    // A comparison begun reads the rows again, to be of the same moment as the changes.
    if ((hint & (SHOWN_PROCESS | SHOWN_LIST | SHOWN_ENDED)) ||
        ((hint & SHOWN_COMPARISON) && m_document.IsComparing()))
        Read();
    else if (hint & SHOWN_WINDOW)
        m_strip.SetWindowBase(m_document.Window(), m_document.IsWhole());
    // A page selected from this window's own rows comes back with this as the sender; following it
    // would select the row a second time.
    if ((hint & SHOWN_PAGE) && sender != this && m_document.Page())
        SelectAddress(m_document.Window() + *m_document.Page());
}

void CRegionsWindow::SetChangedOnly(bool changedOnly) {
    m_changedOnly = changedOnly;
    if (m_hWnd != nullptr)
        CheckDlgButton(IDC_REGIONS_CHANGED_ONLY, changedOnly ? BST_CHECKED : BST_UNCHECKED);
    // The text is set to itself so that the model filters its rows again with the new flag.
    m_model.SetFilterText(m_model.FilterText());
    ShowModel();
}

void CRegionsWindow::OnChangedOnly() {
    SetChangedOnly(IsDlgButtonChecked(IDC_REGIONS_CHANGED_ONLY) == BST_CHECKED);
}

void CRegionsWindow::SetGroupByFile(bool byFile) {
    m_byFile = byFile;
    if (m_hWnd != nullptr)
        CheckDlgButton(IDC_REGIONS_GROUP_BY_FILE, byFile ? BST_CHECKED : BST_UNCHECKED);
    ShowRows();
}

void CRegionsWindow::OnGroupByFile() {
    SetGroupByFile(IsDlgButtonChecked(IDC_REGIONS_GROUP_BY_FILE) == BST_CHECKED);
}

void CRegionsWindow::SetShownColumns(std::vector<std::size_t> columns) {
    m_model.SetShownColumns(std::move(columns));
    // The columns are remade before the rows are shown, because TableCellText maps list places
    // through the model's new choice.
    MakeColumns();
    ShowRows();
}

void CRegionsWindow::OnColumns() {
    CRegionColumnsDialog chooser(m_model, this);
    if (chooser.DoModal() == IDOK)
        SetShownColumns(chooser.Chosen());
}

void CRegionsWindow::OnDblClkTable(NMHDR*, LRESULT* result) {
    *result = 0;
    // The focused row is used, as it is the one the double click landed on.
    const int item = m_table.GetNextItem(-1, LVNI_FOCUSED);
    if (!m_byFile || item < 0 || static_cast<std::size_t>(item) >= m_groups.RowCount())
        return;
    // The file's row, or one of its mappings': the file is folded or unfolded, and stays
    // the row selected.
    const std::size_t group = m_groups.GroupOf(static_cast<std::size_t>(item));
    // TableRowOf is empty for a file's own row, so the walk up stops there. With a file at row 4
    // and its mappings at 5 to 7, a double click on 6 steps back to 4 and toggles that.
    std::size_t fileRow = static_cast<std::size_t>(item);
    while (fileRow > 0 && m_groups.TableRowOf(fileRow))
        --fileRow;
    m_groups.Toggle(fileRow);
    // Folding changes the number of rows, so the list must have the new count before a row is
    // selected in it. The group was noted before the toggle and finds the file's row again
    // afterwards.
    m_table.SetItemCountEx(static_cast<int>(m_groups.RowCount()), 0);
    for (std::size_t row = 0; row < m_groups.RowCount(); ++row) {
        if (m_groups.GroupOf(row) == group && !m_groups.TableRowOf(row)) {
            // Changing the item state notifies the window at once; the flag makes
            // OnTableRowSelected ignore it, so the map stays where it is.
            m_selecting = true;
            m_table.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
            m_table.SetItemState(static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED,
                                 LVIS_SELECTED | LVIS_FOCUSED);
            m_selecting = false;
            break;
        }
    }
}

void CRegionsWindow::OnGetInfoTip(NMHDR* header, LRESULT* result) {
    *result = 0;
    auto* tip = reinterpret_cast<NMLVGETINFOTIPA*>(header);
    // The row, column and buffer come from the control and are checked before use: the casts to
    // unsigned would turn a negative index into a huge one.
    if (tip->iItem < 0 || static_cast<std::size_t>(tip->iItem) >= ShownRowCount() ||
        tip->iSubItem < 0 ||
        static_cast<std::size_t>(tip->iSubItem) >= m_model.ShownColumns().size() ||
        tip->pszText == nullptr || tip->cchTextMax <= 0)
        return;
    const std::size_t column = m_model.ShownColumns()[static_cast<std::size_t>(tip->iSubItem)];
    if (column != CRegionTable::kVmFlags)
        return;
    // The kernel's two letters of each flag, in words.
    const std::string words =
        VmFlagWords(ShownCellText(static_cast<std::size_t>(tip->iItem), column));
    // One byte is kept for the terminator: a buffer of 80 takes at most 79 bytes of text, and
    // longer text is cut.
    const std::size_t copied =
        std::min(words.size(), static_cast<std::size_t>(tip->cchTextMax - 1));
    std::memcpy(tip->pszText, words.data(), copied);
    tip->pszText[copied] = '\0';
}

std::size_t CRegionsWindow::ShownRowCount() const {
    return m_byFile ? m_groups.RowCount() : m_model.RowCount();
}

// Takes the model's column index, not a place in the list; TableCellText converts a place first.
std::string CRegionsWindow::ShownCellText(std::size_t row, std::size_t column) const {
    return m_byFile ? m_groups.CellText(row, column) : m_model.CellText(row, column);
}

ULONGLONG CRegionsWindow::RowAddress(std::size_t row) const {
    if (!m_byFile)
        return m_model.RowRegion(row).start;
    if (const std::optional<std::size_t> tableRow = m_groups.TableRowOf(row))
        return m_model.RowRegion(*tableRow).start;
    // A file's row has no mapping of its own, so the group's first address stands for it.
    return m_groups.Groups()[m_groups.GroupOf(row)].firstAddress;
}

void CRegionsWindow::ShowRows() {
    // Grouping comes before the window test, so ShownRowCount and ExportTo find current groups
    // even when no window has been made.
    if (m_byFile)
        m_groups.Build(m_model);
    if (m_hWnd == nullptr)
        return;
    ShowTableRows();
}

void CRegionsWindow::MakeColumns() {
    if (m_hWnd == nullptr)
        return;
    // Another choice: every column made anew, in its order.
    while (m_table.DeleteColumn(0)) {
    }
    // AddTableColumns starts from this count; left at its old value, it would skip columns just
    // deleted.
    m_tableColumns = 0;
    AddTableColumns();
    ShowSortArrow();
}

CRegionsWindow::~CRegionsWindow() {
    // The document must not go on notifying a view that is gone.
    m_document.RemoveView(this);
}

void CRegionsWindow::DoDataExchange(CDataExchange* pDX) {
    CTableWindow::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_REGIONS_TOTALS, m_totals);
    DDX_Control(pDX, IDC_REGIONS_STRIP, m_strip);
    DDX_Control(pDX, IDC_REGIONS_FILTER, m_filter);
    DDX_Control(pDX, IDC_REGIONS_NOTE, m_note);
}

BOOL CRegionsWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    const auto& columns = m_model.Columns();
    m_totals.InsertColumn(0, "Kind", LVCFMT_LEFT, 90);
    m_totals.InsertColumn(1, "Regions", LVCFMT_RIGHT, 60);
    for (std::size_t i = 0; i < std::size(kTotalsColumns); ++i) {
        const RegionColumn& column = columns[kTotalsColumns[i]];
        m_totals.InsertColumn(static_cast<int>(i + 2),
                              ColumnHeading(column.title, column.format).c_str(), LVCFMT_RIGHT,
                              WidthOf(kTotalsColumns[i]));
    }
    // The <= makes one row more than there are kinds; FillTotals runs over the same range and
    // relies on these rows being there.
    for (int row = 0; row <= kRegionKindCount; ++row) {
        m_totals.InsertItem(row, TotalsLabel(static_cast<std::size_t>(row)));
    }
    for (int c = 0; c < static_cast<int>(std::size(kTotalsColumns)) + 2; ++c)
        m_totals.FitColumnToHeading(c);
    AddTableColumns();
    ShowSortArrow();
    m_strip.SetRegions(&m_model.Regions(), m_document.Window(), m_document.IsWhole());
    // The rows take what the window gains; the rest keep their height and widen with it, and
    // the buttons stay in the corner.
    KeepPlaces({{IDC_REGIONS_TOTALS, Anchor::Wider},
                {IDC_REGIONS_STRIP, Anchor::Wider},
                {IDC_REGIONS_NOTE, Anchor::Wider},
                {IDC_REGIONS_TABLE, Anchor::WiderAndTaller},
                {IDC_REGIONS_EXPORT, Anchor::RightAndBottom},
                {IDC_REGIONS_COLUMNS, Anchor::RightAndBottom}});
    // The model may already hold a comparison, filter or column choice set before the window was
    // made; this puts its state on the controls.
    ShowModel();
    return TRUE;
}

SIZE CRegionsWindow::WholeSize() {
    CRect window;
    GetWindowRect(&window);
    CRect table;
    m_table.GetClientRect(&table);
    int columns = 0;
    for (std::size_t c = 0; c < m_model.Columns().size(); ++c)
        columns += m_table.GetColumnWidth(static_cast<int>(c));
    // Room for the table's scroll bar besides its columns.
    const int needed = columns + GetSystemMetrics(SM_CXVSCROLL) - table.Width();
    // The window only ever grows: columns of 1400, a scroll bar of 17 and a table 1000 wide add
    // 417, while a negative need adds nothing.
    return SIZE{window.Width() + std::max(needed, 0), window.Height()};
}

void CRegionsWindow::OnCancel() {
    // Escape and the close box hide the window; it is made again only with the program.
    ShowWindow(SW_HIDE);
}

// Reads each time it is called, since OnUpdate starts no read while the window is hidden and the
// rows may be out of date.
void CRegionsWindow::Open() {
    ShowWindow(SW_SHOW);
    Read();
}

void CRegionsWindow::Read() {
    // One job runs at a time. However many requests come during it, they leave a single flag, and
    // the process on show when the job ends is the one read next.
    if (m_job.Pending()) {
        m_readAgain = true;
        return;
    }
    StartReading();
}

void CRegionsWindow::StartReading() {
    // Cleared before the job starts; if it stayed set, OnRegionsRead would discard each result and
    // read again without end.
    m_readAgain = false;
    auto reading = std::make_shared<Reading>();
    reading->processId = m_document.ProcessId();
    // With no process there is nothing to wait for: the regions and the export heading are emptied
    // at once, without a job.
    if (reading->processId == 0) {
        m_model.SetRegions({});
        m_shown = RegionOwner{};
        ShowModel();
        return;
    }
    m_note.SetWindowText("Reading the regions...");
    // smaps makes the kernel walk the process's page tables under its memory lock, which
    // a process in the middle of changing its mappings holds: never on the window's thread.
    const BOOL started = m_job.Start(
        m_hWnd, WM_REGIONS_PROGRESS, WM_REGIONS_READ,
        [](Reading& read, CJobContext&) {
            // The worker has its own process table and writes only to the Reading, sharing no
            // model or control with the window's thread. RefreshOne is asked for one process, so
            // row 0 is the row used throughout.
            CProcessTable table;
            table.RefreshOne(read.processId);
            PROCESS_ACCESS_PROBLEM lists;
            read.code = ReadRegionsWithLists(table, 0, &read.list, &read.note, &lists);
            read.listsNote = ListsNoteOf(lists);
            // Why, found here: it reads the process's status, off the window's thread.
            if (read.code != 0)
                read.note = AsSentence(RefusedRowText(table, 0, read.code,
                                                      "the mappings of process " +
                                                          std::to_string(read.processId) + " " +
                                                          RegionsFailureReason(read.code)));
            if (table.GetModuleCount(0) > 0)
                read.executable = table.GetModulePath(0, 0);
        },
        reading);
    // The model is untouched here, so the rows of the last read stay under this note.
    if (!started)
        m_note.SetWindowText("The regions cannot be read now.");
}

bool CRegionsWindow::IsLoading() const {
    // Between a job's end and the start of the one waiting, the flag alone still says that a read
    // is due.
    return m_job.Pending() || m_readAgain;
}

LRESULT CRegionsWindow::OnRegionsRead(WPARAM, LPARAM) {
    const std::shared_ptr<Reading> taken = m_job.Take();
    // Another read was asked for meanwhile, perhaps of another process, so the result just taken
    // is dropped unshown.
    if (m_readAgain) {
        StartReading();
        return 0;
    }
    if (!taken)
        return 0;
    Reading& reading = *taken;
    // A failed read comes this way too: its note says why, and whatever list it left replaces the
    // old rows.
    m_model.SetRegions(std::move(reading.list), std::move(reading.note),
                       std::move(reading.listsNote));
    // Set together with the regions, so an export is headed by the process whose rows are shown
    // even if the document has since moved to another.
    m_shown = RegionOwner{reading.processId, reading.executable};
    ShowModel();
    return 0;
}

void CRegionsWindow::AddTableColumns() {
    // Columns shown are only ever added after the others (a core's In Core), so those in the
    // list keep their places.
    const auto& columns = m_model.Columns();
    const auto& shown = m_model.ShownColumns();
    // Here i is the place in the list and c the model's index. Starting at m_tableColumns makes
    // repeated calls harmless: with nothing new, the loop does not run.
    for (std::size_t i = m_tableColumns; i < shown.size(); ++i) {
        const std::size_t c = shown[i];
        InsertTableColumn(static_cast<int>(i), columns[c].title, columns[c].format, WidthOf(c));
    }
    m_tableColumns = shown.size();
}

// Called after any change to the model's contents. Columns are added first, so that a column which
// came with the new regions exists before its cells are drawn.
void CRegionsWindow::ShowModel() {
    if (m_hWnd == nullptr) {
        return;
    }
    AddTableColumns();
    m_strip.SetRegions(&m_model.Regions(), m_document.Window(), m_document.IsWhole());
    const std::string& sizes = m_model.SizesNote();
    const std::string& lists = m_model.ListsNote();
    // The space goes in only between two notes; if either is empty, the other stands alone, and
    // two empty ones clear the "Reading" text.
    m_note.SetWindowText(
        (sizes.empty() || lists.empty() ? sizes + lists : sizes + " " + lists).c_str());
    FillTotals();
    ShowRows();
}

void CRegionsWindow::FillTotals() {
    const auto& columns = m_model.Columns();
    for (std::size_t row = 0; row <= kRegionKindCount; ++row) {
        const int item = static_cast<int>(row);
        m_totals.SetItemText(item, 1, std::to_string(m_model.Totals()[row].regions).c_str());
        for (std::size_t i = 0; i < std::size(kTotalsColumns); ++i) {
            const std::size_t c = kTotalsColumns[i];
            // Places 0 and 1 hold the kind and the count, so the sum numbered i sits at i + 2, as
            // OnInitDialog inserted it.
            m_totals.SetItemText(item, static_cast<int>(i + 2),
                                 FormatCell(m_model.TotalsCell(row, c), columns[c].format).c_str());
        }
    }
}

void CRegionsWindow::SelectAddress(ULONGLONG address) {
    // With no row showing the address, for instance when the filter hides its mapping, the
    // selection is left as it was.
    const std::optional<std::size_t> row =
        m_byFile ? m_groups.RowOfAddress(address) : m_model.RowOfAddress(address);
    if (!row) {
        return;
    }
    m_selecting = true;
    const int item = static_cast<int>(*row);
    // Item -1 means every row, so the old selection is cleared before the new row is selected.
    m_table.SetItemState(-1, 0, LVIS_SELECTED);
    m_table.SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_table.EnsureVisible(item, FALSE);
    m_selecting = false;
}

void CRegionsWindow::OnLButtonDown(UINT, CPoint point) {
    // The strip is transparent to the mouse, as the map is: its clicks land here.
    CRect strip;
    // The strip's rectangle goes through screen coordinates into this window's, where the click is
    // given. With the strip at (10, 60), a click at (110, 65) becomes (100, 5) inside it.
    m_strip.GetClientRect(&strip);
    m_strip.ClientToScreen(&strip);
    ScreenToClient(&strip);
    if (PtInRect(&strip, point)) {
        const POINT inside{point.x - strip.left, point.y - strip.top};
        if (const std::optional<ULONGLONG> address = m_strip.AddressAt(inside)) {
            m_document.ShowWindowOf(*address);
        }
    }
    // Run for clicks on the strip and elsewhere alike, so the usual handling of the button still
    // takes place.
    Default();
}

void CRegionsWindow::OnFilterChange() {
    m_model.SetFilterText(WindowTextOf(m_filter));
    // Only the rows are redrawn; the strip, note and totals are left alone while the person types.
    ShowRows();
}

std::size_t CRegionsWindow::TableRowCount() const {
    return ShownRowCount();
}

std::size_t CRegionsWindow::TableColumnCount() const {
    return m_model.ShownColumns().size();
}

std::string CRegionsWindow::TableCellText(std::size_t row, std::size_t column) const {
    return ShownCellText(row, m_model.ShownColumns()[column]);
}

void CRegionsWindow::ShowSortArrow() {
    // The header shows the chosen columns only: the arrow goes on the sorted one's place there.
    const auto& shown = m_model.ShownColumns();
    // The sorted column may not be among those shown; -1 then stands for no arrow. The rows stay
    // sorted by it all the same.
    const auto at = std::find(shown.begin(), shown.end(), m_model.SortColumn());
    m_table.SetSortArrow(at == shown.end() ? -1 : static_cast<int>(at - shown.begin()),
                         m_model.SortAscending());
}

void CRegionsWindow::OnTableHeadingClick(std::size_t column) {
    // The heading's number is a place in the list, while the model sorts by its own index.
    // ShowRows comes after the sort because groups are built from the model's rows.
    m_model.SortByHeader(m_model.ShownColumns()[column]);
    ShowSortArrow();
    ShowRows();
}

void CRegionsWindow::OnTableRowSelected(std::size_t row) {
    // Selection set by the program, not the person, moves nothing in the map.
    if (m_selecting)
        return;
    // When not grouped, list rows and model rows are the same; when grouped, a file's row gives no
    // model row and takes the address branch. Both branches pass this as the sender, which
    // OnUpdate uses to ignore the echo.
    const std::optional<std::size_t> tableRow =
        m_byFile ? m_groups.TableRowOf(row) : std::optional<std::size_t>(row);
    if (tableRow) {
        const Region& region = m_model.RowRegion(*tableRow);
        m_document.ShowRegion(region.start, region.end, this);
    } else {
        m_document.ShowAddress(RowAddress(row), this);
    }
}

BOOL CRegionsWindow::ExportTo(const std::string& path) {
    // The name alone picks the format, so any ending but ".json" gives CSV, whatever type was
    // picked in the file dialog.
    const RegionFormat format = EndsWith(path, ".json") ? RegionFormat::Json : RegionFormat::Csv;
    std::string why;
    // Written from what is already in memory, with no new read. m_groups is used only while
    // grouping is on, as ShowRows keeps it current only then.
    const std::string text = m_byFile ? FormatFileGroups(m_groups.Groups(), m_shown, format)
                                      : FormatRegions(m_model, m_shown, format);
    if (WriteFileAtomically(path, text, &why)) {
        return TRUE;
    }
    const std::string message = "The regions cannot be written to " + path + ": " + why + ".";
    MessageBox(message.c_str(), nullptr, MB_OK);
    return FALSE;
}

void CRegionsWindow::OnExport() {
    CFileDialog chooser(FALSE, "csv", "regions.csv", OFN_OVERWRITEPROMPT,
                        "CSV files (*.csv)|*.csv|JSON files (*.json)|*.json||", this);
    chooser.SetTitle("Export Regions");
    // The result can be ignored, since ExportTo has already shown a message on failure.
    if (chooser.DoModal() == IDOK)
        ExportTo(chooser.GetPathName().GetString());
}
