// The "SysListView32" class in report view: a table model of byte texts under a
// QTreeView, the class procedure, and CListCtrl over it.
#include "platform/ui/list_ctrl.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTreeView>

#include "platform/ui/detail/ansi_text.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/detail/window_text.h"
#include "platform/ui/window_class.h"

namespace {

// What a row shows for a byte that has no glyph of its own: one middle dot.
constexpr char16_t kSubstitute = u'\u00B7';

// The text in the system's encoding, each character that has no glyph of its own (the
// control codes of both halves, and the soft hyphen that fonts draw with no width) shown as
// the substitute, so that rows stay one line and columns line up in a fixed-pitch font.
QString DisplayText(const std::string& bytes) {
    // The test below runs on the decoded characters, not on the bytes. Each replacement is one for
    // one, so the text keeps its length: a tab (U+0009) becomes the dot, while U+00E9 stays. The
    // text ends at its first zero byte, because c_str() is what gets decoded.
    QString text = TextFromAnsi(bytes.c_str());
    for (QChar& character : text) {
        const char16_t code = character.unicode();
        const bool visible = (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code != 0xAD);
        if (!visible)
            character = QChar(kSubstitute);
    }
    return text;
}

// One stored row. texts may be shorter than the number of columns: it grows only when SetText
// reaches further right, and Text() answers "" for the rest.
struct ListRow {
    std::vector<std::string> texts; // by column; missing ones are empty
    LPARAM param = 0;
};

// format holds the alignment in its low two bits together with the header's sort arrow flags, so
// code that changes one must carry the other along.
struct ListColumn {
    QString heading;
    int format = LVCFMT_LEFT;
};

// The texts of the rows: kept here, or with LVS_OWNERDATA held by the
// parent, which is asked for each one as it is shown (LVN_GETDISPINFO), so
// that any number of rows costs nothing until they come into view.
class ListModel : public QAbstractTableModel {
public:
    // The view passes itself while it is still being built, so the pointer is only stored here and
    // not used until later.
    explicit ListModel(QWidget* view, bool ownerData) : m_view(view), m_ownerData(ownerData) {}

    bool OwnerData() const { return m_ownerData; }

