// The two off-screen pictures, the control's painting and the selection frame.
#include "map/address_map.h"

#include "map/cell_painting.h"
#include "map/view_math.h"
#include "platform/ui/buffered_paint.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace {
constexpr COLORREF kGray = 0x404040;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kYellow = 0x00FFFF;
// A folded gap: the free colour, darker, so that a fold reads as one.
constexpr COLORREF kFoldGreen = 0x008000;

// The former bitmap is selected back first, because GDI does not delete a bitmap that a context
// still holds. Clearing m_oldBitmap marks the picture as gone, so a second call does nothing.
void DropPicture(OffscreenImage& image) {
    if (image.m_oldBitmap) {
        image.m_dc.SelectGdiObject(image.m_oldBitmap);
        image.m_oldBitmap = nullptr;
        image.m_bitmap.DeleteObject();
    }
}
} // namespace

COLORREF CellColor(PageFlags word) {
    if (word & PF_FOLDED_GAP) {
        return kFoldGreen;
    }
    if (word & PF_FREE) {
        return kGreen;
    }
    if (word & PF_RESERVED) {
        return kBlue;
    }
    if (word & PF_COMMITTED) {
        return kRed;
    }
    return kGray;
}

BYTE StateSignificance(COLORREF colour) {
    switch (colour) {
    case kRed:
        return 4;
    case kBlue:
        return 3;
    case kFoldGreen:
        return 2;
    case kGreen:
        return 1;
    default:
        return 0;
    }
}

BYTE CCellColouring::Significance(COLORREF colour) const {
    return StateSignificance(colour);
}

CAddressMap::~CAddressMap() {
    for (OffscreenImage* image : {&m_overviewImage, &m_detailImage}) {
        if (image->m_oldBitmap) {
            DropPicture(*image);
            image->m_dc.DeleteDC();
        }
    }
    // The memory kept for the next pictures goes with the map.
    FreeKeptPictureMemory();
}

void CAddressMap::DropPictures() {
    DropPicture(m_overviewImage);
    DropPicture(m_detailImage);
}

void CAddressMap::RebuildImages() {
    // The old pictures go before the new ones are made, so that a load never holds
    // four of them at once; their memory is what the new ones get.
    DropPictures();

    const LONG w = ImageWidth();
    const LONG h = ImageHeight();
    const BITMAPINFO info = RgbBitmapInfo(w, h);
    const bool paintCells = (m_options & MAP_OPT_PAINT_CELLS) && GetPageFlags();
    for (OffscreenImage* image : {&m_overviewImage, &m_detailImage}) {
        void* bits = nullptr;
        // Every pixel is painted below, so the memory of the last pictures serves as it is.
        image->m_bitmap.Attach(
            CreateDIBSectionForOverwrite(image->m_dc.GetSafeHdc(), &info, DIB_RGB_COLORS, &bits));
        image->m_oldBitmap = image->m_dc.SelectObject(&image->m_bitmap);
        if (!paintCells) {
            CBrush gray(kGray);
            const CRect whole(0, 0, w, h);
            image->m_dc.FillRect(&whole, &gray);
        }
    }
    if (paintCells) {
        PaintWholePictures();
    }
}

LONG CAddressMap::PaintOverviewCells(CDC* dc) {
    return PaintCells(dc, CellShape::Block);
}

LONG CAddressMap::PaintDetailCells(CDC* dc) {
    return PaintCells(dc, CellShape::Cell);
}

LONG CAddressMap::PaintCells(CDC* dc, CellShape shape) {
    if (!GetPageFlags()) {
        return -1;
    }
    // The whole process is drawn from its cells' keys, not from pictures.
    if (m_layout) {
        return 0;
    }
    CellPicture picture;
    if (!PictureOf(dc, shape, &picture)) {
        return 0;
    }
    // A new picture is gray already, so its gray cells need no painting.
    PaintCellPixels(&picture, 1, 0, m_rows, 0, m_columns, false, RowColourer(), kGray);
    return 0;
}

