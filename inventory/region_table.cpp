/*
 * Presents a process's regions as a table with columns, filters, sorting and totals. Load reads
 * the regions and hands them to SetRegions, which stores them and calls Rebuild to sum the totals;
 * Rebuild ends in MakeView, which fills m_order with the list indexes of the rows on show. Changes
 * to the filter, the sort or the comparison rerun MakeView alone, because the totals cover every
 * region whether it is shown or not. Cell finds a row's region through m_order and asks the column
 * for its value, which FormatCell turns into text.
 */
#include "inventory/region_table.h"

#include "inventory/name_text.h"
#include "inventory/process_table.h"
#include "inventory/snapshot_compare.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Sizes that were not read give an empty cell rather than 0, which would claim that the mapping
// uses no memory.
RegionCell Sized(const Region& region, ULONGLONG RegionSizes::*size) {
    if (!region.sized) {
        return std::monostate{};
    }
    return region.sizes.*size;
}

// The column can still be found by key and sorted by; the constructor merely leaves it out of
// m_shown.
RegionColumn Extra(RegionColumn column) {
    column.shownByDefault = false;
    return column;
}

// As maps prints it: "fe:01".
std::string DeviceText(const Region& region) {
    // Two 32-bit numbers take at most eight hex digits each, so with the colon and the terminator
    // 18 characters are enough. The width of two is a minimum: major 0x103 prints as "103".
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x", static_cast<unsigned>(region.deviceMajor),
                  static_cast<unsigned>(region.deviceMinor));
    return text;
}

// Goes by its own flag, since the page lists are read in a separate step from the sizes and either
// may be there without the other.
RegionCell Listed(const Region& region, ULONGLONG PAGE_LIST_SIZES::*size) {
    if (!region.listed) {
        return std::monostate{};
    }
    return region.lists.*size;
}

// The order is fixed: SetRegions, TotalsCell and MakeView name columns by position (kInCore,
// kSize, kAddress and others), so a column inserted or moved here needs those constants changed
// with it. The Change column keeps the table pointer, which must stay valid for as long as the
// columns are used.
std::vector<RegionColumn> StandardColumns(const CRegionTable* table) {
    using F = CellFormat;
    // Each column's function holds its own copy of the member pointer, because it outlives this
    // call.
    auto sized = [](const char* title, const char* key, ULONGLONG RegionSizes::*size) {
        return RegionColumn{title, key, F::Kilobytes,
                            [size](const Region& r, std::size_t) { return Sized(r, size); }};
    };
    auto listed = [](const char* title, const char* key, ULONGLONG PAGE_LIST_SIZES::*size) {
        return RegionColumn{title, key, F::Kilobytes,
                            [size](const Region& r, std::size_t) { return Listed(r, size); }};
    };
    return {
        {"Address", "start", F::Address, [](const Region& r, std::size_t) { return r.start; }},
        {"End", "end", F::Address, [](const Region& r, std::size_t) { return r.end; }},
        {"Size", "size_kb", F::Kilobytes, [](const Region& r, std::size_t) { return r.Size(); }},
        {"Access", "access", F::Text,
         [](const Region& r, std::size_t) { return std::string(r.access); }},
        {"Kind", "kind", F::Text,
         [](const Region& r, std::size_t) { return std::string(RegionKindName(r.kind)); }},
        sized("Resident", "rss_kb", &RegionSizes::resident),
        sized("PSS", "pss_kb", &RegionSizes::pss),
        sized("Private Dirty", "private_dirty_kb", &RegionSizes::privateDirty),
        sized("Swap", "swap_kb", &RegionSizes::swap),
        sized("Huge Pages", "huge_pages_kb", &RegionSizes::hugePages),
        sized("Locked", "locked_kb", &RegionSizes::locked),
        {"Name", "name", F::Text, [](const Region& r, std::size_t) { return r.name; }},
        {"Change", "change", F::Text,
         [table](const Region& r, std::size_t) { return table->ChangeOf(r); }},
        Extra({"Offset", "offset", F::Address,
               [](const Region& r, std::size_t) { return r.offset; }}),
        Extra({"Device", "device", F::Text,
               [](const Region& r, std::size_t) { return DeviceText(r); }}),
        Extra({"Inode", "inode", F::Number, [](const Region& r, std::size_t) { return r.inode; }}),
        Extra(sized("Shared Clean", "shared_clean_kb", &RegionSizes::sharedClean)),
        Extra(sized("Shared Dirty", "shared_dirty_kb", &RegionSizes::sharedDirty)),
        Extra(sized("Private Clean", "private_clean_kb", &RegionSizes::privateClean)),
        Extra(sized("Anonymous", "anonymous_kb", &RegionSizes::anonymous)),
        Extra(sized("Referenced", "referenced_kb", &RegionSizes::referenced)),
        Extra(sized("Swap PSS", "swap_pss_kb", &RegionSizes::swapPss)),
        Extra({"THP Eligible", "thp_eligible", F::Number,
               [](const Region& r, std::size_t) -> RegionCell {
                   // A sized mapping shows 1 or 0; one without sizes shows an empty cell.
                   return r.sized ? RegionCell(ULONGLONG{r.sizes.thpEligible}) : std::monostate{};
               }}),
        Extra({"VmFlags", "vm_flags", F::Text,
               [](const Region& r, std::size_t) -> RegionCell {
                   return r.sized ? RegionCell(r.sizes.vmFlags) : std::monostate{};
               }}),
        Extra({"In Core", "in_core_kb", F::Kilobytes,
               [](const Region& r, std::size_t) -> RegionCell {
                   // A region of which the core holds nothing shows 0, while a region that is not
                   // from a core shows an empty cell.
                   return r.inCore ? RegionCell(*r.inCore) : std::monostate{};
               }}),
        listed("Active", "active_kb", &PAGE_LIST_SIZES::Active),
        listed("Inactive", "inactive_kb", &PAGE_LIST_SIZES::Inactive),
        listed("Unevictable", "unevictable_kb", &PAGE_LIST_SIZES::Unevictable),
    };
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // The cast matters: std::tolower is undefined for a negative char other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool Contains(std::string_view text, std::string_view lowerNeedle) {
    // Only the text is lowered during the search, so the needle must be lowered beforehand: "heap"
    // is found in "[HEAP]", but "Heap" would be found nowhere.
    return std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                       [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) == b;
                       }) != text.end();
}

