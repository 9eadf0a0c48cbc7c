// Event tables of command targets.
#include "platform/ui/cmd_target.h"

// Commands take the same path as other messages: they are looked up under WM_COMMAND, with no
// fallback to another target here.
BOOL CCmdTarget::OnCmdMsg(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return DispatchFromTable(WM_COMMAND, wParam, lParam, result);
}

BOOL CCmdTarget::DispatchFromTable(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // GetMessageMap is virtual, so the search starts at the most derived class's table. Without a
    // match, *result stays untouched.
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, wParam, lParam);
    if (entry == nullptr)
        return FALSE;
    *result = entry->pfn(this, wParam, lParam);
    return TRUE;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntryKind::End, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}
