// Messages without a display: posting order, other threads, SendMessage across threads, modal
// loops, message boxes, menus, hooks, timers and painting.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/dropped_messages.h"
#include "platform/win/windows/menu_chooser.h"
#include "platform/win/windows/modal_loop.h"
#include "platform/win/windows/winuser.h"
#include "tests/platform/win/windows/recording_windows.h"

namespace kelvo::win::testing {
namespace {

// The comma expression runs DisableWindowDisplay() while this file's globals are initialised,
// before gtest starts a test body; the stored value is not read, hence maybe_unused.
[[maybe_unused]] const bool kHeadless = (DisableWindowDisplay(), true);

constexpr DWORD kFrameless = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr UINT kTabTitle = WM_USER + 1003;  // 2027, as the client's numbered messages

// Runs the loop until WM_QUIT; returns its exit code.
int RunLoop() {
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 on failure, so the test for > 0 ends the loop on both
  // instead of spinning on an error.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // WM_QUIT carries the code handed to PostQuitMessage in wParam.
  return static_cast<int>(msg.wParam);
}

// The quit is asked for between the fifth and the sixth post, yet the six messages must be handled
// before the loop returns 7. So a quit is a state reported once the posted messages are used up,
// not an entry with its own place in the queue.
TEST(PostedMessages, ArriveInPostingOrderAndQuitComesAfterThem) {
  TestWindows windows;
  const HWND a = windows.Create(kFrameless);
  const HWND b = windows.Create(kFrameless);
  // Even numbers go to a and odd ones to b. The shared log then shows the order across both
  // windows and not just within one.
  for (WPARAM i = 0; i < 5; ++i)
    PostMessageW(i % 2 == 0 ? a : b, kTabTitle, i, 0);
  PostQuitMessage(7);
  PostMessageW(a, kTabTitle, 5, 0);  // posted after the quit, still handled before it
  EXPECT_EQ(RunLoop(), 7);
  std::vector<WPARAM> order;
  for (const auto& r : windows.Log({kTabTitle}))
    order.push_back(r.wparam);
  EXPECT_EQ(order, (std::vector<WPARAM>{0, 1, 2, 3, 4, 5}));
}

// A session manager ends a program with SIGTERM (SIGHUP when its terminal goes): the program's
// top-level windows hear it as WM_ENDSESSION, as at a Windows logoff, and the process lives on to
// close the way they decide. Child windows are not told.
TEST(SessionEnd, TermAndHangUpSignalsReachEveryTopLevelWindowAsEndSession) {
  TestWindows windows;
  const HWND a = windows.Create(kFrameless);
  const HWND b = windows.Create(kFrameless);
  const HWND child = windows.Create(WS_CHILD, a, RECT{0, 0, 10, 10});
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    // Without this the two entries logged for SIGTERM would satisfy the wait for SIGHUP at once.
    windows.Clear();
    // If the default action were still in force, the process would end here.
    ASSERT_EQ(std::raise(signal_number), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    // Polls with PeekMessageW and a short sleep because GetMessageW would block for good if no
    // message came. The inner loop empties the queue before the count is looked at again, so a
    // surplus message queued together with the expected two fails the size check below.
    while (windows.Log({WM_ENDSESSION}).size() < 2 && std::chrono::steady_clock::now() < deadline) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto ended = windows.Log({WM_ENDSESSION});
    ASSERT_EQ(ended.size(), 2u) << "signal " << signal_number;
    for (const auto& r : ended) {
      EXPECT_TRUE(r.hwnd == a || r.hwnd == b);
      EXPECT_EQ(r.wparam, static_cast<WPARAM>(TRUE));
      EXPECT_EQ(r.lparam, ENDSESSION_LOGOFF);
    }
    EXPECT_TRUE(windows.Messages(child, {WM_ENDSESSION}).empty());
  }
}

// Global because the handler that fills it is a lambda without captures.
std::vector<MSG> g_dropped;

TEST(PostedMessages, MessagesToDestroyedWindowsAreDroppedAndBadHandlesRefused) {
  TestWindows windows;
  g_dropped.clear();
  SetDroppedMessageHandler([](const MSG& msg) { g_dropped.push_back(msg); });
  const HWND gone = windows.Create(kFrameless);
  const HWND stays = windows.Create(kFrameless);
  PostMessageW(gone, kTabTitle, 1, 0);
  PostMessageW(stays, kTabTitle, 2, 0);
  // One message is now queued for each window, and the destruction must cost just the one for
  // gone.
  DestroyWindow(gone);
  // A refused post tells its caller with FALSE and is not reported to the handler as well; that is
  // why g_dropped must end with a single entry, the one with wParam 1.
  EXPECT_FALSE(PostMessageW(gone, kTabTitle, 3, 0));
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x4242), kTabTitle, 3, 0));
  PostQuitMessage(0);
  RunLoop();
  // The handler stays in place until the loop has run, so the test holds whether the drop is
  // reported at DestroyWindow or when the queue is next read.
  SetDroppedMessageHandler(nullptr);
  const auto log = windows.Log({kTabTitle});
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].hwnd, stays);
  // The dropped message is reported, so that a heap payload it carries can be freed.
  ASSERT_EQ(g_dropped.size(), 1U);
  EXPECT_EQ(g_dropped[0].hwnd, gone);
  EXPECT_EQ(g_dropped[0].wParam, 1U);
}

