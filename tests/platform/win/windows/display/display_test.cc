// Windows on a real X display (an Xvfb of the test's own): the mirror's geometry, input from
// xdotool as window messages, clicks through layered windows, frameless moves, popup menus and
// message boxes.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/windows/display/edit_host_gtk.h"
#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/icon_resource.h"
#include "platform/win/windows/winuser.h"
#include "tests/platform/win/windows/display/x_geometry.h"
#include "tests/platform/win/windows/layered_test_image.h"
#include "tests/platform/win/windows/recording_windows.h"

namespace kelvo::win::testing {
namespace {

constexpr DWORD kFrameless = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

void Xdotool(const std::string& args) {
  const std::string command = "xdotool " + args;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

bool Mapped(HWND hwnd) {
  GtkWidget* widget = GetWindowWidget(hwnd);
  return widget != nullptr && gtk_widget_get_mapped(widget);
}

// Lets GTK and the X server settle: pumps until nothing happened for a little while.
void Settle(int ms = 150) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, ms + 100);
}

std::string At(POINT p) {
  return "mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y);
}

// Presses the left button at `from`, waits until the window has seen the press, drags through
// the points and lets go.
void Drag(TestWindows& windows, HWND hwnd, POINT from, std::initializer_list<POINT> through) {
  Xdotool(At(from));
  Settle();
  const std::size_t hits = windows.Messages(hwnd, {WM_NCHITTEST}).size();
  Xdotool("mousedown 1");
  EXPECT_TRUE(PumpUntil([&] { return windows.Messages(hwnd, {WM_NCHITTEST}).size() > hits; }));
  Settle(100);
  for (const POINT& p : through) {
    Xdotool(At(p));
    Settle(100);
  }
  Xdotool("mouseup 1");
}

// Holds back the configure events of one top-level until released, as a busy machine delivers
// them long after the requests they answer; every other event goes on to GTK at once.
class LateConfigures {
 public:
  explicit LateConfigures(HWND hwnd) : window_(GetWindowGdkWindow(hwnd)) {
    gdk_event_handler_set(&LateConfigures::Handle, this, nullptr);
  }
  ~LateConfigures() { Release(); }
  LateConfigures(const LateConfigures&) = delete;
  LateConfigures& operator=(const LateConfigures&) = delete;

  std::size_t held() const { return held_.size(); }

  // Hands the held events to GTK in their order and stops holding.
  void Release() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
    for (auto& event : std::exchange(held_, {}))
      gtk_main_do_event(event.get());
  }

 private:
  struct FreeEvent {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };

  static void Handle(GdkEvent* event, gpointer data) {
    auto* self = static_cast<LateConfigures*>(data);
    if (event->type == GDK_CONFIGURE && event->configure.window == self->window_) {
      self->held_.emplace_back(gdk_event_copy(event));
      return;
    }
    gtk_main_do_event(event);
  }

  GdkWindow* window_;
  std::vector<std::unique_ptr<GdkEvent, FreeEvent>> held_;
};

// A window manager that settles every request for `asked` at `placed`: GTK never sees the window
// at `asked`.
class SettlingWindowManager {
 public:
  SettlingWindowManager(HWND hwnd, const RECT& asked, const RECT& placed)
      : hwnd_(hwnd), window_(GetWindowGdkWindow(hwnd)), asked_(asked), placed_(placed) {
    gdk_event_handler_set(&SettlingWindowManager::Handle, this, nullptr);
  }
  ~SettlingWindowManager() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
  SettlingWindowManager(const SettlingWindowManager&) = delete;
  SettlingWindowManager& operator=(const SettlingWindowManager&) = delete;

 private:
  static void Handle(GdkEvent* event, gpointer data) {
    auto* self = static_cast<SettlingWindowManager*>(data);
    if (event->type == GDK_CONFIGURE && event->configure.window == self->window_) {
      const GdkEventConfigure& c = event->configure;
      const RECT& a = self->asked_;
      if (c.x == a.left && c.y == a.top && c.width == a.right - a.left &&
          c.height == a.bottom - a.top) {
        XPlaceAsWindowManager(self->hwnd_, self->placed_);
        return;
      }
    }
    gtk_main_do_event(event);
  }

