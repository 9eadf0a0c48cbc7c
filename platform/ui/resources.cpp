// Resource lookups over the table the program set.
#include "platform/ui/resources.h"

namespace {

// The lookups below all read this one pointer, so they find nothing until AfxSetResourceTable has
// run. Only the pointer is kept: the table and its arrays must outlive both their use here and the
// pointers handed out from them.
const ResourceTable* currentTable = nullptr;

// Walks the array in order and returns a pointer into it, so the first of two entries with the
// same number wins. A null array gives null whatever the count says.
template <typename T, typename Match>
const T* FindIn(const T* items, std::size_t count, Match match) {
    for (std::size_t i = 0; items != nullptr && i < count; ++i) {
        if (match(items[i]))
            return &items[i];
    }
    return nullptr;
}

} // namespace

void AfxSetResourceTable(const ResourceTable* table) {
    currentTable = table;
}

const ResourceTable* AfxGetResourceTable() {
    return currentTable;
}

const DialogTemplate* FindDialogResource(UINT id) {
    if (currentTable == nullptr)
        return nullptr;
    return FindIn(currentTable->dialogs, currentTable->dialogCount,
                  [id](const DialogTemplate& item) { return item.id == id; });
}

const MenuTemplate* FindMenuResource(UINT id) {
    if (currentTable == nullptr)
        return nullptr;
    return FindIn(currentTable->menus, currentTable->menuCount,
                  [id](const MenuTemplate& item) { return item.id == id; });
}

LPCSTR FindStringResource(UINT id) {
    if (currentTable == nullptr)
        return nullptr;
    const StringResource* found =
        FindIn(currentTable->strings, currentTable->stringCount,
               [id](const StringResource& item) { return item.id == id; });
    // Null can also mean that the entry exists but its text is null.
    return found != nullptr ? found->text : nullptr;
}

const FileResource* FindFileResource(UINT type, UINT id) {
    if (currentTable == nullptr)
        return nullptr;
    // Numbers are unique only within a type: a bitmap 5 and an icon group 5 can stand side by
    // side.
    return FindIn(
        currentTable->files, currentTable->fileCount,
        [type, id](const FileResource& item) { return item.type == type && item.id == id; });
}

const VersionResource* FindVersionResource() {
    return currentTable != nullptr ? currentTable->version : nullptr;
}

const AcceleratorTemplate* FindAcceleratorResource(UINT id) {
    if (currentTable == nullptr)
        return nullptr;
    return FindIn(currentTable->accelerators, currentTable->acceleratorCount,
                  [id](const AcceleratorTemplate& item) { return item.id == id; });
}
