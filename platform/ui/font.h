// Fonts: CreateFontA and CFont, over Qt fonts.
#pragma once

#include "platform/gdi/gdi_objects.h"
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
// Fonts are drawing objects: DeleteObject frees one (DeleteFont is the same call), and
// one is selected into a context with SelectObject. A font made by CreateFontA can be
// freed; widgets showing it keep their text as it is.
BOOL DeleteFont(HFONT font);

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                    DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                    DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                    LPCSTR faceName);
    HFONT GetSafeHandle() const { return static_cast<HFONT>(m_hObject); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    // A temporary object for a handle this object does not own.
    static CFont* FromHandle(HFONT font);
    // The font is gone: its temporary, if any, goes too.
    static void ForgetTemporaryFont(HGDIOBJ font);
};
