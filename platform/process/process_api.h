// Kernel and process-status services: process enumeration, module lists,
// address-space queries and memory reads of other processes.
#pragma once

#include "platform/win_types.h"

#include <optional>
#include <string>
#include <vector>

// Access rights for OpenProcess.
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_CREATE_THREAD = 0x0002;
constexpr DWORD PROCESS_VM_OPERATION = 0x0008;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_VM_WRITE = 0x0020;
constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
constexpr DWORD PROCESS_CREATE_PROCESS = 0x0080;
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
// What any user may learn of any process: its owner, its command line, and (where the kernel
// lets this user read them) its memory sizes. Every process that runs grants it.
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFF;

// Page protections; the last two are modifiers combined with one of the others.
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_EXECUTE_WRITECOPY = 0x80;
constexpr DWORD PAGE_GUARD = 0x100;
constexpr DWORD PAGE_NOCACHE = 0x200;

// Region states and types.
constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_FREE = 0x10000;
constexpr DWORD MEM_PRIVATE = 0x20000;
constexpr DWORD MEM_MAPPED = 0x40000;
constexpr DWORD MEM_IMAGE = 0x1000000;

// One region of a 32-bit address space (or of one 4 GB window): seven 32-bit fields, 28 bytes.
struct MEMORY_BASIC_INFORMATION {
    DWORD BaseAddress;
    DWORD AllocationBase;
    DWORD AllocationProtect;
    DWORD RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 28);

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    std::uintptr_t dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

BOOL EnumProcesses(DWORD* processIds, DWORD bufferBytes, DWORD* bytesReturned);
// Whether EnumProcesses would list the process now; FALSE where it would fail.
BOOL IsProcessListed(DWORD processId, BOOL* listed);
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
BOOL CloseHandle(HANDLE handle);
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bufferBytes, DWORD* bytesNeeded);
// Copies at most size - 1 characters and always terminates; returns the number
// of characters copied, 0 on failure.
DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size);
void GetSystemInfo(SYSTEM_INFO* info);
SIZE_T VirtualQueryEx(HANDLE process, LPCVOID address, MEMORY_BASIC_INFORMATION* buffer,
                      SIZE_T length);
// Reads at the handle's window base + baseAddress; a read never runs past the end of the
// 4 GB window that holds its first byte, and is short there.
BOOL ReadProcessMemory(HANDLE process, LPCVOID baseAddress, LPVOID buffer, SIZE_T size,
                       SIZE_T* bytesRead);

// How a read of ReadProcessMemoryRun ended: after the bytes it copied come
enum PROCESS_READ_END : DWORD {
    PROCESS_READ_DONE = 0,   // nothing: every byte asked for was copied
    PROCESS_READ_ZEROS,      // pages of private anonymous memory the process never touched:
                             // they hold zeros and are not read (nor copied)
    PROCESS_READ_UNREADABLE, // pages that cannot be read: a gap, no read access, past the end
                             // of a file, or only a userfaultfd handler could bring them in
    PROCESS_READ_ENDED,      // the process has ended, or runs another program: nothing of it
                             // is read any more (and nothing is copied)
};

struct PROCESS_READ {
    SIZE_T Copied = 0; // bytes at the start of the buffer, as the process holds them
    DWORD End = PROCESS_READ_DONE;
    ULONGLONG Run = 0; // ZEROS, UNREADABLE: how many bytes from the first one not
                       // copied on are alike, up to the limit and within a mapping
};

// Reads [address, address + size) of the process (a full address, whatever the handle's
// window) into buffer, as the system call reads it: the pages in memory with one request per
// run of them, and no page the process never touched. Zeros of untouched memory inside the
// stretch are written into the buffer as they come; a stretch of them or of unreadable pages
// that reaches its end ends the read, measured up to limit (the end of what the caller means
// to read on to), so that a caller goes on after it. Needs the read right; the handle holds
// the process it was opened for, and a read of it once it has ended gives PROCESS_READ_ENDED.
// FALSE for a handle without the right, and when the process has ended (a read of no bytes
// tells only that).
BOOL ReadProcessMemoryRun(HANDLE process, ULONGLONG address, LPVOID buffer, SIZE_T size,
                          ULONGLONG limit, PROCESS_READ* result);

// One stretch of a read of many: Size bytes at Address (a full address) into Buffer.
struct PROCESS_READ_SPAN {
    ULONGLONG Address = 0;
    SIZE_T Size = 0;
    LPVOID Buffer = nullptr;
};

