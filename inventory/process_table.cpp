#include "inventory/process_table.h"

#include "inventory/address_windows.h"
#include "inventory/region_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr const char* kDataUnavailable = "<Data Unavailable>";
constexpr DWORD kMaxProcesses = 10240;
constexpr DWORD kMaxModules = 10240;
constexpr DWORD kPathBufferSize = 2048;
constexpr DWORD kPageCount = 0x100000;
constexpr std::size_t kSummaryLength = 60;

// Tried in this order; the first is the classic all-access mask, spelled out so
// that it does not follow whatever a header defines today.
constexpr DWORD kOpenRights[] = {
    0x1F0FFF,           PROCESS_CREATE_PROCESS,    PROCESS_CREATE_THREAD,
    PROCESS_DUP_HANDLE, PROCESS_QUERY_INFORMATION, PROCESS_SET_INFORMATION,
    PROCESS_TERMINATE,  PROCESS_VM_OPERATION,      PROCESS_VM_READ,
    PROCESS_VM_WRITE,
};

HANDLE OpenWithFirstGrantedRight(DWORD processId) {
    for (DWORD right : kOpenRights) {
        if (HANDLE handle = OpenProcess(right, FALSE, processId)) {
            return handle;
        }
    }
    return nullptr;
}

PageFlags RegionFlags(const MEMORY_BASIC_INFORMATION& region) {
    return PageFlagsOf(region.State, region.Protect, region.Type);
}

char* CopyText(const char* text) {
    const std::size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

void DestroyRow(ProcessEntry& row) {
    if (row.m_modulePaths) {
        for (LONG j = 0; j < row.m_moduleCount; ++j) {
            delete[] row.m_modulePaths[j];
        }
    }
    delete[] row.m_modulePaths;
    delete[] row.m_moduleBases;
    row = ProcessEntry{row.m_processId, 0, nullptr, nullptr};
}

// Lists the modules of one opened process into its row; the row keeps only its id
// when they cannot be listed.
void FillModules(ProcessEntry& row, HANDLE process, HMODULE* moduleBuffer) {
    DWORD bytesNeeded = kMaxModules * sizeof(HMODULE);
    if (!EnumProcessModules(process, moduleBuffer, kMaxModules * sizeof(HMODULE), &bytesNeeded)) {
        return;
    }
    DWORD count = bytesNeeded / sizeof(HMODULE);
    if (count > kMaxModules) {
        count = kMaxModules;
    }
    if (count == 0) {
        return;
    }
    row.m_moduleBases = new (std::nothrow) HMODULE[count];
    row.m_modulePaths = new (std::nothrow) char*[count]();
    if (!row.m_moduleBases || !row.m_modulePaths) {
        DestroyRow(row);
        return;
    }
    row.m_moduleCount = static_cast<LONG>(count);

    char path[kPathBufferSize];
    for (DWORD j = 0; j < count; ++j) {
        std::memset(path, 0, sizeof(path));
        row.m_moduleBases[j] = moduleBuffer[j];
        if (!GetModuleFileNameExA(process, moduleBuffer[j], path, kPathBufferSize)) {
            path[0] = '\0';
        }
        path[kPathBufferSize - 1] = '\0';
        row.m_modulePaths[j] = CopyText(path);
        if (!row.m_modulePaths[j]) {
            DestroyRow(row);
            return;
        }
    }
}

// Stores the word into count entries. A scan of a 64-bit space writes nearly all of its
// four megabytes, so the entries are copied from those stored already, in blocks that stay
// in the first-level cache, which takes as long as writing the memory once.
void StoreWord(PageFlags* to, DWORD count, PageFlags word) {
    constexpr DWORD kBlock = 4096;
    if (count == 0) {
        return;
    }
    to[0] = word;
    for (DWORD done = 1; done < count;) {
        const DWORD step = std::min({done, count - done, kBlock});
        std::memcpy(to + done, to, step * sizeof(PageFlags));
        done += step;
    }
}

LPCVOID At(ULONGLONG offset) {
    return reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(offset));
}

