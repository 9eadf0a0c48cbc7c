// The "SysListView32" class in report view: a table model of byte texts under a
// QTreeView, the class procedure, and CListCtrl over it.
#include "platform/ui/list_ctrl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>

#include "platform/ui/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window_class.h"

namespace {

// What a row shows for a byte that has no glyph of its own: one middle dot.
constexpr char16_t kSubstitute = u'\u00B7';

// One character per byte, so that rows stay one line and columns line up in a
// fixed-pitch font. Bytes from 0xA0 up are their Latin-1 characters; the
// control codes of both halves, and the soft hyphen that fonts draw with no
// width, show as the substitute.
QString DisplayText(const std::string& bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        const bool visible = (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code != 0xAD);
        *out++ = visible ? QChar(code) : QChar(kSubstitute);
    }
    return text;
}

struct ListRow {
    std::vector<std::string> texts; // by column; missing ones are empty
    LPARAM param = 0;
};

struct ListColumn {
    QString heading;
    int format = LVCFMT_LEFT;
};

class ListModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return DisplayText(Text(index.row(), index.column()));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(index.column()) | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return m_columns[static_cast<std::size_t>(section)].heading;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(section) | Qt::AlignVCenter);
        return {};
    }

    bool ValidRow(int row) const { return row >= 0 && row < rowCount(); }
    bool ValidColumn(int column) const { return column >= 0 && column < columnCount(); }

    const std::string& Text(int row, int column) const {
        static const std::string empty;
        const auto& texts = m_rows[static_cast<std::size_t>(row)].texts;
        return static_cast<std::size_t>(column) < texts.size()
                   ? texts[static_cast<std::size_t>(column)]
                   : empty;
    }
    void SetText(int row, int column, LPCSTR text) {
        auto& texts = m_rows[static_cast<std::size_t>(row)].texts;
        if (texts.size() <= static_cast<std::size_t>(column))
            texts.resize(static_cast<std::size_t>(column) + 1);
        texts[static_cast<std::size_t>(column)] = text != nullptr ? text : "";
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
    LPARAM& Param(int row) { return m_rows[static_cast<std::size_t>(row)].param; }

    int InsertRow(int row, LPCSTR text, LPARAM param) {
        row = std::clamp(row, 0, rowCount());
        beginInsertRows(QModelIndex(), row, row);
        ListRow added;
        added.texts.emplace_back(text != nullptr ? text : "");
        added.param = param;
        m_rows.insert(m_rows.begin() + row, std::move(added));
        endInsertRows();
        return row;
    }
    void RemoveRow(int row) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    void RemoveAll() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    int InsertColumn(int column, const QString& heading, int format) {
        column = std::clamp(column, 0, columnCount());
        beginInsertColumns(QModelIndex(), column, column);
        m_columns.insert(m_columns.begin() + column, ListColumn{heading, format});
        // Texts of the columns to the right move along with their headings.
        for (ListRow& row : m_rows) {
            if (static_cast<std::size_t>(column) < row.texts.size())
                row.texts.insert(row.texts.begin() + column, std::string());
        }
        endInsertColumns();
        return column;
    }

private:
    // The first column is always left-aligned, as the platform lays it out.
    Qt::Alignment Alignment(int column) const {
        const int format = column > 0 ? m_columns[static_cast<std::size_t>(column)].format : 0;
        if ((format & 0x3) == LVCFMT_RIGHT)
            return Qt::AlignRight;
        if ((format & 0x3) == LVCFMT_CENTER)
            return Qt::AlignHCenter;
        return Qt::AlignLeft;
    }

    std::vector<ListRow> m_rows;
    std::vector<ListColumn> m_columns;
};