TEST(PostedMessages, PeekFiltersByWindowAndRangeAndCanLeaveMessagesQueued) {
  TestWindows windows;
  const HWND a = windows.Create(kFrameless);
  const HWND b = windows.Create(kFrameless);
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostMessageW(b, WM_USER + 2, 0, 0);
  MSG msg;
  // The message for a is older, but the window filter passes over it. PM_NOREMOVE leaves the one
  // for b queued, which the next call proves by finding it again, this time by its number.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2U);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  // A range of 0 to 0 means no filter on the number, so the skipped first message comes out now
  // and the queue is empty afterwards.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Three threads post 200 messages each to a window of the main thread, which handles them while
// they still arrive. The thread's index travels in wparam and its running number in lparam.
TEST(CrossThread, PostsFromOtherThreadsWakeTheLoopAndKeepEachThreadsOrder) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless);
  constexpr int kPerThread = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([hwnd, t] {
      for (int i = 0; i < kPerThread; ++i) {
        PostMessageW(hwnd, kTabTitle, static_cast<WPARAM>(t), i);
        // The pauses at 0, 50, 100 and 150 give the loop time to run dry and go to sleep, so that
        // later posts have to wake it.
        if (i % 50 == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  EXPECT_TRUE(PumpUntil([&] { return windows.Log({kTabTitle}).size() == 3U * kPerThread; }));
  for (auto& p : posters)
    p.join();
  // Starting at -1 makes 0 the first number expected from a thread. After number 4 from thread 1
  // the next entry of thread 1 must be 5, so a lost, doubled or swapped message shows up; how the
  // threads interleave is left open.
  std::vector<LPARAM> last(3, -1);
  for (const auto& r : windows.Log({kTabTitle})) {
    EXPECT_EQ(r.thread, GetCurrentThreadId());
    EXPECT_EQ(r.lparam, last[r.wparam] + 1);  // in posting order per thread
    last[r.wparam] = r.lparam;
  }
}

// CPU time the calling thread has used.
std::chrono::microseconds ThreadCpuTime() {
  // RUSAGE_THREAD leaves out the other threads of the process, here the poster. Seconds and
  // microseconds are added separately and need no carry: 0.7 s user and 0.6 s system time give 0 s
  // plus 1300000 us.
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The main thread waits for messages of one window while things the filter must pass over are
// pending. Two mistakes are looked for: sleeping on when the wanted post comes, because the queue
// was already filled, and spinning because something unwanted is ready. The first shows as
// latency, the second as CPU time.
TEST(CrossThread, AFilteredWaitWakesForEveryPostAndSleepsThroughOtherWindowsTimers) {
  using Clock = std::chrono::steady_clock;
  TestWindows windows;
  const HWND waited = windows.Create(kFrameless);
  const HWND other = windows.Create(kFrameless);
  struct Case {
    const char* name;
    bool queue_not_empty;  // a message the filter leaves waits in the queue
    bool other_timer_due;  // another window's timer keeps coming due
  };
  const Case cases[] = {
      {"queued message", true, false}, {"other timer", false, true}, {"both", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.queue_not_empty)
      PostMessageW(other, kTabTitle, 1, 0);
    // At a period of 10 ms this timer comes due some 40 times during the 400 ms before the post.
    if (c.other_timer_due)
      SetTimer(other, 9, 10, nullptr);
    // A backstop so that a wait that misses the post still ends.
    SetTimer(waited, 8, 5000, nullptr);
    const auto wait = std::chrono::milliseconds(400);
    std::atomic<Clock::rep> posted_at{0};
    std::thread poster([&] {
      std::this_thread::sleep_for(wait);
      // Taken before the post, so the latency measured below includes the posting call itself.
      posted_at = Clock::now().time_since_epoch().count();
      PostMessageW(waited, kTabTitle, 2, 0);
    });
    // Read after the poster has been started, so that creating the thread does not count towards
    // the CPU time of the wait.
    const auto cpu_before = ThreadCpuTime();
    const auto started = Clock::now();
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, waited, 0, 0), 0);
    const auto returned = Clock::now();
    const auto cpu = ThreadCpuTime() - cpu_before;
    // Joined before posted_at is read.
    poster.join();
    EXPECT_EQ(msg.message, kTabTitle);
    const auto latency = returned - Clock::time_point(Clock::duration(posted_at.load()));
    // Generous for a loaded two-core machine; a missed wake-up waits for the backstop.
    EXPECT_LT(latency, std::chrono::milliseconds(1000));
    // A thread that sleeps uses next to no CPU; a spinning one nearly all of its wait.
    EXPECT_LT(cpu, (returned - started) / 4);

    // Both timers go before the queue is looked at again, so no new WM_TIMER can come up between
    // the checks. In the case without the other timer the second call finds nothing to kill, and
    // its result is not looked at.
    KillTimer(waited, 8);
    KillTimer(other, 9);
    // What the filter left is still there for the next unfiltered retrieval.
    if (c.queue_not_empty) {
      ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(msg.hwnd, other);
      EXPECT_EQ(msg.wParam, 1U);
    }
    // Leaves an empty queue for the next case.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

// The engine thread blocks in SendMessageW until the main thread, which owns the window, handles
// the message. The main thread must therefore pump before it joins; joining first would leave both
// waiting for each other.
TEST(CrossThread, SendMessageRunsOnTheOwningThreadAndReturnsItsResult) {
  TestWindows windows;
  const HWND main_window = windows.Create(kFrameless);
  windows.On(WM_USER + 5, [](HWND, UINT, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    return static_cast<LRESULT>(w * 2);
  });
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  std::thread engine([&] {
    result = SendMessageW(main_window, WM_USER + 5, 21, 0);
    // Set after result, so whoever sees done as true also sees the finished answer.
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  engine.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(windows.Log({WM_USER + 5}).front().thread, GetCurrentThreadId());
}

// The worker sends to the main window and blocks; the handler there sends back to the worker's
// window and blocks too. This ends only if a thread waiting in SendMessageW still serves messages
// sent to its own windows. The inner answer 10 plus 1 gives 11.
TEST(CrossThread, SendsBackToTheWaitingSenderDoNotDeadlock) {
  TestWindows windows;
  const HWND main_window = windows.Create(kFrameless);
  std::atomic<HWND> worker_window{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<LRESULT> result{0};
  // The main window answers by asking the worker's window, whose thread is the one waiting.
  windows.On(WM_USER + 6, [&](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    return SendMessageW(worker_window.load(), WM_USER + 7, 0, 0) + 1;
  });
  windows.On(WM_USER + 7, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 10; });
  std::thread worker([&] {
    // Must be stored before the send, because the handler on the main thread reads it while the
    // worker is waiting.
    worker_window = windows.Create(kFrameless);
    result = SendMessageW(main_window, WM_USER + 6, 0, 0);
    // Keeps the thread, and with it the window it owns, alive until the checks are done; the
    // window is then destroyed on its own thread.
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DestroyWindow(worker_window.load());
  });
  // Any answer other than 0 serves as the signal that the send has returned; an answer of 0 would
  // run into the timeout and fail here.
  EXPECT_TRUE(PumpUntil([&] { return result.load() != 0; }));
  EXPECT_EQ(result.load(), 11);
  const auto inner = windows.Log({WM_USER + 7});
  ASSERT_EQ(inner.size(), 1U);
  EXPECT_NE(inner[0].thread, GetCurrentThreadId());  // handled on the worker's own thread
  stop = true;
  worker.join();
}

TEST(CrossThread, SendingToAWindowWhoseThreadEndedReturnsZero) {
  TestWindows windows;
  HWND orphan = nullptr;
  // The window goes with the thread that created it. The join comes first, so orphan is written
  // and the thread is over before the handle is tested.
  std::thread([&] { orphan = windows.Create(kFrameless); }).join();
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 0);
}

// Three levels are at work: the main window, the game it owns and the dialog the game owns. The
// message posted to game is handled inside RunModalLoop(game); its handler opens the dialog and
// runs a second loop inside the first. The wParam of the WM_CLOSE that ends a loop becomes its
// result, 7 for the inner and 3 for the outer.
TEST(ModalLoops, NestedModalWindowsDisableTheirOwnersAndReturnTheirResults) {
  TestWindows windows;
  const HWND main_window = windows.Create(kFrameless | WS_VISIBLE);
  // Declared ahead of the handlers, which capture it by reference; it gets its value before the
  // first message that needs it is posted.
  HWND game = nullptr;
  int inner_result = -1;
  bool game_disabled_inside = false;
  bool main_disabled_inside = false;
  // Opening the inner modal window from a handler of the outer one, as a dialog opened from a
  // game window does.
  windows.On(WM_USER + 10, [&](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    const HWND dialog = windows.Create(kFrameless | WS_VISIBLE, game);
    // Posted ahead of the close, so its handler runs inside the inner loop and samples the enabled
    // states while the dialog is still open.
    PostMessageW(dialog, WM_USER + 11, 0, 0);
    PostMessageW(dialog, WM_CLOSE, 7, 0);  // as the skin library's Close(7)
    inner_result = RunModalLoop(dialog);
    PostMessageW(game, WM_CLOSE, 3, 0);
    return 0;
  });
  windows.On(WM_USER + 11, [&](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    game_disabled_inside = !IsWindowEnabled(game);
    main_disabled_inside = !IsWindowEnabled(main_window);
    return 0;
  });
  game = windows.Create(kFrameless | WS_VISIBLE, main_window);
  PostMessageW(game, WM_USER + 10, 0, 0);
  const int outer_result = RunModalLoop(game);
  EXPECT_EQ(inner_result, 7);
  EXPECT_EQ(outer_result, 3);
  EXPECT_TRUE(game_disabled_inside);
  EXPECT_TRUE(main_disabled_inside);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  EXPECT_FALSE(IsWindow(game));
  // Closing the modal windows must hand activation back to the owner.
  EXPECT_EQ(GetActiveWindow(), main_window);
}

TEST(ModalLoops, QuitEndsTheModalLoopAndReachesTheOuterLoop) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless | WS_VISIBLE);
  const HWND dialog = windows.Create(kFrameless | WS_VISIBLE, owner);
  // The quit is pending before the modal loop starts. That loop has to end with 0 and enable the
  // owner again, but also pass the quit on, or RunLoop() below would wait without end.
  PostQuitMessage(5);
  EXPECT_EQ(RunModalLoop(dialog), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(RunLoop(), 5);
  // A handle that is no window is told apart from the 0 of a loop ended by a quit.
  EXPECT_EQ(RunModalLoop(reinterpret_cast<HWND>(0x999)), -1);
}

// Callback for EnumWindows: TRUE goes on to the next window, FALSE stops at the match. param
// points to the caller's HWND, which keeps its old value when no title fits, so callers start it
// at nullptr.
BOOL FindCleanupBox(HWND hwnd, LPARAM param) {
  WCHAR title[32];
  GetWindowTextW(hwnd, title, 32);
  if (std::u16string(title) != u"一键清理")
    return TRUE;
  *reinterpret_cast<HWND*>(param) = hwnd;
  return FALSE;
}

// MessageBoxW blocks this thread in a loop of its own, so the box is inspected and closed from a
// second thread, started beforehand.
TEST(MessageBoxes, AreTopLevelWindowsFoundByTitleAndClosedByAPostedClose) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless | WS_VISIBLE);
  std::atomic<bool> owner_disabled{false};
  // As the clean-up's closer thread does: find the box by its title, post WM_CLOSE.
  std::thread closer([&] {
    HWND box = nullptr;
    // At most 500 tries 5 ms apart, so about 2.5 seconds, and then the checks run even without a
    // box.
    for (int i = 0; i < 500 && box == nullptr; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EnumWindows(FindCleanupBox, reinterpret_cast<LPARAM>(&box));
    }
    // Has to be read while the box is open, as the owner is enabled again once MessageBoxW
    // returns.
    owner_disabled = !IsWindowEnabled(owner);
    WCHAR cls[16];
    GetClassNameW(box, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"#32770");
    EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
    PostMessageW(box, WM_CLOSE, 0, 0);
  });
  // With OK as the sole button, closing the box counts as OK.
  EXPECT_EQ(MessageBoxW(owner, u"清理完成", u"一键清理", MB_OK), IDOK);
  closer.join();
  EXPECT_TRUE(owner_disabled.load());
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Starts at nullptr again; the callback leaves it so when the box is really gone.
  HWND box = nullptr;
  EnumWindows(FindCleanupBox, reinterpret_cast<LPARAM>(&box));
  EXPECT_EQ(box, nullptr);
}

TEST(MessageBoxes, ButtonsAndKeysGiveTheirAnswers) {
  struct Case {
    UINT type;
    UINT message;
    WPARAM wparam;
    int expected;
  };
  // Closing a box that has a Cancel button gives IDCANCEL, while Return picks the first button,
  // here Yes. Escape on a plain OK box gives IDOK, as there is no Cancel to fall back on.
  const Case cases[] = {
      {MB_OKCANCEL, WM_CLOSE, 0, IDCANCEL}, {MB_OKCANCEL, WM_COMMAND, IDOK, IDOK},
      {MB_YESNO, WM_COMMAND, IDNO, IDNO},   {MB_YESNO, WM_KEYDOWN, VK_RETURN, IDYES},
      {MB_OK, WM_KEYDOWN, VK_ESCAPE, IDOK},
  };
  for (const auto& c : cases) {
    // Started before MessageBoxW, which does not return until this thread has answered. It looks
    // the box up by class and title together.
    std::thread answer([message = c.message, wparam = c.wparam] {
      HWND box = nullptr;
      for (int i = 0; i < 500 && box == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        box = FindWindowW(u"#32770", u"问题");
      }
      PostMessageW(box, message, wparam, 0);
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"确定吗？", u"问题", c.type), c.expected) << c.type;
    // Ends the helper before the next case opens a box with the same title, which a late thread
    // could otherwise answer.
    answer.join();
  }
}

// A tray menu as the client builds it: two commands, a greyed one and a submenu.
HMENU BuildTrayMenu() {
  const HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 3030, u"静音");
  const HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 3025, u"显示主界面");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 3027, u"检查更新");
  // With MF_POPUP the id parameter carries the submenu's handle. The entry takes position 2,
  // behind the command 3025 and the greyed 3027; the separator follows at 3 and the command 3026
  // at 4.
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"声音");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 3026, u"退出");
  return menu;
}