    // A valid parent is a row being asked for its children. The answer is 0 there, which keeps the
    // tree view a flat table.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid())
            return 0;
        return m_ownerData ? m_count : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    // For an owner-data list the display text is a WM_NOTIFY round trip to the parent, made while
    // the view is painting or measuring. Tips are asked of the parent in both kinds of list, and
    // an empty one becomes an invalid QVariant, so no tip shows.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return DisplayText(m_ownerData ? AskText(index.row(), index.column())
                                           : Text(index.row(), index.column()));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(index.column()) | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole) {
            const std::string tip = AskTip(index.row(), index.column());
            return tip.empty() ? QVariant() : QVariant(TextFromAnsi(tip.c_str()));
        }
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
    int Format(int column) const { return m_columns[static_cast<std::size_t>(column)].format; }
    // The header shows one sort arrow: the other columns' formats lose theirs.
    void KeepSortArrowOnly(int column) {
        // Only the stored formats change here, which is what LVM_GETCOLUMNA reports later. The
        // arrow on screen is the header's single sort indicator, moved by ShowSortArrow, so no
        // signal is needed.
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            if (static_cast<int>(c) != column)
                m_columns[c].format &= ~(HDF_SORTUP | HDF_SORTDOWN);
        }
    }

    // Sends the parent a notification whose header is filled in here; false without one.
    bool Notify(NMHDR& header, UINT code) const {
        // The parent gets the address of the header and reads the whole notification through it,
        // so header must be the first member of its structure. SendMessageA returns after the
        // parent has handled it, which lets callers keep the structure and its buffer on the
        // stack.
        QWidget* parent = m_view->parentWidget();
        if (parent == nullptr)
            return false;
        header.hwndFrom = ui_detail::HandleOf(m_view);
        header.idFrom = static_cast<UINT_PTR>(ui_detail::ControlId(m_view).value_or(0));
        header.code = code;
        ::SendMessageA(ui_detail::HandleOf(parent), WM_NOTIFY, header.idFrom,
                       reinterpret_cast<LPARAM>(&header));
        return true;
    }
    // The parent's text of a cell of an owner-data list.
    std::string AskText(int row, int column) const {
        // The buffer starts out empty, so a parent that does not answer leaves "". The parent may
        // either write into the buffer or point pszText at a text of its own.
        char buffer[kAskedTextSize] = "";
        NMLVDISPINFOA info{};
        info.item.mask = LVIF_TEXT;
        info.item.iItem = row;
        info.item.iSubItem = column;
        info.item.pszText = buffer;
        info.item.cchTextMax = kAskedTextSize;
        if (!Notify(info.hdr, LVN_GETDISPINFOA) || info.item.pszText == nullptr)
            return std::string();
        // strnlen bounds the read should the parent fill all 1024 bytes without a terminator. A
        // text the parent pointed to instead is copied whole, so it has to be terminated and has
        // to last until this copy is made.
        if (info.item.pszText == buffer)
            return std::string(buffer, strnlen(buffer, sizeof buffer));
        return std::string(info.item.pszText);
    }
    // The parent's tip for a cell the pointer rests on; "" for none.
    std::string AskTip(int row, int column) const {
        // Notify's result can be ignored: without a parent the buffer is still empty, which
        // already means no tip.
        char buffer[kAskedTextSize] = "";
        NMLVGETINFOTIPA info{};
        info.pszText = buffer;
        info.cchTextMax = kAskedTextSize;
        info.iItem = row;
        info.iSubItem = column;
        Notify(info.hdr, LVN_GETINFOTIPA);
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    // A cell's text from wherever the rows are kept.
    std::string CellText(int row, int column) const {
        return m_ownerData ? AskText(row, column) : Text(row, column);
    }
    // An owner-data list's new number of rows; the rows kept stay selected.
    void SetCount(int count, bool invalidate) {
        // The change is announced as rows added or removed at the end, not as a reset, which would
        // drop the selection. Going from 3 rows to 5 inserts rows 3 to 4, and going back removes
        // the same two. m_count has to change between the begin and end calls, since the view
        // reads rowCount() once the end call is made.
        count = std::max(count, 0);
        if (count > m_count) {
            beginInsertRows(QModelIndex(), m_count, count - 1);
            m_count = count;
            endInsertRows();
        } else if (count < m_count) {
            beginRemoveRows(QModelIndex(), count, m_count - 1);
            m_count = count;
            endRemoveRows();
        }
        // With no rows left the range is 0 to -1, which Redraw rejects.
        if (invalidate)
            Redraw(0, m_count - 1);
    }
    // Shown texts of these rows are asked for again.
    void Redraw(int first, int last) {
        // The range is clipped to the rows there are, so callers may pass any numbers. Without
        // columns there is no last cell to build an index for, hence the second test.
        first = std::max(first, 0);
        last = std::min(last, rowCount() - 1);
        if (first > last || columnCount() == 0)
            return;
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
    }

    // The row must be valid, as it is not checked here. The result refers into the row itself, so
    // it holds only until that row changes; the static empty string gives missing cells something
    // to refer to.
    const std::string& Text(int row, int column) const {
        static const std::string empty;
        const auto& texts = m_rows[static_cast<std::size_t>(row)].texts;
        return static_cast<std::size_t>(column) < texts.size()
                   ? texts[static_cast<std::size_t>(column)]
                   : empty;
    }
    // Row and column must have been checked by the caller. Setting column 3 of a row that holds
    // one text grows it to four, with columns 1 and 2 empty. A null text is stored as "".
    void SetText(int row, int column, LPCSTR text) {
        auto& texts = m_rows[static_cast<std::size_t>(row)].texts;
        if (texts.size() <= static_cast<std::size_t>(column))
            texts.resize(static_cast<std::size_t>(column) + 1);
        texts[static_cast<std::size_t>(column)] = text != nullptr ? text : "";
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
    // Returned by reference, so that LVM_GETITEMA and LVM_SETITEMA read and write the value
    // through the same call. The row must be valid.
    LPARAM& Param(int row) { return m_rows[static_cast<std::size_t>(row)].param; }

    // A position outside the list is moved to its nearest end: in a list of 5 rows, 99 inserts at
    // 5 and -3 at 0. The caller gets back the position really used. Only the first column's text
    // is stored; the other cells read as empty until SetText fills them.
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
    // The row must be valid. The erase has to stand between the begin and end calls, which let the
    // view and its selection shift the rows below it.
    void RemoveRow(int row) {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // Clears the stored rows and the owner-data count alike, so it serves both kinds of list. The
    // columns stay.
    void RemoveAll() {
        beginResetModel();
        m_rows.clear();
        m_count = 0;
        endResetModel();
    }
    // An empty optional leaves that part of the column as it is. A new heading touches the header
    // alone, but a new format can move the cells' text to another side, so the rows are redrawn as
    // well.
    void SetColumn(int column, const std::optional<QString>& heading,
                   const std::optional<int>& format) {
        ListColumn& changed = m_columns[static_cast<std::size_t>(column)];
        if (heading)
            changed.heading = *heading;
        if (format)
            changed.format = *format;
        emit headerDataChanged(Qt::Horizontal, column, column);
        if (format)
            Redraw(0, rowCount() - 1);
    }
    // Each row drops its own text for the column, so the texts to the right stay under their
    // headings. Rows too short to have one need no change. The column must be valid.
    void RemoveColumn(int column) {
        beginRemoveColumns(QModelIndex(), column, column);
        m_columns.erase(m_columns.begin() + column);
        for (ListRow& row : m_rows) {
            if (static_cast<std::size_t>(column) < row.texts.size())
                row.texts.erase(row.texts.begin() + column);
        }
        endRemoveColumns();
    }
    // A position outside the present columns is moved to the nearest end, and the position used is
    // returned, so callers must go on with that one.
    int InsertColumn(int column, const QString& heading, int format) {
        column = std::clamp(column, 0, columnCount());
        beginInsertColumns(QModelIndex(), column, column);
        m_columns.insert(m_columns.begin() + column, ListColumn{heading, format});
        // Texts of the columns to the right move along with their headings.
        for (ListRow& row : m_rows) {
            // Inserting at 1 turns the texts "a", "b" into "a", "", "b". Inserting at 2 leaves
            // them alone, since a missing text at the end already reads as empty.
            if (static_cast<std::size_t>(column) < row.texts.size())
                row.texts.insert(row.texts.begin() + column, std::string());
        }
        endInsertColumns();
        return column;
    }

private:
    // The first column is always left-aligned, as the platform lays it out.
    Qt::Alignment Alignment(int column) const {
        // Masking with 0x3 keeps the justification and drops the sort arrow flags and whatever
        // else shares the format.
        const int format = column > 0 ? m_columns[static_cast<std::size_t>(column)].format : 0;
        if ((format & 0x3) == LVCFMT_RIGHT)
            return Qt::AlignRight;
        if ((format & 0x3) == LVCFMT_CENTER)
            return Qt::AlignHCenter;
        return Qt::AlignLeft;
    }

    // In bytes, terminator included. It is also the room reported to the parent in cchTextMax; a
    // longer cell text can still come back through a pointer of the parent's own.
    static constexpr int kAskedTextSize = 1024;

    // The view that holds this model as a member; not owned.
    QWidget* m_view;
    bool m_ownerData;
    int m_count = 0; // owner data only
    // Stays empty with owner data, because ListViewProc refuses LVM_INSERTITEMA for such a list.
    std::vector<ListRow> m_rows;
    std::vector<ListColumn> m_columns;
};

// The widget behind the class: a tree view stripped down to a flat table, with its model as a
// member so that both live and go together. The style bits are read once, in the constructor, so
// owner data, single selection and a clickable header are settled at creation.
class ListView : public QTreeView {
public:
    explicit ListView(DWORD style) : m_model(this, (style & LVS_OWNERDATA) != 0) {
        // This also creates the selection model that ConnectListSignals connects to, so setting
        // another model later would leave those connections behind.
        setModel(&m_model);
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // With one height for all rows the view need not measure each of them. For an owner-data
        // list, measuring would mean asking the parent for the text of every row.
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode((style & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                      : QAbstractItemView::ExtendedSelection);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header()->setSectionsClickable((style & LVS_NOSORTHEADER) == 0);
        if ((style & WS_BORDER) == 0)
            setFrameShape(QFrame::NoFrame);
    }

    ListModel& Model() { return m_model; }
    DWORD m_extendedStyle = LVS_EX_FULLROWSELECT;

private:
    ListModel m_model;
};

bool RowSelected(ListView& list, int row) {
    return list.selectionModel()->isRowSelected(row, QModelIndex());
}

// The first row after start with all of the flags' states, or -1.
LRESULT NextItem(ListView& list, int start, UINT flags) {
    // start itself is excluded, so -1 searches from the first row, and passing each result back in
    // walks through the matches until -1 comes back.
    ListModel& model = list.Model();
    const int count = model.rowCount();
    // At most one row has the focus, so there is nothing to search: that row is the answer if it
    // lies after start and, when asked for, is selected too. With no current row focused is -1,
    // which the first comparison rejects for any start from -1 up.
    if ((flags & LVNI_FOCUSED) != 0) {
        const int focused = list.currentIndex().isValid() ? list.currentIndex().row() : -1;
        if (focused <= start || ((flags & LVNI_SELECTED) != 0 && !RowSelected(list, focused)))
            return -1;
        return focused;
    }
    if ((flags & LVNI_SELECTED) != 0) {
        // The selection's ranges, not every row: a list may be long.
        int next = -1;
        // The ranges come in no particular order, so all are looked at and the lowest candidate
        // wins. With rows 2 to 4 and 8 to 9 selected, a start of 3 gives candidates 4 and 8 and
        // returns 4. From 4, the first range offers 5, which lies past its end, and 8 is returned.
        for (const QItemSelectionRange& range : list.selectionModel()->selection()) {
            const int candidate = std::max(range.top(), start + 1);
            if (candidate <= range.bottom() && (next < 0 || candidate < next))
                next = candidate;
        }
        return next;
    }
    return start + 1 < count ? start + 1 : -1;
}

// stateMask names the states to change and state gives their new values. Row -1 stands for every
// row, for the selection only. Changes go through the selection model, so they reach the parent as
// LVN_ITEMCHANGED in the same way as a person's clicks do.
LRESULT SetItemState(ListView& list, int row, const LVITEMA* item) {
    ListModel& model = list.Model();
    if (item == nullptr || (row != -1 && !model.ValidRow(row)))
        return FALSE;
    QItemSelectionModel* selection = list.selectionModel();
    if ((item->stateMask & LVIS_SELECTED) != 0) {
        const bool select = (item->state & LVIS_SELECTED) != 0;
        if (row == -1) {
            // Rows widens the first column's cells to whole rows, so one range from the first row
            // to the last selects everything. In an empty list model.index(0, 0) would be invalid,
            // hence the row count test.
            if (select && model.rowCount() > 0)
                selection->select(
                    QItemSelection(model.index(0, 0), model.index(model.rowCount() - 1, 0)),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            else if (!select)
                selection->clearSelection();
        } else {
            selection->select(model.index(row, 0), (select ? QItemSelectionModel::Select
                                                           : QItemSelectionModel::Deselect) |
                                                       QItemSelectionModel::Rows);
        }
    }
    // The focus is the view's current index. NoUpdate moves it without touching the selection,
    // which the plain default of a click would change. Taking the focus from a row that does not
    // have it does nothing, so another row's focus is not lost by mistake.
    if ((item->stateMask & LVIS_FOCUSED) != 0 && row != -1) {
        if ((item->state & LVIS_FOCUSED) != 0)
            selection->setCurrentIndex(model.index(row, 0), QItemSelectionModel::NoUpdate);
        else if (list.currentIndex().row() == row)
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    return TRUE;
}

// Works the state out from the selection model and the current index, the same two places
// SetItemState changes, so no copy of it is kept with the rows. Only the selected and focused bits
// can come back; an invalid row gives 0.
LRESULT ItemState(ListView& list, int row, UINT mask) {
    if (!list.Model().ValidRow(row))
        return 0;
    UINT state = 0;
    if (RowSelected(list, row))
        state |= LVIS_SELECTED;
    if (list.currentIndex().isValid() && list.currentIndex().row() == row)
        state |= LVIS_FOCUSED;
    return state & mask;
}

LRESULT SetColumn(ListView& list, int column, const LVCOLUMNA* info);

int CopyText(const std::string& text, LPSTR buffer, int size) {
    // A negative size would turn into a huge one in the cast to WPARAM, so it is stopped here,
    // before the buffer is touched.
    if (size <= 0)
        return 0;
    return static_cast<int>(
        ui_detail::CopyTextOut(text, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// Parts that info's mask leaves out get defaults: an empty heading, left alignment and the
// header's own section width. Returns the column's real position, or -1 without info.
LRESULT InsertColumn(ListView& list, int column, const LVCOLUMNA* info) {
    if (info == nullptr)
        return -1;
    const QString heading = (info->mask & LVCF_TEXT) != 0 ? TextFromAnsi(info->pszText) : QString();
    const int format = (info->mask & LVCF_FMT) != 0 ? info->fmt : LVCFMT_LEFT;
    const int at = list.Model().InsertColumn(column, heading, format);
    // The width goes to the position the model returned, which can differ from the one asked for.
    // The section exists only once the model has inserted the column, so this has to come last.
    if ((info->mask & LVCF_WIDTH) != 0)
        list.header()->resizeSection(at, std::max(info->cx, 0));
    return at;
}

// The width that shows the column's heading whole, with room for a sort arrow whether one
// shows there now or not.
int HeadingWidth(ListView& list, int column) {
    // Works from the heading as the header shows it. With a text 60 pixels wide, a margin of 4 and
    // a header 20 high, the width is 60 + 16 + 20 + 4 = 100.
    QHeaderView* header = list.header();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QString heading = list.model()->headerData(column, Qt::Horizontal).toString();
    const int text = header->fontMetrics().horizontalAdvance(heading);
    // The arrow takes about the header's height, as Qt's header lays it out.
    return text + 4 * margin + header->sizeHint().height() + margin;
}

// The heading's sort arrow from a column's format: shown on this column, or taken off it.
void ShowSortArrow(ListView& list, int column, int format) {
    // The header has one indicator for all its columns, so showing it here takes it off the column
    // that had it. The arrow is drawn only: the view's own sorting is not switched on, and putting
    // the rows in order is left to the parent. If both flags are set, up wins.
    QHeaderView* header = list.header();
    if ((format & (HDF_SORTUP | HDF_SORTDOWN)) != 0) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, (format & HDF_SORTUP) != 0 ? Qt::AscendingOrder
                                                                    : Qt::DescendingOrder);
    } else if (header->sortIndicatorSection() == column) {
        header->setSortIndicatorShown(false);
    }
}

// Changes just the parts named in info's mask. The arrow is kept in two places, the header's
// indicator and the columns' formats, and both are brought up to date here. If column 0 has the
// down arrow and column 2 is given the up one, the indicator moves to 2 and column 0's format
// loses its flag.
LRESULT SetColumn(ListView& list, int column, const LVCOLUMNA* info) {
    ListModel& model = list.Model();
    if (info == nullptr || !model.ValidColumn(column))
        return FALSE;
    if ((info->mask & LVCF_FMT) != 0) {
        ShowSortArrow(list, column, info->fmt);
        if ((info->fmt & (HDF_SORTUP | HDF_SORTDOWN)) != 0)
            model.KeepSortArrowOnly(column);
    }
    // The format replaces the stored one whole, so a caller that wants to change one flag has to
    // send the others along, as CListCtrl::SetSortArrow does.
    if ((info->mask & (LVCF_TEXT | LVCF_FMT)) != 0)
        model.SetColumn(
            column,
            (info->mask & LVCF_TEXT) != 0 ? TextFromAnsi(info->pszText) : std::optional<QString>(),
            (info->mask & LVCF_FMT) != 0 ? std::optional<int>(info->fmt) : std::optional<int>());
    if ((info->mask & LVCF_WIDTH) != 0)
        list.header()->resizeSection(column, std::max(info->cx, 0));
    return TRUE;
}

// A double click on a row: the view's own handling, then the parent is told, as NM_DBLCLK.
LRESULT DoubleClick(ListView& list, UINT message, WPARAM wParam, LPARAM lParam) {
    // The default handling can run code that destroys the list, so the handle is taken first and
    // the pointer is checked afterwards, before the list is used again.
    const HWND self = ui_detail::HandleOf(&list);
    QPointer<ListView> alive(&list);
    const LRESULT result = ::DefWindowProcA(self, message, wParam, lParam);
    // A double click below the last row hits no item and is not reported. The hit test runs after
    // the default handling, so it sees the rows as they are by then.
    if (alive == nullptr ||
        !list.indexAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))).isValid())
        return result;
    NMHDR header{self, static_cast<UINT_PTR>(ui_detail::ControlId(&list).value_or(0)), NM_DBLCLK};
    ::SendMessageA(ui_detail::HandleOf(list.parentWidget()), WM_NOTIFY, header.idFrom,
                   reinterpret_cast<LPARAM>(&header));
    return result;
}

// The class procedure, through which the CListCtrl methods reach the widget. An owner-data list
// first passes a switch of its own for the messages that depend on stored rows; whatever that does
// not answer goes on to the common one. The model checks few of its arguments, so row and column
// numbers are validated here before they are passed on.
LRESULT ListViewProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = dynamic_cast<ListView*>(ui_detail::LiveWidget(hWnd));
    if (list == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK)
        return DoubleClick(*list, message, wParam, lParam);
    ListModel& model = list->Model();
    // These casts are made for every message but mean something only for those that carry an item
    // in lParam or a row or column in wParam; item is not read before the message is known.
    auto* item = reinterpret_cast<LVITEMA*>(lParam);
    const int row = static_cast<int>(wParam);
    if (model.OwnerData()) {
        // The parent holds the rows: none is stored here, texts are asked for.
        switch (message) {
        // Storing a row or text would make m_rows disagree with m_count, so these are refused.
        // LVM_DELETEALLITEMS is not among them: it falls through to RemoveAll, which sets the
        // count to 0.
        case LVM_INSERTITEMA:
            return -1;
        case LVM_SETITEMTEXTA:
        case LVM_SETITEMA:
        case LVM_DELETEITEM:
            return FALSE;
        // Fills just what the mask asks for. The text is requested from the parent, the state
        // comes from the selection, and param is 0 because no row is stored that could hold one.
        // The column matters only for a text, so it is checked only then.
        case LVM_GETITEMA:
            if (item == nullptr || !model.ValidRow(item->iItem) ||
                ((item->mask & LVIF_TEXT) != 0 && !model.ValidColumn(item->iSubItem)))
                return FALSE;
            if ((item->mask & LVIF_TEXT) != 0)
                CopyText(model.CellText(item->iItem, item->iSubItem), item->pszText,
                         item->cchTextMax);
            if ((item->mask & LVIF_PARAM) != 0)
                item->lParam = 0;
            if ((item->mask & LVIF_STATE) != 0)
                item->state = static_cast<UINT>(ItemState(*list, item->iItem, item->stateMask));
            return TRUE;
        default:
            break;
        }
    }
    switch (message) {
    case LVM_GETITEMCOUNT:
        return model.rowCount();
    // An insertion makes a whole row, so the item has to describe column 0. The other cells are
    // filled afterwards through LVM_SETITEMTEXTA.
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
        // A bad row or column still writes an empty text, so the caller does not read old contents
        // of its buffer. Without an item the size is 0, and CopyText returns before it uses the
        // null buffer.
        if (item == nullptr || !model.ValidRow(row) || !model.ValidColumn(item->iSubItem))
            return CopyText(std::string(), item != nullptr ? item->pszText : nullptr,
                            item != nullptr ? item->cchTextMax : 0);
        return CopyText(model.CellText(row, item->iSubItem), item->pszText, item->cchTextMax);
    case LVM_SETITEMCOUNT:
        // Only an owner-data list takes its number of rows from here. One that stores its rows
        // keeps the count of what it stores, and the message changes nothing.
        if (model.OwnerData())
            model.SetCount(static_cast<int>(wParam), (lParam & LVSICF_NOINVALIDATEALL) == 0);
        return TRUE;
    case LVM_GETNEXTITEM:
        return NextItem(*list, static_cast<int>(static_cast<INT_PTR>(wParam)),
                        static_cast<UINT>(lParam));
    case LVM_SETITEMSTATE:
        return SetItemState(*list, static_cast<int>(static_cast<INT_PTR>(wParam)), item);
    case LVM_GETITEMSTATE:
        return ItemState(*list, row, static_cast<UINT>(lParam));
    case LVM_GETSELECTEDCOUNT:
        return static_cast<LRESULT>(list->selectionModel()->selectedRows().size());
    case LVM_REDRAWITEMS:
        model.Redraw(static_cast<int>(wParam), static_cast<int>(lParam));
        return TRUE;
    case LVM_GETTOPINDEX: {
        // The row at the viewport's top left corner, even if it is only partly in view. An empty
        // list has none there and gives 0.
        const QModelIndex top = list->indexAt(QPoint(0, 0));
        return top.isValid() ? top.row() : 0;
    }
    case LVM_GETCOUNTPERPAGE: {
        // An empty list has no row to measure, so the font's height stands in. The division drops
        // a row that is cut off: a viewport 205 pixels high with rows of 20 gives 10.
        const int height =
            list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
        return height > 0 ? list->viewport()->height() / height : 0;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD previous = list->m_extendedStyle;
        // A mask of 0 means all bits. From a previous style of 0x20, mask 0x1 with value 0x1 gives
        // 0x21, while mask 0 with the same value gives 0x1.
        const auto mask = static_cast<DWORD>(wParam != 0 ? wParam : ~0u);
        list->m_extendedStyle = (previous & ~mask) | (static_cast<DWORD>(lParam) & mask);
        return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return list->m_extendedStyle;
    case LVM_SETCOLUMNA:
        return SetColumn(*list, row, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNA: {
        auto* info = reinterpret_cast<LVCOLUMNA*>(lParam);
        if (info == nullptr || !model.ValidColumn(row))
            return FALSE;
        if ((info->mask & LVCF_FMT) != 0)
            info->fmt = model.Format(row);
        if ((info->mask & LVCF_WIDTH) != 0)
            info->cx = list->header()->sectionSize(row);
        return TRUE;
    }
    case LVM_GETITEMA:
    case LVM_SETITEMA: {
        // Everything is checked before anything is written, so a refused call changes nothing.
        // Owner-data lists have returned from the switch above, so the stored texts can be used
        // directly here.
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
        // The value belongs to the row, whichever column iSubItem names.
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
    case LVM_DELETECOLUMN:
        if (!model.ValidColumn(static_cast<int>(wParam)))
            return FALSE;
        model.RemoveColumn(static_cast<int>(wParam));
        return TRUE;
    case LVM_INSERTCOLUMNA:
        return InsertColumn(*list, static_cast<int>(wParam),
                            reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETSTRINGWIDTHA:
        // Measured in the form the cells show, with the substitute for characters that have no
        // glyph, so the width matches what is painted.
        return lParam != 0 ? list->fontMetrics().horizontalAdvance(
                                 DisplayText(reinterpret_cast<LPCSTR>(lParam)))
                           : 0;
    case LVM_GETCOLUMNWIDTH:
        return model.ValidColumn(row) ? list->header()->sectionSize(row) : 0;
    case LVM_SETCOLUMNWIDTH: {
        // The width is lParam's low word, in pixels, or the heading's.
        const short width = static_cast<short>(LOWORD(lParam));
        // The cast to short brings back the sign lost in the low word: -2 arrives as 0xFFFE and
        // becomes -2 again. Widths above 32767 come out negative the same way and are refused, as
        // is every negative value but the one for the heading's width.
        if (!model.ValidColumn(row) || (width < 0 && width != LVSCW_AUTOSIZE_USEHEADER))
            return FALSE;
        list->header()->resizeSection(row, width >= 0 ? width : HeadingWidth(*list, row));
        return TRUE;
    }
    default:
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

// Fills in the sender and hands the notice to the parent; the caller sets the code and the other
// fields first. A list without a parent sends nothing.
void Notify(ListView* list, NMLISTVIEW& notice) {
    QWidget* parent = list->parentWidget();
    if (parent == nullptr)
        return;
    notice.hdr.hwndFrom = ui_detail::HandleOf(list);
    notice.hdr.idFrom = static_cast<UINT_PTR>(ui_detail::ControlId(list).value_or(0));
    ::SendMessageA(ui_detail::HandleOf(parent), WM_NOTIFY, notice.hdr.idFrom,
                   reinterpret_cast<LPARAM>(&notice));
}

// One LVN_ITEMCHANGED for each row whose selection changed.
void NotifySelection(ListView* list, const QItemSelection& rows, UINT oldState, UINT newState) {
    // Each row gets a message of its own, so selecting 1000 rows at once sends 1000 of them, each
    // handled before the next is sent.
    for (const QItemSelectionRange& range : rows) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            NMLISTVIEW notice{};
            notice.hdr.code = LVN_ITEMCHANGED;
            notice.iItem = row;
            notice.uChanged = LVIF_STATE;
            notice.uOldState = oldState;
            notice.uNewState = newState;
            Notify(list, notice);
        }
    }
}

// Turns the widget's signals into the parent's WM_NOTIFY messages. The list is the context object
// of both connections, so they end with it and the captured pointer is not used after that.
void ConnectListSignals(QWidget* widget) {
    auto* list = dynamic_cast<ListView*>(widget);
    if (list == nullptr)
        return;
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list, [list](int column) {
        NMLISTVIEW notice{};
        notice.hdr.code = LVN_COLUMNCLICK;
        // A click on a heading belongs to no row, so the item is -1 and the column goes into
        // iSubItem.
        notice.iItem = -1;
        notice.iSubItem = column;
        Notify(list, notice);
    });
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list,
                     [list](const QItemSelection& selected, const QItemSelection& deselected) {
                         // Whole rows: one column's ranges stand for them.
                         QItemSelection deselectedRows;
                         QItemSelection selectedRows;
                         for (const QItemSelectionRange& range : deselected) {
                             if (range.left() == 0)
                                 deselectedRows.append(range);
                         }
                         for (const QItemSelectionRange& range : selected) {
                             if (range.left() == 0)
                                 selectedRows.append(range);
                         }
                         // Rows that lost the selection are reported before those that gained it.
                         // When the selection moves from row 2 to row 5, the parent hears that 2
                         // was cleared and then that 5 was set.
                         NotifySelection(list, deselectedRows, LVIS_SELECTED, 0);
                         NotifySelection(list, selectedRows, 0, LVIS_SELECTED);
                     });
}

QWidget* CreateListWidget(const WindowCreateInfo& info) {
    auto* list = new ListView(info.style);
    list->setEnabled((info.style & WS_DISABLED) == 0);
    return list;
}

} // namespace

// Ties the class name to the functions that create the widget, handle its messages and connect its
// signals. The record is static, so the reference stays good for the rest of the program.
const WindowClassInfo& ListViewClassInfo() {
    static const WindowClassInfo info{"SysListView32", &CreateListWidget, &ListViewProc,
                                      &ConnectListSignals};
    return info;
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(ListViewClassInfo().name, nullptr, style, rect, parent, id);
}

// A width or subItem of -1 means not given and leaves its mask bit clear, so the header's own
// width stands. The const_cast serves the structure's type; the class only reads the heading.
// Returns the column's real position, or -1.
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

// The width travels in the low word of lParam, which limits it to 16 bits; ListViewProc restores
// the sign of LVSCW_AUTOSIZE_USEHEADER.
BOOL CListCtrl::SetColumnWidth(int col, int width) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(width, 0)));
}