// The address range counts for each region, the memory figures only where they were read. Size
// details without a sum here, such as Shared Clean, have an empty cell in the totals rows.
void Add(RegionTotals& totals, const Region& region) {
    ++totals.regions;
    totals.size += region.Size();
    if (region.sized) {
        totals.sizes.resident += region.sizes.resident;
        totals.sizes.pss += region.sizes.pss;
        totals.sizes.privateDirty += region.sizes.privateDirty;
        totals.sizes.swap += region.sizes.swap;
        totals.sizes.hugePages += region.sizes.hugePages;
        totals.sizes.locked += region.sizes.locked;
    }
    if (region.listed) {
        totals.lists.Active += region.lists.Active;
        totals.lists.Inactive += region.lists.Inactive;
        totals.lists.Unevictable += region.lists.Unevictable;
    }
}

// Empty cells sort before numbers, numbers before texts.
bool CellLess(const RegionCell& a, const RegionCell& b) {
    // The variant compares which alternative it holds first and the value second, so this order
    // follows from the order of RegionCell's alternatives.
    return a < b;
}

} // namespace

// The table hands out its own address while still under construction, which works because
// StandardColumns only stores the pointer and calls nothing through it.
CRegionTable::CRegionTable() : m_columns(StandardColumns(this)) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].shownByDefault) {
            m_shown.push_back(c);
        }
    }
}

void CRegionTable::SetShownColumns(std::vector<std::size_t> columns) {
    // Drops indexes that name no column. Columns from AddColumn count too, so they must be added
    // before they are listed here. The caller's order is kept, and so are duplicates.
    std::erase_if(columns, [this](std::size_t c) { return c >= m_columns.size(); });
    m_shown = std::move(columns);
}

// The match is exact, case included; of two columns with the same key the first is found.
std::optional<std::size_t> CRegionTable::ColumnNamed(std::string_view key) const {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].key == key) {
            return c;
        }
    }
    return std::nullopt;
}

