// Fonts: CreateFontA and CFont, over Qt fonts.
#pragma once

#include "platform/ui/resource_types.h"
#include "platform/ui/win_messages.h"

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD PROOF_QUALITY = 2;
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr DWORD FF_DONTCARE = 0x00;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD FF_MODERN = 0x30;

// A font of the window layer. A positive height is the character cell's height
// in pixels, a negative one the characters' own height; 0 is the default size.
// FIXED_PITCH (or FF_MODERN) picks the system's monospace family, whatever the
// face name. Null only when the arguments name no font.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
// Frees a font made by CreateFontA; widgets showing it keep their text as it is.
BOOL DeleteFont(HFONT font);

class CFont {
public:
    HFONT m_hObject = nullptr;

    CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    ~CFont();

    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                    DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                    DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                    LPCSTR faceName);
    // Takes ownership of font; fails while another font is owned.
    BOOL Attach(HFONT font);
    HFONT Detach();
    BOOL DeleteObject();
    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }
    // A temporary object for a handle this object does not own.
    static CFont* FromHandle(HFONT font);
};
