// The six global hotkeys the lobby page binds: turning a binding text such as "ctrl + alt + F1"
// into modifier flags and a virtual-key code, naming the action it is for, and keeping the boss
// key's text for the game windows' boss button.
//
// UpdateHotkey runs where page commands are carried out; it only records the boss key's text and
// posts WM_SET_HOTKEY to the main window, which registers the key on its own thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/win_types.h"

namespace kelvo::hotkey {

// Hotkey ids: the RegisterHotKey id on the main window and the action WM_HOTKEY runs.
inline constexpr int kNewTab = 1;       // "小号多开"
inline constexpr int kBossKey = 2;      // "隐藏游戏"
inline constexpr int kFullScreen = 3;   // "全屏切换"
inline constexpr int kRefresh = 4;      // "刷新页面"
inline constexpr int kSwitchTab = 5;    // "切换界面"
inline constexpr int kOneKeyClean = 6;  // "一键清理"
inline constexpr int kFirstId = kNewTab;
inline constexpr int kLastId = kOneKeyClean;

struct Binding {
  UINT modifiers = 0;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, added up
  UINT key = 0;        // virtual-key code; 0 when the text names no key
  bool operator==(const Binding&) const = default;
};

// Pieces separated by "+", each trimmed of spaces: ctrl, alt, shift (modifiers), tab, a single
// character (its code as the key), or F/f followed by a decimal number n (the key 111 + n; only
// F1 to F24 exist). Letter case is ignored for the names; empty pieces are skipped; the last key
// wins. Nothing for a piece that is none of these; `unknown`, when given, receives it.
std::optional<Binding> ParseBinding(std::string_view text, std::string* unknown = nullptr);

// The hotkey id of an action name in the narrow code page; 0 for none of the six.
int ActionId(std::string_view ansi_name);

// WM_SET_HOTKEY's lParam: the modifiers in the high word, the key in the low word.
constexpr LPARAM PackBinding(const Binding& b) {
  return static_cast<LPARAM>((static_cast<std::uintptr_t>(b.modifiers & 0xFFFF) << 16) |
                             (b.key & 0xFFFF));
}

// Parses `text` for the action `ansi_name` and posts WM_SET_HOTKEY (id, packed binding) to
// `main_window`; for the boss key, first records `text` as BossKeyText. A text with a piece it does
// not know, or a name that is none of the six, changes nothing (one line to the debugger output).
// False when nothing was posted.
bool UpdateHotkey(std::string_view ansi_name, std::string_view text, HWND main_window);

// The boss key's binding text as last received (UTF-8), empty before. Any thread.
std::string BossKeyText();
void SetBossKeyText(std::string_view text);

}  // namespace kelvo::hotkey