// The windows the open process lists.
bool ListWindows(HANDLE handle, std::vector<ULONGLONG>& bases) {
    bases.assign(16, 0);
    DWORD needed = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD bytes = static_cast<DWORD>(bases.size() * sizeof(ULONGLONG));
        if (!EnumAddressWindows(handle, bases.data(), bytes, &needed)) {
            return false;
        }
        if (needed <= bytes) {
            bases.resize(needed / sizeof(ULONGLONG));
            return true;
        }
        // The handle lists from one reading of the process, so the second call fits.
        bases.resize(needed / sizeof(ULONGLONG));
    }
    return false;
}

// Walks the process's window region by region into the page words and the stretches walked
// (the last entry marks where the walk ended).
// The number of pages written, from the first; the rest are left as they were.
DWORD ScanOpenWindow(HANDLE handle, ULONGLONG window, DWORD end, PageFlags* flags,
                     std::vector<ScannedRegion>* walk) {
    walk->clear();
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const DWORD pageSize = info.dwPageSize;
    if (window != 0) {
        ::SetAddressWindow(handle, window);
    }
    DWORD written = 0;
    DWORD address = 0;
    MEMORY_BASIC_INFORMATION region;
    std::memset(&region, 0, sizeof(region));
    ULONGLONG reached = 0;
    // A page size of 0 would leave nothing to divide by; no walk then.
    while (pageSize != 0) {
        const LPCVOID where = At(address);
        if (!VirtualQueryEx(handle, where, &region, sizeof(region))) {
            break;
        }
        const DWORD pages = region.RegionSize / pageSize;
        // A region of less than a page would never move the write position on.
        if (pages == 0) {
            break;
        }
        const PageFlags word = RegionFlags(region);
        const DWORD stored = pages < end - written ? pages : end - written;
        StoreWord(flags + written, stored, word);
        written += stored;
        walk->push_back({address, word});
        reached = ULONGLONG{address} + region.RegionSize;
        const DWORD next = address + region.RegionSize;
        // With pages larger than 4 KB the array reaches past 4 GB; the address wraps there
        // and the walk would begin again from 0.
        if (written == end || next < address) {
            break;
        }
        address = next;
    }
    if (!walk->empty()) {
        walk->push_back({reached, 0});
    }
    return written;
}

// The scan of the open process through the window (end pages): the words and the walk, and
// the regions of the mappings that the same handle read, so that names and words agree.
// mappings is left holding those mappings; false when they cannot be read (no regions then).
// The words the walk does not reach are left as they were; written says how many it did.
bool ScanOpenProcess(HANDLE handle, ULONGLONG window, DWORD end, AddressScan* scan,
                     std::vector<PROCESS_MAPPING>* mappings, DWORD* written) {
    scan->window = window;
    scan->problem = PROCESS_ACCESS_PROBLEM();
    *written = ScanOpenWindow(handle, window, end, scan->words.data(), &scan->walk);
    ULONGLONG userTop = 0;
    const bool read = EnumProcessMappings(handle, mappings, &userTop) != FALSE;
    scan->regions = read ? MakeRegionList(*mappings, userTop) : RegionList();
    return read;
}

// Empties what a scan found, for a scan that could not open its process.
void ClearScan(AddressScan* scan, ULONGLONG window) {
    scan->window = window;
    scan->walk.clear();
    scan->regions = RegionList();
    scan->problem = PROCESS_ACCESS_PROBLEM();
}

std::string MappingsUnreadable(DWORD processId) {
    return "the mappings of process " + std::to_string(processId) + " cannot be read";
}

// Calls read(first, pages, offset) for each stretch of committed mappings (as the open process
// listed them) that touch, cut to the window (count pages from window): its first address,
// its pages and the index of its first page in the window. -4 (why said) without a page size,
// the first failing read's code, or 0.
template <typename Read>
LONG ForEachCommittedStretch(DWORD processId, ULONGLONG window, DWORD count,
                             const std::vector<PROCESS_MAPPING>& mappings, std::string* why,
                             Read read) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const ULONGLONG pageSize = info.dwPageSize;
    if (pageSize == 0) {
        if (why != nullptr) {
            *why = MappingsUnreadable(processId);
        }
        return -4;
    }
    const ULONGLONG windowEnd = window + count * pageSize;
    for (std::size_t i = 0; i < mappings.size();) {
        if (mappings[i].State != MEM_COMMIT) {
            ++i;
            continue;
        }
        ULONGLONG first = mappings[i].Start;
        ULONGLONG last = mappings[i].End;
        for (++i;
             i < mappings.size() && mappings[i].State == MEM_COMMIT && mappings[i].Start == last;
             ++i) {
            last = mappings[i].End;
        }
        first = std::max(first, window);
        last = std::min(last, windowEnd);
        if (first >= last) {
            continue;
        }
        const auto offset = static_cast<std::size_t>((first - window) / pageSize);
        const auto pages = static_cast<DWORD>((last - first) / pageSize);
        if (const LONG code = read(first, pages, offset); code != 0) {
            return code;
        }
    }
    return 0;
}

