#include "platform/win/desktop/hotkeys.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/system/last_error.h"
#include "platform/win/windows/winuser.h"
#include "tests/platform/win/desktop/recorded_posts.h"
#include "tests/platform/win/desktop/service_test_window.h"

// Last: Xlib's macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using kelvo::test::Posted;
using kelvo::test::RecordedPosts;
using kelvo::win::HotkeyGrabber;

HWND Window(std::uintptr_t n) {
  return reinterpret_cast<HWND>(n);
}

// Presses keys the way a user would, through the X server's test extension.
void Press(const std::string& keys) {
  const std::string command = "xdotool key " + keys;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class HotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display";
  }
  RecordedPosts posts_;
  HotkeyGrabber grabber_{posts_.Recorder()};
};

TEST_F(HotkeyTest, PressPostsTheIdWithTheLockKeysInAnyState) {
  // The X server keeps ctrl+alt+F1 to F12 for switching terminals, so the boss key of the
  // example binding is tested with a letter and F1 with shift.
  ASSERT_TRUE(grabber_.Register(Window(1), 2, MOD_CONTROL | MOD_ALT, 'B'));
  ASSERT_TRUE(grabber_.Register(Window(1), 3, MOD_CONTROL | MOD_SHIFT, VK_F1));
  ASSERT_TRUE(grabber_.Register(Window(1), 5, MOD_SHIFT, VK_TAB));
  ASSERT_TRUE(grabber_.Register(Window(2), 1, MOD_CONTROL, 'A'));
  ASSERT_TRUE(grabber_.Register(Window(2), 6, MOD_CONTROL, 0x61));  // a lower-case 'a': numpad 1

  Press("ctrl+alt+b ctrl+shift+F1");
  EXPECT_EQ(
      posts_.WaitFor(2),
      (std::vector<Posted>{{Window(1), WM_HOTKEY, 2, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'B')},
                           {Window(1), WM_HOTKEY, 3, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F1)}}));
  posts_.Clear();

  Press("shift+Tab ctrl+a ctrl+KP_1 ctrl+KP_End");
  EXPECT_EQ(posts_.WaitFor(4),
            (std::vector<Posted>{{Window(1), WM_HOTKEY, 5, MAKELPARAM(MOD_SHIFT, VK_TAB)},
                                 {Window(2), WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL, 'A')},
                                 {Window(2), WM_HOTKEY, 6, MAKELPARAM(MOD_CONTROL, 0x61)},
                                 {Window(2), WM_HOTKEY, 6, MAKELPARAM(MOD_CONTROL, 0x61)}}));
  posts_.Clear();

  // With Caps Lock and Num Lock on, the same keys still arrive.
  Press("Caps_Lock Num_Lock");
  Press("ctrl+alt+b ctrl+shift+F1");
  Press("Caps_Lock Num_Lock");
  EXPECT_EQ(posts_.WaitFor(2).size(), 2U);
  posts_.Clear();

  // Other modifiers make another combination.
  Press("ctrl+shift+alt+b alt+b b shift+F1");
  EXPECT_TRUE(posts_.Settle().empty());
}

TEST_F(HotkeyTest, RegisteringAnIdAgainReplacesIt) {
  ASSERT_TRUE(grabber_.Register(Window(1), 3, MOD_CONTROL | MOD_SHIFT, VK_F2));
  ASSERT_TRUE(grabber_.Register(Window(1), 3, MOD_CONTROL | MOD_SHIFT, VK_F3));
  Press("ctrl+shift+F2 ctrl+shift+F3");
  EXPECT_EQ(
      posts_.WaitFor(1),
      (std::vector<Posted>{{Window(1), WM_HOTKEY, 3, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F3)}}));
  EXPECT_EQ(posts_.Settle().size(), 1U);

  ASSERT_TRUE(grabber_.Unregister(Window(1), 3));
  EXPECT_FALSE(grabber_.Unregister(Window(1), 3));
  EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
  posts_.Clear();
  Press("ctrl+shift+F3");
  EXPECT_TRUE(posts_.Settle().empty());
}

TEST_F(HotkeyTest, UnusableCombinationsFail) {
  EXPECT_FALSE(grabber_.Register(Window(1), 1, MOD_CONTROL | MOD_ALT, 0));
  EXPECT_FALSE(grabber_.Register(Window(1), 1, MOD_CONTROL, 0xFF));

  // Another X client holds ctrl+shift+F5.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_F5), ControlMask | ShiftMask, DefaultRootWindow(other),
           False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  EXPECT_FALSE(grabber_.Register(Window(1), 4, MOD_CONTROL | MOD_SHIFT, VK_F5));
  EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
  XCloseDisplay(other);
  EXPECT_TRUE(grabber_.Register(Window(1), 4, MOD_CONTROL | MOD_SHIFT, VK_F5));

  // This process holds a combination under one id only.
  EXPECT_FALSE(grabber_.Register(Window(2), 9, MOD_CONTROL | MOD_SHIFT, VK_F5));
  EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
}

