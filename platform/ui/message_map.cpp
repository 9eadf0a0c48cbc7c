// Looking messages up in chained event tables.
#include "platform/ui/message_map.h"

namespace {

bool Takes(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam, LPARAM lParam) {
    if (entry.nMessage != message)
        return false;
    switch (entry.kind) {
    case AfxEntryKind::Message:
        return true;
    case AfxEntryKind::Command:
        // wParam: the control or menu id in the low word, the notification code
        // in the high word.
        return entry.nID == LOWORD(wParam) && entry.nCode == HIWORD(wParam);
    case AfxEntryKind::CommandRange:
        return entry.nID <= LOWORD(wParam) && LOWORD(wParam) <= entry.nLastID &&
               entry.nCode == HIWORD(wParam);
    case AfxEntryKind::Notify: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return header != nullptr && entry.nID == header->idFrom && entry.nCode == header->code;
    }
    case AfxEntryKind::End:
        break;
    }
    return false;
}

} // namespace

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->kind != AfxEntryKind::End;
             ++entry) {
            if (Takes(*entry, message, wParam, lParam))
                return entry;
        }
    }
    return nullptr;
}