  HWND hwnd_;
  GdkWindow* window_;
  RECT asked_;
  RECT placed_;
};

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

RECT ModelRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs a display (run under Xvfb)";
  }
};

TEST_F(DisplayTest, RealWindowsAppearWithTheModelsGeometryAndStyle) {
  TestWindows windows;
  const HWND frameless = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 120, 520, 420});
  ASSERT_TRUE(HasWindowDisplay());
  const HWND child = windows.Create(WS_CHILD | WS_VISIBLE, frameless, RECT{10, 20, 110, 70});
  const HWND framed =
      windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{600, 100, 900, 300});
  const HWND tool = windows.Create(WS_POPUP | WS_VISIBLE, frameless, RECT{95, 117, 105, 127},
                                   WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  EXPECT_TRUE(PumpUntil([&] { return Mapped(frameless) && Mapped(child) && Mapped(tool); }));
  Settle();
  for (HWND hwnd : {frameless, child, tool}) {
    RECT model;
    GetWindowRect(hwnd, &model);
    const RECT x = XGeometry(hwnd);
    EXPECT_TRUE(EqualRect(&model, &x))
        << "model " << model.left << "," << model.top << " " << model.right << "," << model.bottom
        << " x " << x.left << "," << x.top << " " << x.right << "," << x.bottom;
  }
  GtkWindow* gtk_frameless = GTK_WINDOW(GetWindowWidget(frameless));
  EXPECT_FALSE(gtk_window_get_decorated(gtk_frameless));
  EXPECT_TRUE(gtk_window_get_decorated(GTK_WINDOW(GetWindowWidget(framed))));
  GtkWindow* gtk_tool = GTK_WINDOW(GetWindowWidget(tool));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(gtk_tool));
  EXPECT_FALSE(gtk_window_get_accept_focus(gtk_tool));
  EXPECT_EQ(gtk_window_get_transient_for(gtk_tool), gtk_frameless);  // stays above its owner
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(gtk_frameless));

  // Model changes reach the X server; hiding unmaps.
  MoveWindow(frameless, 300, 200, 200, 150, TRUE);
  Settle();
  RECT moved = XGeometry(frameless);
  const RECT expected{300, 200, 500, 350};
  EXPECT_TRUE(EqualRect(&moved, &expected));
  ShowWindow(child, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !Mapped(child); }));
  SetWindowTextW(frameless, u"一键清理");
  EXPECT_STREQ(gtk_window_get_title(gtk_frameless), "一键清理");
}