TEST(Menus, TheTestChooserSeesTheMenuAndItsAnswerActsAsTheUsersChoice) {
  TestWindows windows;
  const HWND owner = windows.Create(kFrameless);
  const HMENU menu = BuildTrayMenu();
  PopupMenuRequest seen;
  struct Case {
    UINT_PTR answer;
    UINT_PTR chosen;  // what the menu picks: greyed, unknown and separator answers dismiss it
  };
  // 3030 sits in the submenu, so the lookup has to go down a level. 3027 is greyed, 0 is the
  // separator's id and 4711 belongs to no entry; these three count as no choice.
  const Case cases[] = {{3026, 3026}, {3030, 3030}, {3027, 0}, {0, 0}, {4711, 0}};
  for (const auto& c : cases) {
    // The lambda holds references to seen and to the loop's c. It is replaced for each case and
    // taken out after the loop, since a later menu call would otherwise reach a case that is gone.
    SetPopupMenuChooserForTesting([&seen, &c](const PopupMenuRequest& request) {
      seen = request;
      return c.answer;
    });
    // With TPM_RETURNCMD the chosen id is the return value itself. The second call below omits the
    // flag: it gives just TRUE or FALSE, and the id reaches the owner as WM_COMMAND.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 120, 80, 0, owner, nullptr),
              static_cast<BOOL>(c.chosen))
        << c.answer;
    windows.Clear();
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 120, 80, 0, owner, nullptr),
              c.chosen != 0 ? TRUE : FALSE)
        << c.answer;
    // A predicate that stays false makes the pump run its full 50 ms, long enough to deliver the
    // WM_COMMAND, or to expose one that should not have come.
    PumpUntil([] { return false; }, 50);
    const auto commands = windows.Log({WM_COMMAND});
    ASSERT_EQ(commands.size(), c.chosen != 0 ? 1U : 0U) << c.answer;
    if (c.chosen != 0) {
      EXPECT_EQ(commands[0].hwnd, owner);
      EXPECT_EQ(LOWORD(commands[0].wparam), c.chosen);
    }
  }
  SetPopupMenuChooserForTesting(nullptr);

  // seen holds the request of the last call in the loop; the calls all used the same menu,
  // position and owner.
  ASSERT_EQ(seen.items.size(), 5U);
  EXPECT_EQ(seen.items[0].text, u"显示主界面");
  EXPECT_EQ(seen.items[0].id, 3025U);
  EXPECT_NE(seen.items[1].flags & MF_GRAYED, 0U);
  ASSERT_EQ(seen.items[2].submenu.size(), 1U);
  EXPECT_EQ(seen.items[2].submenu[0].id, 3030U);
  EXPECT_NE(seen.items[3].flags & MF_SEPARATOR, 0U);
  EXPECT_EQ(seen.position.x, 120);
  EXPECT_EQ(seen.position.y, 80);
  EXPECT_EQ(seen.owner, owner);
  // Without a chooser and without a display, nobody can choose: dismissed.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
  DestroyMenu(menu);
}