class ListView : public QTreeView {
public:
    explicit ListView(DWORD style) {
        setModel(&m_model);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode((style & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                      : QAbstractItemView::ExtendedSelection);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if ((style & WS_BORDER) == 0)
            setFrameShape(QFrame::NoFrame);
    }

    ListModel& Model() { return m_model; }

private:
    ListModel m_model;
};

int CopyText(const std::string& text, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

LRESULT InsertColumn(ListView& list, int column, const LVCOLUMNA* info) {
    if (info == nullptr)
        return -1;
    const QString heading = (info->mask & LVCF_TEXT) != 0 ? TextFromAnsi(info->pszText) : QString();
    const int format = (info->mask & LVCF_FMT) != 0 ? info->fmt : LVCFMT_LEFT;
    const int at = list.Model().InsertColumn(column, heading, format);
    if ((info->mask & LVCF_WIDTH) != 0)
        list.header()->resizeSection(at, std::max(info->cx, 0));
    return at;
}

LRESULT ListViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = dynamic_cast<ListView*>(ui_detail::LiveWidget(hWnd));
    if (list == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    ListModel& model = list->Model();
    auto* item = reinterpret_cast<LVITEMA*>(lParam);
    const int row = static_cast<int>(wParam);
    switch (message) {
    case LVM_GETITEMCOUNT:
        return model.rowCount();
    case LVM_INSERTITEMA:
        if (item == nullptr || item->iSubItem != 0)
            return -1;
        return model.InsertRow(item->iItem, (item->mask & LVIF_TEXT) != 0 ? item->pszText : "",
                               (item->mask & LVIF_PARAM) != 0 ? item->lParam : 0);
    case LVM_SETITEMTEXTA:
        if (item == nullptr || !model.ValidRow(row) || !model.ValidColumn(item->iSubItem))
            return FALSE;
        model.SetText(row, item->iSubItem, item->pszText);
        return TRUE;
    case LVM_GETITEMTEXTA:
        if (item == nullptr || !model.ValidRow(row) || !model.ValidColumn(item->iSubItem))
            return CopyText(std::string(), item != nullptr ? item->pszText : nullptr,
                            item != nullptr ? item->cchTextMax : 0);
        return CopyText(model.Text(row, item->iSubItem), item->pszText, item->cchTextMax);
    case LVM_GETITEMA:
    case LVM_SETITEMA: {
        if (item == nullptr || !model.ValidRow(item->iItem) ||
            ((item->mask & LVIF_TEXT) != 0 && !model.ValidColumn(item->iSubItem)))
            return FALSE;
        const bool set = message == LVM_SETITEMA;
        if ((item->mask & LVIF_TEXT) != 0) {
            if (set)
                model.SetText(item->iItem, item->iSubItem, item->pszText);
            else
                CopyText(model.Text(item->iItem, item->iSubItem), item->pszText, item->cchTextMax);
        }
        if ((item->mask & LVIF_PARAM) != 0) {
            if (set)
                model.Param(item->iItem) = item->lParam;
            else
                item->lParam = model.Param(item->iItem);
        }
        return TRUE;
    }
    case LVM_DELETEITEM:
        if (!model.ValidRow(row))
            return FALSE;
        model.RemoveRow(row);
        return TRUE;
    case LVM_DELETEALLITEMS:
        model.RemoveAll();
        return TRUE;
    case LVM_ENSUREVISIBLE:
        if (!model.ValidRow(row))
            return FALSE;
        list->scrollTo(model.index(row, 0), QAbstractItemView::EnsureVisible);
        return TRUE;
    case LVM_INSERTCOLUMNA:
        return InsertColumn(*list, static_cast<int>(wParam),
                            reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETSTRINGWIDTHA:
        return lParam != 0 ? list->fontMetrics().horizontalAdvance(
                                 DisplayText(reinterpret_cast<LPCSTR>(lParam)))
                           : 0;
    case LVM_GETCOLUMNWIDTH:
        return model.ValidColumn(row) ? list->header()->sectionSize(row) : 0;
    case LVM_SETCOLUMNWIDTH:
        // The width is lParam's low word, in pixels.
        if (!model.ValidColumn(row) || static_cast<short>(LOWORD(lParam)) < 0)
            return FALSE;
        list->header()->resizeSection(row, static_cast<short>(LOWORD(lParam)));
        return TRUE;
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

QWidget* CreateListWidget(const WindowCreateInfo& info) {
    auto* list = new ListView(info.style);
    list->setEnabled((info.style & WS_DISABLED) == 0);
    return list;
}

} // namespace

const WindowClassInfo& ListViewClassInfo() {
    static const WindowClassInfo info{"SysListView32", &CreateListWidget, &ListViewProc, nullptr};
    return info;
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(ListViewClassInfo().name, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCSTR heading, int format, int width, int subItem) {
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.fmt = format;
    column.pszText = const_cast<LPSTR>(heading);
    if (width != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = width;
    }
    if (subItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = subItem;
    }
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(col),
                                           reinterpret_cast<LPARAM>(&column)));
}

BOOL CListCtrl::SetColumnWidth(int col, int width) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(width, 0)));
}

int CListCtrl::GetColumnWidth(int col) const {
    return static_cast<int>(
        ::SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
}

int CListCtrl::GetStringWidth(LPCSTR text) const {
    return static_cast<int>(
        ::SendMessageA(m_hWnd, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text)));
}

int CListCtrl::InsertItem(int item, LPCSTR text) {
    LVITEMA record{};
    record.mask = LVIF_TEXT;
    record.iItem = item;
    record.pszText = const_cast<LPSTR>(text);
    return static_cast<int>(
        ::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
    LVITEMA record{};
    record.iSubItem = subItem;
    record.pszText = const_cast<LPSTR>(text);
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(item),
                                            reinterpret_cast<LPARAM>(&record)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    // Grows the buffer until the whole text fits.
    for (int size = 256;; size *= 4) {
        std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
        LVITEMA record{};
        record.iSubItem = subItem;
        record.pszText = buffer.data();
        record.cchTextMax = size;
        const auto length = ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(item),
                                           reinterpret_cast<LPARAM>(&record));
        if (length < size - 1 || size >= (1 << 24))
            return CString(buffer.data());
    }
}

int CListCtrl::GetItemCount() const {
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

BOOL CListCtrl::DeleteItem(int item) {
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(item), 0));
}

BOOL CListCtrl::DeleteAllItems() {
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0));
}

BOOL CListCtrl::EnsureVisible(int item, BOOL partialOK) {
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item),
                                            static_cast<LPARAM>(partialOK)));
}
