/*
 * Gives each thread a message queue on top of a GLib main context. Any thread may add posted
 * messages, sent messages or a quit request under the queue's mutex and then wake the context. The
 * owning thread waits or pumps, runs sent messages through their window procedures, and takes the
 * rest in the order posted, quit, paint, timer. A GLib source on the same context serves the queue
 * while a foreign loop runs. A registry of weak pointers lets threads find each other's queues,
 * while a thread-local holder owns each one. Mouse hooks and the dropped-message handler are
 * shared by the whole process.
 */
#include "platform/win/windows/internal/thread_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/win/windows/dropped_messages.h"
#include "platform/win/windows/internal/window_model.h"

// This is the kernel's thread id, which on the main thread equals getpid(). The ThreadQueue
// constructor relies on that to recognise the main thread.
DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

namespace kelvo::win {
namespace {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Holds weak pointers, so being listed does not keep a queue alive after its thread has ended.
std::map<DWORD, std::weak_ptr<ThreadQueue>>& Registry() {
  static std::map<DWORD, std::weak_ptr<ThreadQueue>> registry;
  return registry;
}

// Keeps the calling thread's queue alive until the thread ends, then takes the thread's windows
// out of the model (nobody can handle their messages any more) and fails its pending sends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue)
      return;
    {
      std::lock_guard lock(RegistryMutex());
      // Unlisted first, so ForThread stops handing out this queue before its windows are removed.
      Registry().erase(queue->thread_id());
    }
    // The thread on the default context leaves its windows in the model when it ends.
    if (!queue->uses_default_context()) {
      auto& model = WindowModel::Get();
      std::lock_guard lock(model.mutex());
      for (HWND hwnd : model.AllWindows()) {
        const WindowData* window = model.Find(hwnd);
        if (window != nullptr && window->thread_id == queue->thread_id())
          model.Remove(hwnd);
      }
    }
  }
};

// GLib source that serves the queue while a GLib loop other than ours runs on the thread (a
// nested loop of GTK or of the engine): sent messages always, posted messages in such loops.
struct QueueSource {
  // Has to stay the first member: GLib passes a GSource pointer, and the callbacks cast it to
  // QueueSource.
  GSource base;
  ThreadQueue* queue;
  bool foreign;  // decided in prepare/check, where the loop depth is the iterating code's
};

gboolean SourceReady(GSource* source) {
  auto* self = reinterpret_cast<QueueSource*>(source);
  self->foreign = self->queue->InForeignLoop();
  // In our own wait a posted message does not make the source ready, because the code that waits
  // takes it afterwards.
  return self->queue->HasSent() || (self->foreign && self->queue->HasPosted()) ? TRUE : FALSE;
}

// The timeout of -1 sets no deadline. New work interrupts the poll through Wake() instead.
gboolean SourcePrepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return SourceReady(source);
}

gboolean SourceCheck(GSource* source) {
  return SourceReady(source);
}

// Runs all sent messages, then in a foreign loop at most one further message, so that the loop's
// other sources get their turn between messages.
gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* self = reinterpret_cast<QueueSource*>(source);
  ThreadQueue* queue = self->queue;
  queue->HandleSent();
  if (!self->foreign)
    return G_SOURCE_CONTINUE;
  MSG msg;
  if (!queue->Take(&msg, nullptr, 0, 0, true))
    return G_SOURCE_CONTINUE;
  if (msg.message == WM_QUIT) {
    // Take has just cleared the quit flag, so it is set again. HasPosted does not look at that
    // flag, so this alone does not make the source ready once more.
    queue->PostQuit(static_cast<int>(msg.wParam));  // left for the outer message loop
    return G_SOURCE_CONTINUE;
  }
  const bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
  // A hook that returns non-zero swallows the mouse message, which then never reaches its window.
  if (!(mouse && RunMouseHooks(queue->thread_id(), msg)))
    DispatchMessageW(&msg);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_source_funcs = {SourcePrepare, SourceCheck, SourceDispatch,
                               nullptr,       nullptr,     nullptr};

// Atomic because it can be replaced while other threads report. ReportDropped loads it once, so
// one batch goes to one handler.
std::atomic<DroppedMessageHandler> g_dropped_handler{nullptr};

