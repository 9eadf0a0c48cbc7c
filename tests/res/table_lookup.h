// Finding entries of the program's resource table by number, the way the
// window layer does, without linking the window layer.
#pragma once

#include <span>

#include "res/memscape_resources.h"

inline const DialogTemplate* FindDialog(UINT id) {
    const ResourceTable& table = MemscapeResources();
    for (const DialogTemplate& dialog : std::span(table.dialogs, table.dialogCount)) {
        if (dialog.id == id)
            return &dialog;
    }
    return nullptr;
}

inline const FileResource* FindFile(UINT type, UINT id) {
    const ResourceTable& table = MemscapeResources();
    for (const FileResource& file : std::span(table.files, table.fileCount)) {
        if (file.type == type && file.id == id)
            return &file;
    }
    return nullptr;
}

inline std::span<const DialogItemTemplate> ItemsOf(const DialogTemplate& dialog) {
    return {dialog.items, dialog.itemCount};
}
