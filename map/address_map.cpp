// The grid, the view and the conversions between client, image and page addresses.
#include "map/address_map.h"

#include "map/view_math.h"

#include <cmath>
#include <cstdlib>
#include <new>

BEGIN_MESSAGE_MAP(CAddressMap, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CAddressMap::CAddressMap()
    : m_table(nullptr), m_processIndex(-1), m_pageCount(0), m_columns(0), m_rows(0), m_pageSize(0),
      m_selectionVisible(1), m_selectedAddress(0), m_cellWidth(5), m_cellHeight(5), m_cellGap(1),
      m_options(3), m_centerX(0.5f), m_centerY(0.5f), m_zoom(1.0f) {
    // Both contexts last across loads; RebuildImages changes just the bitmaps selected into them.
    m_overviewImage.m_dc.CreateCompatibleDC(nullptr);
    m_detailImage.m_dc.CreateCompatibleDC(nullptr);
}

LONG CAddressMap::ImageWidth() const {
    return ImageExtent(m_columns, m_cellWidth, m_cellGap);
}

LONG CAddressMap::ImageHeight() const {
    return ImageExtent(m_rows, m_cellHeight, m_cellGap);
}

LONG CAddressMap::LoadProcess(CProcessTable* table, LONG index) {
    m_table = table;
    m_layout.reset();
    m_cellKeys = std::vector<std::uint32_t>();
    m_pageSize = table->GetPageSize();
    m_pageCount = table->GetPageCount();

    try {
        m_scan.words.assign(m_pageCount, 0);
    } catch (const std::bad_alloc&) {
        m_scan = AddressScan();
        return -1;
    }
    const MapGrid grid = LayOutGrid(m_pageCount);
    m_columns = grid.columns;
    m_rows = grid.rows;
    m_processIndex = index;

    table->ScanAddressSpace(index, &m_scan);
    RebuildImages();
    InvalidateRect(nullptr, TRUE);
    return 0;
}

// The zoom multiplies the stretch of picture on show, so smaller values magnify: 0.5 shows half of
// what 1 does in each direction.
LONG CAddressMap::SetZoom(float zoom) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // as well.
    if (!(zoom > 0.0f)) {
        return -1;
    }
    m_zoom = zoom;
    InvalidateRect(nullptr, TRUE);
    return 0;
}

// The centre is a fraction of the picture's size, 0.5 being the middle, and is stored without
// clamping, so the view may lie partly outside the picture.
LONG CAddressMap::SetCenter(float x, float y) {
    m_centerX = x;
    m_centerY = y;
    InvalidateRect(nullptr, TRUE);
    return 0;
}

void CAddressMap::CentreOnAddress(DWORD address) {
    if (m_layout || m_pageSize == 0 || m_columns == 0 || ImageWidth() <= 0 || ImageHeight() <= 0)
        return;
    const DWORD page = address / m_pageSize;
    const double pw = m_cellWidth + m_cellGap;
    const double ph = m_cellHeight + m_cellGap;
    // Half a pixel on, so that the centre's truncation lands on the cell's middle pixel.
    const double x = pw * (page % m_columns) + (pw + m_cellGap) / 2.0;
    const double y = ph * (m_rows - 1 - page / m_columns) + (ph + m_cellGap) / 2.0;
    SetCenter(static_cast<float>(x / ImageWidth()), static_cast<float>(y / ImageHeight()));
}

LONG CAddressMap::GetCenter(float* x, float* y) const {
    *x = m_centerX;
    *y = m_centerY;
    return 0;
}

PageFlags CAddressMap::GetPageFlagsAt(DWORD address) const {
    const PageFlags* words = GetPageFlags();
    // Whole Process holds fewer words than a window has pages.
    if (!words || m_pageSize == 0 || address / m_pageSize >= m_scan.words.size()) {
        return 0;
    }
    return words[address / m_pageSize];
}

bool CAddressMap::ClientSize(LONG* width, LONG* height) {
    CRect client;
    GetClientRect(&client);
    *width = client.Width();
    *height = client.Height();
    return *width > 0 && *height > 0;
}