// Gives one line per flag, in the order they come: "rd zz" becomes "rd: readable" and, below it,
// "zz: not known to this program".
std::string VmFlagWords(std::string_view flags) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"rd", "readable"},
        {"wr", "writeable"},
        {"ex", "executable"},
        {"sh", "shared"},
        {"mr", "may read"},
        {"mw", "may write"},
        {"me", "may execute"},
        {"ms", "may share"},
        {"gd", "stack segment grows down"},
        {"pf", "pure PFN range"},
        {"dw", "disabled write to the mapped file"},
        {"lo", "pages are locked in memory"},
        {"io", "memory-mapped I/O area"},
        {"sr", "sequential read advised"},
        {"rr", "random read advised"},
        {"dc", "not copied on fork"},
        {"de", "not expanded on remapping"},
        {"ac", "area is accountable"},
        {"nr", "swap space is not reserved for the area"},
        {"ht", "area uses huge TLB pages"},
        {"sf", "synchronous page fault"},
        {"ar", "architecture-specific flag"},
        {"wf", "wiped on fork"},
        {"dd", "not included in a core dump"},
        {"sd", "soft-dirty"},
        {"mm", "mixed map area"},
        {"hg", "huge pages advised"},
        {"nh", "no huge pages advised"},
        {"mg", "mergeable advised"},
        {"bt", "arm64 BTI guarded page"},
        {"mt", "arm64 MTE allocation tags enabled"},
        {"um", "userfaultfd missing-page tracking"},
        {"uw", "userfaultfd write-protect tracking"},
        {"ui", "userfaultfd minor-fault tracking"},
        {"ss", "shadow stack page"},
        {"sl", "sealed"},
        {"lf", "locked on fault"},
        {"dp", "always lazily freeable"},
        {"gu", "may contain guard regions"},
    };
    std::string words;
    std::size_t at = 0;
    while (at < flags.size()) {
        // For the last word find returns npos, which the minimum turns into the end of the text.
        // With "rd ex" the words span 0 to 2 and 3 to 5; the position then becomes 6, past the
        // size of 5, and the loop ends.
        const std::size_t end = std::min(flags.find(' ', at), flags.size());
        const std::string_view flag = flags.substr(at, end - at);
        at = end + 1;
        // Two blanks in a row, or a leading one, produce an empty word.
        if (flag.empty()) {
            continue;
        }
        const char* meaning = "not known to this program";
        for (const auto& [code, text] : kWords) {
            if (flag == code) {
                meaning = text;
            }
        }
        words += (words.empty() ? "" : "\n") + std::string(flag) + ": " + meaning;
    }
    return words;
}

// A failure to read the sizes does not fail the call: the code stays 0, the regions are delivered,
// and the note says why their sizes are absent. The note is empty when the sizes were read and
// also when the regions themselves could not be.
LONG ReadRegionsWithSizes(const CProcessTable& table, LONG process, RegionList* list,
                          std::string* note) {
    int sizesError = 0;
    const LONG code = table.ListRegionsWithSizes(process, list, &sizesError);
    note->clear();
    if (code == 0 && sizesError != 0) {
        // The entry may be null, in which case the note names process 0.
        const ProcessEntry* entry = table.GetProcessEntry(process);
        *note = SizesFailureNote(sizesError, entry ? entry->m_processId : 0);
    }
    return code;
}

LONG ReadRegionsWithLists(const CProcessTable& table, LONG process, RegionList* list,
                          std::string* note, PROCESS_ACCESS_PROBLEM* listsProblem) {
    *listsProblem = PROCESS_ACCESS_PROBLEM();
    // The lists are read only once the regions are there. If that first step fails, its code is
    // returned and the problem stays in its cleared state, so the caller must look at the code as
    // well.
    const LONG code = ReadRegionsWithSizes(table, process, list, note);
    return code == 0 ? table.ReadRegionLists(process, list, listsProblem) : code;
}

LONG CRegionTable::Load(const CProcessTable& table, LONG process) {
    RegionList list;
    std::string note;
    PROCESS_ACCESS_PROBLEM lists;
    const LONG code = ReadRegionsWithLists(table, process, &list, &note, &lists);
    // A failed read empties the table, so the rows of a process loaded earlier do not remain under
    // the new one.
    SetRegions(code == 0 ? std::move(list) : RegionList{}, std::move(note));
    // Must follow SetRegions, which resets the problem.
    m_listsProblem = lists;
    return code;
}

void CRegionTable::SetRegions(RegionList list, std::string note, std::string listsNote) {
    // The regions must rise by address: RowOfAddress searches them on that assumption, and
    // MakeView skips its sort because of it.
    m_list = std::move(list);
    // A core's regions say how much of each it holds: the column is shown from then on, after
    // the others, so that the columns already shown keep their places.
    const bool ofCore = std::any_of(m_list.regions.begin(), m_list.regions.end(),
                                    [](const Region& region) { return region.inCore.has_value(); });
    // The search keeps a second core from adding the column twice.
    if (ofCore && std::find(m_shown.begin(), m_shown.end(), kInCore) == m_shown.end()) {
        m_shown.push_back(kInCore);
    }
    m_note = std::move(note);
    m_listsNote = std::move(listsNote);
    m_listsProblem = PROCESS_ACCESS_PROBLEM();
    Rebuild();
}