std::string PagemapUnreadable(DWORD processId, int error) {
    return error == ENODATA ? "a core file does not record where pages lived"
                            : "/proc/" + std::to_string(processId) +
                                  "/pagemap cannot be read: " + std::strerror(error);
}

// Reads the residency of the committed mappings that lie in the window, one query per
// stretch of mappings that touch; every other page stays unknown.
LONG ReadMappedResidency(HANDLE handle, DWORD processId, ULONGLONG window, DWORD count,
                         const std::vector<PROCESS_MAPPING>& mappings, BYTE* residency,
                         std::string* why) {
    std::fill(residency, residency + count, PAGE_RESIDENCY_UNKNOWN);
    return ForEachCommittedStretch(
        processId, window, count, mappings, why,
        [&](ULONGLONG first, DWORD pages, std::size_t offset) -> LONG {
            int error = 0;
            if (QueryPageResidency(handle, first, pages, residency + offset, &error))
                return 0;
            if (why != nullptr)
                *why = PagemapUnreadable(processId, error);
            return -5;
        });
}

// Empties the records [from, to). A watch's reading reuses the records of the one before, whose
// pages outside the mappings were emptied already: those are only read, not written again.
void EmptyFrames(PAGE_FRAME* from, PAGE_FRAME* to) {
    for (PAGE_FRAME* frame = from; frame < to; ++frame) {
        if (!(*frame == PAGE_FRAME()))
            *frame = PAGE_FRAME();
    }
}

// The same with the frames of the pages (what as for QueryPageFrames); *problem says why the
// frames' flags and counts are missing, when they are. With residency, each page's residency
// goes there too.
LONG ReadMappedFrames(HANDLE handle, DWORD processId, ULONGLONG window, DWORD count,
                      const std::vector<PROCESS_MAPPING>& mappings, DWORD what, PAGE_FRAME* frames,
                      std::string* why, PageFramesFound* found, BYTE* residency = nullptr) {
    *found = PageFramesFound();
    bool anyNodes = false;
    bool nodesMissing = false;
    if (residency != nullptr)
        std::fill(residency, residency + count, PAGE_RESIDENCY_UNKNOWN);
    // Each record is written once: the stretches' by their query, the others' here.
    std::size_t filled = 0;
    const LONG code = ForEachCommittedStretch(
        processId, window, count, mappings, why,
        [&](ULONGLONG first, DWORD pages, std::size_t offset) -> LONG {
            EmptyFrames(frames + filled, frames + offset);
            filled = offset + pages;
            PAGE_FRAME_RESULT result;
            if (!QueryPageFrames(handle, first, pages, what, frames + offset, &result)) {
                if (why != nullptr)
                    *why = PagemapUnreadable(processId, result.Error);
                return -5;
            }
            if (residency != nullptr) {
                for (std::size_t i = offset; i < offset + pages; ++i)
                    residency[i] = frames[i].Residency;
            }
            if (found->problem.Cause == ACCESS_PROBLEM_NONE)
                found->problem = result.Frames;
            (result.NodesRead ? anyNodes : nodesMissing) = true;
            return 0;
        });
    EmptyFrames(frames + filled, frames + count);
    found->what = what;
    found->nodes = (what & PAGE_FRAME_NODES) != 0 && (anyNodes || !nodesMissing);
    return code;
}