TEST_F(HotkeyTest, CombinationsTheServerKeepsForItselfFail) {
  // The keymap gives ctrl+alt+F1 to F12 to console switching: a grab of them would succeed and
  // never fire. (Ctrl+alt+Backspace ends the server only where the keymap option is on.)
  for (UINT key = VK_F1; key <= VK_F12; ++key) {
    EXPECT_FALSE(grabber_.Register(Window(1), 2, MOD_CONTROL | MOD_ALT, key)) << key - VK_F1 + 1;
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
  }
  // The same keys with other modifiers are the program's.
  EXPECT_TRUE(grabber_.Register(Window(1), 2, MOD_CONTROL | MOD_SHIFT, VK_F3));
  EXPECT_TRUE(grabber_.Register(Window(1), 3, MOD_ALT, VK_F3));
  EXPECT_TRUE(grabber_.Register(Window(1), 4, MOD_CONTROL | MOD_ALT, 'B'));
}

TEST_F(HotkeyTest, AWindowsHotkeysGoWithTheWindow) {
  auto window = std::make_unique<kelvo::test::ServiceTestWindow>();
  const HWND doomed = window->hwnd();
  ASSERT_TRUE(grabber_.Register(doomed, 1, MOD_CONTROL | MOD_SHIFT, 'K'));
  ASSERT_TRUE(grabber_.Register(doomed, 2, MOD_CONTROL | MOD_SHIFT, 'L'));
  ASSERT_TRUE(grabber_.Register(Window(2), 3, MOD_CONTROL | MOD_SHIFT, 'M'));
  // Another connection (another program, as far as the X server knows) can't have them yet.
  HotkeyGrabber other(posts_.Recorder());
  EXPECT_FALSE(other.Register(Window(5), 1, MOD_CONTROL | MOD_SHIFT, 'K'));

  window.reset();
  Press("ctrl+shift+k ctrl+shift+l ctrl+shift+m");
  EXPECT_EQ(
      posts_.WaitFor(1),
      (std::vector<Posted>{{Window(2), WM_HOTKEY, 3, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'M')}}));
  EXPECT_EQ(posts_.Settle().size(), 1U);
  EXPECT_FALSE(grabber_.Unregister(doomed, 1));
  // The keys are free again.
  EXPECT_TRUE(other.Register(Window(5), 1, MOD_CONTROL | MOD_SHIFT, 'K'));
  EXPECT_TRUE(grabber_.Register(Window(6), 2, MOD_CONTROL | MOD_SHIFT, 'L'));
}

// Swaps the keys of two keysyms in the keyboard mapping, as a layout change would.
void SwapKeys(Display* display, KeySym a, KeySym b) {
  KeyCode codes[2] = {XKeysymToKeycode(display, a), XKeysymToKeycode(display, b)};
  for (int i = 0; i < 2; ++i) {
    KeySym sym = i == 0 ? b : a;
    XChangeKeyboardMapping(display, codes[i], 1, &sym, 1);
  }
  XSync(display, False);
}

TEST_F(HotkeyTest, FollowsTheKeyWhenTheLayoutChanges) {
  ASSERT_TRUE(grabber_.Register(Window(1), 7, MOD_CONTROL | MOD_SHIFT, VK_F9));
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  SwapKeys(other, XK_F9, XK_F10);
  posts_.Settle();  // the grabber reads the layout change

  Press("ctrl+shift+F9");
  EXPECT_EQ(
      posts_.WaitFor(1),
      (std::vector<Posted>{{Window(1), WM_HOTKEY, 7, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F9)}}));
  posts_.Clear();
  Press("ctrl+shift+F10");  // now on the key F9 used to be on
  EXPECT_TRUE(posts_.Settle().empty());

  SwapKeys(other, XK_F9, XK_F10);
  XCloseDisplay(other);
  posts_.Settle();
}

TEST(VirtualKeyTest, NamesTheKeysABindingCanName) {
  struct Case {
    UINT vk;
    unsigned long keysym;
  };
  const Case cases[] = {{'A', XK_a},      {'Z', XK_z},
                        {'0', XK_0},      {'9', XK_9},
                        {VK_TAB, XK_Tab}, {VK_F1, XK_F1},
                        {VK_F12, XK_F12}, {0x87, XK_F24},
                        {0x61, XK_KP_1},  {VK_SPACE, XK_space},
                        {0xBC, XK_comma}, {VK_ESCAPE, XK_Escape},
                        {0, 0},           {0x88, 0},
                        {0xFF, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::win::KeysymForVirtualKey(c.vk), c.keysym) << c.vk;
  }
}

// The whole path: RegisterHotKey on a real window, a key press, WM_HOTKEY in the window's queue.
TEST_F(HotkeyTest, RegisterHotKeyPostsToTheWindow) {
  kelvo::test::ServiceTestWindow window;
  ASSERT_NE(window.hwnd(), nullptr);
  ASSERT_TRUE(RegisterHotKey(window.hwnd(), 4, MOD_ALT | MOD_SHIFT, 'R'));
  Press("alt+shift+r");
  const MSG msg = window.WaitFor(WM_HOTKEY);
  EXPECT_EQ(msg.wParam, 4U);
  EXPECT_EQ(msg.lParam, MAKELPARAM(MOD_ALT | MOD_SHIFT, 'R'));
  EXPECT_TRUE(UnregisterHotKey(window.hwnd(), 4));
}

}  // namespace
