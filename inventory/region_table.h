// The region table: the regions of one process as rows of columns, with totals by kind,
// sorted by any column and filtered by a text. The Regions window, the command line and
// export all show this one model.
#pragma once

#include "inventory/region_list.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class CProcessTable;
struct SnapshotComparison;

// A cell: empty (a size that could not be read), a number, or a text.
using RegionCell = std::variant<std::monostate, ULONGLONG, std::string>;

// How a column's cells read: addresses in full hexadecimal, sizes in KB with digit
// grouping, other numbers in plain decimal, texts as they are.
enum class CellFormat { Address, Kilobytes, Number, Text };

// Whether cells of the format are numbers, aligned to the right.
inline bool IsNumeric(CellFormat format) {
    return format == CellFormat::Kilobytes || format == CellFormat::Number;
}
// Bytes as the tables show them in kilobytes: rounded up, so that a part of a page counts.
inline ULONGLONG KilobytesOf(ULONGLONG bytes) {
    return bytes / 1024 + (bytes % 1024 != 0);
}

struct RegionColumn {
    std::string title; // "Resident"
    std::string key;   // "rss_kb": the column's name in CSV and JSON
    CellFormat format = CellFormat::Text;
    // The cell of a region, given with its index in the list.
    std::function<RegionCell(const Region&, std::size_t)> cell;
    // Among the columns shown until others are chosen.
    bool shownByDefault = true;
};

// The sums of one kind's regions, or of all of them. The sizes sum the regions whose sizes
// are known.
struct RegionTotals {
    std::size_t regions = 0;
    ULONGLONG size = 0;
    RegionSizes sizes;
    PAGE_LIST_SIZES lists; // of the regions whose lists are known
};

class CRegionTable {
public:
    // The columns every table has, in order.
    enum Column {
        kAddress,
        kEnd,
        kSize,
        kAccess,
        kKind,
        kResident,
        kPss,
        kPrivateDirty,
        kSwap,
        kHugePages,
        kLocked,
        kName,
        kChange, // what changed of the region in the comparison on show; "" without one
        // The rest of what pmap -X shows, shown when chosen.
        kOffset,
        kDevice,
        kInode,
        kSharedClean,
        kSharedDirty,
        kPrivateClean,
        kAnonymous,
        kReferenced,
        kSwapPss,
        kThpEligible,
        kVmFlags,
        kInCore, // a core's region: how much of it the core file holds; shown for cores
        // The bytes of its pages on each of the kernel's lists, where the frames can be read.
        kActive,
        kInactive,
        kUnevictable,
        kStandardColumns
    };

    CRegionTable();
    // Its Change column reads the table it belongs to.
    CRegionTable(const CRegionTable&) = delete;
    CRegionTable& operator=(const CRegionTable&) = delete;

    // Takes the regions of the table's row with their sizes and lists: the codes of
    // CProcessTable::ListRegionsWithSizes, the table left empty on failure. Why the lists are
    // missing is kept as ListsProblem(), for a caller to say in words by SetListsNote.
    LONG Load(const CProcessTable& table, LONG process);
    // Takes these regions; note says why their sizes are missing ("" when they are not),
    // listsNote why the bytes on the kernel's lists are.
    void SetRegions(RegionList list, std::string note = {}, std::string listsNote = {});

    const RegionList& Regions() const { return m_list; }
    // Why sizes are missing, as a sentence for a person; "" when every size was read.
    const std::string& SizesNote() const { return m_note; }
    // Why the Active, Inactive and Unevictable columns are empty, as a sentence; "" when they
    // are not.
    const std::string& ListsNote() const { return m_listsNote; }
    void SetListsNote(std::string note) { m_listsNote = std::move(note); }
    const PROCESS_ACCESS_PROBLEM& ListsProblem() const { return m_listsProblem; }

    // The comparison with a snapshot that the Change column says the changes of (null: none).
    // The view is made anew, for the filters that look at the changes.
    void SetComparison(std::shared_ptr<const SnapshotComparison> comparison);
    const SnapshotComparison* Comparison() const { return m_comparison.get(); }
    // The words of what changed of the region in the comparison, "" when nothing did or
    // there is no comparison.
    std::string ChangeOf(const Region& region) const;