TEST_F(DisplayTest, ClicksAndKeysArriveAsMessagesWithClientCoordinates) {
  TestWindows windows;
  const HWND top = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{200, 200, 600, 500});
  const HWND child = windows.Create(WS_CHILD | WS_VISIBLE, top, RECT{10, 20, 110, 70});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(top) && Mapped(child); }));
  Settle();
  windows.Clear();
  Xdotool("mousemove --sync 215 225 click 1");
  ASSERT_TRUE(PumpUntil([&] { return !windows.Messages(child, {WM_LBUTTONUP}).empty(); }));
  const auto down = windows.Log({WM_LBUTTONDOWN});
  ASSERT_EQ(down.size(), 1U);
  EXPECT_EQ(down[0].hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(down[0].lparam), 5);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lparam), 5);
  EXPECT_EQ(down[0].wparam & MK_LBUTTON, MK_LBUTTON);
  // The hit test got the point in screen coordinates.
  const auto hits = windows.Log({WM_NCHITTEST});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(GET_X_LPARAM(hits.back().lparam), 215);
  EXPECT_EQ(GET_Y_LPARAM(hits.back().lparam), 225);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 215);

  Xdotool("mousemove --sync 400 300 click 3");
  ASSERT_TRUE(PumpUntil([&] { return !windows.Messages(top, {WM_RBUTTONUP}).empty(); }));
  const auto right = windows.Log({WM_RBUTTONDOWN});
  ASSERT_EQ(right.size(), 1U);
  EXPECT_EQ(right[0].hwnd, top);
  EXPECT_EQ(GET_X_LPARAM(right[0].lparam), 200);
  EXPECT_EQ(GET_Y_LPARAM(right[0].lparam), 100);
  EXPECT_FALSE(windows.Messages(top, {WM_MOUSEMOVE}).empty());
  EXPECT_FALSE(windows.Messages(child, {WM_MOUSELEAVE}).empty());  // the pointer left the child

  // Keys go to the focus window: the click made the top-level active and focused.
  SetFocus(child);
  Xdotool("key a F1");
  ASSERT_TRUE(PumpUntil([&] { return windows.Log({WM_KEYUP}).size() >= 2; }));
  const auto keys = windows.Log({WM_KEYDOWN, WM_CHAR});
  ASSERT_GE(keys.size(), 3U);
  EXPECT_EQ(keys[0].hwnd, child);
  EXPECT_EQ(keys[0].message, WM_KEYDOWN);
  EXPECT_EQ(keys[0].wparam, static_cast<WPARAM>('A'));
  EXPECT_EQ(keys[1].message, WM_CHAR);
  EXPECT_EQ(keys[1].wparam, static_cast<WPARAM>('a'));
  EXPECT_EQ(keys[2].wparam, static_cast<WPARAM>(VK_F1));
}