// Block cells fill their whole pitch, gap included, so they touch each other; Cell leaves the gap
// lines free between them.
bool CAddressMap::PictureOf(CDC* dc, CellShape shape, CellPicture* picture) const {
    if (!GetDCPixels(dc->GetSafeHdc(), &picture->pixels)) {
        return false;
    }
    picture->layout = CellLayout{m_columns,    m_rows,    m_cellWidth,
                                 m_cellHeight, m_cellGap, shape == CellShape::Block};
    return true;
}

// The function returned holds this and reads the words, marks and colouring at the time of
// painting. It must not outlive the map, and none of the three may change while the painting
// threads run it.
RowColours CAddressMap::RowColourer() const {
    return [this](DWORD row, DWORD firstColumn, DWORD count, COLORREF* colours) {
        // Cells map straight onto pages: with 1024 columns, row 2 from column 5 starts at page
        // 2053.
        const DWORD first = row * m_columns + firstColumn;
        const PageFlags* words = m_scan.words.data() + first;
        if (m_colouring) {
            m_colouring->ColourCells(first, words, count, colours);
        } else {
            for (DWORD i = 0; i < count; ++i) {
                colours[i] = CellColor(words[i]);
            }
        }
        // Search hits show over whichever colouring is on show.
        ApplyMarks(first, count, colours);
    };
}

bool CAddressMap::BothPictures(CellPicture (&pictures)[2]) {
    return PictureOf(&m_overviewImage.m_dc, CellShape::Block, &pictures[0]) &&
           PictureOf(&m_detailImage.m_dc, CellShape::Cell, &pictures[1]);
}

void CAddressMap::PaintWholePictures() {
    CellPicture pictures[2];
    if (BothPictures(pictures)) {
        ::PaintWholePictures(pictures, 2, RowColourer(), kGray);
    }
}

void CAddressMap::ApplyMarks(DWORD first, DWORD count, COLORREF* colours) const {
    for (const auto& [marks, colour] :
         {std::pair{&m_dropped, kDroppedMarkColour}, std::pair{&m_marked, kMarkColour}}) {
        auto mark = std::lower_bound(marks->begin(), marks->end(), first);
        for (; mark != marks->end() && *mark - first < count; ++mark) {
            colours[*mark - first] = colour;
        }
    }
}

namespace {

// Takes pages (sorted, once each) as the marks in place of *marks; gives the pages whose mark
// came or went.
std::vector<DWORD> ReplaceMarks(std::vector<DWORD>* marks, std::vector<DWORD> pages) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    std::vector<DWORD> changed;
    std::set_symmetric_difference(marks->begin(), marks->end(), pages.begin(), pages.end(),
                                  std::back_inserter(changed));
    *marks = std::move(pages);
    return changed;
}

} // namespace

void CAddressMap::SetMarkedPages(std::vector<DWORD> pages) {
    RepaintPageList(ReplaceMarks(&m_marked, std::move(pages)));
}

void CAddressMap::AddMarkedPages(std::vector<DWORD> pages) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    std::vector<DWORD> added;
    std::set_difference(pages.begin(), pages.end(), m_marked.begin(), m_marked.end(),
                        std::back_inserter(added));
    if (added.empty())
        return;
    std::vector<DWORD> marked;
    marked.reserve(m_marked.size() + added.size());
    std::merge(m_marked.begin(), m_marked.end(), added.begin(), added.end(),
               std::back_inserter(marked));
    m_marked = std::move(marked);
    RepaintPageList(added);
}

void CAddressMap::SetDroppedPages(std::vector<DWORD> pages) {
    RepaintPageList(ReplaceMarks(&m_dropped, std::move(pages)));
}

