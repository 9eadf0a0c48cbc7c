// The address-map control: one cell per page of a process, laid out as a grid,
// drawn in two off-screen pictures and shown zoomed and panned.
#pragma once

#include "inventory/page_flags.h"
#include "inventory/process_table.h"
#include "inventory/reading_changes.h"
#include "inventory/whole_layout.h"
#include "map/cell_painting.h"
#include "platform/gdi/dc.h"
#include "platform/ui/static_control.h"

#include <cstdint>
#include <memory>
#include <vector>

// One off-screen picture: a memory context with the picture selected into it.
struct OffscreenImage {
    CDC m_dc;
    CBitmap m_bitmap;
    // What m_dc held before m_bitmap; null while there is no picture.
    HGDIOBJ m_oldBitmap = nullptr;
};

// A cell's colour: free over reserved over committed; the background gray for a
// page with none of the three.
COLORREF CellColor(PageFlags word);

// Decides the colour of the map's cells in place of their state: residency, a comparison
// with a snapshot, the hits of a search. Gray (0x404040) leaves a cell as the background.
class CCellColouring {
public:
    virtual ~CCellColouring() = default;
    // Colours count cells, of the pages first, first + 1, ..., whose words are flags. The
    // map's painting threads call it at the same time for different rows, so it must not
    // change shared state without a lock.
    virtual void ColourCells(DWORD first, const PageFlags* flags, DWORD count,
                             COLORREF* colours) const = 0;
    // How much a colour of this colouring matters where one screen pixel shows several cells
    // of the whole process: the larger wins. By state unless the colouring says otherwise.
    virtual BYTE Significance(COLORREF colour) const;
};

// The significance of the state colours: committed over reserved over a folded gap over free
// over the gray of a page with no state.
BYTE StateSignificance(COLORREF colour);

// The colour of a marked cell (a search hit's page): one that no state and no other
// colouring gives.
constexpr COLORREF kMarkColour = 0xFF00FF;
// Pages whose hits the last narrowing dropped: the mark's colour, dimmed.
constexpr COLORREF kDroppedMarkColour = 0x700070;

// Paint the cells into the pictures when they are rebuilt.
constexpr BYTE MAP_OPT_PAINT_CELLS = 0x01;

class CAddressMap : public CStatic {
public:
    CAddressMap();
    ~CAddressMap() override;

    // Scans the process and rebuilds the grid and both pictures; -1 when the page
    // array cannot be had.
    LONG LoadProcess(CProcessTable* table, LONG index);
    // Shows every mapping of the process in one picture in place of a window, its cells in that
    // order (the cells stand in for pages from then on: GetPageFlags() gives one word a cell,
    // colourings and marks take cell numbers); 0, or -1 when the cells cannot be had.
    LONG LoadWholeProcess(CProcessTable* table, LONG index, CellOrder order);
    // The same process laid out anew (its mappings changed), with the view and the colouring
    // kept; the frame stays on the cell of the same address where that is still mapped.
    void ReplaceLayout(WholeLayout layout);
    // The layout on show in Whole Process; null while a window is.
    const WholeLayout* GetLayout() const { return m_layout.get(); }
    // The cell under a screen point in Whole Process; false, cell untouched, for none.
    bool HitTestCell(LONG screenX, LONG screenY, std::uint32_t* cell);
    // Moves the frame onto a cell of the whole process, and the view's centre onto it.
    void SelectCell(std::uint32_t cell);
    // Frames the cells [first, last] (a mapping's) as one; the first is the one selected.
    void SelectCells(std::uint32_t first, std::uint32_t last);
    std::uint32_t GetSelectedCell() const { return m_selectedCell; }
    std::uint32_t GetLastFramedCell() const { return m_framedLast; }
    void CentreOnCell(std::uint32_t cell);
    // What the last load's scan found (the words on show, the regions with their names, the
    // window), or the later scan that UpdateScan took in its place.
    const AddressScan& GetScan() const { return m_scan; }

    LONG SetZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    LONG SetCenter(float x, float y);
    LONG GetCenter(float* x, float* y) const;
    // Moves the view's centre onto the middle of the cell of the page holding address.
    void CentreOnAddress(DWORD address);

    // The page under a screen point; false, with address untouched, for none.
    bool HitTest(LONG screenX, LONG screenY, DWORD* address);
    PageFlags GetPageFlagsAt(DWORD address) const;

    // Convert in place between the control's client points and picture points.
    // A point whose result does not fit (an empty client area, say) is left as it is.
    void ClientToImage(LONG* x, LONG* y);
    void ImageToClient(LONG* x, LONG* y);

    LONG PaintOverviewCells(CDC* dc);
    LONG PaintDetailCells(CDC* dc);
    void DrawView(CDC* dc);
    void SelectAddress(DWORD address);
    void DrawSelectionFrame(BOOL visible);

