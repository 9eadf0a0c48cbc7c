/*
 * Gathers the regions that map the same file and lays the groups out as rows that open to show the
 * regions under them. Build groups the rows a table shows and translates the result into that
 * table's own indexes and row numbers; MakeRows then lists the visible rows, and the cell and
 * address lookups read that list. Build must come first, and again whenever the table's rows or
 * order change, because the row numbers kept here are the table's. Toggle changes only which
 * groups are open and lists the rows anew.
 */
#include "inventory/region_groups.h"

#include "inventory/name_text.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

std::vector<FileGroup> GroupByFile(const RegionList& list) {
    std::vector<FileGroup> groups;
    // The keys view the names inside the list, which stays unchanged while the map lives. The
    // values are indexes, since a pointer into groups would not survive its growth.
    std::map<std::tuple<std::string_view, DWORD, DWORD, ULONGLONG>, std::size_t> byFile;
    for (std::size_t i = 0; i < list.regions.size(); ++i) {
        const Region& region = list.regions[i];
        // Only a name that starts with a slash counts as a file; nameless regions and names such
        // as "[heap]" join no group.
        if (region.name.empty() || region.name.front() != '/') {
            continue;
        }
        // The path alone is not enough: a file replaced under the same path has another inode, and
        // its mappings then form a group of their own.
        const auto key = std::make_tuple(std::string_view(region.name), region.deviceMajor,
                                         region.deviceMinor, region.inode);
        // The value offered is the index the new group is about to take: the third file gets 2.
        // For a known key nothing is stored, and found leads to the earlier group.
        const auto [found, added] = byFile.try_emplace(key, groups.size());
        if (added) {
            FileGroup group;
            group.name = region.name;
            group.firstAddress = region.start;
            groups.push_back(std::move(group));
        }
        FileGroup& group = groups[found->second];
        group.regions.push_back(i);
        group.size += region.Size();
        // One sized region is enough to mark the group as sized; the four sums then cover its
        // sized regions only, while size covers all.
        if (region.sized) {
            group.sized = true;
            group.resident += region.sizes.resident;
            group.pss += region.sizes.pss;
            group.privateDirty += region.sizes.privateDirty;
            group.swap += region.sizes.swap;
        }
    }
    return groups;
}

void CFileGroupRows::Build(const CRegionTable& table) {
    // Only the pointer is kept, so the table must outlive its use here.
    m_table = &table;
    // The groups of the rows on show alone, so that a file's sums are those of the rows
    // under it; their regions are indexes into the table's list.
    RegionList shown;
    shown.userTop = table.Regions().userTop;
    std::vector<std::size_t> listIndex;
    // Leads from an index in the table's list back to the row that shows it. The 0 left for a
    // region not on show is never read, as only shown regions are looked up.
    std::vector<std::size_t> rowOfIndex(table.Regions().regions.size(), 0);
    std::vector<std::size_t> indexes;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        indexes.push_back(table.RegionIndex(row));
        rowOfIndex[table.RegionIndex(row)] = row;
    }
    // Back to the list's order, however the table is sorted, so that the groups come in the order
    // of their first mappings. If rows 0, 1 and 2 show regions 5, 2 and 9, the sorted indexes are
    // 2, 5, 9; position 1 in a group then becomes region 5, which is row 0.
    std::sort(indexes.begin(), indexes.end());
    for (const std::size_t index : indexes) {
        shown.regions.push_back(table.Regions().regions[index]);
        listIndex.push_back(index);
    }
    m_groups = GroupByFile(shown);
    m_tableRows.assign(m_groups.size(), {});
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // Taken by reference: the group's positions in the shorter list are overwritten with
        // indexes into the table's list, which Cell and RowOfAddress rely on.
        for (std::size_t& region : m_groups[g].regions) {
            region = listIndex[region];
            m_tableRows[g].push_back(rowOfIndex[region]);
        }
        // Under the file, in the table's order.
        std::sort(m_tableRows[g].begin(), m_tableRows[g].end());
    }
    MakeRows();
}

// Open groups are remembered by name and first address, not by number, since Build may number the
// groups differently. A file stays open across Build as long as both are the same.
bool CFileGroupRows::Expanded(std::size_t group) const {
    const FileGroup& file = m_groups[group];
    return std::find(m_expanded.begin(), m_expanded.end(),
                     std::make_pair(file.name, file.firstAddress)) != m_expanded.end();
}