void CAddressMap::RepaintPageList(const std::vector<DWORD>& pages) {
    // The pages (rising) are painted a run of neighbours at once; past a few thousand runs
    // one painting of every cell costs less than one each.
    constexpr std::size_t kOneByOne = 4096;
    std::vector<std::pair<DWORD, DWORD>> runs; // first, count
    for (const DWORD page : pages) {
        if (!runs.empty() && runs.back().first + runs.back().second == page) {
            ++runs.back().second;
            continue;
        }
        if (runs.size() == kOneByOne) {
            RepaintPages(0, m_rows * m_columns);
            return;
        }
        runs.emplace_back(page, 1);
    }
    for (const auto& [first, count] : runs)
        RepaintPages(first, count);
}

void CAddressMap::SetColouring(const CCellColouring* colouring) {
    m_colouring = colouring;
    if (m_layout) {
        KeyWholeCells(0, m_pageCount);
        InvalidateRect(nullptr, TRUE);
        return;
    }
    // Cells painted in another colouring before are painted over, gray ones included.
    if (GetPageFlags() && m_overviewImage.m_oldBitmap && m_detailImage.m_oldBitmap) {
        PaintWholePictures();
        DrawSelectionFrame(m_selectionVisible);
    }
    InvalidateRect(nullptr, TRUE);
}

void CAddressMap::RepaintPages(DWORD first, DWORD count) {
    if (m_layout) {
        KeyWholeCells(first, count);
        InvalidateRect(nullptr, TRUE);
        return;
    }
    if (PaintPages(first, count))
        InvalidateRect(nullptr, TRUE);
}

bool CAddressMap::PaintPages(DWORD first, DWORD count) {
    if (!GetPageFlags() || m_columns == 0 || count == 0 || first >= m_rows * m_columns ||
        !m_overviewImage.m_oldBitmap || !m_detailImage.m_oldBitmap) {
        return false;
    }
    const DWORD last = std::min<DWORD>(first + (count - 1), m_rows * m_columns - 1);
    const DWORD firstRow = first / m_columns;
    const DWORD endRow = last / m_columns + 1;
    // One row: just the columns asked for; several: whole rows between.
    const DWORD firstColumn = firstRow + 1 == endRow ? first % m_columns : 0;
    const DWORD endColumn = firstRow + 1 == endRow ? last % m_columns + 1 : m_columns;
    CellPicture pictures[2];
    if (BothPictures(pictures)) {
        PaintCellPixels(pictures, 2, firstRow, endRow, firstColumn, endColumn, true, RowColourer(),
                        kGray);
    }
    const DWORD selected = m_pageSize ? m_selectedAddress / m_pageSize : 0;
    if (selected >= first && selected <= last) {
        DrawSelectionFrame(m_selectionVisible);
    }
    return true;
}

void CAddressMap::UpdateScan(AddressScan& scan, const std::vector<PageRun>& runs) {
    // A whole process is laid out anew instead (ReplaceLayout).
    if (m_layout || !GetPageFlags() || scan.words.size() != m_pageCount) {
        return;
    }
    std::swap(m_scan, scan);
    // Every run is painted into the pictures, and the control is shown anew once.
    bool painted = false;
    for (const PageRun& run : runs) {
        if (run.first >= m_pageCount) {
            continue;
        }
        painted = PaintPages(run.first, std::min(run.count, m_pageCount - run.first)) || painted;
    }
    if (painted)
        InvalidateRect(nullptr, TRUE);
}

