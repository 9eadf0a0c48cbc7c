// The main dialog's construction, initialisation, event table and tree handling.
#include "app/main_dialog.h"

#include "platform/process/core_processes.h"

#include <cstdio>

#include "app/about_box.h"
#include "app/find_dialog.h"
#include "app/refusal_text.h"
#include "app/usage_box.h"
#include "inventory/name_text.h"
#include "platform/ui/button.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/cstring.h"
#include "platform/ui/images.h"
#include "platform/ui/input_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "res/resource_ids.h"

namespace {

// Every tree label is composed in a buffer of this size.
constexpr std::size_t kLabelSize = 1024;

// "[0x%08x]   " and the path, on one line. A 64-bit load address keeps all its digits,
// since its low half alone would name another address. snprintf cuts a path that does
// not fit at the buffer's end.
void ComposeLabel(char (&label)[kLabelSize], unsigned long long value, const char* path) {
    std::snprintf(label, sizeof label, "[0x%08llx]   %s", value, PrintableName(path).c_str());
}

struct ButtonPicture {
    int button;
    UINT bitmap;
};

// The order in which the buttons get their pictures.
constexpr ButtonPicture kButtonPictures[] = {
    {IDC_ZOOM_OUT, IDB_ZOOM_OUT}, {IDC_ZOOM_IN, IDB_ZOOM_IN}, {IDC_PAN_RIGHT, IDB_PAN_RIGHT},
    {IDC_PAN_LEFT, IDB_PAN_LEFT}, {IDC_PAN_UP, IDB_PAN_UP},   {IDC_PAN_DOWN, IDB_PAN_DOWN},
};

} // namespace

BEGIN_MESSAGE_MAP(CMainDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEWHEEL()
ON_WM_RBUTTONDOWN()
ON_NOTIFY(NM_CLICK, IDC_PROCESS_TREE, &CMainDialog::OnClickProcessTree)
ON_NOTIFY(TVN_SELCHANGED, IDC_PROCESS_TREE, &CMainDialog::OnSelChangedProcessTree)
ON_NOTIFY(LVN_GETDISPINFOA, IDC_CONTENTS_LIST, &CMainDialog::OnGetContentsText)
ON_WM_LBUTTONDBLCLK()
ON_BN_CLICKED(IDC_ZOOM_IN, &CMainDialog::OnZoomIn)
ON_BN_CLICKED(IDC_ZOOM_OUT, &CMainDialog::OnZoomOut)
ON_BN_CLICKED(IDC_PAN_UP, &CMainDialog::OnPanUp)
ON_BN_CLICKED(IDC_PAN_LEFT, &CMainDialog::OnPanLeft)
ON_BN_CLICKED(IDC_PAN_DOWN, &CMainDialog::OnPanDown)
ON_BN_CLICKED(IDC_PAN_RIGHT, &CMainDialog::OnPanRight)
ON_COMMAND(ID_HELP_ABOUT, &CMainDialog::OnHelpAbout)
ON_COMMAND(ID_HELP_USAGE, &CMainDialog::OnHelpUsage)
ON_COMMAND(ID_VIEW_REFRESH, &CMainDialog::OnViewRefresh)
ON_COMMAND(ID_VIEW_SHOW_KERNEL_THREADS, &CMainDialog::OnViewShowKernelThreads)
ON_COMMAND(ID_EDIT_FIND, &CMainDialog::OnEditFind)
ON_COMMAND(ID_EDIT_FIND_NEXT, &CMainDialog::OnEditFindNext)
ON_COMMAND(ID_EDIT_FIND_PREVIOUS, &CMainDialog::OnEditFindPrevious)
ON_COMMAND_RANGE(ID_ADDRESS_WINDOW_FIRST, ID_ADDRESS_WINDOW_LAST, &CMainDialog::OnAddressWindow)
ON_COMMAND(ID_VIEW_REGIONS, &CMainDialog::OnViewRegions)
ON_COMMAND(ID_VIEW_PROCESSES, &CMainDialog::OnViewProcesses)
ON_COMMAND(ID_VIEW_MORE_WINDOWS, &CMainDialog::OnMoreWindows)
ON_COMMAND(ID_VIEW_WHOLE_PROCESS, &CMainDialog::OnViewWholeProcess)
ON_COMMAND(ID_VIEW_HILBERT, &CMainDialog::OnViewHilbert)
ON_WM_TIMER()
ON_COMMAND(ID_VIEW_COLOUR_STATE, &CMainDialog::OnColourState)
ON_COMMAND(ID_VIEW_COLOUR_RESIDENCY, &CMainDialog::OnColourResidency)
ON_COMMAND_RANGE(ID_VIEW_COLOUR_LISTS, ID_VIEW_COLOUR_NODE, &CMainDialog::OnColourFrames)
ON_COMMAND(ID_VIEW_LEGEND, &CMainDialog::OnViewLegend)
ON_COMMAND(ID_VIEW_WATCH, &CMainDialog::OnViewWatch)
ON_COMMAND(ID_FILE_SAVE_MAP, &CMainDialog::OnFileSaveMap)
ON_MESSAGE(kWatchDoneMessage, &CMainDialog::OnWatchRead)
ON_MESSAGE(kSymbolsLoadedMessage, &CMainDialog::OnSymbolsLoaded)
ON_COMMAND(ID_FILE_TAKE_SNAPSHOT, &CMainDialog::OnFileTakeSnapshot)
ON_COMMAND(ID_FILE_SAVE_SNAPSHOT, &CMainDialog::OnFileSaveSnapshot)
ON_COMMAND(ID_FILE_OPEN_SNAPSHOT, &CMainDialog::OnFileOpenSnapshot)
ON_COMMAND(ID_FILE_OPEN_CORE, &CMainDialog::OnFileOpenCore)
ON_COMMAND(ID_VIEW_COMPARE_SNAPSHOT, &CMainDialog::OnViewCompareSnapshot)
END_MESSAGE_MAP()

CMainDialog::CMainDialog(CWnd* parent)
    : CDialog(IDD_MEMSCAPE_DIALOG, parent), m_dragPoint(0, 0),
      m_document(m_processTable, m_addressMap) {
    m_hIcon = LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(IDR_MAINFRAME), RT_GROUP_ICON),
                        MAKEINTRESOURCEA(IDR_MAINFRAME));
    m_document.AddView(this);
}

