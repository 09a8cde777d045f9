// The window model without a display: creation and destruction, placement, focus, z-order,
// regions and hit testing.

#include <gtest/gtest.h>

#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/winuser.h"
#include "tests/platform/win/windows/layered_test_image.h"
#include "tests/platform/win/windows/recording_windows.h"

namespace kelvo::win::testing {
namespace {

// These tests describe the model alone, whatever display the environment offers.
[[maybe_unused]] const bool kHeadless = (DisableWindowDisplay(), true);

// A popup style without caption or sizing frame, so the client area is as large as the window and
// tests can compare WM_SIZE with the rectangle they passed. WS_VISIBLE is left out: a window made
// with this style alone starts hidden, and tests that need activation or pointer hits add the bit.
constexpr DWORD kFrameless = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

TEST(WindowCreation, SendsTheCreationMessagesInWindowsOrderAndShowsVisibleWindows) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE);
  ASSERT_NE(hwnd, nullptr);
  // Messages returns the listed messages in arrival order, so the equality checks both the order
  // and that none of them comes twice. A message missing from the filter would go unnoticed.
  EXPECT_EQ(windows.Messages(hwnd, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
                                    WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                               WM_MOVE, WM_SHOWWINDOW}));
  // The default rectangle of Create is {10, 20, 310, 220}, so the client area is 310 - 10 = 300
  // wide and 220 - 20 = 200 high. WM_SIZE packs the width in the low word and the height in the
  // high word.
  const auto size = windows.Log({WM_SIZE}).front();
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(size.lparam)), 300);
  EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(size.lparam)), 200);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST(WindowCreation, RefusalInCreateDestroysTheWindowAgain) {
  TestWindows windows;
  // Answering WM_CREATE with -1 makes CreateWindowExW tear the half-made window down and return
  // null.
  windows.On(WM_CREATE, [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{-1}; });
  EXPECT_EQ(windows.Create(kFrameless), nullptr);
  // Create returned null, so the handle of the refused window can only be read from the log. Both
  // final messages must be there, since a window procedure may already have set up state that it
  // frees in them.
  const auto log = windows.Log({WM_DESTROY, WM_NCDESTROY});
  ASSERT_EQ(log.size(), 2U);
  EXPECT_FALSE(IsWindow(log[0].hwnd));
}

TEST(WindowCreation, RejectsUnknownClassesAndChildrenWithoutParent) {
  TestWindows windows;
  // The class lookup must fail before a window exists; no message can tell the caller, only the
  // null result.
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(windows.Create(WS_CHILD, nullptr), nullptr);
  // A parent that is not null but names no window has to be refused as well, or the child would
  // hang on a handle that does not exist.
  EXPECT_EQ(windows.Create(WS_CHILD, reinterpret_cast<HWND>(0x7777)), nullptr);
}

TEST(WindowCreation, PassesCreateParametersAndKeepsTheWindowText) {
  TestWindows windows;
  int marker = 0;
  LPVOID seen = nullptr;
  // The lambda writes to the local variable seen, which must outlive the windows' use of the
  // handler. The CREATESTRUCTW is only good during the message, so the pointer is copied out of it
  // here.
  windows.On(WM_CREATE, [&](HWND, UINT, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    seen = reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams;
    return 0;
  });
  const HWND hwnd = CreateWindowExW(0, TestWindows::kClass, u"Kelvo游戏盒子", kFrameless, 0, 0, 50,
                                    50, nullptr, nullptr, nullptr, &marker);
  EXPECT_EQ(seen, &marker);
  WCHAR text[32];
  // The result counts UTF-16 units without the terminator: 5 for the Latin letters and 4 for the
  // Chinese characters make 9.
  EXPECT_EQ(GetWindowTextW(hwnd, text, 32), 9);
  EXPECT_EQ(std::u16string(text), u"Kelvo游戏盒子");
  // A short buffer gets a terminated prefix.
  EXPECT_EQ(GetWindowTextW(hwnd, text, 4), 3);
  // The capacity of 4 includes the terminator, which leaves room for 3 units.
  EXPECT_EQ(std::u16string(text), u"Kel");
  SetWindowTextW(hwnd, u"一键清理");
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 4);
}

