#include "app/table_window.h"

#include "platform/ui/commctrl.h"

#include <algorithm>
#include <cstring>

BEGIN_MESSAGE_MAP(CTableWindow, CDialog)
ON_WM_SIZE()
ON_MESSAGE(WM_NOTIFY, &CTableWindow::OnNotify)
END_MESSAGE_MAP()

CTableWindow::CTableWindow(UINT templateId, int tableId)
    : CDialog(templateId), m_tableId(tableId) {}

void CTableWindow::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, m_tableId, m_table);
}

void CTableWindow::OnOK() {
    // Enter in the filter box filters as it types already; it does not close the window.
}

void CTableWindow::ShowTableRows() {
    m_table.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_table.SetItemCountEx(static_cast<int>(TableRowCount()), 0);
}

void CTableWindow::InsertTableColumn(int at, const std::string& title, CellFormat format,
                                     int width) {
    m_table.InsertColumn(at, ColumnHeading(title, format).c_str(),
                         IsNumeric(format) ? LVCFMT_RIGHT : LVCFMT_LEFT, width);
    m_table.FitColumnToHeading(at);
}

void CTableWindow::KeepPlaces(std::initializer_list<std::pair<int, Anchor>> controls) {
    Places places;
    for (const auto& [id, anchor] : controls) {
        CWnd* control = GetDlgItem(id);
        if (control == nullptr)
            return;
        CRect rect;
        control->GetWindowRect(&rect);
        ScreenToClient(&rect);
        places.controls.push_back(Place{id, anchor, rect});
    }
    CRect client;
    GetClientRect(&client);
    places.width = client.Width();
    places.height = client.Height();
    m_places = std::move(places);
}

void CTableWindow::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_places || type == SIZE_MINIMIZED || cx <= 0 || cy <= 0)
        return;
    const int dx = cx - m_places->width;
    const int dy = cy - m_places->height;
    for (const Place& place : m_places->controls) {
        CWnd* control = GetDlgItem(place.id);
        if (control == nullptr)
            continue;
        const CRect& at = place.rect;
        switch (place.anchor) {
        case Anchor::Wider:
            control->MoveWindow(at.left, at.top, std::max(8, at.Width() + dx), at.Height());
            break;
        case Anchor::WiderAndTaller:
            control->MoveWindow(at.left, at.top, std::max(8, at.Width() + dx),
                                std::max(8, at.Height() + dy));
            break;
        case Anchor::Right:
            control->MoveWindow(at.left + dx, at.top, at.Width(), at.Height());
            break;
        case Anchor::RightAndBottom:
            control->MoveWindow(at.left + dx, at.top + dy, at.Width(), at.Height());
            break;
        }
    }
}

LRESULT CTableWindow::OnNotify(WPARAM, LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr || header->idFrom != static_cast<UINT_PTR>(m_tableId))
        return Default();
    switch (header->code) {
    case LVN_GETDISPINFOA: {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
        if (!(item.mask & LVIF_TEXT) || item.iItem < 0 ||
            static_cast<std::size_t>(item.iItem) >= TableRowCount() || item.iSubItem < 0 ||
            static_cast<std::size_t>(item.iSubItem) >= TableColumnCount())
            return 0;
        m_cellText = TableCellText(static_cast<std::size_t>(item.iItem),
                                   static_cast<std::size_t>(item.iSubItem));
        if (item.pszText != nullptr && item.cchTextMax > 0) {
            const std::size_t copied =
                std::min(m_cellText.size(), static_cast<std::size_t>(item.cchTextMax - 1));
            std::memcpy(item.pszText, m_cellText.data(), copied);
            item.pszText[copied] = '\0';
        }
        return 0;
    }
    case LVN_COLUMNCLICK: {
        const auto* list = reinterpret_cast<NMLISTVIEW*>(header);
        if (list->iSubItem >= 0 && static_cast<std::size_t>(list->iSubItem) < TableColumnCount())
            OnTableHeadingClick(static_cast<std::size_t>(list->iSubItem));
        return 0;
    }
    case LVN_ITEMCHANGED: {
        const auto* list = reinterpret_cast<NMLISTVIEW*>(header);
        const bool selected = (list->uChanged & LVIF_STATE) && (list->uNewState & LVIS_SELECTED) &&
                              !(list->uOldState & LVIS_SELECTED);
        if (selected && list->iItem >= 0 && static_cast<std::size_t>(list->iItem) < TableRowCount())
            OnTableRowSelected(static_cast<std::size_t>(list->iItem));
        return 0;
    }
    default:
        return Default();
    }
}

std::string ColumnHeading(const std::string& title, CellFormat format) {
    return format == CellFormat::Kilobytes ? title + " (KB)" : title;
}

std::string WindowTextOf(const CWnd& control) {
    std::string text(static_cast<std::size_t>(control.GetWindowTextLength()) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        control.GetWindowText(text.data(), static_cast<int>(text.size()))));
    return text;
}
