// Resources built into a program, as plain data: dialog templates, menus,
// strings, files (bitmaps and icons) and the version block. A program hands its
// table to the window layer once (AfxSetResourceTable), and the layer looks
// resources up by number. No Qt here: the tables are constant data.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

// Resource types, as FindResource names them.
constexpr UINT RT_BITMAP = 2;
constexpr UINT RT_ICON = 3;
constexpr UINT RT_MENU = 4;
constexpr UINT RT_DIALOG = 5;
constexpr UINT RT_STRING = 6;
constexpr UINT RT_ACCELERATOR = 9;
constexpr UINT RT_GROUP_ICON = 14;
constexpr UINT RT_VERSION = 16;

// One control of a dialog template. Positions and sizes are in dialog units.
struct DialogItemTemplate {
    LPCSTR className; // "Button", "Static", "SysListView32", "SysTreeView32", "msctls_trackbar32"
    LPCSTR text;      // the control's text; ignored when imageId is set
    int id;           // -1 for none
    DWORD style;      // WS_CHILD | WS_VISIBLE and the class's own styles
    DWORD exStyle;
    short x, y, cx, cy;
    // For an SS_BITMAP picture: the number of the bitmap it shows; 0 otherwise.
    UINT imageId;
};

// Character sets of fonts, as dialog templates and CreateFontA name them.
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;

struct DialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy; // dialog units
    UINT menuId;        // 0 for no menu
    LPCSTR caption;
    // The dialog font (DS_SETFONT): its face, size in points and attributes.
    LPCSTR fontFace;
    WORD pointSize;
    WORD weight;
    BYTE italic;
    BYTE charset;
    const DialogItemTemplate* items; // in template order: tab order and stacking
    std::size_t itemCount;
};

// Menu item flags as menu resources and AppendMenu use them.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;

// An item of a menu resource: a command, a separator, or a popup with items
// of its own. "&" marks the mnemonic.
struct MenuItemTemplate {
    UINT flags;
    UINT id; // the command of a command item
    LPCSTR text;
    const MenuItemTemplate* items; // a popup's items
    std::size_t itemCount;
};

struct MenuTemplate {
    UINT id;
    const MenuItemTemplate* items; // the menu bar's items
    std::size_t itemCount;
};

// An accelerator: a key with its modifiers that stands for a command. Only
// virtual-key entries (FVIRTKEY) are matched; the modifiers must be exactly those held.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key; // a virtual key code
    WORD cmd; // the command it sends
};

struct AcceleratorTemplate {
    UINT id;
    const ACCEL* entries;
    std::size_t count;
};

struct StringResource {
    UINT id;
    LPCSTR text;
};

// A file built into the program: a .bmp for RT_BITMAP, an .ico for RT_GROUP_ICON.
struct FileResource {
    UINT type;
    UINT id;
    const unsigned char* data;
    std::size_t size;
};

struct VersionString {
    LPCSTR key;
    LPCSTR value;
};

struct VersionResource {
    WORD fileVersion[4];
    WORD productVersion[4];
    DWORD fileFlags;
    LPCSTR translation; // language and code page, "040904b0"
    const VersionString* strings;
    std::size_t stringCount;
};

constexpr DWORD VS_FF_SPECIALBUILD = 0x00000020;

struct ResourceTable {
    const DialogTemplate* dialogs;
    std::size_t dialogCount;
    const MenuTemplate* menus;
    std::size_t menuCount;
    const StringResource* strings;
    std::size_t stringCount;
    const FileResource* files;
    std::size_t fileCount;
    const VersionResource* version; // may be null
    const AcceleratorTemplate* accelerators = nullptr;
    std::size_t acceleratorCount = 0;
};