TEST(WindowDestruction,
     DestroysOwnedWindowsFirstThenParentBeforeChildrenAndFinalMessagesInnermostFirst) {
  TestWindows windows;
  const HWND parent = windows.Create(kFrameless);
  const HWND child = windows.Create(WS_CHILD, parent);
  const HWND grandchild = windows.Create(WS_CHILD, child);
  const HWND owned = windows.Create(WS_POPUP, parent);
  // Drops what creation logged, so the log from here on holds only what the destruction causes.
  windows.Clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& r : windows.Log({WM_DESTROY, WM_NCDESTROY}))
    order.emplace_back(r.hwnd, r.message);
  // The owned popup is finished completely before its owner hears anything. Within the tree
  // WM_DESTROY travels from parent to grandchild and WM_NCDESTROY travels back up, so a parent can
  // still reach its children in WM_DESTROY and gets its own last message after theirs.
  const std::vector<std::pair<HWND, UINT>> expected{
      {owned, WM_DESTROY},   {owned, WM_NCDESTROY},    {parent, WM_DESTROY},
      {child, WM_DESTROY},   {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
      {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND hwnd : {parent, child, grandchild, owned})
    EXPECT_FALSE(IsWindow(hwnd));
  // The handle is dead by now, and a destroy on it has to report failure instead of sending the
  // messages again.
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST(WindowDestruction, WindowIsStillAWindowDuringItsDestroyMessage) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless);
  bool alive_in_destroy = false;
  // IsWindow is asked inside the handler because the state to check exists only while WM_DESTROY
  // is being handled. The nested DestroyWindow would recurse without end if the model did not
  // remember that the destruction has begun.
  windows.On(WM_DESTROY, [&](HWND h, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    alive_in_destroy = IsWindow(h) != FALSE;
    DestroyWindow(h);  // a second destroy from inside is harmless
    return 0;
  });
  DestroyWindow(hwnd);
  EXPECT_TRUE(alive_in_destroy);
  EXPECT_EQ(windows.Messages(hwnd, {WM_DESTROY}).size(), 1U);
}

