// Font handles over Qt fonts.
#include "platform/ui/font.h"
#include "platform/ui/detail/qt_pictures.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <QFontDatabase>
#include <QFontMetrics>

#include "platform/handle_table.h"
#include "platform/temporary_objects.h"
#include "platform/ui/detail/ansi_text.h"

namespace {

struct FontEntry {
    QFont font;
    bool shared = false; // a dialog font, never freed
};

// Never destroyed, so that fonts freed during static destruction find them.
HandleTable<FontEntry>& Fonts() {
    static auto* fonts = new HandleTable<FontEntry>;
    return *fonts;
}

TemporaryObjects<HFONT, CFont>& TemporaryFonts() {
    static auto* fonts = new TemporaryObjects<HFONT, CFont>;
    return *fonts;
}

// The dialog fonts, which are shared and never freed, by slot.
std::vector<std::uint32_t>& SharedFonts() {
    static auto* shared = new std::vector<std::uint32_t>;
    return *shared;
}

HFONT Add(const QFont& font, bool shared) {
    const std::uint32_t index = Fonts().Add(FontEntry{font, shared});
    if (shared)
        SharedFonts().push_back(index);
    return static_cast<HFONT>(Fonts().HandleOf(index));
}

// The largest pixel size whose line height fits cellHeight.
int PixelSizeForCell(QFont font, int cellHeight) {
    int size = cellHeight;
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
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
        font.setPixelSize(PixelSizeForCell(font, height));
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
    const std::int64_t index = Fonts().Find(font);
    if (index < 0 || Fonts().At(static_cast<std::uint32_t>(index)).shared)
        return FALSE;
    TemporaryFonts().Forget(font, [](CFont& temporary) { temporary.m_hObject = nullptr; });
    Fonts().Free(static_cast<std::uint32_t>(index));
    return TRUE;
}

std::optional<QFont> QtFontOf(HFONT font) {
    const FontEntry* entry = Fonts().Get(font);
    if (entry == nullptr)
        return std::nullopt;
    return entry->font;
}

HFONT FontHandleFor(const QFont& font) {
    for (std::uint32_t index : SharedFonts()) {
        if (Fonts().At(index).font == font)
            return static_cast<HFONT>(Fonts().HandleOf(index));
    }
    return Add(font, true);
}

CFont::~CFont() {
    DeleteObject();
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

BOOL CFont::Attach(HFONT font) {
    if (m_hObject != nullptr || font == nullptr)
        return FALSE;
    m_hObject = font;
    return TRUE;
}

HFONT CFont::Detach() {
    HFONT font = m_hObject;
    m_hObject = nullptr;
    return font;
}

BOOL CFont::DeleteObject() {
    if (m_hObject == nullptr)
        return FALSE;
    return DeleteFont(Detach());
}

CFont* CFont::FromHandle(HFONT font) {
    if (font == nullptr)
        return nullptr;
    // A temporary never owns its font: it goes when the font is deleted.
    return TemporaryFonts().For(
        font, [](CFont& temporary, HFONT handle) { temporary.m_hObject = handle; });
}
