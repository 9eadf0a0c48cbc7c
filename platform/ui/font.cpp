// Font handles over Qt fonts.
#include "platform/ui/font.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include <QFontDatabase>
#include <QFontMetrics>

#include "platform/ui/ansi_text.h"

namespace {

struct FontEntry {
    QFont font;
    bool shared = false; // a dialog font, never freed
};

// Never destroyed, so that fonts freed during static destruction find it.
std::map<std::uintptr_t, FontEntry>& Fonts() {
    static auto* fonts = new std::map<std::uintptr_t, FontEntry>;
    return *fonts;
}

HFONT Add(const QFont& font, bool shared) {
    static std::uintptr_t next = 0x10000;
    next += 0x10;
    Fonts()[next] = FontEntry{font, shared};
    return reinterpret_cast<HFONT>(next);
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
    auto& fonts = Fonts();
    const auto found = fonts.find(reinterpret_cast<std::uintptr_t>(font));
    if (found == fonts.end() || found->second.shared)
        return FALSE;
    fonts.erase(found);
    return TRUE;
}

std::optional<QFont> QtFontOf(HFONT font) {
    const auto& fonts = Fonts();
    const auto found = fonts.find(reinterpret_cast<std::uintptr_t>(font));
    if (found == fonts.end())
        return std::nullopt;
    return found->second.font;
}

HFONT FontHandleFor(const QFont& font) {
    for (const auto& [handle, entry] : Fonts()) {
        if (entry.shared && entry.font == font)
            return reinterpret_cast<HFONT>(handle);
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
    static auto* temporaries = new std::map<HFONT, std::unique_ptr<CFont>>;
    auto& slot = (*temporaries)[font];
    if (slot == nullptr) {
        slot = std::make_unique<CFont>();
        slot->m_hObject = font;
    }
    return slot.get();
}
