/*
 * Turns hotkey registrations into key grabs on the X root window and posts WM_HOTKEY when a
 * grabbed key is pressed. Register translates the virtual key to a keysym, the keysym to a keycode
 * of the current layout and the modifiers to an X mask, then has the Connection grab the pair. The
 * Connection also owns a GLib source that reads X events and calls back into OnKeyPress or
 * OnKeymapChanged. Both work on bindings_, which must stay in step with the grabs held at the
 * server: a binding's grab is released before the binding is erased or replaced.
 */
#include "platform/win/desktop/hotkeys.h"

#include <array>
#include <climits>
#include <mutex>

#include "platform/win/system/last_error.h"
#include "platform/win/windows/winuser.h"

// After our headers: Xlib defines macros (True, False, Bool, KeyPress, ...) they must not see.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>

namespace kelvo::win {
namespace {

// X reports a refused grab as an asynchronous error. The handler is process-wide, so it is set
// only around our own grab requests (synchronised with XSync) and hands every other error to the
// handler it replaced.
std::mutex g_trap_mutex;
// Non-null only while Grab has its handler installed; guarded by g_trap_mutex, like the two
// variables below.
Display* g_trapped_display = nullptr;
bool g_trapped_error = false;
XErrorHandler g_previous_handler = nullptr;

// Takes any error on the trapped display for a refused grab and swallows it, since Xlib's default
// handler would end the process.
int TrapError(Display* display, XErrorEvent* event) {
  if (display == g_trapped_display) {
    g_trapped_error = true;
    return 0;
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

// Lock keys and pointer buttons also appear in an event's state and must not spoil the comparison
// in OnKeyPress. Ctrl+Alt with Caps Lock on arrives as 4 + 8 + 2 = 14 and is cut to 12, the mask
// that was registered.
constexpr unsigned int kRelevantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Keysyms that the X server acts on itself, whoever grabs the key: console switching
// (XF86Switch_VT_1 to _12, Ctrl+Alt+F1 to F12 in the usual layouts), ending the server
// (Terminate_Server, Ctrl+Alt+Backspace) and the grab and video-mode keys (XF86Ungrab,
// XF86ClearGrab, XF86Next_VMode, XF86Prev_VMode, XF86LogWindowTree, XF86LogGrabInfo).
bool IsServerKeysym(KeySym keysym) {
  constexpr KeySym kSwitchVt1 = 0x1008FE01;
  constexpr KeySym kSwitchVt12 = 0x1008FE0C;
  constexpr KeySym kUngrab = 0x1008FE20;
  constexpr KeySym kLogGrabInfo = 0x1008FE25;
  constexpr KeySym kTerminateServer = 0xFED5;
  return (keysym >= kSwitchVt1 && keysym <= kSwitchVt12) ||
         (keysym >= kUngrab && keysym <= kLogGrabInfo) || keysym == kTerminateServer;
}

// Assumes the usual X assignment of Alt to Mod1 and the Windows key to Mod4. MOD_ALT | MOD_CONTROL
// gives 8 | 4 = 12. Other bits, such as MOD_NOREPEAT, add nothing, so registrations that differ
// only in those count as the same combination.
unsigned int MaskOf(UINT modifiers) {
  unsigned int mask = 0;
  if ((modifiers & MOD_ALT) != 0)
    mask |= Mod1Mask;
  if ((modifiers & MOD_CONTROL) != 0)
    mask |= ControlMask;
  if ((modifiers & MOD_SHIFT) != 0)
    mask |= ShiftMask;
  if ((modifiers & MOD_WIN) != 0)
    mask |= Mod4Mask;
  return mask;
}

}  // namespace

// The four ranges are contiguous in both numberings, so an offset is enough: 0x43 (C) gives XK_a +
// 2 = XK_c, and 0x87 gives XK_F1 + 23 = XK_F24. Letters use the unshifted keysym because Shift
// travels in the mask.
unsigned long KeysymForVirtualKey(UINT vk) {
  if (vk >= 0x30 && vk <= 0x39)
    return XK_0 + (vk - 0x30);
  if (vk >= 0x41 && vk <= 0x5A)
    return XK_a + (vk - 0x41);
  if (vk >= 0x60 && vk <= 0x69)
    return XK_KP_0 + (vk - 0x60);
  if (vk >= 0x70 && vk <= 0x87)
    return XK_F1 + (vk - 0x70);
  switch (vk) {
    case 0x08:
      return XK_BackSpace;
    case 0x09:
      return XK_Tab;
    case 0x0C:
      return XK_Clear;
    case 0x0D:
      return XK_Return;
    case 0x13:
      return XK_Pause;
    case 0x14:
      return XK_Caps_Lock;
    case 0x1B:
      return XK_Escape;
    case 0x20:
      return XK_space;
    case 0x21:
      return XK_Prior;
    case 0x22:
      return XK_Next;
    case 0x23:
      return XK_End;
    case 0x24:
      return XK_Home;
    case 0x25:
      return XK_Left;
    case 0x26:
      return XK_Up;
    case 0x27:
      return XK_Right;
    case 0x28:
      return XK_Down;
    case 0x29:
      return XK_Select;
    case 0x2A:
      return XK_Print;
    case 0x2B:
      return XK_Execute;
    // Shares its keysym with 0x2A, so with equal modifiers the two codes collide in Register's
    // duplicate check.
    case 0x2C:
      return XK_Print;
    case 0x2D:
      return XK_Insert;
    case 0x2E:
      return XK_Delete;
    case 0x2F:
      return XK_Help;
    case 0x5B:
      return XK_Super_L;
    case 0x5C:
      return XK_Super_R;
    case 0x5D:
      return XK_Menu;
    case 0x6A:
      return XK_KP_Multiply;
    case 0x6B:
      return XK_KP_Add;
    case 0x6C:
      return XK_KP_Separator;
    case 0x6D:
      return XK_KP_Subtract;
    case 0x6E:
      return XK_KP_Decimal;
    case 0x6F:
      return XK_KP_Divide;
    case 0x90:
      return XK_Num_Lock;
    case 0x91:
      return XK_Scroll_Lock;
    // The punctuation codes take the symbols of the US layout. On other layouts the grab follows
    // the symbol to its key, and Register fails where no key has it.
    case 0xBA:
      return XK_semicolon;
    case 0xBB:
      return XK_equal;
    case 0xBC:
      return XK_comma;
    case 0xBD:
      return XK_minus;
    case 0xBE:
      return XK_period;
    case 0xBF:
      return XK_slash;
    case 0xC0:
      return XK_grave;
    case 0xDB:
      return XK_bracketleft;
    case 0xDC:
      return XK_backslash;
    case 0xDD:
      return XK_bracketright;
    case 0xDE:
      return XK_apostrophe;
    default:
      return 0;
  }
}

// Our own connection to the X server, read by the GLib main context of the thread that opened it.
class HotkeyGrabber::Connection {
 public:
  explicit Connection(HotkeyGrabber* owner) : owner_(owner), display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr)
      return;
    root_ = DefaultRootWindow(display_);
    num_lock_mask_ = FindNumLockMask();
    // Static because GLib keeps the pointer to this table for as long as the source exists.
    static GSourceFuncs kFuncs = {&EventSource::Prepare,
                                  &EventSource::Check,
                                  &EventSource::Dispatch,
                                  nullptr,
                                  nullptr,
                                  nullptr};
    // GLib allocates the whole EventSource zero-filled and runs no constructor, so the struct must
    // stay plain data.
    source_ = g_source_new(&kFuncs, sizeof(EventSource));
    auto* events = reinterpret_cast<EventSource*>(source_);
    events->connection = this;
    events->poll.fd = ConnectionNumber(display_);
    events->poll.events = G_IO_IN;
    g_source_add_poll(source_, &events->poll);
    // A thread without a default context of its own yields null here, which attaches the source to
    // the global default context.
    g_source_attach(source_, g_main_context_get_thread_default());
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    // The source goes before the display, because its callbacks use display_. Destroying it
    // detaches it from the context; the unref drops the reference from g_source_new.
    if (source_ != nullptr) {
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    if (display_ != nullptr)
      XCloseDisplay(display_);
  }

  bool ok() const { return display_ != nullptr; }
  int KeycodeOf(unsigned long keysym) const {
    return keysym == 0 ? 0 : XKeysymToKeycode(display_, static_cast<KeySym>(keysym));
  }

  // Whether the key with these modifiers gives a keysym the server keeps for itself: a grab of it
  // succeeds, but the press never reaches the grab (it switches to a text console instead).
  bool ReservedByServer(int keycode, unsigned int mask) const {
    KeySym keysym = NoSymbol;
    unsigned int consumed = 0;
    // The lookup applies the modifiers as the layout does: in the usual layouts F1 with mask 12
    // (Ctrl+Alt) gives a console-switching keysym, while F1 alone gives XK_F1. A key without a
    // keysym counts as not reserved.
    if (XkbLookupKeySym(display_, static_cast<KeyCode>(keycode), mask, &consumed, &keysym) == 0)
      return false;
    return IsServerKeysym(keysym);
  }

  // Grabs the key with each lock-key variant; false (and nothing grabbed) when X refuses any.
  bool Grab(int keycode, unsigned int mask) {
    std::lock_guard lock(g_trap_mutex);
    g_trapped_display = display_;
    g_trapped_error = false;
    g_previous_handler = XSetErrorHandler(&TrapError);
    for (unsigned int extra : LockVariants()) {
      XGrabKey(display_, keycode, mask | extra, root_, False, GrabModeAsync, GrabModeAsync);
    }
    // Errors arrive asynchronously. XSync waits until the server has handled the four requests, so
    // a refusal has reached TrapError before the flag is read and the old handler returns.
    XSync(display_, False);
    const bool refused = g_trapped_error;
    // A refusal may concern only one variant, so those that were granted are given back.
    // Ungrabbing a variant that is not held is no error.
    if (refused) {
      for (unsigned int extra : LockVariants())
        XUngrabKey(display_, keycode, mask | extra, root_);
      XSync(display_, False);
    }
    XSetErrorHandler(g_previous_handler);
    g_trapped_display = nullptr;
    return !refused;
  }

  // Reads the lock-key modifier again after the layout changed; grabs made before must be
  // released first, with the old mask.
  void RefreshLockMask() { num_lock_mask_ = FindNumLockMask(); }

  void Ungrab(int keycode, unsigned int mask) {
    for (unsigned int extra : LockVariants())
      XUngrabKey(display_, keycode, mask | extra, root_);
    // The requests would otherwise wait in Xlib's output buffer until a later call sends them.
    XFlush(display_);
  }

 private:
  // A grab matches the modifier state exactly, hence one for each lock state: with Num Lock on
  // Mod2 the extras are 0, 2, 16 and 18. Without a Num Lock modifier two of them repeat, which is
  // harmless because a client may grab its own combination again.
  std::array<unsigned int, 4> LockVariants() const {
    return {0U, static_cast<unsigned int>(LockMask), num_lock_mask_,
            static_cast<unsigned int>(LockMask) | num_lock_mask_};
  }

  unsigned int FindNumLockMask() const {
    unsigned int mask = 0;
    const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (map == nullptr)
      return 0;
    // The map has eight rows of max_keypermod keycodes, and the row number is the modifier's bit.
    // With four per row, Num Lock at index 16 is in row 4, giving 1 << 4 = 16 (Mod2Mask). Unused
    // slots hold 0, so a missing Num Lock key must not be searched for.
    for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock)
          mask = 1U << modifier;
      }
    }
    XFreeModifiermap(map);
    return mask;
  }

  // Xlib reads events off the socket inside other calls (XSync while grabbing) and queues them;
  // such events never make the socket readable again, so the source also looks at that queue.
  struct EventSource {
    // Must stay the first member: GLib passes GSource pointers that are cast to EventSource.
    GSource base;
    Connection* connection;
    GPollFD poll;

    static gboolean Prepare(GSource* source, gint* timeout) {
      *timeout = -1;
      return Queued(source);
    }
    static gboolean Check(GSource* source) {
      return (reinterpret_cast<EventSource*>(source)->poll.revents & G_IO_IN) != 0 ||
             Queued(source);
    }
    static gboolean Dispatch(GSource* source, GSourceFunc /*callback*/, gpointer /*data*/) {
      reinterpret_cast<EventSource*>(source)->connection->ReadEvents();
      return G_SOURCE_CONTINUE;
    }
    static gboolean Queued(GSource* source) {
      // QueuedAlready only counts what Xlib has already read; it neither touches the socket nor
      // flushes.
      return XEventsQueued(reinterpret_cast<EventSource*>(source)->connection->display_,
                           QueuedAlready) > 0;
    }
  };

  void ReadEvents() {
    // Drains the queue, including events that the XSync calls under OnKeymapChanged read in
    // meanwhile.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) {
        owner_->OnKeyPress(static_cast<int>(event.xkey.keycode), event.xkey.state);
      } else if (event.type == MappingNotify && event.xmapping.request != MappingPointer) {
        // Xlib caches the keymap. It must be refreshed before OnKeymapChanged looks keycodes up,
        // or the old positions would be grabbed again.
        XRefreshKeyboardMapping(&event.xmapping);
        owner_->OnKeymapChanged();
      }
    }
  }

  HotkeyGrabber* owner_;
  Display* display_;
  Window root_ = 0;
  unsigned int num_lock_mask_ = 0;
  GSource* source_ = nullptr;
};

