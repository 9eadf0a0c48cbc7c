#include "inventory/layout_residency.h"

#include <algorithm>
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

LONG ReadLayoutResidency(DWORD processId, const WholeLayout& layout, std::vector<BYTE>* cells,
                         std::string* why) {
    cells->assign(std::size_t{layout.Side()} * layout.Side(), PAGE_RESIDENCY_UNKNOWN);
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!handle) {
        if (why != nullptr)
            *why = "process " + std::to_string(processId) +
                   " cannot be queried by this user, or has ended";
        return -3;
    }
    const ULONGLONG pageSize = layout.PageSize();
    std::vector<BYTE> values;
    LONG code = 0;
    for (const Region& region : layout.Regions().regions) {
        // Pages above user space ([vsyscall]) have no pagemap entries.
        if (!(region.flags & PF_COMMITTED) || code != 0 || region.start >= layout.Regions().userTop)
            continue;
        ULONGLONG unit = 0;
        if (!layout.UnitOf(region.start, &unit))
            continue;
        const ULONGLONG pages = (region.Size() + pageSize - 1) / pageSize;
        for (ULONGLONG done = 0; done < pages && code == 0; done += kPagesAtATime) {
            const auto count = static_cast<DWORD>(std::min(kPagesAtATime, pages - done));
            values.assign(count, PAGE_RESIDENCY_UNKNOWN);
            int error = 0;
            if (!QueryPageResidency(handle, region.start + done * pageSize, count, values.data(),
                                    &error)) {
                if (why != nullptr)
                    *why = "/proc/" + std::to_string(processId) +
                           "/pagemap cannot be read: " + std::strerror(error);
                code = -5;
            }
            for (DWORD i = 0; i < count; ++i) {
                BYTE& cell =
                    (*cells)[static_cast<std::size_t>((unit + done + i) >> layout.Shift())];
                if (ResidencyRank(values[i]) > ResidencyRank(cell))
                    cell = values[i];
            }
        }
    }
    CloseHandle(handle);
    return code;
}