TEST(WindowDestruction, CloseByDefaultDestroysAndSystemCloseSendsClose) {
  TestWindows windows;
  const HWND a = windows.Create(kFrameless);
  // No handler answers WM_CLOSE yet, so it reaches the default processing, which destroys the
  // window.
  SendMessageW(a, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a));
  const HWND b = windows.Create(kFrameless);
  // SC_CLOSE takes one step more: the default answer to WM_SYSCOMMAND sends WM_CLOSE, and that in
  // turn destroys the window. Counting WM_CLOSE shows that the window had the chance to refuse.
  SendMessageW(b, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(windows.Messages(b, {WM_CLOSE}).size(), 1U);
  EXPECT_FALSE(IsWindow(b));
  // A window that keeps its close message stays.
  windows.On(WM_CLOSE, [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  const HWND c = windows.Create(kFrameless);
  SendMessageW(c, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(c));
}

TEST(WindowGeometry, ChildRectanglesFollowTheirParentAndConvertPoints) {
  TestWindows windows;
  const HWND parent = windows.Create(kFrameless, nullptr, RECT{100, 50, 500, 350});
  // A child's rectangle is relative to the parent's client area. With the parent at (100, 50), the
  // child lands on the screen at (100 + 1, 50 + 2) = (101, 52), with a size of 100 by 50.
  const HWND child = windows.Create(WS_CHILD | WS_VISIBLE, parent, RECT{1, 2, 101, 52});
  RECT rect;
  GetWindowRect(child, &rect);
  EXPECT_EQ(rect.left, 101);
  EXPECT_EQ(rect.top, 52);
  // Moving only the parent must carry the child along: its screen position becomes (-300 + 1, 10 +
  // 2) = (-299, 12). The negative x also puts the signed arithmetic of the conversions below to
  // the test.
  MoveWindow(parent, -300, 10, 400, 300, TRUE);
  GetWindowRect(child, &rect);
  EXPECT_EQ(rect.left, -299);
  EXPECT_EQ(rect.top, 12);
  GetClientRect(child, &rect);
  EXPECT_EQ(rect.right, 100);
  EXPECT_EQ(rect.bottom, 50);
  POINT pt{5, 6};
  // Client (5, 6) of the child becomes (-299 + 5, 12 + 6) = (-294, 18) on the screen. Seen from
  // the parent at (-300, 10), the same point is (6, 8).
  ClientToScreen(child, &pt);
  EXPECT_EQ(pt.x, -294);
  EXPECT_EQ(pt.y, 18);
  ScreenToClient(parent, &pt);
  EXPECT_EQ(pt.x, 6);
  EXPECT_EQ(pt.y, 8);
  // The move reached the window as WM_MOVE with signed 16-bit coordinates.
  const auto moves = windows.Log({WM_MOVE});
  // GET_X_LPARAM extends the sign of the low word. Read with LOWORD, the same coordinate would
  // come out as 65236.
  EXPECT_EQ(GET_X_LPARAM(moves.back().lparam), -300);
}

TEST(WindowGeometry, SetWindowPosHonoursItsFlags) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless, nullptr, RECT{10, 10, 110, 110});
  struct Case {
    UINT flags;
    RECT expected;
    bool moved;
    bool sized;
  };
  // The cases build on each other, so their order matters: each starts from the rectangle the one
  // before left. The first moves the 100 by 100 window to (40, 50), the second makes it 200 by 300
  // there, and the last two find nothing left to change.
  const Case cases[] = {
      {SWP_NOZORDER | SWP_NOSIZE, RECT{40, 50, 140, 150}, true, false},
      {SWP_NOZORDER | SWP_NOMOVE, RECT{40, 50, 240, 350}, false, true},
      {SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE, RECT{40, 50, 240, 350}, false, false},
      {SWP_NOZORDER, RECT{40, 50, 240, 350}, false, false},  // same place: nothing changes
  };
  for (const auto& c : cases) {
    // The message counts are per case, so the log must be emptied before the call.
    windows.Clear();
    // The arguments are the same for all cases; only the flags decide which of them take effect.
    SetWindowPos(hwnd, nullptr, 40, 50, 200, 300, c.flags);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_TRUE(EqualRect(&rect, &c.expected)) << c.flags;
    EXPECT_EQ(windows.Messages(hwnd, {WM_MOVE}).size(), c.moved ? 1U : 0U) << c.flags;
    EXPECT_EQ(windows.Messages(hwnd, {WM_SIZE}).size(), c.sized ? 1U : 0U) << c.flags;
  }
}