// The row may be the file's or one of a region under it; both act on the group. Row numbers after
// the group's first row shift, so those held from before no longer fit.
void CFileGroupRows::Toggle(std::size_t row) {
    const FileGroup& file = m_groups[m_rows[row].group];
    const auto key = std::make_pair(file.name, file.firstAddress);
    if (const auto found = std::find(m_expanded.begin(), m_expanded.end(), key);
        found != m_expanded.end()) {
        m_expanded.erase(found);
    } else {
        m_expanded.push_back(key);
    }
    MakeRows();
}

void CFileGroupRows::MakeRows() {
    m_rows.clear();
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // A row without a table row stands for the file itself; the lookups tell the two sorts of
        // row apart by this.
        m_rows.push_back({g, std::nullopt});
        if (Expanded(g)) {
            for (const std::size_t tableRow : m_tableRows[g]) {
                m_rows.push_back({g, tableRow});
            }
        }
    }
}

RegionCell CFileGroupRows::Cell(std::size_t row, std::size_t column) const {
    const Row& at = m_rows[row];
    if (at.tableRow) {
        return m_table->Cell(*at.tableRow, column);
    }
    const FileGroup& group = m_groups[at.group];
    switch (column) {
    case CRegionTable::kAddress:
        return group.firstAddress;
    case CRegionTable::kEnd:
        // A group is made only together with its first region, so back() always has one. It is the
        // last in the list's order, and gaps between the mappings are not shown.
        return m_table->Regions().regions[group.regions.back()].end;
    case CRegionTable::kKind:
        return std::to_string(group.regions.size()) +
               (group.regions.size() == 1 ? " mapping" : " mappings");
    case CRegionTable::kName:
        return group.name;
    default:
        break;
    }
    // The range check must come first, as the format is read by indexing the columns.
    if (column >= m_table->Columns().size() ||
        m_table->Columns()[column].format != CellFormat::Kilobytes) {
        return std::monostate{};
    }
    // Every size column the same way: the sum of the cells of the rows under the file.
    bool known = false;
    ULONGLONG sum = 0;
    for (const std::size_t tableRow : m_tableRows[at.group]) {
        const RegionCell cell = m_table->Cell(tableRow, column);
        if (const auto* value = std::get_if<ULONGLONG>(&cell)) {
            known = true;
            sum += *value;
        }
    }
    // Cells without a value are passed over: 4096, nothing and 8192 give 12288. When none has a
    // value the sum is unknown, not 0.
    return known ? RegionCell(sum) : RegionCell(std::monostate{});
}

std::string CFileGroupRows::CellText(std::size_t row, std::size_t column) const {
    const Row& at = m_rows[row];
    if (at.tableRow) {
        const std::string text = m_table->CellText(*at.tableRow, column);
        return column == CRegionTable::kName ? "      " + text : text;
    }
    if (column == CRegionTable::kName) {
        // The sign tells whether the group is open, and the name is made printable only here; Cell
        // returns it exact.
        return (Expanded(at.group) ? "- " : "+ ") + PrintableName(m_groups[at.group].name);
    }
    const RegionCell cell = Cell(row, column);
    return column < m_table->Columns().size() ? FormatCell(cell, m_table->Columns()[column].format)
                                              : std::string();
}

std::optional<std::size_t> CFileGroupRows::RowOfAddress(ULONGLONG address) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const Row& at = m_rows[row];
        const std::vector<std::size_t>& regions = m_groups[at.group].regions;
        if (!at.tableRow) {
            const bool holds = std::any_of(regions.begin(), regions.end(), [&](std::size_t index) {
                const Region& region = m_table->Regions().regions[index];
                return address >= region.start && address < region.end;
            });
            // A closed file answers for the regions it hides. An open one is passed over, so that
            // the search goes on to the region's own row below. The end is exclusive: a region
            // from 0x1000 to 0x3000 holds 0x2fff but not 0x3000.
            if (holds && !Expanded(at.group)) {
                return row;
            }
            continue;
        }
        const Region& region = m_table->RowRegion(*at.tableRow);
        if (address >= region.start && address < region.end) {
            return row;
        }
    }
    return std::nullopt;
}