int CListCtrl::GetColumnWidth(int col) const {
    return static_cast<int>(
        ::SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
}

// Widens the column if its heading needs it but does not narrow it. A column 120 wide whose
// heading needs 100 is set to 100 and then back to 120; if the heading needs 150, it stays at 150.
void CListCtrl::FitColumnToHeading(int col) {
    const int width = GetColumnWidth(col);
    SetColumnWidth(col, LVSCW_AUTOSIZE_USEHEADER);
    if (GetColumnWidth(col) < width)
        SetColumnWidth(col, width);
}

// Reads the format first because setting one replaces it whole: sending the arrow flag alone would
// lose the column's alignment. The class takes the arrow off the other columns. FALSE when there
// is no such column.
BOOL CListCtrl::SetSortArrow(int col, bool ascending) {
    LVCOLUMNA column{};
    column.mask = LVCF_FMT;
    if (!::SendMessageA(m_hWnd, LVM_GETCOLUMNA, static_cast<WPARAM>(col),
                        reinterpret_cast<LPARAM>(&column)))
        return FALSE;
    column.fmt =
        (column.fmt & ~(HDF_SORTUP | HDF_SORTDOWN)) | (ascending ? HDF_SORTUP : HDF_SORTDOWN);
    return SetColumn(col, &column);
}

int CListCtrl::GetStringWidth(LPCSTR text) const {
    return static_cast<int>(
        ::SendMessageA(m_hWnd, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text)));
}

