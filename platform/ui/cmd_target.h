// CCmdTarget: an object with an event table, a window or the application.
#pragma once

#include "platform/ui/message_map.h"

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs the entry of this object's table chain that takes the command
    // (WM_COMMAND's wParam and lParam); FALSE when no entry takes it. A window
    // may pass what it does not handle on to other targets.
    virtual BOOL OnCmdMsg(WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // Runs the entry of the table chain that takes the message; FALSE when there is none.
    BOOL DispatchFromTable(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
};