TEST(WindowState, MaximiseUsesMinMaxInfoAndRestoreReturnsToTheNormalPlace) {
  TestWindows windows;
  // As the shadow window does: the work area plus a margin on every side.
  windows.On(WM_GETMINMAXINFO, [](HWND, UINT, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    // The structure arrives with ptMaxSize already filled in, and the handler enlarges it in
    // place. ptMaxPosition is an offset from the work area, so -5 and -3 put the maximised window
    // 5 to the left of it and 3 above it.
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    info->ptMaxPosition = POINT{-5, -3};
    info->ptMaxSize = POINT{info->ptMaxSize.x + 10, info->ptMaxSize.y + 10};
    return 0;
  });
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{10, 10, 410, 310});
  MONITORINFO mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(hwnd));
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, mi.rcWork.left - 5);
  EXPECT_EQ(rect.top, mi.rcWork.top - 3);
  EXPECT_EQ(rect.right - rect.left, mi.rcWork.right - mi.rcWork.left + 10);
  EXPECT_EQ(windows.Log({WM_SIZE}).back().wparam, SIZE_MAXIMIZED);
  EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(WS_MAXIMIZE), 0);

  // Minimised from maximised: not zoomed meanwhile, and a restore maximises it again.
  const RECT maximised = rect;
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(windows.Log({WM_SIZE}).back().wparam, SIZE_MINIMIZED);
  // The two state bits exclude each other here: while the window is minimised WS_MAXIMIZE is off,
  // so the style alone does not tell that a restore must maximise it again. The model has to
  // remember that separately.
  const DWORD minimised_style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  EXPECT_NE(minimised_style & WS_MINIMIZE, 0U);
  EXPECT_EQ(minimised_style & WS_MAXIMIZE, 0U);
  WINDOWPLACEMENT placement{};
  GetWindowPlacement(hwnd, &placement);
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // The normal position is still the one from creation, with its left edge at 10. Neither the
  // maximise nor the minimise may overwrite it, as the later restore depends on it.
  EXPECT_EQ(placement.rcNormalPosition.left, 10);

  // The first restore undoes only the minimise. It takes a second one, further down, to leave the
  // maximised state.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_EQ(windows.Log({WM_SIZE}).back().wparam, SIZE_MAXIMIZED);
  GetWindowRect(hwnd, &rect);
  EXPECT_TRUE(EqualRect(&rect, &maximised));

  // Back from minimised to maximised by the maximise command is the same.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_EQ(windows.Log({WM_SIZE}).back().wparam, SIZE_MAXIMIZED);

  // A restore of the maximised window goes to the normal place, and a minimise from there
  // comes back there.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(hwnd));
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.right, 410);
  // Minimising from the normal state must clear any memory of the earlier maximised state, or this
  // restore would zoom the window again.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(windows.Log({WM_SIZE}).back().wparam, SIZE_RESTORED);
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.right, 410);
}

TEST(WindowState, ClearingTheMaximisedStyleEndsTheMaximisedState) {
  TestWindows windows;
  const HWND hwnd =
      windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{10, 10, 410, 310});
  ShowWindow(hwnd, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(hwnd));
  // Full screen as the game window does it: no caption, no maximised bit, the monitor's rectangle.
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  // SetWindowLongW returns the style from before the change, so the maximised bit shows in the
  // result while a fresh read no longer has it.
  const LONG previous =
      SetWindowLongW(hwnd, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION | WS_MAXIMIZE));
  EXPECT_NE(static_cast<DWORD>(previous) & WS_MAXIMIZE, 0U);
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_MAXIMIZE, 0U);
  MONITORINFO mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
  // Clearing the bit does not place the window, so the full-screen rectangle is set explicitly.
  // SWP_FRAMECHANGED has the frame worked out anew after the caption was removed.
  SetWindowPos(hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
               mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
               SWP_FRAMECHANGED);
  WINDOWPLACEMENT placement{};
  GetWindowPlacement(hwnd, &placement);
  // The placement must agree with the style: with the bit cleared the window counts as normal, and
  // the monitor's rectangle is its normal place from now on.
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  // A minimise and restore brings back the full-screen window, not a maximised one.
  ShowWindow(hwnd, SW_MINIMIZE);
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(hwnd));
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_TRUE(EqualRect(&rect, &mi.rcMonitor));

  // Setting the bit back marks the window maximised where it stands; a restore returns it there.
  SetWindowLongW(hwnd, GWL_STYLE, style);
  EXPECT_TRUE(IsZoomed(hwnd));
  // The window already counts as maximised, so this command must not save a new normal place. If
  // it did, the restore would miss the monitor's rectangle.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(hwnd));
  GetWindowRect(hwnd, &rect);
  EXPECT_TRUE(EqualRect(&rect, &mi.rcMonitor));
}

TEST(WindowState, ShowCommandsSetVisibilityAndWindowShowMessages) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless);
  const HWND child = windows.Create(WS_CHILD | WS_VISIBLE, hwnd);
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
  // false for this first show, true for the hide after it.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // One message for the show and one for the hide. Creation added none, because the window was
  // made without WS_VISIBLE.
  EXPECT_EQ(windows.Messages(hwnd, {WM_SHOWWINDOW}).size(), 2U);
  EXPECT_EQ(windows.Log({WM_SHOWWINDOW}).back().wparam, static_cast<WPARAM>(FALSE));
}