void ReportDropped(const std::vector<MSG>& dropped) {
  const DroppedMessageHandler handler = g_dropped_handler.load();
  if (handler == nullptr)
    return;
  for (const MSG& msg : dropped)
    handler(msg);
}

}  // namespace

DWORD TickCount() {
  return static_cast<DWORD>(g_get_monotonic_time() / 1000);
}

// Creates the queue on the thread's first call. Until then ForThread finds nothing for this
// thread.
ThreadQueue& ThreadQueue::Current() {
  thread_local QueueHolder holder;
  if (!holder.queue) {
    holder.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    std::lock_guard lock(RegistryMutex());
    Registry()[holder.queue->thread_id()] = holder.queue;
  }
  return *holder.queue;
}

// Returns null for a thread without a queue. The shared pointer keeps the queue alive while the
// caller uses it.
std::shared_ptr<ThreadQueue> ThreadQueue::ForThread(DWORD thread_id) {
  std::lock_guard lock(RegistryMutex());
  const auto it = Registry().find(thread_id);
  return it == Registry().end() ? nullptr : it->second.lock();
}

ThreadQueue::ThreadQueue(DWORD thread_id) : thread_id_(thread_id) {
  // The process's main thread runs the default context (GTK lives there); every other thread
  // waits on a context of its own.
  GMainContext* default_context = g_main_context_default();
  // Acquiring fails if another thread already owns the default context; the main thread then gets
  // a context of its own as well.
  if (thread_id == static_cast<DWORD>(getpid()) && g_main_context_acquire(default_context)) {
    // Takes a reference even on the default context, so the destructor can release and unref
    // either kind alike.
    context_ = g_main_context_ref(default_context);
    default_context_ = true;
  } else {
    context_ = g_main_context_new();
    g_main_context_acquire(context_);
  }
  source_ = g_source_new(&g_source_funcs, sizeof(QueueSource));
  // A raw pointer without ownership; the destructor destroys the source before the queue's memory
  // goes.
  reinterpret_cast<QueueSource*>(source_)->queue = this;
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_attach(source_, context_);
}

ThreadQueue::~ThreadQueue() {
  std::deque<std::shared_ptr<SentMessage>> pending;
  std::vector<MSG> dropped;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock that QueueSent checks. A sent message is thus either in the list
    // swapped out here or refused, and no sender is left waiting for an answer.
    closed_ = true;
    pending.swap(sent_);
    for (const MSG& msg : posted_) {
      // Messages posted to the thread rather than to a window are discarded without a report.
      if (msg.hwnd != nullptr)
        dropped.push_back(msg);
    }
    posted_.clear();
  }
  for (auto& sent : pending)
    Complete(*sent, 0);
  ReportDropped(dropped);
  g_source_destroy(source_);
  g_source_unref(source_);
  g_main_context_release(context_);
  g_main_context_unref(context_);
}

void ThreadQueue::Post(const MSG& msg) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    // Read before the push and under the lock. Three posts to an empty queue see true, false,
    // false, so without filtered waits only the first one wakes the owner.
    was_empty = posted_.empty();
    posted_.push_back(msg);
  }
  // An unfiltered owner drains the queue before it waits again, so only the first message of a
  // run needs to wake it; the others would only cost a system call each. A filtered owner leaves
  // messages queued and must see every post.
  if (was_empty || filtered_waits_.load() > 0)
    Wake();
}

// Quit is a flag rather than a queued message, so posted messages go first. A second call before
// it is taken just replaces the exit code.
void ThreadQueue::PostQuit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    quit_code_ = exit_code;
  }
  Wake();
}

// Returns false once the queue is closed. Nobody will complete the message then, so the sender
// must not wait for it.
bool ThreadQueue::QueueSent(const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard lock(mutex_);
    if (closed_)
      return false;
    sent_.push_back(sent);
  }
  Wake();
  return true;
}

// May be called from any thread. If the owner is not blocked yet, GLib makes its next iteration
// return without blocking, so a wake between checking the queue and waiting is not lost.
void ThreadQueue::Wake() {
  g_main_context_wakeup(context_);
}

