// What every window keeps besides its widget's own state: its font and icons.
#pragma once

#include <string>

#include "platform/ui/win_messages.h"

class QWidget;

namespace ui_detail {

// WM_GETTEXT's answer: as much of text as fits in the size bytes at buffer
// with its terminating NUL; the number of bytes copied.
LRESULT CopyTextOut(const std::string& text, WPARAM size, LPARAM buffer);

HFONT WindowFont(const QWidget* widget);
void SetWindowFontHandle(QWidget* widget, HFONT font);
HICON WindowIcon(const QWidget* widget, bool big);
void SetWindowIconHandle(QWidget* widget, bool big, HICON icon);

// Opens the window's system menu at a point on the screen; a choice is sent
// as WM_SYSCOMMAND. Defined with the menus.
void OpenSystemMenu(QWidget* window, int screenX, int screenY);

// Shows the menu as the window's menu bar; the window keeps the menu.
void SetWindowMenu(QWidget* window, HMENU menu);
// A menu made from the menu resource of that number, or null.
HMENU LoadMenuResource(UINT id);
// Frees the window's menu and system menu.
void DestroyWindowMenus(QWidget* window);

} // namespace ui_detail
