/*
 * Turns an action name from the page and a shortcut text such as "Ctrl+F5" into a message for the
 * main window. UpdateHotkey parses the text with ParseBinding, maps the name with ActionId and
 * posts the packed result; nothing is registered here. The boss key's text is also kept, behind a
 * mutex, so that BossKeyText and SetBossKeyText may run on different threads.
 */
#include "src/browser/hotkey_binding.h"

#include <array>
#include <mutex>

#include "platform/win/system/debug_output.h"
#include "platform/win/text/ascii_case.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/window_messages.h"

namespace kelvo::hotkey {
namespace {

// These are the Win32 modifier flags and virtual-key codes. The modifiers are single bits and
// combine with OR: Ctrl+Alt is 3.
constexpr UINT kModAlt = 0x0001;
constexpr UINT kModControl = 0x0002;
constexpr UINT kModShift = 0x0004;
constexpr UINT kVkTab = 0x09;
constexpr UINT kVkF1 = 0x70;
constexpr int kHighestFunctionKey = 24;

// The names as the page sends them, in UTF-8, the narrow code page here.
constexpr std::array<std::pair<std::string_view, int>, 6> kActions = {{
    {"小号多开", kNewTab},
    {"隐藏游戏", kBossKey},
    {"全屏切换", kFullScreen},
    {"刷新页面", kRefresh},
    {"切换界面", kSwitchTab},
    {"一键清理", kOneKeyClean},
}};

std::mutex& BossKeyMutex() {
  static std::mutex mutex;
  return mutex;
}
// Use the returned string only while holding BossKeyMutex.
std::string& BossKeyStorage() {
  static std::string text;
  return text;
}

using kelvo::win::EqualsIgnoringAsciiCase;

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// The key of a function-key piece: "F" or "f" and a plain decimal number 1 to 24.
std::optional<UINT> FunctionKey(std::string_view piece) {
  // The length leaves at most two digits, so the number cannot overflow. F0 and F25 fail the range
  // check below, while F05 passes as 5.
  if (piece.size() < 2 || piece.size() > 3 || (piece[0] != 'F' && piece[0] != 'f'))
    return std::nullopt;
  int number = 0;
  for (char c : piece.substr(1)) {
    if (c < '0' || c > '9')
      return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > kHighestFunctionKey)
    return std::nullopt;
  // F5 gives 0x70 - 1 + 5 = 0x74.
  return static_cast<UINT>(kVkF1 - 1 + number);
}

// One line to the debugger output: `before`, the value, `after`. Bounded like the line it stands
// for; a longer value is cut, never overrun.
void DebugLine(std::string_view before, std::string_view value, std::string_view after) {
  constexpr std::size_t kLineBytes = 128;
  std::string line;
  line.append(before).append(value).append(after);
  // Keeps 127 bytes, leaving one of the 128 for the terminating zero.
  if (line.size() > kLineBytes - 1)
    line.resize(kLineBytes - 1);
  OutputDebugStringA(line.c_str());
}

}  // namespace

std::optional<Binding> ParseBinding(std::string_view text, std::string* unknown) {
  Binding binding;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty pieces are skipped, so
  // "Ctrl++F5" equals "Ctrl+F5" and an empty text yields a default Binding. When several keys are
  // given, the last one wins.
  while (start <= text.size()) {
    std::size_t end = text.find('+', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (raw.empty())
      continue;
    const std::string_view piece = TrimSpaces(raw);
    if (EqualsIgnoringAsciiCase(piece, "ctrl")) {
      binding.modifiers |= kModControl;
    } else if (EqualsIgnoringAsciiCase(piece, "alt")) {
      binding.modifiers |= kModAlt;
    } else if (EqualsIgnoringAsciiCase(piece, "shift")) {
      binding.modifiers |= kModShift;
    } else if (EqualsIgnoringAsciiCase(piece, "tab")) {
      binding.key = kVkTab;
    } else if (piece.size() == 1) {
      // Where char is signed, the cast keeps a byte from 0x80 up from going negative and widening
      // into a huge key code.
      binding.key = static_cast<unsigned char>(piece[0]);
    } else if (auto key = FunctionKey(piece)) {
      binding.key = *key;
    } else {
      if (unknown)
        *unknown = std::string(piece);
      return std::nullopt;
    }
  }
  return binding;
}

int ActionId(std::string_view ansi_name) {
  for (const auto& [name, id] : kActions) {
    if (name == ansi_name)
      return id;
  }
  return 0;
}

bool UpdateHotkey(std::string_view ansi_name, std::string_view text, HWND main_window) {
  std::string unknown;
  const std::optional<Binding> binding = ParseBinding(text, &unknown);
  if (!binding) {
    DebugLine("快捷键解析没考虑:", unknown, "\n");
    return false;
  }
  const int id = ActionId(ansi_name);
  if (id == 0) {
    DebugLine("\"", ansi_name, "\"没有绑定快捷键编号\n");
    return false;
  }
  // Stored before the window check, so BossKeyText returns the new text even when this call ends
  // in false.
  if (id == kBossKey)
    SetBossKeyText(text);
  // Without a main window the binding has nowhere to go (a null window would make it a thread
  // message that nobody handles).
  if (main_window == nullptr)
    return false;
  // True means that the message was queued, not that the hotkey took effect.
  return PostMessageW(main_window, WM_SET_HOTKEY, static_cast<WPARAM>(id), PackBinding(*binding)) !=
         FALSE;
}

std::string BossKeyText() {
  std::lock_guard<std::mutex> lock(BossKeyMutex());
  return BossKeyStorage();
}

void SetBossKeyText(std::string_view text) {
  std::lock_guard<std::mutex> lock(BossKeyMutex());
  BossKeyStorage().assign(text);
}

}  // namespace kelvo::hotkey
