// A loaded address map in a real window, its table fed by the fake process layer
// with a pattern of regions, and a model of the pictures to compare the control's
// pixels with.
#pragma once

#include "inventory/process_table.h"
#include "map/address_map.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

constexpr DWORD kMapPages = 0x100000;
constexpr LONG kImageSide = 6145;
constexpr LONG kClientWidth = 600;
constexpr LONG kClientHeight = 400;

// Colours as the screen shows them, 0xRRGGBB.
constexpr unsigned kScreenGray = 0x404040;
constexpr unsigned kScreenGreen = 0x00FF00;
constexpr unsigned kScreenBlue = 0x0000FF;
constexpr unsigned kScreenRed = 0xFF0000;
constexpr unsigned kScreenYellow = 0xFFFF00;
constexpr unsigned kScreenBlack = 0x000000;

// Which part of which picture a view shows.
struct ViewSource {
    LONG x;
    LONG y;
    LONG width;
    LONG height;
    bool detail;
};

class MapFixture : public ::testing::Test {
protected:
    MapFixture();
    ~MapFixture() override;

    // Scans the pattern process into the map.
    void Load();
    // The control as it is painted now, 0xRRGGBB per pixel.
    QImage Grab();
    // The screen colour the model expects at a picture pixel; a frame is drawn
    // around the page at framedPage when it is not negative.
    unsigned ModelPixel(bool detail, LONG x, LONG y, long framedPage) const;
    // The first client pixel whose colour differs from a view of the model.
    ::testing::AssertionResult ShowsModel(const ViewSource& source, long framedPage = -1);
    // Centres the view on the middle of the cell of a page.
    void CentreOnPage(DWORD page);
    POINT ClientToScreen(LONG x, LONG y);

    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    CProcessTable table;
    CWnd parent;
    CAddressMap map;
    // The screen colour of every page's cell in the pattern.
    std::vector<unsigned> cellColours;
};
