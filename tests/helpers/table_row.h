// The row of a process table that holds a given process, for tests that start a helper and
// then look it up.
#ifndef MEMSCAPE_TESTS_HELPERS_TABLE_ROW_H
#define MEMSCAPE_TESTS_HELPERS_TABLE_ROW_H

#include "inventory/process_table.h"

// The last row whose process id is `pid`, or -1 when none is.
inline LONG TableRowOf(const CProcessTable& table, int pid) {
    LONG row = -1;
    for (LONG i = 0; i < table.m_processCount; ++i) {
        if (table.GetProcessEntry(i)->m_processId == static_cast<DWORD>(pid))
            row = i;
    }
    return row;
}

#endif
