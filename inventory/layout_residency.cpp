#include "inventory/layout_residency.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Pages asked of the pagemap at a time, so that a mapping of many gigabytes needs no buffer of
// its size.
constexpr ULONGLONG kPagesAtATime = 1 << 18;

} // namespace

int ResidencyRank(BYTE residency) {
    switch (residency) {
    case PAGE_RESIDENCY_EXCLUSIVE:
        return 4;
    case PAGE_RESIDENCY_SHARED:
        return 3;
    case PAGE_RESIDENCY_SWAPPED:
        return 2;
    case PAGE_RESIDENCY_NOT_PRESENT:
        return 1;
    default:
        return 0;
    }
}

namespace {

std::string Unqueryable(DWORD processId) {
    return "process " + std::to_string(processId) + " cannot be queried by this user, or has ended";
}

std::string Unreadable(DWORD processId, int error) {
    return error == ENODATA ? "a core file does not record where pages lived"
                            : "/proc/" + std::to_string(processId) +
                                  "/pagemap cannot be read: " + std::strerror(error);
}

// Calls read(handle, address, count, firstUnit) for each piece of at most kPagesAtATime pages
// of the layout's committed regions below the end of user space (pages above it, [vsyscall],
// have no pagemap entries), until one gives an error (a nonzero errno value). -3 when the
// process cannot be queried, -5 (why said) after an error, or 0.
template <typename Read>
LONG ForEachLayoutPiece(DWORD processId, const WholeLayout& layout, std::string* why, Read read) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!handle) {
        if (why != nullptr)
            *why = Unqueryable(processId);
        return -3;
    }
    const ULONGLONG pageSize = layout.PageSize();
    LONG code = 0;
    for (const Region& region : layout.Regions().regions) {
        if (!(region.flags & PF_COMMITTED) || code != 0 || region.start >= layout.Regions().userTop)
            continue;
        ULONGLONG unit = 0;
        if (!layout.UnitOf(region.start, &unit))
            continue;
        const ULONGLONG pages = (region.Size() + pageSize - 1) / pageSize;
        for (ULONGLONG done = 0; done < pages && code == 0; done += kPagesAtATime) {
            const auto count = static_cast<DWORD>(std::min(kPagesAtATime, pages - done));
            if (const int error = read(handle, region.start + done * pageSize, count, unit + done);
                error != 0) {
                if (why != nullptr)
                    *why = Unreadable(processId, error);
                code = -5;
            }
        }
    }
    CloseHandle(handle);
    return code;
}

} // namespace

LONG ReadLayoutResidency(DWORD processId, const WholeLayout& layout, std::vector<BYTE>* cells,
                         std::string* why) {
    cells->assign(std::size_t{layout.Side()} * layout.Side(), PAGE_RESIDENCY_UNKNOWN);
    std::vector<BYTE> values;
    return ForEachLayoutPiece(
        processId, layout, why, [&](HANDLE handle, ULONGLONG address, DWORD count, ULONGLONG unit) {
            values.assign(count, PAGE_RESIDENCY_UNKNOWN);
            int error = 0;
            if (!QueryPageResidency(handle, address, count, values.data(), &error) && error == 0)
                error = EIO;
            for (DWORD i = 0; i < count; ++i) {
                BYTE& cell = (*cells)[static_cast<std::size_t>((unit + i) >> layout.Shift())];
                if (ResidencyRank(values[i]) > ResidencyRank(cell))
                    cell = values[i];
            }
            return error;
        });
}

LONG ReadLayoutFrames(DWORD processId, const WholeLayout& layout, DWORD what,
                      std::vector<PAGE_FRAME>* cells, PageFramesFound* found, std::string* why) {
    cells->assign(std::size_t{layout.Side()} * layout.Side(), PAGE_FRAME());
    *found = PageFramesFound();
    found->what = what;
    bool anyNodes = false;
    bool nodesMissing = false;
    std::vector<PAGE_FRAME> values;
    const LONG code = ForEachLayoutPiece(
        processId, layout, why, [&](HANDLE handle, ULONGLONG address, DWORD count, ULONGLONG unit) {
            values.resize(count);
            PAGE_FRAME_RESULT result;
            const bool read = QueryPageFrames(handle, address, count, what, values.data(), &result);
            if (found->problem.Cause == ACCESS_PROBLEM_NONE)
                found->problem = result.Frames;
            (result.NodesRead ? anyNodes : nodesMissing) = true;
            for (DWORD i = 0; i < count; ++i) {
                PAGE_FRAME& cell = (*cells)[static_cast<std::size_t>((unit + i) >> layout.Shift())];
                if (ResidencyRank(values[i].Residency) > ResidencyRank(cell.Residency))
                    cell = values[i];
            }
            return read ? 0 : (result.Error != 0 ? result.Error : EIO);
        });
    found->nodes = (what & PAGE_FRAME_NODES) != 0 && (anyNodes || !nodesMissing);
    return code;
}