// A shadow: a layered popup above its owner. Clicks where its image is fully transparent reach
// the owner below (no compositor runs here, so only the X input shape can let them through);
// faint pixels still take them, and the model's WindowFromPoint agrees with the X server.
TEST_F(DisplayTest, LayeredWindowLetsClicksThroughWhereItIsFullyTransparent) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  const HWND shadow = windows.Create(WS_POPUP | WS_VISIBLE, owner, RECT{150, 150, 350, 350},
                                     WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  LayeredTestImage image;
  ASSERT_TRUE(UpdateLayeredWindowSurface(shadow, nullptr, image.surface.get(), 255));
  ASSERT_TRUE(PumpUntil([&] { return Mapped(owner) && Mapped(shadow); }));
  Settle();
  const auto click = [&](POINT in_shadow, HWND expected, const char* part) {
    SCOPED_TRACE(part);
    const POINT screen{150 + in_shadow.x, 150 + in_shadow.y};
    EXPECT_EQ(WindowFromPoint(screen), expected);
    // A synchronous move to where the pointer already is waits for a motion that never comes.
    Xdotool(At(POINT{0, 0}));
    windows.Clear();
    Xdotool(At(screen) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return !windows.Log({WM_LBUTTONUP}).empty(); }));
    const auto down = windows.Log({WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1U);
    EXPECT_EQ(down[0].hwnd, expected);
    POINT client = screen;
    ScreenToClient(expected, &client);
    EXPECT_EQ(GET_X_LPARAM(down[0].lparam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(down[0].lparam), client.y);
  };
  click(LayeredTestImage::kHole, owner, "hole");
  click(LayeredTestImage::kOpaque, shadow, "opaque ring");
  click(LayeredTestImage::kFaint, shadow, "faint ring");

  // The input shape follows each new image: once the hole is painted over, it takes the clicks.
  cairo_t* cr = cairo_create(image.surface.get());
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_TRUE(UpdateLayeredWindowSurface(shadow, nullptr, image.surface.get(), 255));
  Settle();
  click(LayeredTestImage::kHole, shadow, "hole painted over");
  const LayeredTestImage fresh;
  ASSERT_TRUE(UpdateLayeredWindowSurface(shadow, nullptr, fresh.surface.get(), 255));
  Settle();
  click(LayeredTestImage::kHole, owner, "hole again");

  // A window that stops being layered takes input everywhere again.
  SetWindowLongW(shadow, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  Settle();
  click(LayeredTestImage::kHole, shadow, "no longer layered");
}

TEST_F(DisplayTest, FramelessWindowMovesByItsCaptionAndResizesByItsBorder) {
  TestWindows windows;
  // The caption band is the top 30 pixels, the right border the last 5, as skin windows answer.
  windows.On(WM_NCHITTEST, [](HWND hwnd, UINT, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    const int x = GET_X_LPARAM(lparam);
    const int y = GET_Y_LPARAM(lparam);
    if (x >= rect.right - 5)
      return HTRIGHT;
    return y < rect.top + 30 ? HTCAPTION : HTCLIENT;
  });
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  Settle();
  windows.Clear();
  Drag(windows, hwnd, POINT{200, 110}, {POINT{260, 150}, POINT{300, 160}});
  ASSERT_TRUE(PumpUntil([&] {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return rect.left == 200 && rect.top == 150;
  }));
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_FALSE(windows.Messages(hwnd, {WM_MOVE}).empty());
  EXPECT_TRUE(windows.Messages(hwnd, {WM_LBUTTONDOWN}).empty());  // the caption is no client area

  Drag(windows, hwnd, POINT{598, 300}, {POINT{640, 300}, POINT{650, 300}});
  ASSERT_TRUE(PumpUntil([&] {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r.right - r.left > 420;
  }));
  EXPECT_FALSE(windows.Messages(hwnd, {WM_SIZE}).empty());
}

TEST_F(DisplayTest, PopupMenuReturnsTheChosenCommand) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  struct Case {
    const char* keys;
    BOOL expected;
  };
  for (const Case& c :
       {Case{"key Down Return", 3025}, Case{"key Down Down Return", 3026}, Case{"key Escape", 0}}) {
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 3025, u"显示主界面");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 3026, u"退出");
    // The keys go in once the menu is on the screen (seen from a timer inside the menu loop).
    static std::atomic<bool> menu_up{false};
    menu_up = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* l = toplevels; l != nullptr; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
            gtk_widget_get_mapped(GTK_WIDGET(window))) {
          menu_up = true;
        }
      }
      g_list_free(toplevels);
    });
    std::thread user([keys = std::string(c.keys)] {
      for (int i = 0; i < 500 && !menu_up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Xdotool(keys);
    });
    SetForegroundWindow(hwnd);
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 250, 250, 0, hwnd, nullptr);
    user.join();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(menu_up.load());
    EXPECT_EQ(chosen, c.expected) << c.keys;
    DestroyMenu(menu);
  }
}

TEST_F(DisplayTest, MessageBoxIsARealWindowFoundByTitleAndClosedByAPostedClose) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 700, 500});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(owner); }));
  // The closer runs on a thread of its own, as the clean-up's closer does; the check that the
  // box is on the screen runs on the main thread, from a timer inside the box's modal loop.
  static std::atomic<bool> mapped_box{false};
  mapped_box = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    const HWND box = FindWindowW(u"#32770", u"一键清理");
    if (box != nullptr && Mapped(box))
      mapped_box = true;
  });
  std::thread closer([] {
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!mapped_box)
        continue;
      HWND box = nullptr;
      EnumWindows(
          [](HWND hwnd, LPARAM param) -> BOOL {
            WCHAR title[32];
            GetWindowTextW(hwnd, title, 32);
            if (std::u16string(title) != u"一键清理")
              return TRUE;
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&box));
      PostMessageW(box, WM_CLOSE, 0, 0);
      return;
    }
  });
  EXPECT_EQ(MessageBoxW(owner, u"清理完成", u"一键清理", MB_OK), IDOK);
  closer.join();
  KillTimer(nullptr, timer);
  EXPECT_TRUE(mapped_box);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DisplayTest, FocusingAnOwnerDisabledByAModalWindowBringsTheModalWindowUp) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 700, 500});
  const HWND shadow = windows.Create(WS_POPUP | WS_VISIBLE, owner, RECT{95, 97, 705, 507},
                                     WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  const HWND dialog = windows.Create(kFrameless | WS_VISIBLE, owner, RECT{200, 200, 400, 300});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(owner) && Mapped(dialog) && Mapped(shadow); }));
  SetForegroundWindow(owner);
  ASSERT_TRUE(PumpUntil([&] { return HasXFocus(owner); }));
  EnableWindow(owner, FALSE);
  // The desktop focuses the owner (a click on its task-bar entry, say).
  gtk_window_present(GTK_WINDOW(GetWindowWidget(owner)));
  EXPECT_TRUE(PumpUntil([&] { return HasXFocus(dialog); }));
  EXPECT_EQ(GetActiveWindow(), dialog);
  EnableWindow(owner, TRUE);
}

