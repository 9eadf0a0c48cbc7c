#include "inventory/process_hold.h"

#include <cerrno>
#include <cstring>

int CProcessHold::Hold(DWORD processId) {
    Release();
    return HoldProcess(processId, &m_hold);
}

void CProcessHold::Release() {
    if (m_hold.ProcessId != 0)
        ReleaseProcess(&m_hold);
    m_hold = {};
}

std::string HoldRefusalText(DWORD processId, int error) {
    const std::string process = "process " + std::to_string(processId);
    switch (error) {
    case EDEADLK:
        return "memscape does not stop its own process";
    case EPERM:
        return process + " cannot be stopped by this user (it may not be sent signals)";
    case ESRCH:
        return process + " has ended";
    case ENOTSUP:
        return process + " is a core dump, which runs no more: there is nothing to stop";
    case ETIMEDOUT:
        return process + " did not stop within 2 seconds (a thread in an uninterruptible "
                         "wait, say), so it was continued";
    default:
        return process + " cannot be stopped: " + std::strerror(error);
    }
}
