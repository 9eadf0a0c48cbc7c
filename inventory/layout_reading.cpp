#include "inventory/layout_reading.h"

#include <algorithm>

#include "inventory/layout_residency.h"

void ReadProcessLayout(DWORD processId, DWORD pageSize, CellOrder order, bool withResidency,
                       LayoutReading* reading) {
    reading->residency.clear();
    reading->residencyCode = 0;
    reading->residencyWhy.clear();
    reading->frames.clear();
    reading->framesFound = PageFramesFound();
    RegionList list;
    bool listed = false;
    if (HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId)) {
        std::vector<PROCESS_MAPPING> mappings;
        ULONGLONG userTop = 0;
        listed = EnumProcessMappings(handle, &mappings, &userTop) != FALSE;
        if (listed)
            list = MakeRegionList(mappings, userTop);
        CloseHandle(handle);
    }
    // Every live process maps something (its stack at least); one that has exited but is not
    // yet reaped still opens, with no mapping left.
    reading->ended = !listed || list.regions.empty();
    if (reading->ended)
        return;
    reading->layout = WholeLayout(list, pageSize, order);
    if (reading->framesWhat != 0)
        reading->residencyCode =
            ReadLayoutFrames(processId, reading->layout, reading->framesWhat, &reading->frames,
                             &reading->framesFound, &reading->residencyWhy);
    else if (withResidency)
        reading->residencyCode = ReadLayoutResidency(processId, reading->layout,
                                                     &reading->residency, &reading->residencyWhy);
}

bool SameMappings(const RegionList& a, const RegionList& b) {
    return a.userTop == b.userTop &&
           std::equal(a.regions.begin(), a.regions.end(), b.regions.begin(), b.regions.end(),
                      [](const Region& x, const Region& y) {
                          return x.start == y.start && x.end == y.end && x.flags == y.flags &&
                                 x.name == y.name;
                      });
}