TEST_F(DisplayTest, MinimiseAndMaximiseByTheWindowManagerReachTheWindowAsSystemCommands) {
  struct Case {
    const char* name;
    void (*enter)(HWND);
    void (*leave)(HWND);
    BOOL (*in_state)(HWND);
    WPARAM command;
    WPARAM size_kind;
  };
  const Case cases[] = {
      {"minimise", XIconifyAsWindowManager, XRestoreAsWindowManager, IsIconic, SC_MINIMIZE,
       SIZE_MINIMIZED},
      {"maximise", [](HWND h) { XSetMaximizedAsWindowManager(h, true); },
       [](HWND h) { XSetMaximizedAsWindowManager(h, false); }, IsZoomed, SC_MAXIMIZE,
       SIZE_MAXIMIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindows windows;
    const RECT normal{100, 100, 500, 400};
    const HWND hwnd = windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, normal);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
    Settle();
    // The latest WM_SYSCOMMAND (its command) or WM_SIZE (its kind).
    auto last = [&](UINT message) {
      const auto log = windows.Log({message});
      if (log.empty())
        return ~WPARAM{0};
      return message == WM_SYSCOMMAND ? (log.back().wparam & 0xFFF0U) : log.back().wparam;
    };

    c.enter(hwnd);
    ASSERT_TRUE(PumpUntil([&] { return c.in_state(hwnd) != FALSE; }));
    EXPECT_EQ(last(WM_SYSCOMMAND), c.command);
    EXPECT_EQ(last(WM_SIZE), c.size_kind);
    // The mirror's own answer to the change must not undo it.
    Settle(600);
    EXPECT_TRUE(c.in_state(hwnd));
    if (c.command == SC_MAXIMIZE) {
      RECT model;
      GetWindowRect(hwnd, &model);
      const RECT real = XGeometry(hwnd);
      EXPECT_TRUE(EqualRect(&model, &real));
    }

    c.leave(hwnd);
    ASSERT_TRUE(PumpUntil([&] { return c.in_state(hwnd) == FALSE; }));
    EXPECT_EQ(last(WM_SYSCOMMAND), WPARAM{SC_RESTORE});
    EXPECT_EQ(last(WM_SIZE), WPARAM{SIZE_RESTORED});
    Settle(600);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_FALSE(IsZoomed(hwnd));
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_TRUE(EqualRect(&rect, &normal));
  }
}

TEST_F(DisplayTest, WindowMaximisedByTheWindowManagerComesBackMaximisedFromMinimised) {
  TestWindows windows;
  const HWND hwnd =
      windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  Settle();
  XSetMaximizedAsWindowManager(hwnd, true);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(hwnd) != FALSE; }));
  XIconifyAsWindowManager(hwnd);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd) != FALSE; }));
  XRestoreAsWindowManager(hwnd);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd) == FALSE; }));
  Settle(600);
  EXPECT_TRUE(IsZoomed(hwnd));
  const auto sizes = windows.Log({WM_SIZE});
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wparam, WPARAM{SIZE_MAXIMIZED});
}

