// Whole Process: every mapping of the process in one picture, its cells drawn straight into
// the view from one key a cell, so that reducing the picture loses no cell that matters.
#include "map/address_map.h"

#include "map/paint_workers.h"
#include "map/view_math.h"
#include "map/whole_view.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The cells of the picture's side in a 4 GB window: a whole process's square, of any side,
// covers the same picture.
constexpr DWORD kPictureCells = WholeLayout::kLargestSide;
// Cells keyed by one band of the painting workers.
constexpr DWORD kCellsPerBand = 1 << 16;

// Swaps the red and blue bytes, since a COLORREF keeps red in its low byte and the pixels keep
// blue there: kRed, 0x0000FF, becomes 0xFF0000, and green stays in place.
constexpr std::uint32_t PixelOf(COLORREF colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

} // namespace

LONG CAddressMap::LoadWholeProcess(CProcessTable* table, LONG index, CellOrder order) {
    m_table = table;
    m_pageSize = table->GetPageSize();
    AddressScan scan;
    // A failed listing does not stop the load: the region list is emptied, the process's access
    // problem is looked up, and the layout is built from no regions.
    const LONG code = table->ListRegions(index, &scan.regions);
    if (code != 0)
        scan.regions = RegionList();
    if (scan.regions.regions.empty()) {
        if (const ProcessEntry* entry = table->GetProcessEntry(index))
            GetProcessAccessProblem(entry->m_processId, &scan.problem);
    }
    // Layout, words and keys are all allocated before m_layout is set, so running out of memory
    // returns -1 with the earlier layout, scan and pictures still held.
    try {
        auto layout = std::make_unique<WholeLayout>(scan.regions, m_pageSize, order);
        const std::size_t cells = std::size_t{layout->Side()} * layout->Side();
        scan.words.assign(cells, 0);
        m_cellKeys.assign(cells, 0);
        m_layout = std::move(layout);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The window's pictures are not drawn from in Whole Process: their memory goes.
    DropPictures();
    m_scan = std::move(scan);
    m_pageCount = static_cast<DWORD>(m_scan.words.size());
    // The grid stays this size whatever the layout's side, so the image size, and with it the
    // meaning of zoom and centre, does not change with the number of cells.
    m_columns = kPictureCells;
    m_rows = kPictureCells;
    m_processIndex = index;
    m_selectedCell = 0;
    m_framedLast = 0;
    m_cellFramed = false;
    // Needs m_layout, m_scan, m_pageCount and m_columns as set above; KeyWholeCells divides by
    // m_columns.
    FillWholeCells();
    InvalidateRect(nullptr, TRUE);
    return 0;
}

void CAddressMap::ReplaceLayout(WholeLayout layout) {
    if (!m_layout)
        return;
    ULONGLONG framed = 0;
    // The framed address has to be read from the old layout, because the same cell number may
    // stand for another address in the new one.
    const CellContent content = m_layout->Describe(m_selectedCell);
    const bool keep = content.used && !content.gap;
    framed = content.first;
    // The side and the regions are taken before the move below empties layout.
    const std::size_t cells = std::size_t{layout.Side()} * layout.Side();
    m_scan.regions = layout.Regions();
    *m_layout = std::move(layout);
    m_scan.words.assign(cells, 0);
    m_cellKeys.assign(cells, 0);
    m_pageCount = static_cast<DWORD>(cells);
    std::uint32_t cell = 0;
    // m_cellFramed is left alone here, so a hidden frame stays hidden, while a frame over several
    // cells shrinks to the one holding the old address.
    if (keep && m_layout->CellOf(framed, &cell)) {
        m_selectedCell = cell;
        m_framedLast = cell;
    } else {
        m_selectedCell = 0;
        m_framedLast = 0;
        m_cellFramed = false;
    }
    FillWholeCells();
    InvalidateRect(nullptr, TRUE);
}

void CAddressMap::FillWholeCells() {
    // Words come first, as the keys are coloured from them.
    m_layout->CellWords(0, m_pageCount, m_scan.words.data());
    KeyWholeCells(0, m_pageCount);
}

void CAddressMap::KeyWholeCells(DWORD first, DWORD count) {
    if (!m_layout || first >= m_pageCount)
        return;
    count = std::min(count, m_pageCount - first);
    // Rounds up: 70000 cells make two bands, the second with 4464 cells. The bands need no lock,
    // since each has its own colours and its own cell numbers, and every cell has its own place in
    // m_cellKeys.
    const std::size_t bands = (count + kCellsPerBand - 1) / kCellsPerBand;
    const RowColours colourer = RowColourer();
    RunPaintBands(bands, [&](std::size_t band) {
        const DWORD from = first + static_cast<DWORD>(band) * kCellsPerBand;
        const DWORD n = std::min<DWORD>(kCellsPerBand, first + count - from);
        std::vector<COLORREF> colours(n);
        // The colourer counts in rows of m_columns cells; the cells are one run of numbers.
        colourer(from / m_columns, from % m_columns, n, colours.data());
        for (DWORD i = 0; i < n; ++i) {
            const COLORREF colour = colours[i];
            // A mark gets the highest significance, so that a search hit is not lost where one
            // screen pixel covers many cells.
            const BYTE significance = colour == kMarkColour ? 0xFF
                                      : m_colouring         ? m_colouring->Significance(colour)
                                                            : StateSignificance(colour);
            const CellPoint point = m_layout->Position(from + i);
            // Keys are stored by place on the square, row by row, while the words stay in cell
            // order.
            m_cellKeys[std::size_t{point.row} * m_layout->Side() + point.column] =
                CellKey(PixelOf(colour), significance);
        }
    });
}

bool CAddressMap::WholeGeometry(LONG cw, LONG ch, WholeViewGeometry* geometry) const {
    const LONG w = ImageWidth();
    const LONG h = ImageHeight();
    LONG wAdjusted = w;
    LONG hAdjusted = h;
    LONG cx = 0;
    LONG cy = 0;
    if (!AdjustAspect(&wAdjusted, &hAdjusted, cw, ch) ||
        !TruncateToLong(w * static_cast<double>(m_centerX), &cx) ||
        !TruncateToLong(h * static_cast<double>(m_centerY), &cy)) {
        return false;
    }
    // Both callers have had ClientSize confirm that cw and ch are above zero, so the divisions
    // hold.
    geometry->scaleX = wAdjusted * static_cast<double>(m_zoom) / cw;
    geometry->scaleY = hAdjusted * static_cast<double>(m_zoom) / ch;
    // Client pixel p falls on image position origin + p * scale, as in ToImage but without
    // truncating the result. With cw 800, scaleX 1 and cx 800, originX is 400, and pixel 400 lands
    // on the centre, 800.
    geometry->originX = cx - static_cast<LONG>(cw * 0.5) * geometry->scaleX;
    geometry->originY = cy - static_cast<LONG>(ch * 0.5) * geometry->scaleY;
    geometry->cellsExtent = static_cast<double>(m_cellWidth + m_cellGap) * kPictureCells;
    return geometry->scaleX > 0 && geometry->scaleY > 0;
}

void CAddressMap::DrawWholeView(CDC* dc, LONG cw, LONG ch) {
    WholeViewGeometry geometry;
    DCPixels pixels;
    if (!WholeGeometry(cw, ch, &geometry) || !GetDCPixels(dc->GetSafeHdc(), &pixels))
        return;
    // Drawing is held to the smaller of the bitmap and the client area.
    pixels.width = std::min(pixels.width, cw);
    pixels.height = std::min(pixels.height, ch);
    // A single framed cell is handed to DrawWholeCells; a run of cells gets its outline
    // afterwards, over the finished cells.
    const bool several = m_cellFramed && m_framedLast != m_selectedCell;
    std::optional<CellPoint> frame;
    if (m_cellFramed && !several)
        frame = m_layout->Position(m_selectedCell);
    DrawWholeCells(WholeCells{m_layout->Side(), m_cellKeys.data()}, geometry, frame, pixels);
    if (several) {
        const WholeLayout& layout = *m_layout;
        const std::uint32_t first = m_selectedCell;
        const std::uint32_t last = m_framedLast;
        DrawWholeCellsFrame(
            layout.Side(), geometry,
            [&](CellPoint point) {
                // Membership goes by cell number, so the outline follows whatever shape the run
                // takes on the square.
                const std::uint32_t cell = layout.CellAt(point);
                return cell >= first && cell <= last;
            },
            pixels);
    }
}

bool CAddressMap::HitTestCell(LONG screenX, LONG screenY, std::uint32_t* cell) {
    if (!m_layout)
        return false;
    CPoint point(screenX, screenY);
    ScreenToClient(&point);
    LONG cw = 0;
    LONG ch = 0;
    WholeViewGeometry geometry;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    // The order matters: WholeGeometry divides by the client size, and the column and row lookups
    // use its geometry.
    if (!ClientSize(&cw, &ch) || !WholeGeometry(cw, ch, &geometry) ||
        !WholeCellColumn(geometry, m_layout->Side(), point.x, &column) ||
        !WholeCellRow(geometry, m_layout->Side(), point.y, &row)) {
        return false;
    }
    const std::uint32_t found = m_layout->CellAt(CellPoint{column, row});
    // The square's cells past the last one hold nothing.
    if (found >= m_layout->CellCount())
        return false;
    *cell = found;
    return true;
}

void CAddressMap::SelectCell(std::uint32_t cell) {
    SelectCells(cell, cell);
}

void CAddressMap::SelectCells(std::uint32_t first, std::uint32_t last) {
    if (!m_layout)
        return;
    m_selectedCell = first;
    // A last below first frames just the first cell: 7 and 3 give 7 to 7.
    m_framedLast = std::max(first, last);
    m_cellFramed = true;
    InvalidateRect(nullptr, TRUE);
}

void CAddressMap::CentreOnCell(std::uint32_t cell) {
    if (!m_layout || ImageWidth() <= 0 || ImageHeight() <= 0)
        return;
    const CellPoint point = m_layout->Position(cell);
    // Image pixels per cell: halving the side doubles the pitch, as the square covers the same
    // picture.
    const double pitch =
        static_cast<double>(m_cellWidth + m_cellGap) * kPictureCells / m_layout->Side();
    const double x = pitch * point.column + pitch / 2.0;
    // Row 0 is at the bottom while image y grows downward: with a side of 4, row 0 is centred 3.5
    // pitches down and row 3 half a pitch.
    const double y = pitch * (m_layout->Side() - 1 - point.row) + pitch / 2.0;
    SetCenter(static_cast<float>(x / ImageWidth()), static_cast<float>(y / ImageHeight()));
}