TEST(WindowState, OwnedPopupsGoWithAMinimisedOwnerAndComeBackWithItsRestore) {
  struct Case {
    const char* name;
    int minimise;
    int restore;
  };
  const Case cases[] = {
      {"from normal, restored", SW_MINIMIZE, SW_RESTORE},
      {"from normal, shown normal", SW_SHOWMINIMIZED, SW_SHOWNORMAL},
      {"shown maximised from minimised", SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED},
  };
  for (const Case& c : cases) {
    // A fresh set of windows per case, so no minimised or hidden state carries over from the case
    // before.
    TestWindows windows;
    const HWND owner = windows.Create(kFrameless | WS_VISIBLE);
    const HWND shadow = windows.Create(WS_POPUP | WS_VISIBLE, owner);
    // This popup shows that the model must tell popups hidden by the minimise from those that were
    // hidden already. Simply showing all owned popups on restore would make it appear.
    const HWND hidden = windows.Create(WS_POPUP, owner);  // was hidden before: stays hidden
    ASSERT_EQ(GetWindow(shadow, GW_OWNER), owner) << c.name;
    ShowWindow(owner, c.minimise);
    EXPECT_TRUE(IsIconic(owner)) << c.name;
    EXPECT_FALSE(IsWindowVisible(shadow)) << c.name;
    ShowWindow(owner, c.restore);
    EXPECT_FALSE(IsIconic(owner)) << c.name;
    EXPECT_TRUE(IsWindowVisible(shadow)) << c.name;
    EXPECT_FALSE(IsWindowVisible(hidden)) << c.name;
    // A popup shown again is not taken along by a later show of its owner.
    ShowWindow(shadow, SW_HIDE);
    // The owner is already visible here. The mark left by the minimise must be used up by the
    // restore, or this show would bring the popup back against the explicit hide.
    ShowWindow(owner, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(shadow)) << c.name;
  }
}

TEST(WindowStyle, LongsKeepStylesUserDataAndTheHighStyleBit) {
  TestWindows windows;
  const HWND hwnd = windows.Create(WS_OVERLAPPEDWINDOW);
  // Clearing the caption and the sizing frame as the frameless windows do.
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  // The mask drops the bits 0x00C40000, which are WS_CAPTION (0x00C00000) and WS_THICKFRAME
  // (0x00040000), and keeps the rest of the style.
  SetWindowLongW(hwnd, GWL_STYLE,
                 (style & static_cast<LONG>(0xFF3BFFFF)) |
                     static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_CAPTION, 0U);
  // WS_POPUP is the highest bit, so the style is negative as a LONG. The cast to DWORD below drops
  // the upper half that GetWindowLongPtrW may fill with sign bits. Writing WS_VISIBLE into the
  // style is enough to make IsWindowVisible true, without ShowWindow.
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  int object = 0;
  // The setter returns the old value, which is 0 for a new window. A zero result is therefore no
  // sign of failure.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(0x1234), GWLP_USERDATA), 0);
}

TEST(WindowTree, ParentsOwnersAndClassNameLookup) {
  TestWindows windows;
  const HWND main = windows.Create(kFrameless);
  const HWND host = windows.Create(WS_CHILD, main);
  const HWND popup = windows.Create(WS_POPUP, host);  // owned by host's top-level
  const HWND overlapped = windows.Create(WS_OVERLAPPED, main);
  EXPECT_EQ(GetParent(host), main);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), main);
  EXPECT_EQ(GetParent(popup), main);          // popups report their owner
  EXPECT_EQ(GetParent(overlapped), nullptr);  // overlapped owned windows do not
  EXPECT_EQ(GetWindow(overlapped, GW_OWNER), main);
  EXPECT_EQ(GetAncestor(host, GA_ROOT), main);
  EXPECT_TRUE(IsChild(main, host));
  EXPECT_FALSE(IsChild(main, popup));
  // The class name is compared without regard to case, and only children count: the owned popup
  // has the same class but is not found.
  EXPECT_EQ(FindWindowExW(main, nullptr, u"kelvotestwindow", nullptr), host);
  // The search starts behind host, the only child, so nothing is left to find.
  EXPECT_EQ(FindWindowExW(main, host, TestWindows::kClass, nullptr), nullptr);
  EXPECT_EQ(FindWindowExW(main, nullptr, u"Other", nullptr), nullptr);
  WCHAR name[8];
  EXPECT_EQ(GetClassNameW(host, name, 8), 7);
  EXPECT_EQ(std::u16string(name), u"KelvoTe");

  const HWND second = windows.Create(kFrameless);
  // SetParent returns the former parent on success.
  EXPECT_EQ(SetParent(host, second), main);
  EXPECT_EQ(GetParent(host), second);
  EXPECT_FALSE(IsChild(main, host));
  // The window second is now the parent of host. Hanging it under its own child would make parent
  // walks such as the one in the focus test run for ever, so the call is refused.
  EXPECT_EQ(SetParent(second, host), nullptr);  // no cycles
}