// Opens the process, lists its mappings and calls read(handle, mappings) with them: its code,
// or -3 when the process cannot be queried and -4 when its mappings cannot be listed, after
// unread() (why said).
template <typename Read, typename Unread>
LONG WithMappings(DWORD processId, std::string* why, Read read, Unread unread) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!handle) {
        unread();
        if (why != nullptr) {
            *why = "process " + std::to_string(processId) +
                   " cannot be queried by this user, or has ended";
        }
        return -3;
    }
    std::vector<PROCESS_MAPPING> mappings;
    ULONGLONG userTop = 0;
    LONG code = -4;
    if (EnumProcessMappings(handle, &mappings, &userTop)) {
        code = read(handle, mappings);
    } else {
        unread();
        if (why != nullptr) {
            *why = MappingsUnreadable(processId);
        }
    }
    CloseHandle(handle);
    return code;
}

LONG ReadWindowResidency(DWORD processId, ULONGLONG window, DWORD count, BYTE* residency,
                         std::string* why) {
    return WithMappings(
        processId, why,
        [&](HANDLE handle, const std::vector<PROCESS_MAPPING>& mappings) {
            return ReadMappedResidency(handle, processId, window, count, mappings, residency, why);
        },
        [&] { std::fill(residency, residency + count, PAGE_RESIDENCY_UNKNOWN); });
}

} // namespace

CProcessTable::CProcessTable() : m_processCount(0), m_entries(nullptr) {}

CProcessTable::~CProcessTable() {
    DestroyRows();
    OpenKept(0);
}

void CProcessTable::DestroyRows() {
    if (m_entries) {
        for (LONG i = 0; i < m_processCount; ++i) {
            DestroyRow(m_entries[i]);
        }
    }
    delete[] m_entries;
    m_entries = nullptr;
    m_processCount = 0;
}

LONG CProcessTable::Refresh() {
    return TakeList(nullptr);
}

LONG CProcessTable::RefreshOne(DWORD processId) {
    return TakeList(&processId);
}

LONG CProcessTable::TakeList(const DWORD* only) {
    std::unique_ptr<DWORD[]> ids(new (std::nothrow) DWORD[kMaxProcesses]);
    if (!ids) {
        return -1;
    }
    std::unique_ptr<HMODULE[]> modules(new (std::nothrow) HMODULE[kMaxModules]);
    if (!modules) {
        return -2;
    }
    DWORD count = 0;
    if (only != nullptr) {
        // The one process is asked about, not found among every one.
        BOOL listed = FALSE;
        if (!IsProcessListed(*only, &listed)) {
            return -2;
        }
        ids[0] = *only;
        count = listed ? 1 : 0;
    } else {
        DWORD bytesReturned = 0;
        if (!EnumProcesses(ids.get(), kMaxProcesses * sizeof(DWORD), &bytesReturned)) {
            return -2;
        }
        count = std::min<DWORD>(bytesReturned / sizeof(DWORD), kMaxProcesses);
    }
    // The new rows are obtained before the old ones go, so that a failure here
    // leaves the earlier table in place.
    ProcessEntry* rows = new (std::nothrow) ProcessEntry[count]();
    if (!rows) {
        return -2;
    }
    DestroyRows();
    m_entries = rows;
    m_processCount = static_cast<LONG>(count);
    m_problems.assign(count, PROCESS_ACCESS_PROBLEM());

    for (DWORD i = 0; i < count; ++i) {
        ProcessEntry& row = m_entries[i];
        row.m_processId = ids[i];
        if (HANDLE process = OpenWithFirstGrantedRight(row.m_processId)) {
            FillModules(row, process, modules.get());
            CloseHandle(process);
        }
        // Only a row without modules asks why, so a readable process costs nothing more.
        if (row.m_moduleCount == 0) {
            GetProcessAccessProblem(row.m_processId, &m_problems[i]);
        }
    }
    return 0;
}

const ProcessEntry* CProcessTable::GetProcessEntry(LONG process) const {
    if (!m_entries || process < 0 || process >= m_processCount) {
        return nullptr;
    }
    return &m_entries[process];
}

LONG CProcessTable::FindProcessRow(DWORD processId) const {
    for (LONG row = 0; row < m_processCount; ++row) {
        const ProcessEntry* entry = GetProcessEntry(row);
        if (entry != nullptr && entry->m_processId == processId)
            return row;
    }
    return -1;
}

