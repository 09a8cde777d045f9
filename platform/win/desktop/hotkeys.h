// System-wide hotkeys as X11 key grabs on the root window. A registration grabs its key with its
// modifiers four times - plain, with Caps Lock, with Num Lock and with both - so that the lock
// keys do not disturb it. A press posts WM_HOTKEY to the window with wParam = id and
// lParam = MAKELPARAM(modifiers, virtual key). Registering fails for key code 0, a key the
// keyboard does not have, a combination another X client holds, one the keymap gives to the X
// server itself (console switching with Ctrl+Alt+F1 to F12, Ctrl+Alt+Backspace), or one this
// process registered under another id; registering an id the window already has replaces that
// registration. A window's hotkeys go with it when it is destroyed. When the keyboard layout
// changes, the keys are grabbed again where they now lie; one that can no longer be grabbed is
// dropped. Wayland sessions have no global hotkeys (the client runs on X11 or XWayland).
//
// Threads: call from the thread that owns the windows; key presses are read by that thread's GLib
// main context, which the message loop runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/win/win_types.h"
#include "platform/win/windows/window_destroyed_watch.h"

// Windows virtual-key codes name the key: letters and digits by their upper-case character code,
// VK_F1 to VK_F24, VK_TAB and the other named keys, the number pad, the punctuation keys.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key);
BOOL UnregisterHotKey(HWND hwnd, int id);

namespace kelvo::win {

// The X keysym of a virtual-key code; 0 when there is none.
unsigned long KeysymForVirtualKey(UINT virtual_key);

// The registrations of one X connection. RegisterHotKey uses one that posts with PostMessageW and
// connects to $DISPLAY; another `post` delivers the presses elsewhere.
class HotkeyGrabber {
 public:
  using Post = std::function<void(HWND window, UINT message, WPARAM wparam, LPARAM lparam)>;

  explicit HotkeyGrabber(Post post);
  HotkeyGrabber(const HotkeyGrabber&) = delete;
  HotkeyGrabber& operator=(const HotkeyGrabber&) = delete;
  ~HotkeyGrabber();

  BOOL Register(HWND hwnd, int id, UINT modifiers, UINT virtual_key);
  BOOL Unregister(HWND hwnd, int id);

  class Connection;

 private:
  struct Binding {
    UINT modifiers = 0;
    UINT virtual_key = 0;
    int keycode = 0;
    unsigned int mask = 0;
  };

  void OnKeyPress(int keycode, unsigned int state);
  // The keyboard's layout changed: every key is grabbed again where its key now lies.
  void OnKeymapChanged();
  void Ungrab(const Binding& binding);
  void ForgetWindow(HWND hwnd);

  Post post_;
  std::unique_ptr<Connection> connection_;
  std::map<std::pair<HWND, int>, Binding> bindings_;
  // Last: it ends first, so no callback reaches a grabber being torn down.
  WindowDestroyedWatch window_watch_{[this](HWND hwnd) { ForgetWindow(hwnd); }};
};

}  // namespace kelvo::win
