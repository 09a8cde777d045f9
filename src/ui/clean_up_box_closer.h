// The clean-up confirmation ("清理完成", caption "一键清理") closes itself after about a second. A
// thread of its own waits that second, so that the window that shows the box goes on answering
// while it waits and is never held up by it afterwards: once the box has closed (the user was
// quicker), its closer is told to stop and ends at once, and nobody waits for it.
//
// Start and Cancel: the thread that owns the object (a window thread). The closers themselves only
// enumerate top-level windows and post WM_CLOSE.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>

namespace kelvo::ui {

class CleanUpBoxCloser {
 public:
  static constexpr char16_t kBoxTitle[] = u"一键清理";
  static constexpr std::chrono::milliseconds kBoxLifetime{1000};

  CleanUpBoxCloser() = default;
  CleanUpBoxCloser(const CleanUpBoxCloser&) = delete;
  CleanUpBoxCloser& operator=(const CleanUpBoxCloser&) = delete;
  // Stops the closers still waiting; they end at once, so this does not wait for their second.
  ~CleanUpBoxCloser();

  // Starts a closer for the box about to be shown: after kBoxLifetime it posts WM_CLOSE to the
  // first top-level window titled kBoxTitle (ignoring case). Answers its ticket for Cancel.
  std::uint64_t Start();
  // The box of this ticket has closed: its closer ends without closing anything.
  void Cancel(std::uint64_t ticket);

  // Posts WM_CLOSE to the first top-level window titled kBoxTitle; false when there is none.
  static bool CloseBox();

 private:
  struct Closer {
    std::uint64_t ticket;
    std::weak_ptr<const bool> running;  // expires when the thread's work is done
    std::jthread thread;
  };
  // Forgets the closers whose threads are done (their join no longer waits).
  void ForgetFinished();

  std::list<Closer> closers_;
  std::uint64_t next_ticket_ = 1;
};

}  // namespace kelvo::ui
