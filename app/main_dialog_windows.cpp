// What makes the tool fit 64-bit Linux processes: the View menu with its
// address windows and Refresh, and the process named on the command line.
#include "app/main_dialog.h"

#include "app/address_text.h"
#include "app/windows_dialog.h"
#include "inventory/name_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "inventory/address_windows.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

namespace {

constexpr std::size_t kMaxWindowItems = ID_ADDRESS_WINDOW_LAST - ID_ADDRESS_WINDOW_FIRST + 1;
// The menu lists this many of the lowest windows, then only those a person looks for.
constexpr std::size_t kLowestWindowItems = 16;

// A menu shows "&" as the mark of the next letter; a name's own stays itself.
std::string MenuText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += '&';
        escaped += c;
    }
    return escaped;
}

} // namespace

void CMainDialog::SetStartProcess(DWORD processId, std::optional<ULONGLONG> window) {
    m_startProcess = processId;
    m_nextWindow = window;
}

void CMainDialog::FormatAddress(char* text, std::size_t size, DWORD offset) const {
    std::snprintf(text, size, "%s", AddressText(Shown().window, offset).c_str());
}

void CMainDialog::AddViewMenu() {
    CMenu windows;
    if (!windows.CreatePopupMenu())
        return;
    CMenu* view = GetTopMenu("&View");
    if (view == nullptr)
        return;
    m_windowMenu = windows.m_hMenu;
    view->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(windows.Detach()), "&Address Window");
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_STRING, ID_VIEW_REFRESH, "&Refresh\tF5");
    view->AppendMenu(MF_STRING, ID_VIEW_SHOW_KERNEL_THREADS, "Show &Kernel Threads");
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_STRING, ID_VIEW_REGIONS, "R&egions...\tCtrl+R");
    view->AppendMenu(MF_STRING, ID_VIEW_PROCESSES, "&Processes...");
    // How Whole Process lays its cells out.
    CMenu layout;
    if (layout.CreatePopupMenu()) {
        layout.AppendMenu(MF_STRING, ID_VIEW_HILBERT, "&Hilbert Curve");
        view->AppendMenu(MF_SEPARATOR);
        view->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(layout.Detach()), "&Layout");
    }
    DrawMenuBar();
    FillWindowMenu();
}

void CMainDialog::FillWindowMenu() {
    CMenu* menu = CMenu::FromHandle(m_windowMenu);
    if (menu == nullptr)
        return;
    while (menu->GetMenuItemCount() > 0)
        menu->DeleteMenu(0, MF_BYPOSITION);
    m_windowBases.clear();
    // Every mapping in one picture comes first, then the windows one at a time.
    menu->AppendMenu(MF_STRING | (m_document.IsWhole() ? MF_CHECKED : MF_UNCHECKED),
                     ID_VIEW_WHOLE_PROCESS, "&Whole Process");
    menu->AppendMenu(MF_SEPARATOR);

    std::vector<AddressWindow>& windows = m_allWindows;
    windows.clear();
    const LONG process = Shown().process;
    // The windows as the scan on show found the regions, with no second reading.
    if (process >= 0)
        m_processTable.DescribeAddressWindows(process, m_addressMap.GetScan().regions, &windows);
    if (windows.empty()) {
        // Nothing to choose: no process on show, or one with no mapping at all.
        menu->AppendMenu(MF_STRING | MF_GRAYED, 0, "(no window holds a mapping)");
        return;
    }
    // A process built with a sanitizer has thousands of windows: the menu holds the lowest,
    // then each that holds a module, the heap or the stack, and More... reaches them all.
    std::vector<ULONGLONG> moduleWindows;
    for (LONG module = 0; process >= 0 && module < m_processTable.GetModuleCount(process); ++module)
        moduleWindows.push_back(WindowBaseOf(m_processTable.GetModuleBase(process, module)));
    const ULONGLONG shown = Shown().window;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const AddressWindow& window = windows[index];
        const bool listed = index < kLowestWindowItems || window.base == shown ||
                            std::find(moduleWindows.begin(), moduleWindows.end(), window.base) !=
                                moduleWindows.end() ||
                            window.summary.find("[heap]") != std::string::npos ||
                            window.summary.find("[stack]") != std::string::npos;
        if (!listed)
            continue;
        if (m_windowBases.size() == kMaxWindowItems)
            break;
        std::string text = FullAddressText(window.base);
        if (!window.summary.empty())
            text += "   " + MenuText(PrintableName(window.summary));
        const UINT id = ID_ADDRESS_WINDOW_FIRST + static_cast<UINT>(m_windowBases.size());
        const bool onShow = window.base == shown && !m_document.IsWhole();
        menu->AppendMenu(MF_STRING | (onShow ? MF_CHECKED : MF_UNCHECKED), id, text.c_str());
        m_windowBases.push_back(window.base);
    }
    if (m_windowBases.size() < windows.size()) {
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, ID_VIEW_MORE_WINDOWS, "&More...");
    }
}

void CMainDialog::OnMoreWindows() {
    CWindowsDialog list(m_allWindows, Shown().window, this);
    if (list.DoModal() == IDOK)
        ShowAddressWindow(list.Chosen());
}

void CMainDialog::ShowAddressWindow(ULONGLONG base) {
    m_document.ShowWindow(base);
}

void CMainDialog::OnAddressWindow(UINT id) {
    const std::size_t item = id - ID_ADDRESS_WINDOW_FIRST;
    if (item < m_windowBases.size())
        ShowAddressWindow(m_windowBases[item]);
}

void CMainDialog::OnViewWholeProcess() {
    m_document.ShowWhole(true);
}

void CMainDialog::OnViewHilbert() {
    m_document.SetOrder(m_document.Order() == CellOrder::Hilbert ? CellOrder::Rows
                                                                 : CellOrder::Hilbert);
    UpdateCommandUI();
}

void CMainDialog::OnViewRefresh() {
    RefreshProcesses();
}

void CMainDialog::OnViewShowKernelThreads() {
    ShowKernelThreads(!m_showKernelThreads);
}

void CMainDialog::ShowKernelThreads(bool show) {
    m_showKernelThreads = show;
    UpdateCommandUI();
    // The same rows again, with or without the kernel's; the process on show stays selected.
    m_processTree.DeleteAllItems();
    FillProcessTree();
    SelectShownProcess();
}

bool CMainDialog::SelectShownProcess() {
    const LONG shown = Shown().process;
    for (HTREEITEM root = m_processTree.GetRootItem(); shown >= 0 && root != nullptr;
         root = m_processTree.GetNextSiblingItem(root)) {
        if (static_cast<LONG>(m_processTree.GetItemData(root)) == shown) {
            // Selecting the row on show loads nothing.
            m_processTree.SelectItem(root);
            m_processTree.EnsureVisible(root);
            return true;
        }
    }
    return false;
}

BOOL CMainDialog::PreTranslateMessage(MSG* msg) {
    // The shortcuts work wherever the focus is, here and in the windows this
    // dialog owns.
    if (m_accelerators != nullptr && TranslateAccelerator(m_hWnd, m_accelerators, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CMainDialog::RefreshProcesses() {
    // A pick still waiting names a row of the list about to be replaced.
    m_pendingPick = -1;
    KillTimer(kPickTimer);
    m_document.RefreshProcesses();
}