CMainDialog::~CMainDialog() {
    m_findDialog.reset();
    m_regionsWindow.reset();
    m_legendWindow.reset();
    m_document.RemoveView(this);
    m_fixedFont.DeleteObject();
}

void CMainDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROCESS_TREE, m_processTree);
    DDX_Control(pDX, IDC_CONTENTS_LIST, m_contentsList);
    DDX_Control(pDX, IDC_MAP, m_addressMap);
}

BOOL CMainDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString about;
        about.LoadString(IDS_ABOUTBOX);
        if (!about.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_processTable.Refresh();
    m_document.SetSymbolsWindow(m_hWnd, kSymbolsLoadedMessage);

    if (HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                 FF_MODERN | FIXED_PITCH, nullptr)) {
        m_fixedFont.Attach(font);
        for (int id : {IDC_CONTENTS_LIST, IDC_PROCESS_TREE}) {
            if (CWnd* control = GetDlgItem(id))
                control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }

    // A kernel thread named on the command line is listed, with the others of its kind.
    const LONG start = m_startProcess != 0 ? m_processTable.FindProcessRow(m_startProcess) : -1;
    if (start >= 0 && m_processTable.GetAccessProblem(start).Cause == ACCESS_PROBLEM_KERNEL_THREAD)
        m_showKernelThreads = true;
    FillProcessTree();

    m_contentsList.InsertColumn(0, "Address", LVCFMT_LEFT, 100);
    m_contentsList.InsertColumn(1, "Hex Bytes", LVCFMT_LEFT, 400);
    m_contentsList.InsertColumn(2, "ASCII Bytes", LVCFMT_LEFT, 300);

    for (const ButtonPicture& picture : kButtonPictures) {
        HBITMAP bitmap = LoadBitmapA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(picture.bitmap));
        if (CWnd* button = GetDlgItem(picture.button))
            button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    }

    m_accelerators =
        LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAIN_ACCELERATORS));
    AddEditMenu();
    AddViewMenu();
    AddResidencyMenus();
    AddSnapshotMenus();
    AddCoreMenu();
    // A colouring or a watch chosen before the dialog was made starts with it.
    if (m_document.Colouring() != nullptr)
        m_addressMap.SetColouring(m_document.Colouring());
    if (m_document.IsWatching())
        OnUpdate(nullptr, SHOWN_WATCH);
    UpdateCommandUI();
    if (HTREEITEM root = m_startProcess != 0 ? RootOfProcess(m_startProcess) : nullptr) {
        m_processTree.SelectItem(root);
        m_processTree.EnsureVisible(root);
    }
    WatchChild();
    return TRUE;
}