// A stretch of a span that could not be read: [Start, End).
struct PROCESS_READ_GAP {
    ULONGLONG Start = 0;
    ULONGLONG End = 0;
};

// Reads each span whole, as reads of ReadProcessMemoryRun from its start to its end would,
// going on past every stretch they stop at: the bytes as the process holds them, the zeros of
// untouched memory (not written when zeroed says the buffers hold zeros already), and each
// stretch that cannot be read added to unreadable, within its span and in the order of the
// spans, its bytes not to be used. Many runs near one another cost about one read. FALSE for
// a handle without the read right, and when the process has ended: nothing read is then to be
// used.
BOOL ReadProcessMemorySpans(HANDLE process, const PROCESS_READ_SPAN* spans, SIZE_T count,
                            BOOL zeroed, std::vector<PROCESS_READ_GAP>* unreadable);

// Address windows: a 64-bit process is seen through one 4 GB window of its address space at
// a time, aligned to 4 GB (base 0, the lowest, at first). VirtualQueryEx, ReadProcessMemory
// and GetMappedFileNameA then take addresses as offsets in the window, and records are cut
// at its ends. FALSE for a base that is not aligned to 4 GB.
BOOL SetAddressWindow(HANDLE process, ULONGLONG base);
// The bases of the windows below the end of user space that hold a mapping, rising (none for
// a process without mappings); needs the query right. bytesNeeded is what all of them need (8 per
// window).
BOOL EnumAddressWindows(HANDLE process, ULONGLONG* bases, DWORD bufferBytes, DWORD* bytesNeeded);
// The name of the mapping that holds the address (an offset in the window): its file's path,
// or the kernel's name such as "[heap]", "[stack]" or "[vdso]". Copies at most size - 1
// characters and terminates; returns the number copied, 0 for anonymous memory, a gap or a
// failure. Needs the query right and answers from the mappings its handle has read.
DWORD GetMappedFileNameA(HANDLE process, LPCVOID address, LPSTR fileName, DWORD size);

// One mapping of a process's whole address space (not one window), addresses in full, with
// the state, protection and type that VirtualQueryEx gives its pages.
struct PROCESS_MAPPING {
    ULONGLONG Start = 0;
    ULONGLONG End = 0;
    DWORD State = 0;
    DWORD Protect = 0;
    DWORD Type = 0;
    char Access[5] = "----"; // as /proc/<pid>/maps prints it: "rwxp", "r--s", ...
    ULONGLONG Offset = 0;    // into the file
    DWORD DeviceMajor = 0;   // of the file's file system, as maps prints it ("fd:01")
    DWORD DeviceMinor = 0;
    ULONGLONG Inode = 0;
    std::string Name; // a file's path, "[heap]", "[stack]", ...; "" for anonymous memory
    // A core's mapping: how many of its bytes the core file holds. Nothing for a process.
    std::optional<ULONGLONG> InCore;
};

// Every mapping of the process, rising, as the handle read them, and the end of its user
// space. Needs the query right; FALSE when the mappings cannot be read.
BOOL EnumProcessMappings(HANDLE process, std::vector<PROCESS_MAPPING>* mappings,
                         ULONGLONG* userTop);

// Why the kernel keeps this user from reading a process's memory, or one page of it.
enum ACCESS_PROBLEM_CAUSE : DWORD {
    ACCESS_PROBLEM_NONE = 0,      // the memory can be read
    ACCESS_PROBLEM_EXITED,        // the process has exited (a zombie has no memory either)
    ACCESS_PROBLEM_KERNEL_THREAD, // a kernel thread: there is no user address space at all
    ACCESS_PROBLEM_OTHER_USER,    // its real, effective or saved user is not this user
    ACCESS_PROBLEM_OTHER_GROUP,   // its real, effective or saved group is not this user's
    ACCESS_PROBLEM_NOT_DUMPABLE,  // it made itself undumpable, or changed its credentials
    ACCESS_PROBLEM_YAMA,          // Yama's ptrace scope forbids it (YamaScope says how far)
    ACCESS_PROBLEM_UNKNOWN,       // refused for a reason not seen from here (a security module)
    // Pages of a process whose memory can be read otherwise:
    ACCESS_PROBLEM_PAGE_NO_ACCESS, // its protection lets not even the process read it
    ACCESS_PROBLEM_PAGE_KERNEL,    // a page of a kernel mapping ([vvar]) no other process may read
    ACCESS_PROBLEM_PAGE_UNMAPPED,  // nothing is mapped there
    ACCESS_PROBLEM_PAGE_HELD,      // a userfaultfd handler of the process serves its faults
    ACCESS_PROBLEM_PAGE_NOT_IN_CORE, // a core file's page that the file does not hold
    // The page frames behind pages that can be read otherwise:
    ACCESS_PROBLEM_FRAMES_HIDDEN,       // the pagemap hides their numbers (no CAP_SYS_ADMIN)
    ACCESS_PROBLEM_FRAMES_UNREADABLE,   // the kernel's file of them (Mapping) cannot be opened
    ACCESS_PROBLEM_FRAMES_NOT_RECORDED, // a core file, which records none
};

