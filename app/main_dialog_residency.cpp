// Where the pages live: View > Colour By, and File > Save Map As..., which saves the map in
// the colours on show.
#include "app/main_dialog.h"

#include "app/map_file.h"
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
    view->AppendMenu(MF_SEPARATOR);
    view->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(colours.Detach()), "Colour &By");
    view->AppendMenu(MF_STRING, ID_VIEW_WATCH, "&Watch");
    DrawMenuBar();
}

void CMainDialog::OnColourState() {
    m_document.SetColourByResidency(false);
}

void CMainDialog::OnColourResidency() {
    m_document.SetColourByResidency(true);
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