    // More columns (after the standard ones) and more conditions a row must meet; the view
    // is made anew with them.
    std::size_t AddColumn(RegionColumn column);
    void AddFilter(std::function<bool(const Region&, std::size_t)> keep);
    const std::vector<RegionColumn>& Columns() const { return m_columns; }
    // The columns shown, in order, as indexes into Columns(): those shown by default until
    // others are chosen. Indexes beyond the columns are left out.
    const std::vector<std::size_t>& ShownColumns() const { return m_shown; }
    void SetShownColumns(std::vector<std::size_t> columns);
    // The column with that key ("rss_kb"), or nothing.
    std::optional<std::size_t> ColumnNamed(std::string_view key) const;

    // Keeps the rows whose name, kind or access contains the text, ignoring case ("" keeps
    // every row).
    void SetFilterText(std::string text);
    const std::string& FilterText() const { return m_filter; }

    // Sorts the rows by the column, rising or falling; rows that tie keep address order.
    void Sort(std::size_t column, bool ascending);
    // A click on a column's header: by that column, rising; again, the other way.
    void SortByHeader(std::size_t column);
    std::size_t SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

    // The rows on show, after filter and sort.
    std::size_t RowCount() const { return m_order.size(); }
    std::size_t RegionIndex(std::size_t row) const { return m_order[row]; }
    const Region& RowRegion(std::size_t row) const { return m_list.regions[m_order[row]]; }
    RegionCell Cell(std::size_t row, std::size_t column) const;
    // The cell as the table shows it: "0x00007f3a12340000", "1,024", "r-xp", "" when empty;
    // texts as one line, their control characters written out (PrintableName).
    std::string CellText(std::size_t row, std::size_t column) const;
    // The row on show of the region that holds the address, or nothing (a gap, or a row that
    // the filter hides).
    std::optional<std::size_t> RowOfAddress(ULONGLONG address) const;

    // The totals of each kind (by RegionKind) and, last, of every region, whatever the
    // filter shows.
    const std::array<RegionTotals, kRegionKindCount + 1>& Totals() const { return m_totals; }
    // Whether any region has its sizes, its lists.
    bool AnySized() const { return m_anySized; }
    bool AnyListed() const { return m_anyListed; }
    // A totals row (by RegionKind, then the Total) in the table's own columns: its label in
    // Kind, its sums in Size and in the size columns (empty while no size is known), nothing
    // in the others.
    RegionCell TotalsCell(std::size_t index, std::size_t column) const;

private:
    void Rebuild(); // the totals, then the view
    void MakeView();

    RegionList m_list;
    std::string m_note;
    std::string m_listsNote;
    PROCESS_ACCESS_PROBLEM m_listsProblem;
    std::shared_ptr<const SnapshotComparison> m_comparison;
    std::vector<RegionColumn> m_columns;
    std::vector<std::size_t> m_shown;
    std::vector<std::function<bool(const Region&, std::size_t)>> m_filters;
    std::string m_filter;
    std::size_t m_sortColumn = kAddress;
    bool m_ascending = true;
    std::vector<std::size_t> m_order;
    std::array<RegionTotals, kRegionKindCount + 1> m_totals{};
    bool m_anySized = false;
    bool m_anyListed = false;
};

// The kernel's two-letter VmFlags ("rd wr mr") in words, one flag a line: "rd: readable".
std::string VmFlagWords(std::string_view flags);

// "Image", ..., "Reserved" for the kinds' totals rows, "Total" for the last.
const char* TotalsLabel(std::size_t index);

// The text of a number in a format: "0x0000555555554000" for an address, "1,024" (KB,
// rounded up) for a size.
std::string FormatCell(const RegionCell& cell, CellFormat format);

// The regions of the table's row with their sizes read now, and in *note why sizes are
// missing ("" when none is): the codes of CProcessTable::ListRegionsWithSizes. A worker
// thread can read them this way and hand them to a table by SetRegions.
LONG ReadRegionsWithSizes(const CProcessTable& table, LONG process, RegionList* list,
                          std::string* note);
// The same with the bytes of each region on the kernel's lists; *listsProblem says why they
// are missing, where they are.
LONG ReadRegionsWithLists(const CProcessTable& table, LONG process, RegionList* list,
                          std::string* note, PROCESS_ACCESS_PROBLEM* listsProblem);

// A sentence for a person on why the sizes of the process cannot be read, from the errno
// value a read of them failed with.
std::string SizesFailureNote(int error, DWORD processId);
// Why the mappings of a process cannot be listed, for a person, from the code of
// CProcessTable::ListRegions (-3: this user may not query the process): the words that
// follow "process N" where the kernel's reason is not known.
std::string RegionsFailureReason(LONG code);