namespace {
// One mutex for all sent messages, separate from the queue mutexes, because the sender and the
// receiver share the result.
std::mutex& SendMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

// Stores the result and the done mark under one lock, so a sender that sees IsDone return true
// finds the result in place. It wakes the sender only after the lock is released.
void ThreadQueue::Complete(SentMessage& sent, LRESULT result) {
  ThreadQueue* sender = nullptr;
  {
    std::lock_guard lock(SendMutex());
    sent.result = result;
    sent.done = true;
    sender = sent.sender;
  }
  if (sender != nullptr)
    sender->Wake();
}

bool ThreadQueue::IsDone(const SentMessage& sent) {
  std::lock_guard lock(SendMutex());
  return sent.done;
}

// Runs one iteration without blocking. It is bracketed like a real wait so that the source does
// not take it for a foreign loop.
void ThreadQueue::Pump() {
  EnterWait();
  g_main_context_iteration(context_, FALSE);
  LeaveWait();
}

bool ThreadQueue::HandleSent() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      // Locked only while one message is removed. The window procedure runs without the lock and
      // may itself post or send to this queue.
      std::lock_guard lock(mutex_);
      if (sent_.empty())
        break;
      sent = sent_.front();
      sent_.pop_front();
    }
    any = true;
    ++in_send_;
    // A window that has gone answers 0, so its sender is still released.
    const LRESULT result =
        IsWindow(sent->hwnd) ? CallProcedure(sent->hwnd, sent->message, sent->wparam, sent->lparam)
                             : 0;
    --in_send_;
    Complete(*sent, result);
  }
  return any;
}

// A range of 0 to 0 accepts every message. Messages without a window fail as soon as a filter
// window is given.
bool ThreadQueue::MatchesFilter(const MSG& msg, HWND filter, UINT min, UINT max) const {
  if (filter != nullptr && msg.hwnd != filter) {
    // A filter window also takes messages of its children.
    if (msg.hwnd == nullptr || !IsChild(filter, msg.hwnd))
      return false;
  }
  if (min == 0 && max == 0)
    return true;
  return msg.message >= min && msg.message <= max;
}

bool ThreadQueue::HasSent() {
  std::lock_guard lock(mutex_);
  return !sent_.empty();
}

bool ThreadQueue::HasPosted() {
  std::lock_guard lock(mutex_);
  return !posted_.empty();
}

bool ThreadQueue::Take(MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
  std::vector<MSG> dropped;
  const bool taken = TakePosted(msg, filter, min, max, remove, &dropped);
  // Reported after TakePosted has released the mutex, so the handler may post messages itself.
  ReportDropped(dropped);
  if (taken)
    return true;
  if (TakePaint(msg, filter, min, max))
    return true;
  return TakeTimer(msg, filter, min, max, remove);
}

bool ThreadQueue::TakePosted(MSG* msg,
                             HWND filter,
                             UINT min,
                             UINT max,
                             bool remove,
                             std::vector<MSG>* dropped) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = posted_.begin(); it != posted_.end();) {
      // IsWindow takes the model's mutex while this queue's mutex is held. Code that holds the
      // model's mutex must therefore not lock a queue, or two threads could deadlock.
      if (it->hwnd != nullptr && !IsWindow(it->hwnd)) {
        // The window is gone: the message is lost, as on Windows.
        dropped->push_back(*it);
        it = posted_.erase(it);
        continue;
      }
      if (!MatchesFilter(*it, filter, min, max)) {
        ++it;
        continue;
      }
      *msg = *it;
      // Peeking leaves the message queued and the last time and position unchanged. Messages for
      // dead windows are erased either way.
      if (remove) {
        posted_.erase(it);
        last_time_ = msg->time;
        last_pos_ = msg->pt;
      }
      return true;
    }
    // Reached only when no posted message matches. The window filter does not hold back a quit,
    // but a message range without WM_QUIT does.
    if (quit_ && (min == 0 && max == 0 ? true : (WM_QUIT >= min && WM_QUIT <= max))) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(quit_code_);
      msg->time = TickCount();
      if (remove)
        quit_ = false;
      return true;
    }
  }
  return false;
}

