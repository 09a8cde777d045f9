// The one-key clean-up's confirmation box over headless windows, in the main window and in a game
// window: it closes itself after about a second, and a user who closes it sooner gets the window
// back at once, also for a second clean-up right after the first.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/win/text/ascii_case.h"
#include "src/ui/clean_up_box_closer.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

HWND FindBox() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        WCHAR title[32] = {};
        const int length = GetWindowTextW(hwnd, title, 32);
        if (length > 0 && kelvo::win::EqualsIgnoringAsciiCase(std::u16string_view(title, length),
                                                              ui::CleanUpBoxCloser::kBoxTitle)) {
          *reinterpret_cast<HWND*>(param) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Plays the user on a thread of its own: waits for the box, reads it for `reading` and closes it;
// with no reading time it leaves the box alone.
class User {
 public:
  explicit User(std::optional<milliseconds> reading)
      : thread_([this, reading](std::stop_token stop) {
          const auto give_up = Clock::now() + std::chrono::seconds(5);
          HWND box = nullptr;
          while (!stop.stop_requested() && Clock::now() < give_up && (box = FindBox()) == nullptr) {
            std::this_thread::sleep_for(milliseconds(1));
          }
          if (box == nullptr)
            return;
          appeared_ = Clock::now();
          if (!reading)
            return;
          std::this_thread::sleep_for(*reading);
          closed_ = Clock::now();
          PostMessageW(box, WM_CLOSE, 0, 0);
        }) {}
  void Join() { thread_.join(); }
  Clock::time_point appeared() const { return appeared_; }
  Clock::time_point closed() const { return closed_; }

 private:
  Clock::time_point appeared_{};
  Clock::time_point closed_{};
  std::jthread thread_;
};

struct BoxCase {
  const char* name;
  bool game_window;
  std::optional<milliseconds> reading;  // the user closes the box after this; never without
};

class CleanUpBoxTest : public GameWindowTest {};

TEST_F(CleanUpBoxTest, TheBoxNeverHoldsUpItsWindow) {
  const BoxCase cases[] = {
      {"main window, closed by the user", false, milliseconds(100)},
      {"game window, closed by the user", true, milliseconds(100)},
      {"main window, left alone", false, std::nullopt},
      {"game window, left alone", true, std::nullopt},
  };
  // Bounds, not measurements: the box shows at once, and its window is back at once once it has
  // closed; waiting for the closer's second instead takes about 900 ms.
  constexpr milliseconds kAtOnce(100);
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMainWnd main;
    main.without_lobby = true;
    main.show_real_box = true;
    ASSERT_NE(main.Create(), nullptr);
    TestGameWnd* game = nullptr;
    if (c.game_window) {
      game = &Open(-1);
      game->show_real_box = true;
    }
    const std::function<void()> clean_up = [&] {
      if (game != nullptr)
        game->OneKeyClean();
      else
        main.OnOneKeyClean();
    };
    // Twice in a row: the second clean-up does not wait for the first one's closer.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      User user(c.reading);
      const auto started = Clock::now();
      clean_up();
      const auto returned = Clock::now();
      user.Join();
      ASSERT_NE(user.appeared(), Clock::time_point{}) << "no box";
      EXPECT_LT(user.appeared() - started, kAtOnce);
      if (c.reading) {
        EXPECT_LT(returned - user.closed(), kAtOnce);
      } else {
        EXPECT_GE(returned - started, milliseconds(900));
        EXPECT_LT(returned - started, std::chrono::seconds(5));
      }
      EXPECT_EQ(FindBox(), nullptr);
    }
    if (game != nullptr) {
      DestroyWindow(game->GetHWND());
      Pump();
    }
    DestroyWindow(main.GetHWND());
    Pump();
  }
}

// A closer whose box the user closed stops: it closes no other box later.
TEST_F(CleanUpBoxTest, ACancelledCloserClosesNothing) {
  ui::CleanUpBoxCloser closer;
  const std::uint64_t ticket = closer.Start();
  closer.Cancel(ticket);
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KelvoCleanUpBoxTest";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  const HWND other =
      CreateWindowExW(0, u"KelvoCleanUpBoxTest", ui::CleanUpBoxCloser::kBoxTitle,
                      WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  std::this_thread::sleep_for(ui::CleanUpBoxCloser::kBoxLifetime + milliseconds(200));
  Pump();
  EXPECT_TRUE(IsWindow(other));
  DestroyWindow(other);
}

}  // namespace
}  // namespace kelvo::ui_test