struct PROCESS_ACCESS_PROBLEM {
    DWORD Cause = ACCESS_PROBLEM_NONE;
    DWORD OwnerUid = 0;    // ACCESS_PROBLEM_OTHER_USER: the user the process runs as
    std::string OwnerName; // and that user's name, "" when the user has no account here
    DWORD OwnerGid = 0;    // ACCESS_PROBLEM_OTHER_GROUP: the group the process runs in
    std::string GroupName; // and that group's name, "" when the group has no entry here
    DWORD ReaderGid = 0;   // ACCESS_PROBLEM_OTHER_GROUP: this user's real group
    LONG YamaScope = -1;   // kernel.yama.ptrace_scope, -1 where Yama is not in the kernel
    char Access[5] = "";   // page causes: the mapping's permissions, "---p", "--xp", ...
    std::string Mapping;   // page causes: the mapping's name ("[vvar]"), "" when anonymous
};

inline PROCESS_ACCESS_PROBLEM AccessProblemOf(DWORD cause) {
    PROCESS_ACCESS_PROBLEM problem;
    problem.Cause = cause;
    return problem;
}

// Why reading the memory of the process is refused to this user now; Cause is
// ACCESS_PROBLEM_NONE when it is not. Reads only what any user may read of the process
// (its status, its /proc entry's owner, Yama's setting). FALSE only for a null record.
BOOL GetProcessAccessProblem(DWORD processId, PROCESS_ACCESS_PROBLEM* problem);
// Why the page at address (an offset in the handle's window) cannot be read, for a process
// whose memory can be read otherwise. Needs the query right and answers from the mappings its
// handle has read; FALSE without them.
BOOL GetPageAccessProblem(HANDLE process, LPCVOID address, PROCESS_ACCESS_PROBLEM* problem);

// Starts program (argv[0], looked up on PATH as a shell would) as a child of this process with
// this process's standard streams and environment. 0 and the child's id in processId, or the
// errno of the failure; a program that cannot be run is reported here, not after a fork.
// Linux passes a vector of arguments, so there is no command line to quote.
int SpawnChildProcess(const std::vector<std::string>& argv, DWORD* processId);
// The state of a child that SpawnChildProcess started, by waitpid without waiting: exitCode is
// STILL_ACTIVE while it runs, else its exit status (128 + the signal's number when a signal
// ended it). Its end is collected once; FALSE afterwards, and for an id that names no child.
constexpr DWORD STILL_ACTIVE = 259;
BOOL GetChildExitCode(DWORD processId, DWORD* exitCode);
// Sends the child SIGTERM. FALSE for an id that names no running child.
BOOL TerminateChildProcess(DWORD processId);
// Where each page of a process lives, one value a page, as /proc/<pid>/pagemap tells it.
constexpr BYTE PAGE_RESIDENCY_UNKNOWN = 0;     // not read (the read failed or stopped short)
constexpr BYTE PAGE_RESIDENCY_NOT_PRESENT = 1; // no memory of its own, in neither memory nor
                                               // swap: never touched, only read (the shared
                                               // zero page), or dropped from the page cache
constexpr BYTE PAGE_RESIDENCY_EXCLUSIVE = 2;   // in memory, mapped by this process alone
constexpr BYTE PAGE_RESIDENCY_SHARED = 3;      // in memory, mapped by other processes too (a
                                               // file's page, shared memory, or copy-on-write
                                               // pages after a fork)
constexpr BYTE PAGE_RESIDENCY_SWAPPED = 4;     // in swap

// The residency of pages [start, start + pages * page size), start a full address aligned to
// the page size, into pages values. Needs the query right; the kernel also checks, when the
// process's pagemap is first opened, that this user may read the process's memory. FALSE,
// with the rest left PAGE_RESIDENCY_UNKNOWN and an errno value in error (when not null), when
// the pagemap cannot be opened or read whole (EACCES/EPERM: refused; ESRCH: the process has
// ended).
BOOL QueryPageResidency(HANDLE process, ULONGLONG start, DWORD pages, BYTE* residency,
                        int* error = nullptr);