LONG CProcessTable::GetModuleCount(LONG process) const {
    if (!m_entries) {
        return -1;
    }
    if (process < 0 || process >= m_processCount) {
        return -2;
    }
    return m_entries[process].m_moduleCount;
}

const ProcessEntry* CProcessTable::FindModule(LONG process, LONG module) const {
    const ProcessEntry* row = GetProcessEntry(process);
    if (!row || module < 0 || module >= row->m_moduleCount) {
        return nullptr;
    }
    return row;
}

const char* CProcessTable::GetModulePath(LONG process, LONG module) const {
    const ProcessEntry* row = FindModule(process, module);
    return row ? row->m_modulePaths[module] : kDataUnavailable;
}

HMODULE CProcessTable::GetModuleBase(LONG process, LONG module) const {
    const ProcessEntry* row = FindModule(process, module);
    return row ? row->m_moduleBases[module] : 0;
}

DWORD CProcessTable::GetPageSize() const {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

DWORD CProcessTable::GetPageCount() const {
    return kPageCount;
}

HANDLE CProcessTable::OpenRow(LONG process, DWORD right, LONG* code) const {
    if (!m_entries) {
        *code = -1;
        return nullptr;
    }
    if (process < 0 || process >= m_processCount) {
        *code = -2;
        return nullptr;
    }
    HANDLE handle = OpenProcess(right, FALSE, m_entries[process].m_processId);
    *code = handle ? 0 : -3;
    return handle;
}

std::shared_ptr<ProcessSymbols> CProcessTable::OpenSymbols(LONG process, LONG* code,
                                                           const RegionList* mappings) const {
    HANDLE handle = OpenRow(process, PROCESS_ALL_ACCESS, code);
    if (handle == nullptr) {
        return nullptr;
    }
    const std::vector<PROCESS_MAPPING> listed =
        mappings != nullptr ? MappingsOf(*mappings) : std::vector<PROCESS_MAPPING>();
    std::shared_ptr<ProcessSymbols> symbols = OpenProcessSymbols(handle, &listed);
    CloseHandle(handle);
    *code = symbols ? 0 : -3;
    return symbols;
}

LONG CProcessTable::ScanAddressSpace(LONG process, PageFlags* flags) const {
    LONG code = 0;
    HANDLE handle = OpenRow(process, PROCESS_QUERY_INFORMATION, &code);
    if (handle == nullptr) {
        return code;
    }
    std::vector<ScannedRegion> walk;
    ScanOpenWindow(handle, m_window, GetPageCount(), flags, &walk);
    CloseHandle(handle);
    return 0;
}

LONG CProcessTable::ScanAddressSpace(LONG process, AddressScan* scan) const {
    ClearScan(scan, m_window);
    LONG code = 0;
    HANDLE handle = OpenRow(process, PROCESS_QUERY_INFORMATION, &code);
    if (code == -1 || code == -2) {
        return code;
    }
    if (scan->words.size() < GetPageCount()) {
        scan->words.resize(GetPageCount());
    }
    if (handle != nullptr) {
        std::vector<PROCESS_MAPPING> mappings;
        DWORD written = 0;
        ScanOpenProcess(handle, m_window, GetPageCount(), scan, &mappings, &written);
        CloseHandle(handle);
    }
    // Refused, or nothing to walk: a kernel thread, or a process that went meanwhile.
    if (handle == nullptr || scan->walk.empty()) {
        GetProcessAccessProblem(m_entries[process].m_processId, &scan->problem);
    }
    return code;
}

LONG CProcessTable::ReadResidency(LONG process, BYTE* residency, std::string* why) const {
    if (!m_entries || process < 0 || process >= m_processCount) {
        std::fill(residency, residency + GetPageCount(), PAGE_RESIDENCY_UNKNOWN);
        if (why != nullptr) {
            *why = "no process is shown";
        }
        return m_entries ? -2 : -1;
    }
    return ReadWindowResidency(m_entries[process].m_processId, m_window, GetPageCount(), residency,
                               why);
}

void CProcessTable::ReadWindow(DWORD processId, ULONGLONG window, DWORD pageCount,
                               WindowReading* reading) {
    AddressScan& scan = reading->scan;
    // The scan and the residency write every page, so a reading's arrays are sized, not
    // cleared first.
    scan.words.resize(pageCount);
    reading->residency.resize(pageCount);
    reading->residencyWhy.clear();
    reading->framesFound = PageFramesFound();
    reading->frames.resize(reading->framesWhat != 0 ? pageCount : 0);
    ClearScan(&scan, window);
    bool mapped = false;
    std::size_t mappingCount = 0;
    // One handle for both, so that the process's mappings are read once.
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!handle) {
        std::fill(scan.words.begin(), scan.words.end(), 0);
        std::fill(reading->residency.begin(), reading->residency.end(), PAGE_RESIDENCY_UNKNOWN);
        std::fill(reading->frames.begin(), reading->frames.end(), PAGE_FRAME());
        reading->scanCode = -3;
        reading->residencyCode = -3;
        reading->residencyWhy = "process " + std::to_string(processId) + " has ended";
    } else {
        std::vector<PROCESS_MAPPING> mappings;
        DWORD written = 0;
        mapped = ScanOpenProcess(handle, window, pageCount, &scan, &mappings, &written);
        std::fill(scan.words.begin() + written, scan.words.end(), 0);
        reading->scanCode = 0;
        if (mapped) {
            mappingCount = mappings.size();
            if (reading->framesWhat != 0) {
                reading->residencyCode = ReadMappedFrames(
                    handle, processId, window, pageCount, mappings, reading->framesWhat,
                    reading->frames.data(), &reading->residencyWhy, &reading->framesFound,
                    reading->residency.data());
            } else {
                reading->residencyCode =
                    ReadMappedResidency(handle, processId, window, pageCount, mappings,
                                        reading->residency.data(), &reading->residencyWhy);
            }
        } else {
            std::fill(reading->residency.begin(), reading->residency.end(), PAGE_RESIDENCY_UNKNOWN);
            std::fill(reading->frames.begin(), reading->frames.end(), PAGE_FRAME());
            reading->residencyCode = -4;
            reading->residencyWhy = MappingsUnreadable(processId);
        }
        CloseHandle(handle);
    }
    if (handle == nullptr || scan.walk.empty()) {
        GetProcessAccessProblem(processId, &scan.problem);
    }
    // Every live process maps something (its stack at least); one that has exited but is not
    // yet reaped still opens, with no mapping left.
    reading->ended = reading->scanCode != 0 || reading->residencyCode == -4 || mappingCount == 0;
    // A process that ends between its mappings and its pages leaves a reading whose pages
    // cannot be read: it is of an ended process, not a picture of pages of unknown residency.
    if (!reading->ended && reading->residencyCode != 0) {
        PROCESS_ACCESS_PROBLEM now;
        reading->ended =
            GetProcessAccessProblem(processId, &now) && now.Cause == ACCESS_PROBLEM_EXITED;
    }
}