TEST_F(DisplayTest, WindowMaximisedByTheModelComesBackMaximisedFromMinimised) {
  // Restored from the task bar (the window manager maps it again) or by the program.
  for (const bool from_task_bar : {true, false}) {
    SCOPED_TRACE(from_task_bar ? "task bar" : "program");
    TestWindows windows;
    const HWND hwnd =
        windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
    ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
    Settle();
    ShowWindow(hwnd, SW_MAXIMIZE);
    RECT maximised;
    GetWindowRect(hwnd, &maximised);
    ShowWindow(hwnd, SW_MINIMIZE);
    XIconifyAsWindowManager(hwnd);  // the window manager carries out the layer's request
    Settle(600);
    ASSERT_TRUE(IsIconic(hwnd));
    EXPECT_FALSE(IsZoomed(hwnd));
    if (from_task_bar) {
      XRestoreAsWindowManager(hwnd);
    } else {
      ShowWindow(hwnd, SW_RESTORE);
    }
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd) == FALSE && Mapped(hwnd); }));
    Settle(600);
    EXPECT_TRUE(IsZoomed(hwnd));
    RECT model;
    GetWindowRect(hwnd, &model);
    EXPECT_TRUE(EqualRect(&model, &maximised));
    EXPECT_TRUE(PumpUntil([&] {
      const RECT real = XGeometry(hwnd);
      return EqualRect(&real, &maximised) != FALSE;
    }));
    const auto sizes = windows.Log({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wparam, WPARAM{SIZE_MAXIMIZED});
  }
}

TEST_F(DisplayTest, CursorPositionComesFromTheDisplayServerAlsoOutsideOurWindows) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  // Seen inside our window first, then moved where no window of ours is (a tray icon, say).
  Xdotool(At(POINT{150, 160}));
  Settle();
  for (const POINT target : {POINT{1700, 1060}, POINT{640, 20}}) {
    Xdotool(At(target));
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, target.x);
    EXPECT_EQ(cursor.y, target.y);
  }
}

TEST_F(DisplayTest, TheWindowsIconsReachTheDesktop) {
  TestWindows windows;
  const HWND hwnd =
      windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  const HICON big = LoadIconW(nullptr, MAKEINTRESOURCEW(131));
  ASSERT_NE(big, nullptr);
  const auto small = static_cast<HICON>(
      LoadImageW(nullptr, MAKEINTRESOURCEW(131), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  ASSERT_NE(small, nullptr);
  const int big_width = gdk_pixbuf_get_width(IconPixbuf(big));

  EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  auto has_size = [](const std::vector<SIZE>& sizes, int width) {
    return std::any_of(sizes.begin(), sizes.end(), [&](const SIZE& s) { return s.cx == width; });
  };
  EXPECT_TRUE(PumpUntil([&] {
    const auto sizes = XWindowIconSizes(hwnd);
    return has_size(sizes, big_width) && has_size(sizes, 16);
  }));

  // Replacing one answers the one it replaced; taking both away leaves no icon.
  EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(small));
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0);
  Settle();
  GList* left = gtk_window_get_icon_list(GTK_WINDOW(GetWindowWidget(hwnd)));
  EXPECT_EQ(left, nullptr);
  g_list_free(left);
  DestroyIcon(small);
}

TEST_F(DisplayTest, LateAnswersToTheLayersOwnMinimiseAndRestoreSendNoSystemCommand) {
  TestWindows windows;
  const HWND hwnd =
      windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  Settle();
  ShowWindow(hwnd, SW_MINIMIZE);
  ShowWindow(hwnd, SW_RESTORE);
  // The window manager carries out both requests after the model moved on.
  XIconifyAsWindowManager(hwnd);
  Settle(50);
  XRestoreAsWindowManager(hwnd);
  Settle(900);
  EXPECT_TRUE(windows.Messages(hwnd, {WM_SYSCOMMAND}).empty());
  EXPECT_FALSE(IsIconic(hwnd));
}