// Scales the distance from the view's centre, which lands in the middle of the client area. If the
// aspect needs no adjusting, a picture 600 wide in a client 300 wide, centred at 0.5 with zoom 1,
// puts x 450 at 300 * 150 / 600 + 150 = 225.
bool CAddressMap::ToClient(LONG x, LONG y, LONG cw, LONG ch, LONG* outX, LONG* outY) const {
    const LONG w = ImageWidth();
    const LONG h = ImageHeight();
    LONG wAdjusted = w;
    LONG hAdjusted = h;
    if (!AdjustAspect(&wAdjusted, &hAdjusted, cw, ch)) {
        return false;
    }
    const double dx = x - w * static_cast<double>(m_centerX);
    const float dy = static_cast<float>(y - h * static_cast<double>(m_centerY));
    return TruncateToLong(cw * dx / (wAdjusted * static_cast<double>(m_zoom)) + cw * 0.5, outX) &&
           TruncateToLong(ch * static_cast<double>(dy) / (hAdjusted * static_cast<double>(m_zoom)) +
                              ch * 0.5,
                          outY);
}

bool CAddressMap::ToImage(LONG x, LONG y, LONG cw, LONG ch, LONG* outX, LONG* outY) const {
    const LONG w = ImageWidth();
    const LONG h = ImageHeight();
    LONG cx = 0;
    LONG cy = 0;
    // The centre is cut to a whole pixel here, as in ViewSource, so that hits agree with what is
    // drawn. ToClient keeps the fraction, so going there and back can be a pixel out.
    if (!TruncateToLong(w * static_cast<double>(m_centerX), &cx) ||
        !TruncateToLong(h * static_cast<double>(m_centerY), &cy)) {
        return false;
    }
    const double dx = static_cast<double>(x) - static_cast<LONG>(cw * 0.5);
    const double dy = static_cast<double>(y) - static_cast<LONG>(ch * 0.5);
    LONG wAdjusted = w;
    LONG hAdjusted = h;
    if (!AdjustAspect(&wAdjusted, &hAdjusted, cw, ch)) {
        return false;
    }
    return TruncateToLong(wAdjusted * dx * m_zoom / cw + cx, outX) &&
           TruncateToLong(hAdjusted * dy * m_zoom / ch + cy, outY);
}

void CAddressMap::ConvertInPlace(Conversion convert, LONG* x, LONG* y) {
    LONG cw = 0;
    LONG ch = 0;
    ClientSize(&cw, &ch);
    // A conversion may store its x and then fail on y, so it writes to temporaries and the point
    // changes in both coordinates or in neither.
    LONG outX = 0;
    LONG outY = 0;
    if ((this->*convert)(*x, *y, cw, ch, &outX, &outY)) {
        *x = outX;
        *y = outY;
    }
}

void CAddressMap::ImageToClient(LONG* x, LONG* y) {
    ConvertInPlace(&CAddressMap::ToClient, x, y);
}

void CAddressMap::ClientToImage(LONG* x, LONG* y) {
    ConvertInPlace(&CAddressMap::ToImage, x, y);
}

bool CAddressMap::HitTest(LONG screenX, LONG screenY, DWORD* address) {
    // A whole process has cells, not pages of a window: HitTestCell.
    if (m_layout) {
        return false;
    }
    CPoint point(screenX, screenY);
    ScreenToClient(&point);
    LONG cw = 0;
    LONG ch = 0;
    LONG x = 0;
    LONG y = 0;
    // Where the view's arithmetic does not fit it draws black all over, and nothing is hit.
    // Elsewhere the point's image pixel decides, by truncation toward zero: a point less
    // than one image pixel left of or above the picture still hits its edge.
    ViewRect source;
    if (!ClientSize(&cw, &ch) || !ViewSource(cw, ch, &source) ||
        !ToImage(point.x, point.y, cw, ch, &x, &y)) {
        return false;
    }
    const LONG w = ImageWidth();
    const LONG h = ImageHeight();
    if (x < 0 || x >= w || y < 0 || y >= h) {
        return false;
    }
    const DWORD column = static_cast<DWORD>(x) / (m_cellWidth + m_cellGap);
    const DWORD row = static_cast<DWORD>(h - 1 - y) / (m_cellHeight + m_cellGap);
    // The gap along the right and top edges belongs to no cell. Before the first
    // load the grid is empty and every hit names address 0.
    if (m_columns != 0 && (column >= m_columns || row >= m_rows)) {
        return false;
    }
    *address = (row * m_columns + column) * m_pageSize;
    return true;
}
