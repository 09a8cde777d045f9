// The message queue of one thread: posted messages in posting order, messages sent to the
// thread's windows from other threads, the quit flag, timers and thread mouse hooks.
//
// Waiting runs the thread's GLib main context, so GTK (on the display thread) keeps running
// while a message loop waits; PostMessage from any thread wakes it. The thread that owns the
// default GLib context uses it; other threads get a context of their own.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

// A message sent from another thread, waiting for the owner thread to handle it.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
  bool done = false;
  class ThreadQueue* sender = nullptr;  // woken when done; null for a thread without a queue
};

struct TimerEntry {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  std::chrono::milliseconds interval{0};
  std::chrono::steady_clock::time_point due;
  TIMERPROC proc = nullptr;
};

// Thread mouse hooks, process-wide: each runs on the thread it was installed for.
HHOOK AddMouseHook(DWORD thread_id, HOOKPROC proc);
bool RemoveMouseHook(HHOOK hook);
// Runs the thread's mouse hooks for a mouse message; true when one swallowed it.
bool RunMouseHooks(DWORD thread_id, const MSG& msg);
LRESULT CallNextMouseHook(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);

class ThreadQueue {
 public:
  // The calling thread's queue, created on first use.
  static ThreadQueue& Current();
  // The queue of a thread that has one (kept alive by the returned pointer), or null.
  static std::shared_ptr<ThreadQueue> ForThread(DWORD thread_id);

  explicit ThreadQueue(DWORD thread_id);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  DWORD thread_id() const { return thread_id_; }
  bool uses_default_context() const { return default_context_; }

  // Any thread.
  void Post(const MSG& msg);
  void PostQuit(int exit_code);
  // Queues a sent message; false when the thread is gone.
  bool QueueSent(const std::shared_ptr<SentMessage>& sent);
  void Wake();
  // Marks a sent message as handled and wakes its sender.
  static void Complete(SentMessage& sent, LRESULT result);
  static bool IsDone(const SentMessage& sent);

  // Owning thread only.
  // Handles every message sent from other threads; true when there was one.
  bool HandleSent();
  // Takes the next message for GetMessage/PeekMessage in Windows' order: posted messages, then
  // WM_QUIT, then WM_PAINT of an invalid window, then due timers. Messages of destroyed windows
  // are dropped. With remove false the message stays queued.
  bool Take(MSG* msg, HWND filter, UINT min, UINT max, bool remove);
  // Blocks until something may have arrived (runs the GLib context). A filtered wait (the filter
  // of GetMessage) ends for due timers it would take, not for timers of other windows.
  void Wait(HWND filter = nullptr, UINT min = 0, UINT max = 0);
  // While a filtered GetMessage runs, every post wakes the thread: the queue may hold messages
  // that the filter leaves, so an empty queue no longer marks the first post the owner must see.
  void BeginFilteredWait() { ++filtered_waits_; }
  void EndFilteredWait() { --filtered_waits_; }
  bool HasPosted();
  bool HasSent();
  // A nested, foreign GLib loop on this thread may dispatch posted messages itself.
  void EnterWait();
  void LeaveWait();
  bool InForeignLoop() const;

  UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  void DropWindow(HWND hwnd);  // timers of a destroyed window
  // True when proc is the callback of a live timer of this thread (a WM_TIMER posted by anyone
  // else never makes the loop call an address it carries).
  bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) const;

  // One non-blocking turn of the thread's GLib context (pending display events).
  void Pump();

  DWORD last_message_time() const { return last_time_; }
  POINT last_message_pos() const { return last_pos_; }
  bool in_send() const { return in_send_ > 0; }

 private:
  bool MatchesFilter(const MSG& msg, HWND filter, UINT min, UINT max) const;
  bool TakePosted(MSG* msg,
                  HWND filter,
                  UINT min,
                  UINT max,
                  bool remove,
                  std::vector<MSG>* dropped);
  bool TakePaint(MSG* msg, HWND filter, UINT min, UINT max);
  bool TakeTimer(MSG* msg, HWND filter, UINT min, UINT max, bool remove);
  std::optional<std::chrono::steady_clock::time_point> NextTimerDue(HWND filter,
                                                                    UINT min,
                                                                    UINT max);

  const DWORD thread_id_;
  GMainContext* context_ = nullptr;
  bool default_context_ = false;
  GSource* source_ = nullptr;

  std::mutex mutex_;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  bool quit_ = false;
  int quit_code_ = 0;
  bool closed_ = false;
  std::atomic<int> filtered_waits_{0};

  // Owning thread only.
  std::vector<TimerEntry> timers_;
  UINT_PTR next_timer_id_ = 0x7000;
  std::vector<int> wait_depths_;
  int in_send_ = 0;
  DWORD last_time_ = 0;
  POINT last_pos_;
};

DWORD TickCount();

}  // namespace kelvo::win
