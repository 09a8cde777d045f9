// Menus that a desktop shows itself (a tray host's menu over DBusMenu): what such a host needs
// of a menu, and how the user's pick there reaches the program, which asks with TrackPopupMenu
// as it does for every popup menu.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <optional>
#include <vector>

#include "platform/win/windows/menu_chooser.h"

namespace kelvo::win {

// The items of a menu and its submenus; nullopt for a handle that is no menu.
std::optional<std::vector<PopupMenuItem>> DescribeMenu(HMENU menu);

// The next TrackPopupMenu with this owner shows nothing and answers `command` as the user's
// choice (0, or a command that is not an enabled item of that menu, as a dismissal). Thread-safe.
void AnswerNextPopupMenu(HWND owner, UINT_PTR command);
// Withdraws an answer that no TrackPopupMenu took.
void ForgetPopupMenuAnswer(HWND owner);

}  // namespace kelvo::win
