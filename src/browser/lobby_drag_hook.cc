#include "src/browser/lobby_drag_hook.h"

#include <mutex>

namespace LobbyDragHook {
namespace {

struct State {
  std::mutex mutex;
  HHOOK hook = nullptr;
  HWND render_window = nullptr;
  HWND drag_window = nullptr;
  bool dragging = false;
  POINT last{};
};

State& TheState() {
  static State state;  // the process's one drag band
  return state;
}

bool IsLobbyWindow(const State& s, HWND hwnd) {
  return hwnd != nullptr && (hwnd == s.render_window || IsChild(s.render_window, hwnd));
}

LRESULT CALLBACK_MouseProc(int code, WPARAM wparam, LPARAM lparam) {
  State& s = TheState();
  HHOOK hook = nullptr;
  HWND move_window = nullptr;
  POINT move_to{};
  {
    std::lock_guard lock(s.mutex);
    hook = s.hook;
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lparam);
    if (code == HC_ACTION && info != nullptr) {
      const auto message = static_cast<UINT>(wparam);
      if (message == WM_LBUTTONDOWN && IsLobbyWindow(s, info->hwnd)) {
        RECT rc{};
        POINT pt{};
        GetWindowRect(s.drag_window, &rc);
        GetCursorPos(&pt);
        s.last = pt;
        if (pt.y - rc.top <= kDragBandHeight)
          s.dragging = true;
      } else if (message == WM_MOUSEMOVE && s.dragging && IsLobbyWindow(s, info->hwnd)) {
        POINT pt{};
        GetCursorPos(&pt);
        if (!IsZoomed(s.drag_window)) {
          RECT rc{};
          GetWindowRect(s.drag_window, &rc);
          move_window = s.drag_window;
          move_to = POINT{rc.left + (pt.x - s.last.x), rc.top + (pt.y - s.last.y)};
        }
        s.last = pt;
      } else if (message == WM_LBUTTONUP) {
        // Any release ends the drag, wherever it lands, so a drag can never stay stuck.
        s.dragging = false;
      }
    }
  }
  // Moved outside the lock: the move sends messages to the window, which may run other code.
  if (move_window != nullptr) {
    SetWindowPos(move_window, nullptr, move_to.x, move_to.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

bool Install(HWND render_window, HWND drag_window) {
  if (render_window == nullptr || !IsWindow(render_window))
    return false;
  const DWORD thread = GetWindowThreadProcessId(render_window, nullptr);
  if (thread == 0)
    return false;
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // One hook at a time: every load start comes here, and a chain of stale hooks would outlive the
  // window they were made for.
  if (s.hook != nullptr)
    UnhookWindowsHookEx(s.hook);
  s.hook = SetWindowsHookExW(WH_MOUSE, CALLBACK_MouseProc, nullptr, thread);
  s.render_window = render_window;
  s.drag_window = drag_window;
  s.dragging = false;
  return s.hook != nullptr;
}

void Remove() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  if (s.hook != nullptr)
    UnhookWindowsHookEx(s.hook);
  s.hook = nullptr;
  s.render_window = nullptr;
  s.drag_window = nullptr;
  s.dragging = false;
}

bool IsInstalled() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.hook != nullptr;
}

}  // namespace LobbyDragHook
