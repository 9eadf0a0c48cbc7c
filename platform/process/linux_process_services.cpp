// Placeholder until the /proc implementation lands: every call fails.
#include "platform/process/process_services.h"

namespace {
class StubServices final : public ProcessServices {
public:
    BOOL EnumProcesses(DWORD*, DWORD, DWORD*) override { return FALSE; }
    HANDLE OpenProcess(DWORD, BOOL, DWORD) override { return nullptr; }
    BOOL CloseHandle(HANDLE) override { return FALSE; }
    BOOL EnumProcessModules(HANDLE, HMODULE*, DWORD, DWORD*) override { return FALSE; }
    DWORD GetModuleFileNameExA(HANDLE, HMODULE, LPSTR, DWORD) override { return 0; }
    void GetSystemInfo(SYSTEM_INFO* info) override { *info = SYSTEM_INFO{}; }
    SIZE_T VirtualQueryEx(HANDLE, LPCVOID, MEMORY_BASIC_INFORMATION*, SIZE_T) override {
        return 0;
    }
    BOOL ReadProcessMemory(HANDLE, LPCVOID, LPVOID, SIZE_T, SIZE_T*) override { return FALSE; }
};
} // namespace

ProcessServices& LinuxProcessServices() {
    static StubServices services;
    return services;
}