TEST(WindowFocus, FocusAncestryWalkFindsTheWindowHoldingTheFocus) {
  TestWindows windows;
  const HWND first = windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND second = windows.Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND host = windows.Create(WS_CHILD | WS_VISIBLE, second);
  const HWND browser = windows.Create(WS_CHILD | WS_VISIBLE, host);
  // Walk as the main window does: the focus window, then its parents.
  auto focused_of = [](const std::vector<HWND>& list) -> HWND {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // GetParent climbs from child to parent and gives null at these top-level windows, which
      // have no owner, so the walk ends. With no focus at all it does not start.
      for (HWND w = GetFocus(); w != nullptr; w = GetParent(w)) {
        if (w == *it)
          return *it;
      }
    }
    return nullptr;
  };
  struct Case {
    HWND focus;
    HWND expected;
  };
  for (const Case& c :
       {Case{browser, second}, Case{host, second}, Case{first, first}, Case{nullptr, nullptr}}) {
    SetFocus(c.focus);
    EXPECT_EQ(focused_of({first, second}), c.expected);
  }
  // The last case cleared the focus, so it has to be set again. Focusing a nested child makes its
  // top-level window the active one.
  SetFocus(browser);
  EXPECT_EQ(GetActiveWindow(), second);
  const auto focus_log = windows.Log({WM_SETFOCUS});
  EXPECT_EQ(focus_log.back().hwnd, browser);
  // Destroying the focused window's parent takes the focus away.
  DestroyWindow(host);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST(WindowFocus, DisabledWindowsLoseTheFocusAndSayWhetherTheyWereDisabled) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE);
  SetFocus(hwnd);
  // EnableWindow returns whether the window was disabled before the call: false here, true for the
  // second call, which finds it disabled.
  EXPECT_FALSE(EnableWindow(hwnd, FALSE));
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(hwnd, TRUE));
  EXPECT_EQ(windows.Messages(hwnd, {WM_ENABLE}).size(), 2U);
}