HotkeyGrabber::HotkeyGrabber(Post post) : post_(std::move(post)) {}

HotkeyGrabber::~HotkeyGrabber() {
  if (connection_ && connection_->ok()) {
    for (const auto& [_, binding] : bindings_)
      Ungrab(binding);
  }
}

void HotkeyGrabber::Ungrab(const Binding& binding) {
  connection_->Ungrab(binding.keycode, binding.mask);
}

BOOL HotkeyGrabber::Register(HWND hwnd, int id, UINT modifiers, UINT virtual_key) {
  const unsigned long keysym = KeysymForVirtualKey(virtual_key);
  if (keysym == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Opened on the first registration with a known key, so that call's thread decides which GLib
  // context reads the presses.
  if (!connection_)
    connection_ = std::make_unique<Connection>(this);
  if (!connection_->ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Binding binding{modifiers, virtual_key, connection_->KeycodeOf(keysym), MaskOf(modifiers)};
  if (binding.keycode == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto key = std::make_pair(hwnd, id);
  // X lets one client grab the same combination twice, so a duplicate within the process has to be
  // found here.
  for (const auto& [other, existing] : bindings_) {
    if (other != key && existing.keycode == binding.keycode && existing.mask == binding.mask) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  // Registering the id again replaces its combination.
  if (auto it = bindings_.find(key); it != bindings_.end()) {
    // The old grab goes first: if the new combination were the same, ungrabbing afterwards would
    // release the new grab.
    Ungrab(it->second);
    bindings_.erase(it);
  }
  if (connection_->ReservedByServer(binding.keycode, binding.mask) ||
      !connection_->Grab(binding.keycode, binding.mask)) {
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  bindings_.emplace(key, binding);
  return TRUE;
}

BOOL HotkeyGrabber::Unregister(HWND hwnd, int id) {
  auto it = bindings_.find(std::make_pair(hwnd, id));
  if (it == bindings_.end()) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  Ungrab(it->second);
  bindings_.erase(it);
  return TRUE;
}

void HotkeyGrabber::ForgetWindow(HWND hwnd) {
  // Keys sort by window, then id, so INT_MIN finds the start of the window's contiguous run.
  for (auto it = bindings_.lower_bound(std::make_pair(hwnd, INT_MIN));
       it != bindings_.end() && it->first.first == hwnd;) {
    Ungrab(it->second);
    it = bindings_.erase(it);
  }
}

void HotkeyGrabber::OnKeymapChanged() {
  // All grabs are released before any is made again. If two hotkeys swap keycodes 29 and 52,
  // releasing them one by one would undo the first one's new grab at 52.
  for (const auto& [_, binding] : bindings_)
    Ungrab(binding);
  connection_->RefreshLockMask();
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    Binding& binding = it->second;
    binding.keycode = connection_->KeycodeOf(KeysymForVirtualKey(binding.virtual_key));
    if (binding.keycode != 0 && !connection_->ReservedByServer(binding.keycode, binding.mask) &&
        connection_->Grab(binding.keycode, binding.mask)) {
      ++it;
    } else {
      it = bindings_.erase(it);
    }
  }
}

void HotkeyGrabber::OnKeyPress(int keycode, unsigned int state) {
  const unsigned int mask = state & kRelevantModifiers;
  for (const auto& [key, binding] : bindings_) {
    if (binding.keycode == keycode && binding.mask == mask) {
      // Ctrl+Alt+K, with modifiers 3 and key 0x4B, gives lParam 0x004B0003.
      post_(key.first, WM_HOTKEY, static_cast<WPARAM>(key.second),
            MAKELPARAM(static_cast<WORD>(binding.modifiers &
                                         (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)),
                       static_cast<WORD>(binding.virtual_key)));
      return;
    }
  }
}

}  // namespace kelvo::win

namespace {

kelvo::win::HotkeyGrabber& ProcessHotkeys() {
  static kelvo::win::HotkeyGrabber grabber(
      [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        PostMessageW(window, message, wparam, lparam);
      });
  return grabber;
}

}  // namespace

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key) {
  return ProcessHotkeys().Register(hwnd, id, modifiers, virtual_key);
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  return ProcessHotkeys().Unregister(hwnd, id);
}
