// Choosing from popup menus without a person at the pointer: for tests only. An extension of the
// Windows API so that what a program does with a menu's command (a tray menu's "quit", say) can
// be tested without a display and without driving a real menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/windows/winuser.h"

// One item of a tracked menu as the chooser sees it; a submenu's items are nested under it.
struct PopupMenuItem {
  UINT flags = 0;   // MF_* flags as appended
  UINT_PTR id = 0;  // the command id (0 for separators and submenus)
  std::u16string text;
  std::vector<PopupMenuItem> submenu;
};

// What TrackPopupMenu was asked to show.
struct PopupMenuRequest {
  std::vector<PopupMenuItem> items;
  UINT flags = 0;
  POINT position{0, 0};  // screen coordinates, as passed
  HWND owner = nullptr;
};

// Answers the command id to pick, or 0 to dismiss the menu.
using PopupMenuChooser = std::function<UINT_PTR(const PopupMenuRequest& request)>;

// For tests only. While a chooser is set, every TrackPopupMenu of the process asks it instead of
// showing a menu (with or without a display), and then acts on the answer as on a user's choice:
// the command is returned with TPM_RETURNCMD, otherwise posted to the owner as WM_COMMAND. An
// answer that is not an enabled command item of the menu or its submenus counts as a dismissal,
// as a click on a greyed item does. An empty chooser restores the real menus.
void SetPopupMenuChooserForTesting(PopupMenuChooser chooser);
