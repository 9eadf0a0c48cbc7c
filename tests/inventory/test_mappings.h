// Mappings as the process services give them, for tables made of the fake's processes.
#pragma once

#include "platform/process/process_api.h"

#include <algorithm>
#include <string>

inline PROCESS_MAPPING TestMapping(ULONGLONG start, ULONGLONG pages, DWORD state, DWORD protect,
                                   DWORD type, const char* access, std::string name) {
    PROCESS_MAPPING m;
    m.Start = start;
    m.End = start + pages * 4096;
    m.State = state;
    m.Protect = protect;
    m.Type = type;
    std::copy_n(access, 5, m.Access);
    m.Name = std::move(name);
    return m;
}