// Paint messages are not stored but made up from a window's invalid mark. Nothing here clears that
// mark, so the same window is reported again until it is validated.
bool ThreadQueue::TakePaint(MSG* msg, HWND filter, UINT min, UINT max) {
  if (!(min == 0 && max == 0) && !(WM_PAINT >= min && WM_PAINT <= max))
    return false;
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  for (HWND hwnd : model.AllWindows()) {
    WindowData* window = model.Find(hwnd);
    if (window == nullptr || window->thread_id != thread_id_ || !window->invalid ||
        window->mirrored || window->destroying || !model.IsVisibleChain(*window)) {
      continue;
    }
    if (filter != nullptr && hwnd != filter && !IsChild(filter, hwnd))
      continue;
    *msg = MSG{};
    msg->hwnd = hwnd;
    msg->message = WM_PAINT;
    msg->time = TickCount();
    return true;
  }
  return false;
}

// Needs an exact window match, unlike posted messages, which also match children of the filter
// window. The timer list is read without the mutex, so this belongs on the owning thread.
bool ThreadQueue::TakeTimer(MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
  if (!(min == 0 && max == 0) && !(WM_TIMER >= min && WM_TIMER <= max))
    return false;
  const auto now = std::chrono::steady_clock::now();
  for (auto& timer : timers_) {
    if (timer.due > now)
      continue;
    if (filter != nullptr && timer.hwnd != filter)
      continue;
    *msg = MSG{};
    msg->hwnd = timer.hwnd;
    msg->message = WM_TIMER;
    msg->wParam = timer.id;
    msg->lParam = reinterpret_cast<LPARAM>(timer.proc);
    msg->time = TickCount();
    // Counts from now, not from the missed due time, so late ticks merge: a 100 ms timer due at
    // 100 and taken at 350 gives one message and is next due at 450.
    if (remove)
      timer.due = now + timer.interval;
    return true;
  }
  return false;
}

// Uses the same filter rules as TakeTimer, so Wait is not cut short by a timer the caller could
// not take. Without a match Wait has no time limit.
std::optional<std::chrono::steady_clock::time_point> ThreadQueue::NextTimerDue(HWND filter,
                                                                               UINT min,
                                                                               UINT max) {
  std::optional<std::chrono::steady_clock::time_point> next;
  if (!(min == 0 && max == 0) && !(WM_TIMER >= min && WM_TIMER <= max))
    return next;
  for (const auto& timer : timers_) {
    // As TakeTimer: a timer of another window is not what this wait can take.
    if (filter != nullptr && timer.hwnd != filter)
      continue;
    if (!next || timer.due < *next)
      next = timer.due;
  }
  return next;
}

void ThreadQueue::Wait(HWND filter, UINT min, UINT max) {
  GSource* timeout = nullptr;
  if (const auto due = NextTimerDue(filter, min, max)) {
    // The cast rounds down, so with 0.6 ms left this counts as due, and the caller has to look at
    // the queue again.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *due - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return;
    // The callback does nothing; the source exists only to end the blocking iteration when the
    // timer falls due.
    timeout = g_timeout_source_new(static_cast<guint>(left.count()));
    g_source_set_callback(
        timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, context_);
  }
  EnterWait();
  // Can also return because of a wake or some other GLib source, so a return does not mean that a
  // message is there.
  g_main_context_iteration(context_, TRUE);
  LeaveWait();
  if (timeout != nullptr) {
    // The iteration may have ended before the timeout fired, and a source left attached would
    // disturb a later wait.
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
}

// Depths form a stack because a handler may start another wait inside this one. Each EnterWait
// needs its LeaveWait.
void ThreadQueue::EnterWait() {
  wait_depths_.push_back(g_main_depth());
}
void ThreadQueue::LeaveWait() {
  if (!wait_depths_.empty())
    wait_depths_.pop_back();
}
bool ThreadQueue::InForeignLoop() const {
  // Our own wait iterates at the recorded depth; a deeper iteration is a loop somebody else
  // runs from inside a handler, and it would otherwise starve the posted messages.
  if (wait_depths_.empty())
    return true;
  // For example, a wait started at depth 0 runs handlers at depth 1. A GTK loop inside such a
  // handler polls at 1, which is more than 0 and so foreign; a nested wait of ours records 1 first
  // and is not.
  return g_main_depth() > wait_depths_.back();
}

UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  // Intervals below 10 ms are raised to 10, so a timer of 0 ms cannot keep the thread busy.
  const auto interval = std::chrono::milliseconds(std::max<UINT>(elapse_ms, 10));
  // Without a window the caller's id is ignored and a new one is given, so such a call adds a
  // timer instead of changing an old one.
  if (hwnd == nullptr)
    id = next_timer_id_++;
  for (auto& timer : timers_) {
    // The same window and id restart the existing timer with the new interval and procedure.
    if (timer.hwnd == hwnd && timer.id == id) {
      timer.interval = interval;
      timer.due = std::chrono::steady_clock::now() + interval;
      timer.proc = proc;
      // Zero would read as failure, so id 0 is reported as 1, while the entry itself keeps id 0.
      return id == 0 ? 1 : id;
    }
  }
  timers_.push_back(
      TimerEntry{hwnd, id, interval, std::chrono::steady_clock::now() + interval, proc});
  return id == 0 ? 1 : id;
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
  return std::erase_if(timers_, [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; }) >
         0;
}

