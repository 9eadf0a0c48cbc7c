// Font objects of the drawing layer over Qt fonts.
#include "platform/ui/font.h"
#include "platform/ui/detail/qt_pictures.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <QFontDatabase>
#include <QFontMetrics>

#include "platform/gdi/object_table.h"
#include "platform/temporary_objects.h"
#include "platform/ui/detail/ansi_text.h"

namespace {

TemporaryObjects<HGDIOBJ, CFont>& TemporaryFonts() {
    static auto* fonts = new TemporaryObjects<HGDIOBJ, CFont>;
    return *fonts;
}

// A font's face, kept by its drawing object; its temporary goes with it.
struct FontFace {
    QFont font;
    HGDIOBJ handle = nullptr;

    ~FontFace() { CFont::ForgetTemporaryFont(handle); }
};

// The dialog fonts, which are shared and never freed.
std::vector<HGDIOBJ>& SharedFonts() {
    static auto* shared = new std::vector<HGDIOBJ>;
    return *shared;
}

HFONT Add(const QFont& font, bool shared) {
    auto face = std::make_shared<FontFace>();
    face->font = font;
    FontFace* kept = face.get();
    kept->handle = gdi_detail::AddFont(std::move(face), shared);
    if (shared)
        SharedFonts().push_back(kept->handle);
    return static_cast<HFONT>(kept->handle);
}

const FontFace* FaceOf(HGDIOBJ font) {
    return static_cast<const FontFace*>(gdi_detail::FaceOf(font));
}

// The largest pixel size whose line height fits cellHeight. A fixed-pitch face is also kept
// to characters at most half as wide as the cell is high, the shape of the classic
// fixed-pitch fonts that column widths in pixels are worked out for: a row of 48 characters
// in a 16-pixel font then fits a column 400 pixels wide.
int PixelSizeForCell(QFont font, int cellHeight, bool fixedPitch) {
    int size = cellHeight;
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight &&
            (!fixedPitch ||
             2 * QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')) <= cellHeight))
            break;
    }
    return size;
}

} // namespace

HFONT CreateFontA(int height, int /*width*/, int /*escapement*/, int /*orientation*/, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD /*charSet*/,
                  DWORD /*outPrecision*/, DWORD /*clipPrecision*/, DWORD /*quality*/,
                  DWORD pitchAndFamily, LPCSTR faceName) {
    const bool fixed =
        (pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN;
    QFont font =
        QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    if (!fixed && faceName != nullptr && faceName[0] != '\0')
        font.setFamily(TextFromAnsi(faceName));
    if (fixed)
        font.setStyleHint(QFont::Monospace);
    if (height > 0)
        font.setPixelSize(PixelSizeForCell(font, height, fixed));
    else if (height < 0)
        font.setPixelSize(-height);
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    font.setStrikeOut(strikeOut != 0);
    return Add(font, false);
}

BOOL DeleteFont(HFONT font) {
    return ::DeleteObject(font);
}

std::optional<QFont> QtFontOf(HFONT font) {
    const FontFace* face = FaceOf(font);
    if (face == nullptr)
        return std::nullopt;
    return face->font;
}

HFONT FontHandleFor(const QFont& font) {
    for (HGDIOBJ shared : SharedFonts()) {
        if (FaceOf(shared)->font == font)
            return static_cast<HFONT>(shared);
    }
    return Add(font, true);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                       DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                       LPCSTR faceName) {
    if (m_hObject != nullptr)
        return FALSE;
    m_hObject =
        CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
    return m_hObject != nullptr;
}

CFont* CFont::FromHandle(HFONT font) {
    if (font == nullptr)
        return nullptr;
    // A temporary never owns its font: it goes when the font is deleted.
    return TemporaryFor(TemporaryFonts(), font);
}

void CFont::ForgetTemporaryFont(HGDIOBJ font) {
    ForgetTemporary(TemporaryFonts(), font);
}
