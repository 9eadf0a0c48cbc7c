// A memory context with one picture selected into it, for the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"

enum class PictureKind { BottomUpDib, TopDownDib, Compatible };

// A colour that no drawing in the tests produces.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// The colour that marks source pixel (x, y); x and y below 200.
constexpr COLORREF Coded(int x, int y) {
    return RGB(static_cast<BYTE>(x + 50), static_cast<BYTE>(y + 50), 7);
}

class Picture {
public:
    Picture(int width, int height, PictureKind kind = PictureKind::BottomUpDib)
        : m_dc(CreateCompatibleDC(nullptr)) {
        if (kind == PictureKind::Compatible) {
            m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
        } else {
            const BITMAPINFO info =
                RgbBitmapInfo(width, kind == PictureKind::BottomUpDib ? height : -height);
            m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        }
        m_old = SelectObject(m_dc, m_bitmap);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    void* bits() const { return m_bits; }

    void Fill(COLORREF color) const {
        HBRUSH brush = CreateSolidBrush(color);
        const RECT all{-1, -1, 100000, 100000};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }

    // Every pixel (x, y) painted Coded(x, y).
    void PaintCoded(int width, int height) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                HBRUSH brush = CreateSolidBrush(Coded(x, y));
                const RECT pixel{x, y, x + 1, y + 1};
                FillRect(m_dc, &pixel, brush);
                DeleteObject(brush);
            }
    }

    // The picture as rows of characters: '#' for color, '.' for anything else.
    std::string Rows(int width, int height, COLORREF color) const {
        std::string text;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                text += GetPixel(m_dc, x, y) == color ? '#' : '.';
            text += '\n';
        }
        return text;
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

// Every test ends with as many live drawing objects as it started with.
class GdiTest : public testing::Test {
protected:
    void SetUp() override { m_objectsAtStart = GetGdiObjectCount(); }
    void TearDown() override { EXPECT_EQ(GetGdiObjectCount(), m_objectsAtStart); }

private:
    DWORD m_objectsAtStart = 0;
};

template <class Param>
class GdiTestWithParam : public GdiTest, public testing::WithParamInterface<Param> {};