    // Colours the cells with colouring from now on (null: by state, CellColor) and paints
    // both pictures again. The colouring stays the caller's and must outlive its use here.
    void SetColouring(const CCellColouring* colouring);
    const CCellColouring* GetColouring() const { return m_colouring; }
    // Paints the cells of pages [first, first + count) again in both pictures, as the
    // colouring and the words now say, and asks for a repaint.
    void RepaintPages(DWORD first, DWORD count);
    // Marks the pages (indexes in the map, in any order) in kMarkColour over whichever
    // colouring is on show, in both pictures, in place of the pages marked before; an empty
    // list clears the marks. Marks are kept across loads until they are replaced.
    void SetMarkedPages(std::vector<DWORD> pages);
    const std::vector<DWORD>& GetMarkedPages() const { return m_marked; }
    // Marks the pages too, beside those marked: as SetMarkedPages of both together, painting
    // only the cells that were not marked.
    void AddMarkedPages(std::vector<DWORD> pages);
    // The same for pages marked in kDroppedMarkColour, under the marks of SetMarkedPages.
    void SetDroppedPages(std::vector<DWORD> pages);
    const std::vector<DWORD>& GetDroppedPages() const { return m_dropped; }
    using PageRun = ::PageRun;
    // Takes a later scan of the same process through the same window (GetPageCount() words)
    // in exchange for the one on show, which scan then holds (so that its memory serves the
    // next reading), and paints the cells of the pages of the runs again, as RepaintPages
    // does. The runs must hold every page whose word or colour changed.
    void UpdateScan(AddressScan& scan, const std::vector<PageRun>& runs);
    // The page the selection frame is on, as an address.
    DWORD GetSelectedAddress() const { return m_selectedAddress; }
    // The words of the scan on show (GetPageCount() of them), null before a load.
    const PageFlags* GetPageFlags() const {
        return m_scan.words.empty() ? nullptr : m_scan.words.data();
    }
    DWORD GetPageCount() const { return m_pageCount; }
    // The contexts holding the overview and the detail picture; null while there is none.
    CDC* GetOverviewDC() { return m_overviewImage.m_oldBitmap ? &m_overviewImage.m_dc : nullptr; }
    CDC* GetDetailDC() { return m_detailImage.m_oldBitmap ? &m_detailImage.m_dc : nullptr; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    enum class CellShape { Block, Cell };
    // The part of a picture that the view stretches over the client area, and
    // whether it is the overview's.
    struct ViewRect {
        LONG left = 0;
        LONG top = 0;
        LONG width = 0;
        LONG height = 0;
        bool reduced = false;
    };
    // False when a step of the view arithmetic does not fit: the view is black.
    bool ViewSource(LONG cw, LONG ch, ViewRect* source) const;

    // The picture's size W x H from the grid.
    LONG ImageWidth() const;
    LONG ImageHeight() const;
    bool ClientSize(LONG* width, LONG* height);
    bool ToClient(LONG x, LONG y, LONG cw, LONG ch, LONG* outX, LONG* outY) const;
    bool ToImage(LONG x, LONG y, LONG cw, LONG ch, LONG* outX, LONG* outY) const;
    using Conversion = bool (CAddressMap::*)(LONG, LONG, LONG, LONG, LONG*, LONG*) const;
    // Applies a conversion for the current client size; a result that does not fit
    // leaves the point as it was.
    void ConvertInPlace(Conversion convert, LONG* x, LONG* y);
    void RebuildImages();
    // Lets both pictures go, keeping their contexts.
    void DropPictures();
    LONG PaintCells(CDC* dc, CellShape shape);
    // Gives the marked ones among count cells from page first their colour.
    void ApplyMarks(DWORD first, DWORD count, COLORREF* colours) const;
    // Paints both pictures' cells of the pages again (all of them when there are many).
    void RepaintPageList(const std::vector<DWORD>& pages);
    // The pixels of the picture selected into dc and this grid's layout in that shape.
    bool PictureOf(CDC* dc, CellShape shape, CellPicture* picture) const;
    // The colours of a row's cells: by the colouring, or by state. Safe to call from several
    // threads at once.
    RowColours RowColourer() const;
    // Whole Process: the keys of cells [first, first + count) anew, from the colouring and marks.
    void KeyWholeCells(DWORD first, DWORD count);
    // Whole Process: the words and keys of every cell from the layout.
    void FillWholeCells();
    void DrawWholeView(CDC* dc, LONG cw, LONG ch);
    // Whole Process: where client pixels fall on the picture, false when it does not fit.
    bool WholeGeometry(LONG cw, LONG ch, struct WholeViewGeometry* geometry) const;
    // The overview's and the detail picture's pixels, false while they are not both there.
    bool BothPictures(CellPicture (&pictures)[2]);
    // Paints every pixel of both pictures: the cells, and the gaps and edges gray.
    void PaintWholePictures();
    // Paints the cells of pages [first, first + count) in both pictures; false when there is
    // nothing to paint.
    bool PaintPages(DWORD first, DWORD count);

    CProcessTable* m_table;
    // The words on show and the rest of what their scan found.
    AddressScan m_scan;

public:
    // The table row that the last load was given; -1 before the first.
    LONG m_processIndex;

private:
    DWORD m_pageCount;
    DWORD m_columns;
    DWORD m_rows;
    DWORD m_pageSize;
    BYTE m_selectionVisible;
    DWORD m_selectedAddress;
    BYTE m_cellWidth;
    BYTE m_cellHeight;
    BYTE m_cellGap;
    BYTE m_options;
    float m_centerX;
    float m_centerY;
    float m_zoom;
    OffscreenImage m_overviewImage;
    OffscreenImage m_detailImage;
    const CCellColouring* m_colouring = nullptr;
    std::vector<DWORD> m_marked;  // rising, once each
    std::vector<DWORD> m_dropped; // likewise
    // Whole Process: the layout, each cell's key (CellKey) in place on the square, row 0 first,
    // and the cell the frame is on.
    std::unique_ptr<WholeLayout> m_layout;
    std::vector<std::uint32_t> m_cellKeys;
    std::uint32_t m_selectedCell = 0;
    // The last cell framed with the selected one (itself when one cell is framed).
    std::uint32_t m_framedLast = 0;
    bool m_cellFramed = false;
};