LONG CProcessTable::ReadFrames(LONG process, DWORD what, PAGE_FRAME* frames, PageFramesFound* found,
                               std::string* why) const {
    *found = PageFramesFound();
    const DWORD count = GetPageCount();
    if (!m_entries || process < 0 || process >= m_processCount) {
        std::fill(frames, frames + count, PAGE_FRAME());
        if (why != nullptr)
            *why = "no process is shown";
        return m_entries ? -2 : -1;
    }
    return ReadWindowFrames(m_entries[process].m_processId, m_window, count, what, frames, found,
                            why);
}

LONG CProcessTable::ReadWindowFrames(DWORD processId, ULONGLONG window, DWORD count, DWORD what,
                                     PAGE_FRAME* frames, PageFramesFound* found, std::string* why) {
    *found = PageFramesFound();
    return WithMappings(
        processId, why,
        [&](HANDLE handle, const std::vector<PROCESS_MAPPING>& mappings) {
            return ReadMappedFrames(handle, processId, window, count, mappings, what, frames, why,
                                    found);
        },
        [&] { std::fill(frames, frames + count, PAGE_FRAME()); });
}

const PROCESS_ACCESS_PROBLEM& CProcessTable::GetAccessProblem(LONG process) const {
    static const PROCESS_ACCESS_PROBLEM kNone;
    if (!m_entries || process < 0 || process >= m_processCount ||
        static_cast<std::size_t>(process) >= m_problems.size()) {
        return kNone;
    }
    return m_problems[static_cast<std::size_t>(process)];
}

