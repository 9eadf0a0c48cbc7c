// Looking messages up in chained event tables.
#include "platform/ui/message_map.h"

namespace {

// A command from a menu (code 0) or an accelerator (code 1) comes from no
// control (lParam 0); both are the command itself, as ON_COMMAND takes it.
WORD CommandCode(WPARAM wParam, LPARAM lParam) {
    return lParam == 0 ? 0 : HIWORD(wParam);
}

bool Takes(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam, LPARAM lParam) {
    if (entry.nMessage != message)
        return false;
    switch (entry.kind) {
    case AfxEntryKind::Message:
        return true;
    case AfxEntryKind::Command:
        // wParam: the control or menu id in the low word, the notification code
        // in the high word.
        return entry.nID == LOWORD(wParam) && entry.nCode == CommandCode(wParam, lParam);
    case AfxEntryKind::CommandRange:
        return entry.nID <= LOWORD(wParam) && LOWORD(wParam) <= entry.nLastID &&
               entry.nCode == CommandCode(wParam, lParam);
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
