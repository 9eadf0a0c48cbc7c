// The mappings of a process grouped by the file they map: one row per file, its mappings'
// sizes summed, as the Regions window and the command line show them by file.
#pragma once

#include "inventory/region_list.h"

#include "inventory/region_table.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FileGroup {
    std::string name; // the file's path as the kernel gives it
    ULONGLONG firstAddress = 0;
    std::vector<std::size_t> regions; // indexes into the list, rising
    ULONGLONG size = 0;
    // The sums of the mappings whose sizes are known; sized when any is.
    bool sized = false;
    ULONGLONG resident = 0;
    ULONGLONG pss = 0;
    ULONGLONG privateDirty = 0;
    ULONGLONG swap = 0;
};

// One group per file (by path, device and inode: two files of one name, one deleted since,
// are two groups), in the order of their first mapping; memory that is no file's is left out.
std::vector<FileGroup> GroupByFile(const RegionList& list);

// The rows of a region table grouped by file, as the Regions window shows them: one row per
// file among the rows on show (after the table's filter), its mappings on show summed, and
// under a file that is expanded its mappings' rows in the table's order.
class CFileGroupRows {
public:
    // Groups the table's rows on show anew; files expanded before stay expanded.
    void Build(const CRegionTable& table);

    // The files, their regions as indexes into the table's list.
    const std::vector<FileGroup>& Groups() const { return m_groups; }
    std::size_t RowCount() const { return m_rows.size(); }
    // The file of a row, and the table's row of the mapping it shows (none: the file's row).
    std::size_t GroupOf(std::size_t row) const { return m_rows[row].group; }
    std::optional<std::size_t> TableRowOf(std::size_t row) const { return m_rows[row].tableRow; }
    // Shows a file's mappings under it, or hides them (for a file's row; a mapping's row
    // folds its file).
    void Toggle(std::size_t row);
    bool Expanded(std::size_t group) const;

    // A file's row: its first address, the end of its last mapping, the sums of its mappings
    // on show in every size column (empty where none of them is known), "3 mappings" in
    // Kind, its path in Name; nothing in the others. A mapping's row: the table's cell.
    RegionCell Cell(std::size_t row, std::size_t column) const;
    // As the window shows it: a file's name after "+ " (folded) or "- " (expanded), its
    // mappings' names indented under it.
    std::string CellText(std::size_t row, std::size_t column) const;
    // The row of the mapping that holds the address, or of its file while that is folded.
    std::optional<std::size_t> RowOfAddress(ULONGLONG address) const;

private:
    struct Row {
        std::size_t group;
        std::optional<std::size_t> tableRow;
    };
    void MakeRows();

    const CRegionTable* m_table = nullptr;
    std::vector<FileGroup> m_groups;
    // Of each group, the table's rows of its mappings on show.
    std::vector<std::vector<std::size_t>> m_tableRows;
    // The files expanded, by name and first address.
    std::vector<std::pair<std::string, ULONGLONG>> m_expanded;
    std::vector<Row> m_rows;
};