LONG CProcessTable::ExplainRead(LONG process, DWORD address,
                                PROCESS_ACCESS_PROBLEM* problem) const {
    *problem = PROCESS_ACCESS_PROBLEM();
    if (!m_entries) {
        return -1;
    }
    if (process < 0 || process >= m_processCount) {
        return -2;
    }
    const DWORD processId = m_entries[process].m_processId;
    const std::lock_guard lock(m_readingMutex);
    // The kept handles answer while they hold the process; the page's explanation itself
    // asks whether the process lets its memory be read now. Where they cannot answer, the
    // process is opened again, and where it refuses that, it is the cause.
    for (bool kept = m_reading != nullptr && m_readingProcess == processId && KeptHolds();;
         kept = false) {
        if (!kept && !OpenKept(processId)) {
            break;
        }
        if (m_explaining == nullptr) {
            m_explaining = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
        }
        if (m_explaining == nullptr) {
            break;
        }
        ::SetAddressWindow(m_explaining, m_window);
        if (GetPageAccessProblem(m_explaining, At(address), problem)) {
            return 0;
        }
        if (!kept) {
            break;
        }
    }
    GetProcessAccessProblem(processId, problem);
    return 0;
}

bool CProcessTable::OpenKept(DWORD processId) const {
    for (HANDLE* kept : {&m_reading, &m_explaining}) {
        if (*kept != nullptr) {
            CloseHandle(*kept);
            *kept = nullptr;
        }
    }
    m_readingProcess = processId;
    if (processId != 0) {
        m_reading = OpenProcess(PROCESS_VM_READ, FALSE, processId);
    }
    return m_reading != nullptr;
}

bool CProcessTable::KeptHolds() const {
    // A read of nothing answers whether the handle's process is still there, with the
    // memory it had.
    PROCESS_READ held;
    return ReadProcessMemoryRun(m_reading, 0, nullptr, 0, 0, &held) != FALSE;
}

LONG CProcessTable::ReadOnce(LONG process, DWORD address, BYTE* out, DWORD size,
                             SIZE_T* read) const {
    *read = 0;
    if (!m_entries) {
        return -1;
    }
    if (process < 0 || process >= m_processCount) {
        return -2;
    }
    const DWORD processId = m_entries[process].m_processId;
    const std::lock_guard lock(m_readingMutex);
    // A read that the kept handle does not give whole, because the process it holds has
    // ended (or runs another program, or its id was taken), is made again through a handle
    // opened for it, which reads the process as it is now.
    for (bool kept = m_reading != nullptr && m_readingProcess == processId;; kept = false) {
        if (!kept && !OpenKept(processId)) {
            return -3;
        }
        ::SetAddressWindow(m_reading, m_window);
        const BOOL ok = ReadProcessMemory(m_reading, At(address), out, size, read);
        if (!kept || *read == size || KeptHolds()) {
            return ok ? 0 : -4;
        }
    }
}

LONG CProcessTable::ReadDword(LONG process, DWORD address, BYTE out[4]) const {
    SIZE_T bytesRead = 0;
    const LONG code = ReadOnce(process, address, out, 4, &bytesRead);
    if (code != 0) {
        return code;
    }
    return bytesRead == 4 ? 0 : -5;
}

LONG CProcessTable::ReadBytes(LONG process, DWORD address, BYTE* out, DWORD size,
                              DWORD* read) const {
    SIZE_T bytesRead = 0;
    const LONG code = ReadOnce(process, address, out, size, &bytesRead);
    *read = static_cast<DWORD>(bytesRead);
    return code;
}

LONG CProcessTable::ListAddressWindows(LONG process, std::vector<ULONGLONG>* bases) const {
    std::vector<ULONGLONG> found;
    LONG code = 0;
    if (HANDLE handle = OpenRow(process, PROCESS_QUERY_INFORMATION, &code)) {
        if (!ListWindows(handle, found)) {
            found.clear();
            code = -3;
        }
        CloseHandle(handle);
    }
    if (bases) {
        *bases = std::move(found);
    }
    return code;
}

