// What the addresses of the process on show are in their files, for every view that shows an
// address: the process's symbol tables, kept while it is on show and dropped when another
// is. A file's tables are read on a worker thread the first time an address in it is asked
// about (a large library's take a while), never on the window's thread; until they are
// there the answer says they are loading, and the document tells its views once they are.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/region_list.h"
#include "platform/process/address_symbols.h"
#include "platform/ui/background_job.h"

class CShownSymbols {
public:
    // The window whose thread the loads report to, as doneMessage; its handler calls
    // Loaded. Without one nothing is loaded, and every answer stays "loading".
    void SetNotifyWindow(HWND window, UINT doneMessage);
    // The process whose tables are kept: another id drops them (0: none).
    void SetProcess(DWORD processId);
    // The mappings of the scan on show, which the tables are made from (its process's maps
    // are not read again); kept by the caller while this object lives.
    void SetMappings(const RegionList* mappings) { m_mappings = mappings; }
    DWORD ProcessId() const { return m_processId; }

    // What the address is in its file, when that is known without reading anything; nothing
    // while its file's tables are loading (a load is begun). mapping is the name the scan on
    // show gives the address's mapping: tables made before the mapping was there are made
    // anew.
    std::optional<ADDRESS_SYMBOL> Lookup(ULONGLONG address, std::string_view mapping);
    // The line of the read-outs for the address: "libc.so.6: .text, malloc + 0x1a4",
    // "libc.so.6: (symbols loading)", "" for memory that is no file's.
    // The text lives until the next call.
    const std::string& Line(ULONGLONG address, std::string_view mapping);

    // On the done message: takes what the worker loaded; true when answers may have changed.
    bool Loaded();
    // Whether a load is under way or waits.
    bool Loading() const { return m_job.Pending() || !m_wanted.empty(); }

private:
    struct Load {
        DWORD processId = 0;
        // Opened by the worker when none was kept, from these mappings (none: as they are).
        std::shared_ptr<ProcessSymbols> symbols;
        RegionList mappings;
        std::vector<ULONGLONG> addresses;
    };

    void Want(ULONGLONG address);
    void StartLoad();

    HWND m_notify = nullptr;
    const RegionList* m_mappings = nullptr;
    UINT m_doneMessage = 0;
    DWORD m_processId = 0;
    std::shared_ptr<ProcessSymbols> m_symbols;
    // Made anew at the next load: a mapping appeared since they were opened.
    bool m_renew = false;
    // The mapping whose name last made them anew: not again for it.
    std::string m_renewedFor;
    // The process's memory may not be read: its files are not known while it is on show.
    bool m_refused = false;
    // The line made last, and what it was made from.
    struct Last {
        const ProcessSymbols* symbols = nullptr;
        ULONGLONG address = 0;
        std::string mapping;
        std::string line;
    };
    Last m_last;
    // The line of an address whose file is not known yet.
    std::string m_notYet;
    // Asked about while a load ran: loaded next.
    std::vector<ULONGLONG> m_wanted;
    CResultJob<Load> m_job;
};
