// Where the pages live: View > Colour By, and File > Save Map As..., which saves the map in
// the colours on show.
#include "app/main_dialog.h"

#include "app/map_file.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/menu.h"
#include "res/resource_ids.h"

// Lets the map be coloured by where its pages live instead of by their state, and saves the map as
// a picture. Both Colour By commands go through SetColourByResidency, which reads the residency of
// the process on show into m_residency before the map gets it as its colouring, then brings the
// menu marks in line with m_byResidency. Saving hands over the flags and colouring the map holds
// at that moment, so it needs a process on show.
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
    if (m_byResidency)
        m_addressMap.SetColouring(&m_residency);
    CheckResidencyMenus();
}

void CMainDialog::CheckResidencyMenus() {
    CMenu* view = m_hWnd != nullptr ? GetTopMenu("&View") : nullptr;
    if (view == nullptr)
        return;
    view->CheckMenuRadioItem(ID_VIEW_COLOUR_STATE, ID_VIEW_COLOUR_RESIDENCY,
                             m_byResidency ? ID_VIEW_COLOUR_RESIDENCY : ID_VIEW_COLOUR_STATE,
                             MF_BYCOMMAND);
    view->CheckMenuItem(ID_VIEW_WATCH, m_watching ? MF_CHECKED : MF_UNCHECKED);
}

void CMainDialog::ReadResidencyOf(LONG index) {
    std::vector<BYTE>& values = m_residency.Values();
    // One byte for each page, all unknown at first: the array has its full size before
    // ReadResidency writes into it, and a page it leaves alone stays unknown.
    values.assign(m_processTable.GetPageCount(), PAGE_RESIDENCY_UNKNOWN);
    std::string why;
    const bool read = m_processTable.ReadResidency(index, values.data(), &why) == 0;
    m_residency.SetKnown(read, why);
}

void CMainDialog::SetColourByResidency(bool byResidency) {
    // A colouring chosen by Colour By ends a comparison on show.
    m_comparing = false;
    m_byResidency = byResidency;
    if (byResidency && m_shown.process >= 0)
        ReadResidencyOf(m_shown.process);
    // Before the map has a window the choice just stays in m_byResidency, and AddResidencyMenus
    // hands the colouring over later.
    if (m_addressMap.m_hWnd != nullptr)
        m_addressMap.SetColouring(byResidency ? &m_residency : nullptr);
    CheckResidencyMenus();
    UpdateSnapshotMenus();
}

void CMainDialog::OnColourState() {
    SetColourByResidency(false);
}

void CMainDialog::OnColourResidency() {
    SetColourByResidency(true);
}

bool CMainDialog::SaveMapTo(const std::string& path, std::string* error) const {
    if (m_addressMap.GetPageFlags() == nullptr) {
        *error = "No process is shown: pick one in the process list first.";
        return false;
    }
    return SaveMapPicture(path, m_addressMap.GetPageFlags(), m_addressMap.GetPageCount(),
                          m_addressMap.GetColouring(), error);
}

void CMainDialog::OnFileSaveMap() {
    std::string error;
    if (m_addressMap.GetPageFlags() == nullptr) {
        // With no flags to save, SaveMapTo fails on the same test before it uses the path, so the
        // empty one does no harm and the call only supplies the words for the box.
        SaveMapTo(std::string(), &error);
        MessageBox(error.c_str(), nullptr, MB_OK);
        return;
    }
    char path[4096] = "memscape-map.png";
    OPENFILENAMEA choice;
    choice.hwndOwner = m_hWnd;
    // The list of filters must end in two NULs: the one written here and the literal's own.
    choice.lpstrFilter = "PNG pictures (*.png)\0*.png\0";
    choice.lpstrFile = path;
    choice.nMaxFile = sizeof path;
    choice.lpstrTitle = "Save Map As";
    choice.Flags = OFN_OVERWRITEPROMPT;
    choice.lpstrDefExt = "png";
    if (!GetSaveFileNameA(&choice))
        return;
    if (!SaveMapTo(path, &error))
        MessageBox(error.c_str(), nullptr, MB_OK);
}