// Collects the top-level windows from the topmost down. The vector travels through the LPARAM, and
// returning TRUE keeps the enumeration going. Windows left over from elsewhere would show up too
// and break the exact comparisons below.
std::vector<HWND> TopLevels() {
  std::vector<HWND> list;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

TEST(WindowZOrder, TopMostBandsOwnedWindowsAndTheRaiseTheClientUses) {
  TestWindows windows;
  const HWND a = windows.Create(kFrameless | WS_VISIBLE);
  const HWND b = windows.Create(kFrameless | WS_VISIBLE);
  const HWND shadow = windows.Create(WS_POPUP | WS_VISIBLE, a, RECT{0, 0, 10, 10},
                                     WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  // With b raised, a stays behind it, but its owned popup remains directly above a.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(TopLevels(), (std::vector<HWND>{b, shadow, a}));
  // Raising a window lifts its owned windows above it.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(TopLevels(), (std::vector<HWND>{shadow, a, b}));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetWindowLongW(a, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_TOPMOST), 0);
  // A top-most window stays above others that are raised later.
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // HWND_TOP means the top of the window's own band. As a is not top-most, it ends up below b.
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(TopLevels().front(), b);
  // Clicking the shadow never activates it.
  SetForegroundWindow(shadow);
  EXPECT_NE(GetActiveWindow(), shadow);
}

TEST(Regions, RoundRectangleCornersAreCutAndPointTestsFollow) {
  // The corner ellipse is 20 by 20, a radius of 10. The point (2, 2) is 8 away from the corner's
  // centre (10, 10) in both directions, about 11.3 in all, so it is cut off, while (10, 0) lies
  // where the straight edge begins. The right edge is exclusive: x = 100 is inside and x = 101 is
  // not.
  const HRGN region = CreateRoundRectRgn(0, 0, 101, 81, 20, 20);
  struct Case {
    int x;
    int y;
    bool inside;
  };
  for (const Case& c : {Case{0, 0, false}, Case{2, 2, false}, Case{10, 0, true}, Case{0, 10, true},
                        Case{50, 40, true}, Case{100, 80, false}, Case{98, 78, false},
                        Case{100, 40, true}, Case{101, 40, false}, Case{-1, 40, false}}) {
    EXPECT_EQ(PtInRegion(region, c.x, c.y) != FALSE, c.inside) << c.x << "," << c.y;
  }
  RECT box;
  EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 101);
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_FALSE(DeleteObject(region));
  // The point was inside while the region lived, so this shows that a deleted handle answers
  // false.
  EXPECT_FALSE(PtInRegion(region, 50, 40));
}

TEST(Regions, WindowRegionCutsTheHitTestAndTheWindowOwnsIt) {
  TestWindows windows;
  const HWND below = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  const HWND above = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  const HWND child = windows.Create(WS_CHILD | WS_VISIBLE, above, RECT{50, 50, 150, 150});
  // The region is in window coordinates. With the window at (100, 100), screen point (101, 101) is
  // (1, 1) in the region, inside the cut corner, and falls through to the window below.
  const HRGN region = CreateRoundRectRgn(0, 0, 201, 201, 40, 40);
  ASSERT_TRUE(SetWindowRgn(above, region, TRUE));
  EXPECT_FALSE(DeleteObject(region));                  // the window owns it now
  EXPECT_EQ(WindowFromPoint(POINT{101, 101}), below);  // through the cut corner
  EXPECT_EQ(WindowFromPoint(POINT{200, 110}), above);
  EXPECT_EQ(WindowFromPoint(POINT{160, 160}), child);
  EXPECT_EQ(WindowFromPoint(POINT{99, 99}), nullptr);
  // GetWindowRgn fills a region that must exist already. The copy stays with the caller, who has
  // to delete it, unlike the region handed to the window.
  const HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(above, copy), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(copy, 1, 1));
  DeleteObject(copy);
}

TEST(Regions, GetWindowRgnAnswersTheKindOfTheWindowsRegion) {
  TestWindows windows;
  const HWND below = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
  const HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(hwnd, copy), ERROR_REGION);  // no region set
  struct Case {
    HRGN region;
    int kind;
    HWND at_center;
  };
  // Both windows cover the same rectangle, so a hit on the one below means the upper one let the
  // point through. Each successful SetWindowRgn passes ownership of the case's region to the
  // window, which is why only the copy is deleted at the end. Zero width alone, as in 40 to 40,
  // already makes a region empty.
  for (const Case& c : {Case{CreateRectRgn(10, 10, 90, 90), SIMPLEREGION, hwnd},
                        Case{CreateRoundRectRgn(0, 0, 100, 100, 20, 20), COMPLEXREGION, hwnd},
                        Case{CreateRectRgn(0, 0, 0, 0), NULLREGION, below},
                        Case{CreateRectRgn(40, 40, 40, 90), NULLREGION, below},
                        Case{CreateRoundRectRgn(5, 5, 5, 5, 4, 4), NULLREGION, below}}) {
    ASSERT_TRUE(SetWindowRgn(hwnd, c.region, FALSE));
    EXPECT_EQ(GetWindowRgn(hwnd, copy), c.kind) << c.kind;
    // An empty region hides the whole window from the pointer.
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), c.at_center) << c.kind;
  }
  DeleteObject(copy);
}