// Returns the row's real position, which differs from item when that lies outside the list, or -1
// from an owner-data list.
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
        // The sizes run 256, 1024, 4096 and so on. An owner-data list asks its parent for the text
        // again on each round.
        std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
        LVITEMA record{};
        record.iSubItem = subItem;
        record.pszText = buffer.data();
        record.cchTextMax = size;
        const auto length = ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(item),
                                           reinterpret_cast<LPARAM>(&record));
        // A length of size - 1 means the buffer is full and the text may have been cut, so a
        // larger one is tried. A text of 300 characters fills the first buffer and is returned
        // from the second, where 300 < 1023. The limit of 1 << 24 ends the loop for a text that
        // fills every buffer.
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

BOOL CListCtrl::DeleteColumn(int col) {
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_DELETECOLUMN, static_cast<WPARAM>(col), 0));
}

BOOL CListCtrl::SetColumn(int col, const LVCOLUMNA* column) {
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETCOLUMNA, static_cast<WPARAM>(col),
                                            reinterpret_cast<LPARAM>(column)));
}

// Sets how many rows an owner-data list shows; a negative count is treated as 0. Unless flags has
// LVSICF_NOINVALIDATEALL, the texts in view are asked for again.
BOOL CListCtrl::SetItemCountEx(int count, DWORD flags) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), flags));
}

BOOL CListCtrl::RedrawItems(int first, int last) {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
}

// Start with -1 and pass each result back in to visit every match; -1 marks the end.
int CListCtrl::GetNextItem(int start, int flags) const {
    return static_cast<int>(::SendMessageA(
        m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(static_cast<INT_PTR>(start)), flags));
}

// An item of -1 selects or deselects every row. mask says which states to change, so a bit set in
// state but not in mask has no effect.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEMA record{};
    record.mask = LVIF_STATE;
    record.state = state;
    record.stateMask = mask;
    return static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMSTATE,
                                            static_cast<WPARAM>(static_cast<INT_PTR>(item)),
                                            reinterpret_cast<LPARAM>(&record)));
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(
        ::SendMessageA(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
}

UINT CListCtrl::GetSelectedCount() const {
    return static_cast<UINT>(::SendMessageA(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0));
}

int CListCtrl::GetTopIndex() const {
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETTOPINDEX, 0, 0));
}

int CListCtrl::GetCountPerPage() const {
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETCOUNTPERPAGE, 0, 0));
}

// A mask of 0 goes along in wParam, so style replaces all the extended bits, not just the ones it
// sets. Returns the style from before.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(
        ::SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}

DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(::SendMessageA(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
