// Marked pages (a search's hits) in both pictures: their own colour over the state's and
// over another colouring, the frame still drawn over a mark, and gone when cleared.
#include "map_fixture.h"

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned kScreenMark = 0xFF00FF;
constexpr unsigned kScreenCyan = 0x00FFFF;

// Every cell cyan, whatever its state.
class Cyan : public CCellColouring {
public:
    void ColourCells(DWORD, const PageFlags*, DWORD count, COLORREF* colours) const override {
        std::fill_n(colours, count, COLORREF{0xFFFF00});
    }
};

class MapMarks : public MapFixture {
protected:
    static constexpr DWORD kPage = 512 * 1024 + 512;

    void SetUp() override { Load(); }
    void Detail() {
        map.SetZoom(0.03125f);
        CentreOnPage(kPage);
    }
    void Overview() {
        map.SetZoom(1.0f);
        map.SetCenter(0.5f, 0.5f);
    }
    static ViewSource DetailSource() { return {3075 - 144, 3069 - 96, 288, 192, true}; }
    static ViewSource OverviewSource() { return {-1536, 0, 9217, 6145, false}; }

    const std::vector<DWORD> marks = {17, kPage - 1024, kPage, kPage + 1, kMapPages - 1};
};

TEST_F(MapMarks, ShowInBothPicturesOverStateAndColouringUntilCleared) {
    const std::vector<unsigned> byState = cellColours;
    map.SetMarkedPages({kPage + 1, kPage, 17, kMapPages - 1, kPage - 1024, kPage});
    EXPECT_EQ(map.GetMarkedPages(), marks);
    for (DWORD page : marks)
        cellColours[page] = kScreenMark;
    Overview();
    EXPECT_TRUE(ShowsModel(OverviewSource()));
    Detail();
    map.SelectAddress(kPage * 4096);
    EXPECT_TRUE(ShowsModel(DetailSource(), kPage));

    // Another colouring: the marks stay on top of it.
    Cyan cyan;
    map.SetColouring(&cyan);
    std::fill(cellColours.begin(), cellColours.end(), kScreenCyan);
    for (DWORD page : marks)
        cellColours[page] = kScreenMark;
    EXPECT_TRUE(ShowsModel(DetailSource(), kPage));

    // Fewer marks: the pages left out take the colouring's colour again.
    map.SetMarkedPages({kPage});
    cellColours[kPage - 1024] = cellColours[kPage + 1] = cellColours[17] =
        cellColours[kMapPages - 1] = kScreenCyan;
    EXPECT_TRUE(ShowsModel(DetailSource(), kPage));
    Overview();
    EXPECT_TRUE(ShowsModel(OverviewSource()));

    map.SetColouring(nullptr);
    map.SetMarkedPages({});
    cellColours = byState;
    EXPECT_TRUE(ShowsModel(OverviewSource()));
    Detail();
    EXPECT_TRUE(ShowsModel(DetailSource(), kPage));
}

TEST_F(MapMarks, ManyMarksAreAllShown) {
    std::vector<DWORD> many;
    for (DWORD page = 0; page < kMapPages; page += 97)
        many.push_back(page);
    map.SetMarkedPages(many);
    for (DWORD page : many)
        cellColours[page] = kScreenMark;
    Overview();
    EXPECT_TRUE(ShowsModel(OverviewSource()));
}

TEST_F(MapMarks, MarksAddedInBatchesAreThoseSetAtOnce) {
    // Batches as a search hands them: overlapping, out of order, repeated, and many.
    std::vector<DWORD> many;
    for (DWORD page = 0; page < kMapPages; page += 89)
        many.push_back(page);
    const std::vector<std::vector<DWORD>> batches = {
        {kPage + 1, kPage}, {kPage, 17}, {}, {kMapPages - 1, kPage - 1024, 17}, many};
    std::vector<DWORD> all;
    for (const std::vector<DWORD>& batch : batches) {
        map.AddMarkedPages(batch);
        all.insert(all.end(), batch.begin(), batch.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(map.GetMarkedPages(), all);
    for (DWORD page : all)
        cellColours[page] = kScreenMark;
    Overview();
    EXPECT_TRUE(ShowsModel(OverviewSource()));
    Detail();
    EXPECT_TRUE(ShowsModel(DetailSource()));
}

} // namespace