LONG CProcessTable::DescribeAddressWindows(LONG process,
                                           std::vector<AddressWindow>* windows) const {
    RegionList list;
    LONG code = ListRegions(process, &list);
    // Mappings that cannot be read are windows that cannot be listed.
    if (code == -4) {
        code = -3;
    }
    std::vector<AddressWindow> described;
    if (code == 0) {
        DescribeAddressWindows(process, list, &described);
    }
    if (windows) {
        *windows = std::move(described);
    }
    return code;
}

LONG CProcessTable::DescribeAddressWindows(LONG process, const RegionList& regions,
                                           std::vector<AddressWindow>* windows) const {
    const ProcessEntry* row = GetProcessEntry(process);
    if (row == nullptr) {
        windows->clear();
        return m_entries ? -2 : -1;
    }
    const std::string_view executable =
        row->m_moduleCount > 0 ? row->m_modulePaths[0] : std::string_view();
    *windows = DescribeWindows(regions, executable);
    return 0;
}

void CProcessTable::SetAddressWindow(ULONGLONG base) {
    m_window = WindowBaseOf(base);
}

ULONGLONG CProcessTable::GetAddressWindow() const {
    return m_window;
}

ULONGLONG CProcessTable::DefaultAddressWindow(LONG process) const {
    RegionList list;
    if (ListRegions(process, &list) != 0 || list.regions.empty()) {
        return 0;
    }
    return WindowBaseOf(list.regions.front().start);
}

LONG CProcessTable::ListRegions(LONG process, RegionList* list) const {
    return ListRegionsWithSizes(process, list, nullptr);
}

LONG CProcessTable::ReadRegionLists(LONG process, RegionList* list,
                                    PROCESS_ACCESS_PROBLEM* problem) const {
    *problem = PROCESS_ACCESS_PROBLEM();
    LONG code = 0;
    HANDLE handle = OpenRow(process, PROCESS_QUERY_INFORMATION, &code);
    if (!handle) {
        return code;
    }
    GetPageFramesProblem(problem);
    for (Region& region : list->regions) {
        if (problem->Cause != ACCESS_PROBLEM_NONE) {
            break;
        }
        region.listed = false;
        region.lists = PAGE_LIST_SIZES();
        // Nothing in memory is on no list; a region without access holds nothing either.
        if ((region.sized && region.sizes.resident == 0) || (region.flags & PF_RESERVED) != 0) {
            region.listed = true;
            continue;
        }
        PAGE_FRAME_RESULT result;
        if (!QueryPageListSizes(handle, region.start, region.end, &region.lists, &result)) {
            region.lists = PAGE_LIST_SIZES();
            if (result.Error == ENODATA) {
                *problem = AccessProblemOf(ACCESS_PROBLEM_FRAMES_NOT_RECORDED);
                break;
            }
            continue; // gone meanwhile: it stays without
        }
        if (result.Frames.Cause != ACCESS_PROBLEM_NONE) {
            *problem = result.Frames;
            break;
        }
        region.listed = true;
    }
    if (problem->Cause != ACCESS_PROBLEM_NONE) {
        for (Region& region : list->regions) {
            region.listed = false;
            region.lists = PAGE_LIST_SIZES();
        }
    }
    CloseHandle(handle);
    return 0;
}

LONG CProcessTable::ListRegionsWithSizes(LONG process, RegionList* list, int* sizesError) const {
    LONG code = 0;
    HANDLE handle = OpenRow(process, PROCESS_QUERY_INFORMATION, &code);
    if (!handle) {
        return code;
    }
    std::vector<PROCESS_MAPPING> mappings;
    ULONGLONG userTop = 0;
    const BOOL ok = EnumProcessMappings(handle, &mappings, &userTop);
    std::vector<PROCESS_MAPPING_SIZES> sizes;
    const bool sized = ok && sizesError != nullptr && QueryMappingSizes(handle, &sizes, sizesError);
    CloseHandle(handle);
    if (!ok) {
        return -4;
    }
    *list = MakeRegionList(mappings, userTop);
    if (sized) {
        AttachSizes(list, sizes);
    }
    return 0;
}
