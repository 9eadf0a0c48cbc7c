#include "app/document/shown_symbols.h"

#include <algorithm>

#include "app/symbol_text.h"
#include "inventory/process_table.h"

namespace {

// The addresses one load reads the files of, at most: a list scrolled past many files asks
// about each row it shows; the rest wait for the next load.
constexpr std::size_t kMostAddressesPerLoad = 256;

bool IsFileName(std::string_view mapping) {
    return !mapping.empty() && mapping.front() == '/';
}

} // namespace

void CShownSymbols::SetNotifyWindow(HWND window, UINT doneMessage) {
    m_notify = window;
    m_doneMessage = doneMessage;
}

void CShownSymbols::SetProcess(DWORD processId) {
    if (processId == m_processId)
        return;
    // The tables of the last process go with it; a load under way for it is not taken.
    m_processId = processId;
    m_symbols.reset();
    m_renew = false;
    m_refused = false;
    m_renewedFor.clear();
    m_last = Last{};
    m_wanted.clear();
    m_job.Drop();
}

std::optional<ADDRESS_SYMBOL> CShownSymbols::Lookup(ULONGLONG address, std::string_view mapping) {
    if (m_processId == 0 || m_refused)
        return std::nullopt;
    if (m_symbols != nullptr && m_symbols->Ready(address)) {
        ADDRESS_SYMBOL symbol = m_symbols->Describe(address);
        // The tables were made from the mappings of their moment: a mapping made or renamed
        // since ("(deleted)") is read anew, once.
        const bool stale = !mapping.empty() && symbol.Mapping != mapping;
        if (!stale || m_renewedFor == mapping)
            return symbol;
        m_renewedFor = std::string(mapping);
        m_renew = true;
    }
    Want(address);
    return std::nullopt;
}

const std::string& CShownSymbols::Line(ULONGLONG address, std::string_view mapping) {
    // The read-out asks again on every move of the pointer within a cell: the line of the
    // same address, from the same tables (which never change once loaded) for the same
    // mapping, is the one made last.
    Last& last = m_last;
    if (m_symbols != nullptr && last.symbols == m_symbols.get() && last.address == address &&
        last.mapping == mapping && !m_renew)
        return last.line;
    if (const std::optional<ADDRESS_SYMBOL> symbol = Lookup(address, mapping)) {
        last = Last{m_symbols.get(), address, std::string(mapping), SymbolLine(*symbol)};
        return last.line;
    }
    m_notYet = !IsFileName(mapping) || m_processId == 0 ? std::string()
                                                        : SymbolNotYetLine(mapping, m_refused);
    return m_notYet;
}

void CShownSymbols::Want(ULONGLONG address) {
    if (std::find(m_wanted.begin(), m_wanted.end(), address) == m_wanted.end())
        m_wanted.push_back(address);
    StartLoad();
}

void CShownSymbols::StartLoad() {
    if (m_job.Pending() || m_wanted.empty() || m_notify == nullptr || m_processId == 0)
        return;
    auto load = std::make_shared<Load>();
    load->processId = m_processId;
    load->symbols = m_renew ? nullptr : m_symbols;
    if (load->symbols == nullptr && m_mappings != nullptr)
        load->mappings = *m_mappings;
    const std::size_t count = std::min(m_wanted.size(), kMostAddressesPerLoad);
    load->addresses.assign(m_wanted.begin(), m_wanted.begin() + count);
    const BOOL started = m_job.Start(
        m_notify, 0, m_doneMessage,
        [](Load& work, CJobContext& context) {
            if (work.symbols == nullptr) {
                // From the mappings on show; where there are none, as they are now, read here
                // (the kernel lists them under the target's memory lock).
                CProcessTable table;
                LONG code = 0;
                if (table.RefreshOne(work.processId) == 0)
                    work.symbols = table.OpenSymbols(0, &code, &work.mappings);
            }
            for (const ULONGLONG address : work.addresses) {
                if (work.symbols == nullptr || context.Cancelled())
                    break;
                work.symbols->Describe(address);
            }
        },
        load);
    // Started, or still busy with a load no longer wanted: the done message starts the next.
    if (started)
        m_wanted.erase(m_wanted.begin(), m_wanted.begin() + count);
}

bool CShownSymbols::Loaded() {
    const std::shared_ptr<Load> load = m_job.Take();
    const bool taken = load != nullptr && load->processId == m_processId;
    if (taken) {
        if (load->symbols == nullptr) {
            // The process may not be read: nothing more is asked of it while it is on show.
            m_refused = true;
            m_wanted.clear();
        } else {
            // Lines made from tables that go are not kept.
            if (m_symbols != load->symbols)
                m_last = Last{};
            m_symbols = load->symbols;
            m_renew = false;
        }
    }
    StartLoad();
    return taken;
}
