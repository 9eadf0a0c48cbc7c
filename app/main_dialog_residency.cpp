// Where the pages live: View > Colour By, and File > Save Map As..., which saves the map in
// the colours on show.
#include "app/main_dialog.h"

#include "app/map_file.h"
#include "app/refusal_text.h"
#include "app/window_placement.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

void CMainDialog::AddResidencyMenus() {
    if (CMenu* file = GetTopMenu("&File"))
        file->AppendMenu(MF_STRING, ID_FILE_SAVE_MAP, "Save Map &As...");
    CMenu* view = GetTopMenu("&View");
    CMenu colours;
    if (view == nullptr || !colours.CreatePopupMenu())
        return;
    colours.AppendMenu(MF_STRING, ID_VIEW_COLOUR_STATE, "&State");
    colours.AppendMenu(MF_STRING, ID_VIEW_COLOUR_RESIDENCY, "&Residency");
    colours.AppendMenu(MF_SEPARATOR);
    colours.AppendMenu(MF_STRING, ID_VIEW_COLOUR_LISTS, "Kernel &Lists");
    colours.AppendMenu(MF_STRING, ID_VIEW_COLOUR_PAGE_SIZE, "Page Si&ze");
    colours.AppendMenu(MF_STRING, ID_VIEW_COLOUR_SHARING, "S&haring");
    colours.AppendMenu(MF_STRING, ID_VIEW_COLOUR_NODE, "Memory &Node");
    // Where the frames cannot be read the three that need them stay disabled, and the menu
    // says why, and what would help, under them.
    PROCESS_ACCESS_PROBLEM frames;
    GetPageFramesProblem(&frames);
    m_framesRefusal = RefusalExplanation(frames);
    if (!m_framesRefusal.empty())
        colours.AppendMenu(MF_STRING | MF_GRAYED, ID_VIEW_COLOUR_WHY,
                           ("Lists, page size and sharing: " + m_framesRefusal).c_str());
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(colours.Detach()), "Colour &By");
    view->AppendMenu(MF_STRING, ID_VIEW_LEGEND, "Le&gend");
    view->AppendMenu(MF_STRING, ID_VIEW_WATCH, "&Watch");
    DrawMenuBar();
}

void CMainDialog::OnColourState() {
    m_document.SetColourByResidency(false);
}

void CMainDialog::OnColourResidency() {
    m_document.SetColourByResidency(true);
}

void CMainDialog::OnColourFrames(UINT id) {
    const auto colours = static_cast<FrameColours>(id - ID_VIEW_COLOUR_LISTS);
    // A command that comes while its item is disabled (a key, a test) is refused the same way.
    if (colours != FrameColours::Node && !m_framesRefusal.empty()) {
        MessageBox(AsSentence("The page frames cannot be read: " + m_framesRefusal).c_str(),
                   nullptr, MB_OK);
        return;
    }
    m_document.SetColourByFrames(colours);
}

bool CMainDialog::SaveMapTo(const std::string& path, std::string* error) const {
    if (m_addressMap.GetPageFlags() == nullptr) {
        *error = "No process is shown: pick one in the process list first.";
        return false;
    }
    // Whole Process saves its square, one pixel a cell at the cell's place.
    if (const WholeLayout* layout = m_addressMap.GetLayout())
        return SaveLayoutPicture(path, *layout, m_addressMap.GetPageFlags(),
                                 m_addressMap.GetColouring(), error);
    return SaveMapPicture(path, m_addressMap.GetPageFlags(), m_addressMap.GetPageCount(),
                          m_addressMap.GetColouring(), error);
}

void CMainDialog::OnFileSaveMap() {
    std::string error;
    if (m_addressMap.GetPageFlags() == nullptr) {
        SaveMapTo(std::string(), &error);
        MessageBox(error.c_str(), nullptr, MB_OK);
        return;
    }
    CFileDialog chooser(FALSE, "png", "memscape-map.png", OFN_OVERWRITEPROMPT,
                        "PNG pictures (*.png)|*.png||", this);
    chooser.SetTitle("Save Map As");
    if (chooser.DoModal() != IDOK)
        return;
    if (!SaveMapTo(chooser.GetPathName().GetString(), &error))
        MessageBox(error.c_str(), nullptr, MB_OK);
}

void CMainDialog::OnViewLegend() {
    if (!m_legendWindow) {
        m_legendWindow = std::make_unique<CLegendWindow>(m_document);
        if (!m_legendWindow->Create(IDD_LEGEND, this)) {
            m_legendWindow.reset();
            return;
        }
        CRect place;
        m_legendWindow->GetWindowRect(&place);
        PlaceBeside(*m_legendWindow, *this, place.Width(), place.Height());
    }
    m_legendWindow->Open();
}