TEST_F(DisplayTest, LateAnswerToAnOlderGeometryRequestDoesNotUndoANewerOne) {
  // Full screen and back: the answers to going full screen arrive only after the way back was
  // asked for, and later than any grace a clock could give them.
  TestWindows windows;
  const RECT normal{200, 150, 1100, 750};
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, normal);
  ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
  Settle();
  {
    LateConfigures late(hwnd);
    SetWindowPos(hwnd, nullptr, screen.left, screen.top, screen.right, screen.bottom, SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] { return Text(XGeometry(hwnd)) == Text(screen); }))
        << "the X server has " << Text(XGeometry(hwnd));
    SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left,
                 normal.bottom - normal.top, SWP_NOZORDER);
    Settle(900);
    ASSERT_GT(late.held(), 0U);
    windows.Clear();
  }
  EXPECT_TRUE(PumpUntil([&] {
    return Text(XGeometry(hwnd)) == Text(normal) && Text(ModelRect(hwnd)) == Text(normal);
  })) << "the X server has "
      << Text(XGeometry(hwnd)) << ", the window " << Text(ModelRect(hwnd));
  Settle(900);  // and it stays there
  EXPECT_EQ(Text(ModelRect(hwnd)), Text(normal));
  EXPECT_EQ(Text(XGeometry(hwnd)), Text(normal));
  // Not even on the way: a window that lays itself out anew on a size change (and asks for the
  // size it was told) would stay at the old size.
  for (const Received& size : windows.Log({WM_SIZE})) {
    EXPECT_EQ(LOWORD(size.lparam), normal.right - normal.left);
    EXPECT_EQ(HIWORD(size.lparam), normal.bottom - normal.top);
  }
}

TEST_F(DisplayTest, WindowManagersOwnPlacementReachesTheModel) {
  // Unasked, or in answer to every request of the window's own (keeping the window on screen,
  // say): either way the model follows the X server.
  for (const bool answering_requests : {false, true}) {
    SCOPED_TRACE(answering_requests ? "answering requests" : "unasked");
    TestWindows windows;
    const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
    ASSERT_TRUE(PumpUntil([&] { return Mapped(hwnd); }));
    Settle();
    const RECT asked{1700, 900, 2300, 1300};
    const RECT placed{300, 200, 900, 600};
    SettlingWindowManager window_manager(hwnd, asked, placed);
    if (answering_requests) {
      SetWindowPos(hwnd, nullptr, asked.left, asked.top, asked.right - asked.left,
                   asked.bottom - asked.top, SWP_NOZORDER);
    } else {
      XPlaceAsWindowManager(hwnd, placed);
    }
    EXPECT_TRUE(PumpUntil([&] { return Text(ModelRect(hwnd)) == Text(placed); }))
        << "the window has " << Text(ModelRect(hwnd));
    Settle(900);
    EXPECT_EQ(Text(ModelRect(hwnd)), Text(placed));
    EXPECT_EQ(Text(XGeometry(hwnd)), Text(placed));
  }
}

TEST_F(DisplayTest, TextEntryReportsTypedTextAsChangeNotifications) {
  TestWindows windows;
  const HWND top = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 500, 300});
  const HWND edit = CreateEditWindow(top, 42, WS_VISIBLE | ES_PASSWORD, 20, 20, 200, 30);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Mapped(top); }));
  GtkWidget* entry = GetAttachedWidget(edit);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
  Settle();
  Xdotool("mousemove --sync 150 135 click 1");
  Settle();
  Xdotool("type abc");
  ASSERT_TRUE(PumpUntil([&] { return GetWindowTextLengthW(edit) == 3; }));
  WCHAR text[8];
  GetWindowTextW(edit, text, 8);
  EXPECT_EQ(std::u16string(text), u"abc");
  const auto changes = windows.Log({WM_COMMAND});
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().wparam, MAKEWPARAM(42, EN_CHANGE));
  EXPECT_EQ(changes.back().lparam, reinterpret_cast<LPARAM>(edit));
  SetWindowTextW(edit, u"密码");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "密码");
}

}  // namespace
}  // namespace kelvo::win::testing