// Tells whether a timer with exactly this procedure is still registered. A null procedure never
// matches.
bool ThreadQueue::IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const TimerEntry& t) {
    return t.hwnd == hwnd && t.id == id && t.proc == proc && proc != nullptr;
  });
}

void ThreadQueue::DropWindow(HWND hwnd) {
  std::erase_if(timers_, [&](const TimerEntry& t) { return t.hwnd == hwnd; });
}

namespace {
struct HookEntry {
  HHOOK handle;
  HOOKPROC proc;
  DWORD thread;
};
std::mutex g_hook_mutex;
std::deque<HookEntry> g_hooks;  // the newest first
std::uintptr_t g_next_hook = 0x30000;
}  // namespace

HHOOK AddMouseHook(DWORD thread_id, HOOKPROC proc) {
  std::lock_guard lock(g_hook_mutex);
  const HHOOK handle = reinterpret_cast<HHOOK>(g_next_hook);
  g_next_hook += 4;
  g_hooks.push_front(HookEntry{handle, proc, thread_id});
  return handle;
}

bool RemoveMouseHook(HHOOK hook) {
  std::lock_guard lock(g_hook_mutex);
  return std::erase_if(g_hooks, [&](const HookEntry& h) { return h.handle == hook; }) > 0;
}

// Calls only the thread's newest hook; older ones run if that hook passes the event on through
// CallNextMouseHook.
bool RunMouseHooks(DWORD thread_id, const MSG& msg) {
  HOOKPROC first = nullptr;
  {
    std::lock_guard lock(g_hook_mutex);
    for (const auto& hook : g_hooks) {
      if (hook.thread == thread_id) {
        // The procedure is copied and called after unlocking, since CallNextMouseHook locks the
        // same mutex from inside the hook.
        first = hook.proc;
        break;
      }
    }
  }
  if (first == nullptr)
    return false;
  MOUSEHOOKSTRUCT info;
  info.pt = msg.pt;
  info.hwnd = msg.hwnd;
  info.wHitTestCode = static_cast<UINT>(HTCLIENT);
  return first(HC_ACTION, msg.message, reinterpret_cast<LPARAM>(&info)) != 0;
}

LRESULT CallNextMouseHook(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
  HOOKPROC next = nullptr;
  {
    std::lock_guard lock(g_hook_mutex);
    const auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                                 [&](const HookEntry& h) { return h.handle == hook; });
    if (it == g_hooks.end())
      return 0;
    // Walks towards older hooks and skips those of other threads. With threads 1, 2, 1 from the
    // front, the first hook's successor is the third. A hook that has been removed meanwhile gets
    // 0.
    for (auto n = it + 1; n != g_hooks.end(); ++n) {
      if (n->thread == it->thread) {
        next = n->proc;
        break;
      }
    }
  }
  return next != nullptr ? next(code, wparam, lparam) : 0;
}

}  // namespace kelvo::win

// A null handler turns reporting off.
void SetDroppedMessageHandler(DroppedMessageHandler handler) {
  kelvo::win::g_dropped_handler = handler;
}
