/*
 * Builds the key of the map's colouring and keeps it current in a modeless window. LegendOf turns
 * the document's state into swatches and a title without touching any window; ShowKey adds the
 * cell counts and hands both to the controls. Document changes arrive through OnUpdate, which does
 * this work only while the window is visible, so Open has to rebuild the key itself.
 */
#include "app/legend_window.h"

#include "app/address_text.h"

#include "inventory/whole_layout.h"
#include "map/change_colouring.h"
#include "map/frame_colouring.h"
#include "map/residency_colouring.h"
#include "res/resource_ids.h"
#include <algorithm>

namespace {

// The pages whose colour is their state's, and what each is.
struct StateSwatch {
    PageFlags word;
    const char* words;
};
// The order here is the order in which the states appear in the legend.
constexpr StateSwatch kStates[] = {
    {PF_COMMITTED, "committed"}, {PF_RESERVED, "reserved"},
    {PF_FREE, "free"},           {kFoldedGapWord, "a fold of unmapped addresses"},
    {0, "not visible"},
};

} // namespace

std::vector<LegendSwatch> LegendOf(const CShownProcess& document, std::string* title) {
    std::vector<LegendSwatch> swatches;
    std::string what = "State";
    std::string unknown;
    // The colouring's own swatches, where it is known; committed pages keep their state's
    // colour otherwise.
    bool committedColoured = false;
    // One colouring is described at most: a comparison comes before frame colours, and those
    // before residency. With none of them the title stays "State".
    if (document.IsComparing()) {
        what = "Changes since the snapshot";
        for (const ChangeLegendEntry& entry : kChangeLegend)
            swatches.push_back({{entry.colour}, entry.words});
        // One swatch carries the dimmed colours of all the states, as an unchanged page may be in
        // any of them.
        LegendSwatch unchanged{{}, "unchanged (the state's colour, dimmed)"};
        for (const StateSwatch& state : kStates)
            unchanged.colours.push_back(DimmedColour(CellColor(state.word)));
        swatches.push_back(std::move(unchanged));
        committedColoured = true;
    } else if (const std::optional<FrameColours> frames = document.FrameColouring()) {
        what = FrameColoursName(*frames);
        if (document.Frames().Known()) {
            for (const FrameLegendEntry& entry : document.Frames().Legend())
                swatches.push_back({{entry.colour}, entry.words});
            committedColoured = true;
        } else {
            // committedColoured stays false here, so the committed swatch is still listed below,
            // and the title gives the reason.
            unknown = document.Frames().Why();
        }
    } else if (document.ColoursByResidency()) {
        what = "Residency";
        if (document.Residency().Known()) {
            for (const ResidencyLegendEntry& entry : kResidencyLegend)
                swatches.push_back({{entry.colour}, entry.words});
            committedColoured = true;
        } else {
            unknown = document.Residency().Why();
        }
    }
    // Committed is left out once the colouring has its own swatches for such pages, and the fold
    // unless the whole process is laid out.
    for (const StateSwatch& state : kStates) {
        if ((committedColoured && state.word == PF_COMMITTED) ||
            (state.word == kFoldedGapWord && !document.IsWhole()))
            continue;
        swatches.push_back({{CellColor(state.word)}, state.words});
    }
    if (document.SearchProcess() != 0 && !document.Hits().Empty())
        swatches.push_back({{kMarkColour}, "holds a search hit"});
    if (title != nullptr) {
        const DWORD pid = document.ProcessId();
        *title = what;
        // Process 1234 coloured by residency in the whole layout gives "Residency of process 1234,
        // the whole process".
        if (pid != 0)
            *title += " of process " + std::to_string(pid) + ", " +
                      (document.IsWhole() ? std::string("the whole process")
                                          : "the window at " + FullAddressText(document.Window()));
        else
            *title += ": no process is shown";
        if (!unknown.empty())
            *title += "\nNot known: " + unknown;
    }
    return swatches;
}

BEGIN_MESSAGE_MAP(CLegendWindow, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CLegendWindow::CLegendWindow(CShownProcess& document) : CDialog(IDD_LEGEND), m_document(document) {
    m_document.AddView(this);
}

// The document holds a pointer to this view, so it must outlive the window and drop the pointer
// here.
CLegendWindow::~CLegendWindow() {
    m_document.RemoveView(this);
}

void CLegendWindow::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LEGEND_TITLE, m_title);
    DDX_Control(pDX, IDC_LEGEND_KEY, m_key);
}

BOOL CLegendWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowKey();
    return TRUE;
}

void CLegendWindow::Open() {
    ShowWindow(SW_SHOW);
    ShowKey();
}

// Enter must not end the dialog, which the base class's handler would do.
void CLegendWindow::OnOK() {}

void CLegendWindow::OnCancel() {
    // Escape and the close box hide it; it counts nothing while hidden.
    ShowWindow(SW_HIDE);
}

// Updates can come before the window is made, hence the handle test first.
void CLegendWindow::OnUpdate(CShownProcessView*, UINT) {
    if (m_hWnd != nullptr && IsWindowVisible())
        ShowKey();
}

void CLegendWindow::ShowKey() {
    if (m_hWnd == nullptr)
        return;
    std::string title;
    std::vector<LegendSwatch> swatches = LegendOf(m_document, &title);
    const std::vector<PageFlags>& words = m_document.Scan().words;
    // The counts are written into the swatches, so this must come before they are moved into the
    // key.
    CountSwatches(words.data(), static_cast<DWORD>(words.size()), m_document.Colouring(),
                  m_document.MarkedPages(), &swatches);
    m_title.SetWindowText(title.c_str());
    m_key.SetSwatches(std::move(swatches));
}

void CLegendWindow::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size message can arrive before the controls are attached, and a minimised window has no
    // useful size.
    if (m_key.m_hWnd == nullptr || type == SIZE_MINIMIZED || cx <= 0 || cy <= 0)
        return;
    // The key takes what the window gains, the line above it its width.
    CRect key;
    m_key.GetWindowRect(&key);
    ScreenToClient(&key);
    CRect title;
    m_title.GetWindowRect(&title);
    ScreenToClient(&title);
    m_title.MoveWindow(title.left, title.top, std::max(40, cx - 2 * title.left), title.Height());
    // The left margin is repeated at the right and the bottom: with cx 300 and a left of 10 the
    // key is 280 wide. Neither side goes below 40.
    m_key.MoveWindow(key.left, key.top, std::max(40, cx - 2 * key.left),
                     std::max(40, cy - key.top - key.left));
}