HTREEITEM CMainDialog::RootOfProcess(DWORD processId) {
    for (HTREEITEM root = m_processTree.GetRootItem(); root != nullptr;
         root = m_processTree.GetNextSiblingItem(root)) {
        const ProcessEntry* entry =
            m_processTable.GetProcessEntry(static_cast<LONG>(m_processTree.GetItemData(root)));
        if (entry != nullptr && entry->m_processId == processId)
            return root;
    }
    return nullptr;
}

void CMainDialog::FillProcessTree() {
    char label[kLabelSize];
    for (LONG process = 0; process < m_processTable.m_processCount; ++process) {
        const LONG modules = m_processTable.GetModuleCount(process);
        const ProcessEntry* entry = m_processTable.GetProcessEntry(process);
        const PROCESS_ACCESS_PROBLEM& problem = m_processTable.GetAccessProblem(process);
        if (problem.Cause == ACCESS_PROBLEM_KERNEL_THREAD && !m_showKernelThreads)
            continue;
        // A process whose modules are refused says why after "<Data Unavailable>".
        std::string path = m_processTable.GetModulePath(process, 0);
        const std::string why = modules == 0 ? RefusalLabel(problem) : std::string();
        if (!why.empty())
            path += " (" + why + ")";
        ComposeLabel(label, entry != nullptr ? entry->m_processId : 0, path.c_str());
        // A core is a root of its own, named by what it says of its process.
        if (const std::optional<CoreProcessSummary> core =
                DescribeCoreProcess(entry != nullptr ? entry->m_processId : 0))
            std::snprintf(label, sizeof label, "%s",
                          PrintableName(CoreProcessLabel(*core)).c_str());
        HTREEITEM root =
            m_processTree.InsertItem(TVIF_TEXT, label, 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
        m_processTree.SetItem(root, TVIF_PARAM, nullptr, 0, 0, 0, 0, process);
        for (LONG module = 1; module < modules; ++module) {
            ComposeLabel(label, m_processTable.GetModuleBase(process, module),
                         m_processTable.GetModulePath(process, module));
            m_processTree.InsertItem(TVIF_TEXT, label, 0, 0, 0, 0, 0, root, TVI_LAST);
        }
    }
}

int CMainDialog::SelectProcess(LONG index) {
    return m_document.ShowProcess(index);
}

void CMainDialog::OnUpdate(CShownProcessView* /*sender*/, UINT hint) {
    if (m_hWnd == nullptr)
        return;
    if (hint & (SHOWN_PROCESS | SHOWN_LIST)) {
        // A pick still waiting was overtaken by the process now on show.
        m_pendingPick = -1;
        KillTimer(kPickTimer);
    }
    if (hint & SHOWN_LIST) {
        // The rows are others now; the process on show stays selected, which loads nothing.
        m_processTree.DeleteAllItems();
        FillProcessTree();
        SelectShownProcess();
    } else if ((hint & SHOWN_PROCESS) && SelectedRoot() != Shown().process) {
        // Another window asked for it: the tree follows, which loads nothing.
        SelectShownProcess();
    }
    if (hint & (SHOWN_PROCESS | SHOWN_WINDOW | SHOWN_LIST | SHOWN_ENDED))
        FillWindowMenu();
    if (const std::optional<DWORD> page = m_document.Page()) {
        if (hint & SHOWN_PAGE) {
            const std::optional<ULONGLONG> hit = m_document.HitAddress();
            if (hit)
                m_addressMap.CentreOnAddress(*page);
            DumpPage(*page);
            if (hit) {
                // The dump's row that holds the hit, selected.
                const int row = static_cast<int>((*hit - Shown().window - *page) / kDumpRowBytes);
                m_contentsList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED,
                                            LVIS_SELECTED | LVIS_FOCUSED);
                m_contentsList.EnsureVisible(row, FALSE);
            }
        } else if ((hint & (SHOWN_WINDOW | SHOWN_SCAN)) && !(hint & SHOWN_PROCESS)) {
            // The same process read again, or through another window: the page on show is
            // described as it is now, where it is now.
            DumpPage(*page);
        }
    }
    // The read-out on show says what it could not say before.
    if ((hint & SHOWN_SYMBOLS) && m_hoverShown)
        ShowHoverReadOut();
    if (hint & SHOWN_WATCH) {
        // The first reading comes a period after the picture that is on show now.
        if (m_document.IsWatching())
            SetTimer(kWatchTimerId, kWatchPeriodMs);
        else
            KillTimer(kWatchTimerId);
    }
    // The menus show nothing of the page on show: a page picked leaves them as they are.
    if ((hint & ~SHOWN_PAGE) != 0)
        UpdateCommandUI();
}

