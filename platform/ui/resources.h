// Looking up the program's resources by number.
#pragma once

#include "platform/ui/resource_types.h"

// The table that lookups read; a program sets it once before its windows are
// made, and a test may set its own. Null clears it: every lookup then fails.
void AfxSetResourceTable(const ResourceTable* table);
const ResourceTable* AfxGetResourceTable();

const DialogTemplate* FindDialogResource(UINT id);
const MenuTemplate* FindMenuResource(UINT id);
// Null when the table holds no such string.
LPCSTR FindStringResource(UINT id);
// Null when the table holds no file of that type and number.
const FileResource* FindFileResource(UINT type, UINT id);
const VersionResource* FindVersionResource();
const AcceleratorTemplate* FindAcceleratorResource(UINT id);

// A resource number passed where a name is expected, as the platform packs it.
inline LPCSTR MAKEINTRESOURCEA(UINT id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
    return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}