LRESULT MouseHookSwallowingRightClicks(int code, WPARAM wparam, LPARAM lparam);
// These are globals because a hook procedure is a plain function with no room for a context
// pointer.
std::vector<UINT> g_hooked;
HHOOK g_hook = nullptr;

// Returning non-zero without calling CallNextHookEx swallows the message: neither the hooks
// installed earlier nor the window get it.
LRESULT MouseHookSwallowingRightClicks(int code, WPARAM wparam, LPARAM lparam) {
  g_hooked.push_back(static_cast<UINT>(wparam));
  if (wparam == WM_RBUTTONDOWN)
    return 1;
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

LRESULT CountingHook(int code, WPARAM wparam, LPARAM lparam);
int g_counted = 0;
HHOOK g_first_hook = nullptr;
// Counts and passes on, so that the count tells how many messages the hook in front let through.
LRESULT CountingHook(int code, WPARAM wparam, LPARAM lparam) {
  ++g_counted;
  return CallNextHookEx(g_first_hook, code, wparam, lparam);
}

// The hook installed last runs first. The left press passes the swallowing hook, then the counting
// one, and reaches the window; the right press stops at the first. That makes two entries in
// g_hooked but a count of 1.
TEST(MouseHooks, SeeMouseMessagesFirstCanSwallowThemAndChain) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless);
  g_hooked.clear();
  g_counted = 0;
  g_first_hook = SetWindowsHookExW(WH_MOUSE, CountingHook, nullptr, GetCurrentThreadId());
  g_hook = SetWindowsHookExW(WH_MOUSE, MouseHookSwallowingRightClicks, nullptr, 0);
  ASSERT_NE(g_hook, nullptr);
  // A hook type the function does not know gets no handle.
  EXPECT_EQ(SetWindowsHookExW(12345, CountingHook, nullptr, 0), nullptr);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
  PostMessageW(hwnd, WM_KEYDOWN, VK_F1, 0);  // not a mouse message
  PostQuitMessage(0);
  RunLoop();
  EXPECT_EQ(g_hooked, (std::vector<UINT>{WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
  EXPECT_EQ(g_counted, 1);  // the swallowed message went no further
  EXPECT_EQ(windows.Messages(hwnd, {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_KEYDOWN}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_KEYDOWN}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
  EXPECT_TRUE(UnhookWindowsHookEx(g_first_hook));
  // The handle went dead with the first unhook.
  EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
}

int g_timer_calls = 0;
void CountTimer(HWND, UINT, UINT_PTR, DWORD) {
  ++g_timer_calls;
}

TEST(Timers, CallbacksRunOnlyForLiveTimersOfTheThread) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless);
  g_timer_calls = 0;
  const UINT_PTR id = SetTimer(hwnd, 4, 10, CountTimer);
  EXPECT_TRUE(PumpUntil([&] { return g_timer_calls >= 1; }));
  KillTimer(hwnd, id);
  // A WM_TIMER posted by someone else carrying an address is never called.
  g_timer_calls = 0;
  // Window, id and address are those of the timer just killed, so the single thing missing is a
  // live timer. A dispatch that simply called the address in lParam would raise the counter to 1.
  PostMessageW(hwnd, WM_TIMER, 4, reinterpret_cast<LPARAM>(&CountTimer));
  PostQuitMessage(0);
  RunLoop();
  EXPECT_EQ(g_timer_calls, 0);
}

TEST(Timers, FireUntilKilledAndDieWithTheirWindow) {
  TestWindows windows;
  const HWND hwnd = windows.Create(kFrameless);
  EXPECT_EQ(SetTimer(hwnd, 9, 10, nullptr), 9U);
  // Two messages are needed to show that the timer repeats instead of firing once.
  EXPECT_TRUE(PumpUntil([&] { return windows.Messages(hwnd, {WM_TIMER}).size() >= 2; }));
  EXPECT_EQ(windows.Log({WM_TIMER}).front().wparam, 9U);
  EXPECT_TRUE(KillTimer(hwnd, 9));
  EXPECT_FALSE(KillTimer(hwnd, 9));
  SetTimer(hwnd, 1, 10, nullptr);
  DestroyWindow(hwnd);
  // The window took its timer with it, so there is nothing left to kill.
  EXPECT_FALSE(KillTimer(hwnd, 1));
}

TEST(Painting, InvalidWindowsGetPaintWhenIdleAndDrawOnTheirSurface) {
  TestWindows windows;
  // BeginPaint and EndPaint matter beyond the drawing: they clear the window's invalid area.
  // Without them the window would stay invalid and be asked to paint again and again.
  windows.On(WM_PAINT, [](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    cairo_t* cr = CairoFromHdc(dc);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    EndPaint(hwnd, &ps);
    return 0;
  });
  const HWND hwnd = windows.Create(kFrameless | WS_VISIBLE, nullptr, RECT{0, 0, 40, 30});
  const HWND hidden = windows.Create(kFrameless, nullptr, RECT{0, 0, 40, 30});
  InvalidateRect(hwnd, nullptr, TRUE);
  InvalidateRect(hidden, nullptr, TRUE);
  PostMessageW(hwnd, kTabTitle, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !windows.Messages(hwnd, {WM_PAINT}).empty(); }));
  // Posted messages first, the paint after; hidden windows are not painted.
  EXPECT_EQ(windows.Messages(hwnd, {kTabTitle, WM_PAINT, WM_ERASEBKGND}),
            (std::vector<UINT>{kTabTitle, WM_PAINT, WM_ERASEBKGND}));
  EXPECT_TRUE(windows.Messages(hidden, {WM_PAINT}).empty());
  RECT update;
  // FALSE means that no invalid area is left after the paint.
  EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
  cairo_surface_t* surface = WindowBackingSurface(hwnd);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(surface), 40);
  const auto* pixel = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
  // A cairo ARGB32 pixel is one 32-bit value with alpha in the top byte, then red, green and blue,
  // so opaque red reads 0xFFFF0000.
  EXPECT_EQ(pixel[0], 0xFFFF0000U);
}

TEST(Painting, LayeredWindowsTakeTheImageSizeAndRefuseWithoutTheStyle) {
  TestWindows windows;
  const HWND plain = windows.Create(kFrameless);
  const HWND layered = windows.Create(kFrameless, nullptr, RECT{0, 0, 5, 5}, WS_EX_LAYERED);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 20);
  const POINT at{-5, -3};
  EXPECT_FALSE(UpdateLayeredWindowSurface(plain, &at, image, 255));
  EXPECT_TRUE(UpdateLayeredWindowSurface(layered, &at, image, 255));
  RECT rect;
  GetWindowRect(layered, &rect);
  // The position comes from the point and the size from the 30 by 20 image, not from the 5 by 5
  // window: -5 + 30 = 25 and -3 + 20 = 17.
  const RECT expected{-5, -3, 25, 17};
  EXPECT_TRUE(EqualRect(&rect, &expected));
  // Released before the backing surface is read, so the window must not depend on the caller's
  // reference.
  cairo_surface_destroy(image);
  EXPECT_EQ(cairo_image_surface_get_height(WindowBackingSurface(layered)), 20);
}

}  // namespace
}  // namespace kelvo::win::testing