TEST(HitTest, PointerPassesThroughFullyTransparentPixelsOfALayeredWindow) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{100, 100, 500, 400});
  const HWND shadow = windows.Create(WS_POPUP | WS_VISIBLE, owner, RECT{150, 150, 350, 350},
                                     WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  // Turns a point of the image into a screen point by adding the shadow's position (150, 150): the
  // hole at (100, 100) is tested at (250, 250), which the owner covers too.
  const auto at = [](POINT in_shadow) { return POINT{150 + in_shadow.x, 150 + in_shadow.y}; };
  // Before any image is uploaded the window takes the pointer everywhere.
  EXPECT_EQ(WindowFromPoint(at(LayeredTestImage::kHole)), shadow);
  LayeredTestImage image;
  ASSERT_TRUE(UpdateLayeredWindowSurface(shadow, nullptr, image.surface.get(), 255));
  struct Case {
    POINT in_shadow;
    HWND expected;
  };
  // Only alpha 0 lets the pointer through; alpha 8 still counts as a hit. The points (0, 0) and
  // (199, 199) are the first and last pixels of the 200 by 200 image and catch an off-by-one in
  // the lookup.
  for (const Case& c :
       {Case{LayeredTestImage::kHole, owner}, Case{LayeredTestImage::kOpaque, shadow},
        Case{LayeredTestImage::kFaint, shadow}, Case{POINT{0, 0}, shadow},
        Case{POINT{199, 199}, shadow}}) {
    EXPECT_EQ(WindowFromPoint(at(c.in_shadow)), c.expected)
        << c.in_shadow.x << "," << c.in_shadow.y;
  }
  // Grown past its image, the window has nothing to show there and lets the pointer through.
  SetWindowPos(shadow, nullptr, 0, 0, 260, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The window is now 260 wide but its image only 200, so x = 230 is inside the window and past
  // the image. A lookup without a bounds check would read outside the pixel row.
  EXPECT_EQ(WindowFromPoint(at(POINT{230, 100})), owner);
  // No longer layered, it is an ordinary window again.
  SetWindowLongW(shadow, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(at(LayeredTestImage::kHole)), shadow);
}

TEST(HitTest, DefaultAnswersAndSignedScreenCoordinates) {
  TestWindows windows;
  // The window is hidden, yet the message is sent to it directly, so the answer depends on its
  // rectangle alone.
  const HWND hwnd = windows.Create(kFrameless, nullptr, RECT{-200, 10, 100, 210});
  struct Case {
    int x;
    int y;
    LRESULT expected;
  };
  for (const Case& c : {Case{-199, 11, HTCLIENT}, Case{-1, 100, HTCLIENT},
                        Case{-201, 100, HTNOWHERE}, Case{100, 100, HTNOWHERE}}) {
    // The screen coordinates are squeezed into 16 bits: -199 travels as 65337 and must be read
    // back signed, or the points left of zero would all miss. The right edge at 100 is exclusive
    // and gives HTNOWHERE.
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0,
                           MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y))),
              c.expected)
        << c.x << "," << c.y;
  }
  EXPECT_EQ(GET_X_LPARAM(MAKELPARAM(static_cast<WORD>(-5), 7)), -5);
  EXPECT_EQ(GET_Y_LPARAM(MAKELPARAM(7, static_cast<WORD>(-32768))), -32768);
}

TEST(Screen, MetricsMonitorsAndDpiDescribeTheHeadlessScreen) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  // The full-screen client height is the screen without a caption, so the two sum to the whole
  // 1080 only when no task bar takes space.
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  // A point far off every monitor: the nearest or primary one, or none when asked.
  EXPECT_EQ(MonitorFromPoint(POINT{-5000, 0}, MONITOR_DEFAULTTONULL), nullptr);
  const HMONITOR nearest = MonitorFromPoint(POINT{-5000, 0}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi;
  ASSERT_TRUE(GetMonitorInfoW(nearest, &mi));
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(99), &mi));
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 96);
  // The position is kept as it was set and not clamped to the screen, so a negative x comes back
  // unchanged.
  SetCursorPos(-20, 30);
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, -20);
}

}  // namespace
}  // namespace kelvo::win::testing