void CRegionTable::SetComparison(std::shared_ptr<const SnapshotComparison> comparison) {
    m_comparison = std::move(comparison);
    // The view is made anew because the rows may be sorted by the Change column, or a filter may
    // depend on the comparison. The totals do not.
    MakeView();
}

std::string CRegionTable::ChangeOf(const Region& region) const {
    // Regions are matched by start address alone. Without a comparison, or without an entry for
    // that address, the text is empty.
    const RegionChange* change = m_comparison ? m_comparison->RegionAt(region.start) : nullptr;
    return change != nullptr ? change->Words() : std::string();
}

// Returns the column's index, which stays good because columns are only ever appended. The view
// needs no update, as nothing can be sorted by the column yet.
std::size_t CRegionTable::AddColumn(RegionColumn column) {
    if (column.shownByDefault) {
        m_shown.push_back(m_columns.size());
    }
    m_columns.push_back(std::move(column));
    return m_columns.size() - 1;
}

// Filters add up: a region must pass each of them as well as the filter text. The second argument
// is the region's index in the list, not its row.
void CRegionTable::AddFilter(std::function<bool(const Region&, std::size_t)> keep) {
    m_filters.push_back(std::move(keep));
    MakeView();
}

void CRegionTable::SetFilterText(std::string text) {
    // Lowered once here, as Contains expects; an empty text shows every region that the other
    // filters keep.
    m_filter = Lower(text);
    MakeView();
}

void CRegionTable::Sort(std::size_t column, bool ascending) {
    // An unknown column leaves the present sort as it is.
    if (column >= m_columns.size()) {
        return;
    }
    m_sortColumn = column;
    m_ascending = ascending;
    MakeView();
}

void CRegionTable::SortByHeader(std::size_t column) {
    // The column already sorted by changes direction; another one starts ascending.
    Sort(column, column == m_sortColumn ? !m_ascending : true);
}

// The row counts within the filtered and sorted view and must be below its length. The column's
// function gets the list index instead, which does not change when the view does.
RegionCell CRegionTable::Cell(std::size_t row, std::size_t column) const {
    const std::size_t index = m_order[row];
    return m_columns[column].cell(m_list.regions[index], index);
}

std::string CRegionTable::CellText(std::size_t row, std::size_t column) const {
    const std::string text = FormatCell(Cell(row, column), m_columns[column].format);
    // Texts include names from the system, which may hold control characters.
    return m_columns[column].format == CellFormat::Text ? PrintableName(text) : text;
}

std::optional<std::size_t> CRegionTable::RowOfAddress(ULONGLONG address) const {
    const Region* region = m_list.At(address);
    if (region == nullptr) {
        return std::nullopt;
    }
    // At returns a pointer into this same vector, so the difference is the region's index: 2 for
    // the third region.
    const std::size_t index = static_cast<std::size_t>(region - m_list.regions.data());
    // A linear search, since the view may be in any order. A region that the filters hide gives no
    // row, just as a gap between regions does.
    const auto found = std::find(m_order.begin(), m_order.end(), index);
    if (found == m_order.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - m_order.begin());
}

RegionCell CRegionTable::TotalsCell(std::size_t index, std::size_t column) const {
    // Indexes 0 to 6 are the kinds in the order of RegionKind, and 7 is the sum of them all.
    const RegionTotals& totals = m_totals[index];
    switch (column) {
    case kKind:
        return std::string(TotalsLabel(index));
    case kSize:
        return totals.size;
    case kResident:
    case kPss:
    case kPrivateDirty:
    case kSwap:
    case kHugePages:
    case kLocked:
        // Asked of the whole table, not of this row: once any region has sizes, a kind without
        // sized regions shows 0; while none has, all these cells are empty.
        if (!m_anySized) {
            return std::monostate{};
        }
        // The sums are laid out as the regions' sizes are.
        return column == kResident       ? totals.sizes.resident
               : column == kPss          ? totals.sizes.pss
               : column == kPrivateDirty ? totals.sizes.privateDirty
               : column == kSwap         ? totals.sizes.swap
               : column == kHugePages    ? totals.sizes.hugePages
                                         : totals.sizes.locked;
    case kActive:
    case kInactive:
    case kUnevictable:
        if (!m_anyListed) {
            return std::monostate{};
        }
        return column == kActive     ? totals.lists.Active
               : column == kInactive ? totals.lists.Inactive
                                     : totals.lists.Unevictable;
    default:
        return std::monostate{};
    }
}