void CMainDialog::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutBox about;
        about.DoModal();
    } else {
        Default();
    }
}

void CMainDialog::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    DrawIcon(dc.GetSafeHdc(), x, y, m_hIcon);
}

HCURSOR CMainDialog::OnQueryDragIcon() {
    return m_hIcon;
}

void CMainDialog::OnDestroy() {
    EndChild();
    // Its reading ends with it, before anything it reports to goes.
    if (m_regionsWindow && m_regionsWindow->m_hWnd != nullptr)
        m_regionsWindow->DestroyWindow();
    if (m_processesWindow && m_processesWindow->m_hWnd != nullptr)
        m_processesWindow->DestroyWindow();
    if (m_legendWindow && m_legendWindow->m_hWnd != nullptr)
        m_legendWindow->DestroyWindow();
    // A search still running is stopped and waited for before the window goes.
    m_findDialog.reset();
    CWnd::OnDestroy();
}

void CMainDialog::OnClickProcessTree(NMHDR* /*header*/, LRESULT* result) {
    *result = 0;
}

void CMainDialog::OnSelChangedProcessTree(NMHDR* /*header*/, LRESULT* result) {
    *result = 0;
    const LONG row = SelectedRoot();
    if (row >= 0)
        PickProcess(row);
}

LONG CMainDialog::SelectedRoot() {
    auto item =
        reinterpret_cast<HTREEITEM>(m_processTree.SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (item == nullptr)
        return -1;
    auto parent = reinterpret_cast<HTREEITEM>(
        m_processTree.SendMessage(TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    if (parent != nullptr)
        item = parent;
    return static_cast<LONG>(m_processTree.GetItemData(item));
}

void CMainDialog::PickProcess(LONG index) {
    if (index == Shown().process) {
        // Back where the map is: a pick still waiting is stale.
        m_pendingPick = -1;
        KillTimer(kPickTimer);
        return;
    }
    if (GetInputState()) {
        // The keys held down or pressed meanwhile move the selection on before a load
        // here could finish; the last pick loads when the queue is through.
        m_pendingPick = index;
        SetTimer(kPickTimer, 0);
        return;
    }
    m_pendingPick = index;
    LoadPendingPick();
}

void CMainDialog::LoadPendingPick() {
    KillTimer(kPickTimer);
    const LONG index = m_pendingPick;
    m_pendingPick = -1;
    if (index < 0 || index == Shown().process)
        return;
    // Another process opens in Whole Process (or, when one window holds it, where its memory
    // begins), unless the command line named a window for it.
    const std::optional<ULONGLONG> window = m_nextWindow;
    const bool whole = m_nextWhole;
    m_nextWindow.reset();
    m_nextWhole = false;
    if (window)
        m_document.ShowProcessThrough(index, *window);
    else if (whole)
        m_document.ShowProcessWhole(index);
    else
        m_document.OpenProcess(index);
}

void CMainDialog::OnTimer(UINT_PTR id) {
    if (id == kHoverTimer) {
        ShowHoverReadOut();
    } else if (id == kPickTimer) {
        LoadPendingPick();
    } else if (id == kChildTimer) {
        CheckChild();
    } else if (id == kWatchTimerId) {
        WatchTick();
    } else {
        Default();
    }
}

void CMainDialog::OnHelpAbout() {
    CAboutBox about;
    about.DoModal();
}

void CMainDialog::OnHelpUsage() {
    CUsageBox usage;
    usage.DoModal();
}