// What one mapping costs in memory, as /proc/<pid>/smaps counts it, in bytes: resident,
// proportional (shared pages divided among their sharers), privately dirtied, swapped out,
// in huge pages (anonymous transparent huge pages and file pages mapped by PMD), locked.
struct PROCESS_MAPPING_SIZES {
    ULONGLONG Start = 0; // of the mapping, in full
    ULONGLONG End = 0;
    ULONGLONG Rss = 0;
    ULONGLONG Pss = 0;
    ULONGLONG PrivateDirty = 0;
    ULONGLONG Swap = 0;
    ULONGLONG HugePages = 0;
    ULONGLONG Locked = 0;
    ULONGLONG PrivateClean = 0; // resident, mapped by this process alone, not dirtied
    ULONGLONG SwapPss = 0;      // swapped out, divided among the processes that share it
    // The rest of what smaps says of a mapping, as pmap -X shows it.
    ULONGLONG SharedClean = 0;
    ULONGLONG SharedDirty = 0;
    ULONGLONG Anonymous = 0;
    ULONGLONG Referenced = 0;
    ULONGLONG ThpEligible = 0; // 1 when the mapping may get transparent huge pages
    std::string VmFlags = {};  // the kernel's two-letter flags, "rd wr mr mw me ac"

    bool operator==(const PROCESS_MAPPING_SIZES&) const = default;
};

// The sizes of every mapping of the process, rising, read now (not when the handle was
// opened): the kernel walks the process's page tables for it, so ask only when they are
// shown. Needs the query right; FALSE when they cannot be read, with the reason in
// *error (an errno value) when error is not null.
BOOL QueryMappingSizes(HANDLE process, std::vector<PROCESS_MAPPING_SIZES>* sizes, int* error);
// The same sizes summed over the whole address space (Start and End: the lowest and highest
// address), from /proc/<pid>/smaps_rollup, which costs less than the mappings one by one.
// Needs the query right or the limited one; the kernel then checks, as for smaps, that this
// user may read the process's memory use (EACCES: refused; ESRCH: it has ended, or it is a
// kernel thread and has no memory of its own).
BOOL QueryProcessSizes(HANDLE process, PROCESS_MAPPING_SIZES* totals, int* error);

// Who runs a process and how it was started, as any user may read them.
struct PROCESS_IDENTITY {
    DWORD Uid = 0;               // its effective user
    std::string CommandLine;     // its arguments joined by spaces, as the process keeps them;
                                 // "[name]" (the kernel's name) when it has none, as a kernel
                                 // thread or an exited process has not
    bool CommandLineCut = false; // longer than the program reads: only its start is there
    bool KernelThread = false;   // a kernel thread, which has no memory of its own either
};
// Needs the query right or the limited one; FALSE when the process has gone.
BOOL QueryProcessIdentity(HANDLE process, PROCESS_IDENTITY* identity);
// The name of the account of the user id; FALSE (and name left "") when no account has it.
BOOL LookupAccountName(DWORD uid, std::string* name);

// The machine's memory in bytes, as /proc/meminfo counts it.
struct SYSTEM_MEMORY {
    ULONGLONG Total = 0;     // MemTotal: the memory the kernel manages
    ULONGLONG Available = 0; // MemAvailable: what could be given to programs without swapping
    ULONGLONG SwapTotal = 0;
    ULONGLONG SwapFree = 0;
};
BOOL QuerySystemMemory(SYSTEM_MEMORY* memory);

// Holding a process still for one pass of a search: it is stopped (SIGSTOP) until released,
// and a small watcher process continues it should this program end first, however it ends.
// A process that was stopped already is left as it was found.
struct PROCESS_HOLD {
    DWORD ProcessId = 0;
    BOOL WasStopped = FALSE; // stopped before: neither stopped nor continued here
    int Watcher = -1;        // the watcher's process id (Linux), -1 for none
    int Pipe = -1;           // this side of the line to the watcher
    int Pidfd = -1;          // names the process held (Linux 5.3 on), -1 for none
};
// Stops the process and waits until each of its threads has stopped. 0, or the errno value
// of the refusal: EPERM where this user may not signal it, ESRCH when it has ended, EDEADLK
// for this program's own process, ETIMEDOUT when its threads did not all stop (it is
// continued again then).
int HoldProcess(DWORD processId, PROCESS_HOLD* hold);
// Continues a process held by HoldProcess and ends its watcher; a hold that holds nothing
// is left alone. FALSE when the process could not be continued (it has ended).
BOOL ReleaseProcess(PROCESS_HOLD* hold);