void CRegionTable::Rebuild() {
    m_totals = {};
    m_anySized = false;
    m_anyListed = false;
    for (const Region& region : m_list.regions) {
        // Each region is added twice, to its kind and to the total: a heap region of 8192 bytes
        // raises slots 3 and 7. The enumeration must therefore count from 0 without gaps, and
        // m_totals needs one slot more than there are kinds.
        Add(m_totals[static_cast<std::size_t>(region.kind)], region);
        Add(m_totals[kRegionKindCount], region);
        m_anySized = m_anySized || region.sized;
        m_anyListed = m_anyListed || region.listed;
    }
    MakeView();
}

void CRegionTable::MakeView() {
    m_order.clear();
    m_order.reserve(m_list.regions.size());
    for (std::size_t i = 0; i < m_list.regions.size(); ++i) {
        const Region& region = m_list.regions[i];
        // The text may be found in the name, the kind or the access, so "rw" keeps a "rw-p"
        // mapping as well as a file with "rw" in its path.
        const bool shown = m_filter.empty() || Contains(region.name, m_filter) ||
                           Contains(RegionKindName(region.kind), m_filter) ||
                           Contains(region.access, m_filter);
        // Runs only for regions that passed the text filter, so a filter function cannot count on
        // seeing each region.
        if (shown && std::all_of(m_filters.begin(), m_filters.end(),
                                 [&](const auto& keep) { return keep(region, i); })) {
            m_order.push_back(i);
        }
    }
    // The regions rise already, so address order needs no sort.
    if (m_sortColumn == kAddress && m_ascending) {
        return;
    }
    // Each cell once, not once per comparison.
    std::vector<RegionCell> keys(m_list.regions.size());
    // The keys have a slot for every region so that a list index finds its own; those of hidden
    // regions stay empty and are not compared.
    const RegionColumn& column = m_columns[m_sortColumn];
    for (const std::size_t i : m_order) {
        keys[i] = column.cell(m_list.regions[i], i);
    }
    const bool ascending = m_ascending;
    // Descending order swaps the operands instead of reversing the result. Together with the
    // stable sort this keeps regions with equal keys in rising address order in both directions.
    std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? CellLess(keys[a], keys[b]) : CellLess(keys[b], keys[a]);
    });
}

const char* TotalsLabel(std::size_t index) {
    // Takes the same indexes as TotalsCell; the one after the last kind is the total.
    return index < kRegionKindCount ? RegionKindName(static_cast<RegionKind>(index)) : "Total";
}

std::string FormatCell(const RegionCell& cell, CellFormat format) {
    // A text is returned as it is, whatever the format; an empty cell becomes an empty string.
    if (const auto* text = std::get_if<std::string>(&cell)) {
        return *text;
    }
    const auto* number = std::get_if<ULONGLONG>(&cell);
    if (number == nullptr) {
        return {};
    }
    char buffer[32];
    if (format == CellFormat::Address) {
        // Padded to 16 digits so that addresses line up: 0x1000 becomes "0x0000000000001000".
        std::snprintf(buffer, sizeof buffer, "0x%016" PRIx64, static_cast<std::uint64_t>(*number));
        return buffer;
    }
    // Plain numbers such as inodes get no commas.
    if (format != CellFormat::Kilobytes) {
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, static_cast<std::uint64_t>(*number));
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%" PRIu64,
                  static_cast<std::uint64_t>(KilobytesOf(*number)));
    std::string digits = buffer;
    // Works from the right, so an insertion does not shift the places still to come: "1234567"
    // becomes "1234,567" at 7 and "1,234,567" at 4, then stops at 1. Three digits or fewer stay
    // unchanged.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

std::string RegionsFailureReason(LONG code) {
    // Meant for failures only: any code but -3, even 0, gets the second text.
    return code == -3 ? "cannot be read by this user"
                      : "cannot be read (it has ended, or has no memory of its own)";
}

std::string SizesFailureNote(int error, DWORD processId) {
    const std::string process = "process " + std::to_string(processId);
    // The error is an errno value. The cases with a known cause get a sentence of their own, and
    // the rest quote the system's words for it.
    switch (error) {
    case EACCES:
    case EPERM:
        return "Sizes are not shown: this user may not read the memory use of " + process +
               " (another user's process; run as root to see it).";
    case ESRCH:
    case ENOENT:
        return "Sizes are not shown: " + process + " ended while they were read.";
    case ENODATA:
        return "Sizes are not shown: a core file does not record how much memory each mapping "
               "used.";
    default:
        return "Sizes are not shown: the memory use of " + process + " cannot be read (" +
               std::strerror(error) + ").";
    }
}