void CAddressMap::OnPaint() {
    // The black goes down first because DrawView may return without drawing anything.
    PaintBuffered(this, [this](CDC* picture, LONG width, LONG height) {
        const CRect client(0, 0, width, height);
        ::FillRect(picture->GetSafeHdc(), &client,
                   static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawView(picture);
    });
}

// Takes a stretch of the picture's size times the zoom, fits it to the client's aspect and centres
// it. If the aspect needs no adjusting, width 600, zoom 0.5 and centre 0.5 give 300 pixels from
// 300 - 150 = 150 on.
bool CAddressMap::ViewSource(LONG cw, LONG ch, ViewRect* source) const {
    const LONG w = ImageWidth();
    const LONG h = ImageHeight();
    const LONG pw = m_cellWidth + m_cellGap;
    const LONG ph = m_cellHeight + m_cellGap;

    LONG sw = 0;
    LONG sh = 0;
    LONG cx = 0;
    LONG cy = 0;
    if (!TruncateToLong(w * static_cast<double>(m_zoom), &sw) ||
        !TruncateToLong(h * static_cast<double>(m_zoom), &sh) || !AdjustAspect(&sw, &sh, cw, ch) ||
        !TruncateToLong(w * static_cast<double>(m_centerX), &cx) ||
        !TruncateToLong(h * static_cast<double>(m_centerY), &cy)) {
        return false;
    }
    LONG x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Converts the two corners of one cell's pitch to find how large a cell comes out on the
    // screen.
    if (!ToClient(0, 0, cw, ch, &x0, &y0) || !ToClient(pw, ph, cw, ch, &x1, &y1)) {
        return false;
    }
    // A pitch of 6 that comes out 4 client pixels wide counts as reduced. Shrinking drops pixel
    // lines, which would lose some gaps and keep others, so the overview without gaps is used. The
    // differences are taken in 64 bits because two LONGs can lie further apart than a LONG holds.
    source->reduced = std::llabs(static_cast<long long>(x1) - x0) < pw ||
                      std::llabs(static_cast<long long>(y1) - y0) < ph;
    const long long srcX = static_cast<long long>(cx) - sw / 2;
    const long long srcY = static_cast<long long>(cy) - sh / 2;
    source->width = sw;
    source->height = sh;
    return TruncateToLong(static_cast<double>(srcX), &source->left) &&
           TruncateToLong(static_cast<double>(srcY), &source->top);
}

void CAddressMap::DrawView(CDC* dc) {
    LONG cw = 0;
    LONG ch = 0;
    if (m_layout) {
        if (ClientSize(&cw, &ch)) {
            DrawWholeView(dc, cw, ch);
        }
        return;
    }
    if (!ClientSize(&cw, &ch) || !m_overviewImage.m_oldBitmap || !m_detailImage.m_oldBitmap) {
        return;
    }
    // Any step whose result does not fit leaves the view black.
    ViewRect source;
    if (!ViewSource(cw, ch, &source)) {
        return;
    }
    dc->SetStretchBltMode(COLORONCOLOR);
    OffscreenImage& image = source.reduced ? m_overviewImage : m_detailImage;
    dc->StretchBlt(0, 0, cw, ch, &image.m_dc, source.left, source.top, source.width, source.height,
                   SRCCOPY);
}

void CAddressMap::SelectAddress(DWORD address) {
    if (!m_table) {
        return;
    }
    // Saved first, because the next call sets m_selectionVisible to 0. That call must also come
    // before the address changes, as it grays out the frame at the old place.
    const BYTE visible = m_selectionVisible;
    DrawSelectionFrame(FALSE);
    m_selectedAddress = address;
    DrawSelectionFrame(visible);
}

void CAddressMap::DrawSelectionFrame(BOOL visible) {
    m_selectionVisible = visible ? 1 : 0;
    // The whole process frames its cell as it draws the view (SelectCell).
    if (m_layout) {
        return;
    }
    // A failed first load leaves no grid to place the frame on.
    if (m_pageSize == 0 || m_columns == 0) {
        return;
    }
    const DWORD page = m_selectedAddress / m_pageSize;
    const LONG c = static_cast<LONG>(page % m_columns);
    const LONG r = static_cast<LONG>(page / m_columns);
    const LONG pw = m_cellWidth + m_cellGap;
    const LONG ph = m_cellHeight + m_cellGap;
    const LONG rows = static_cast<LONG>(m_rows);
    const CRect frame(pw * c, ph * (rows - 1 - r), pw * (c + 1) + m_cellGap,
                      ph * (rows - r) + m_cellGap);
    CBrush brush(visible ? kYellow : kGray);
    m_detailImage.m_dc.FrameRect(&frame, &brush);
    brush.DeleteObject();
    InvalidateRect(nullptr, TRUE);
}
