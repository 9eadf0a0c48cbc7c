// A process held still for the length of one pass (a search, a narrowing): stopped when the
// hold begins, continued when it ends, whatever ends it (the pass done, stopped, failed, or
// this program ended: see HoldProcess).
#pragma once

#include "platform/process/process_api.h"

#include <string>

class CProcessHold {
public:
    CProcessHold() = default;
    ~CProcessHold() { Release(); }
    CProcessHold(const CProcessHold&) = delete;
    CProcessHold& operator=(const CProcessHold&) = delete;

    // Stops the process: 0, or the errno value of the refusal (see HoldProcess).
    int Hold(DWORD processId);
    void Release();
    bool IsHeld() const { return m_hold.ProcessId != 0; }
    // Whether it was stopped already, by someone else: it is left so.
    bool WasStopped() const { return m_hold.WasStopped != FALSE; }

private:
    PROCESS_HOLD m_hold;
};

// Why the process cannot be held still, for a person: "process 12 cannot be stopped by this
// user", "memscape does not stop its own process", ...
std::string HoldRefusalText(DWORD processId, int error);
