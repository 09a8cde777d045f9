// Posting, sending, retrieving and dispatching messages; timers; mouse hooks.

#include <unistd.h>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::SentMessage;
using kelvo::win::ThreadQueue;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

DWORD OwnerThread(HWND hwnd) {
  std::lock_guard lock(WindowModel::Get().mutex());
  const WindowData* window = WindowModel::Get().Find(hwnd);
  return window != nullptr ? window->thread_id : 0;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wparam;
  msg.lParam = lparam;
  msg.time = kelvo::win::TickCount();
  GetCursorPos(&msg.pt);
  return msg;
}

bool IsMouseMessage(UINT message) {
  return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// Retrieves one message; hooks that swallow mouse messages make it try again.
bool Retrieve(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove) {
  ThreadQueue& queue = ThreadQueue::Current();
  for (;;) {
    queue.HandleSent();
    if (!queue.Take(msg, hwnd, min, max, remove))
      return false;
    if (remove && IsMouseMessage(msg->message) &&
        kelvo::win::RunMouseHooks(queue.thread_id(), *msg)) {
      continue;
    }
    return true;
  }
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == nullptr) {
    ThreadQueue::Current().Post(MakeMessage(nullptr, message, wparam, lparam));
    return TRUE;
  }
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> all;
    {
      std::lock_guard lock(WindowModel::Get().mutex());
      all = WindowModel::Get().toplevels();
    }
    for (HWND target : all)
      PostMessageW(target, message, wparam, lparam);
    return TRUE;
  }
  const DWORD thread = OwnerThread(hwnd);
  if (thread == 0)
    return FALSE;
  auto queue = ThreadQueue::ForThread(thread);
  if (!queue)
    return FALSE;
  queue->Post(MakeMessage(hwnd, message, wparam, lparam));
  return TRUE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  auto queue = ThreadQueue::ForThread(thread_id);
  if (!queue)
    return FALSE;
  queue->Post(MakeMessage(nullptr, message, wparam, lparam));
  return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const DWORD thread = OwnerThread(hwnd);
  if (thread == 0)
    return 0;
  if (thread == GetCurrentThreadId()) {
    return kelvo::win::CallProcedure(hwnd, message, wparam, lparam);
  }
  auto target = ThreadQueue::ForThread(thread);
  if (!target)
    return 0;
  ThreadQueue& self = ThreadQueue::Current();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  sent->sender = &self;
  if (!target->QueueSent(sent))
    return 0;
  // While waiting, serve messages other threads send to this one, so that two threads sending
  // to each other do not deadlock.
  for (;;) {
    self.HandleSent();
    if (ThreadQueue::IsDone(*sent))
      break;
    self.Wait();
  }
  return sent->result;
}

void PostQuitMessage(int exit_code) {
  ThreadQueue::Current().PostQuit(exit_code);
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (msg == nullptr)
    return -1;
  if (hwnd != nullptr && !IsWindow(hwnd))
    return -1;
  ThreadQueue& queue = ThreadQueue::Current();
  while (!Retrieve(msg, hwnd, filter_min, filter_max, true))
    queue.Wait();
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr)
    return FALSE;
  ThreadQueue& queue = ThreadQueue::Current();
  // Let pending display events turn into messages first.
  queue.Pump();
  return Retrieve(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  ThreadQueue& queue = ThreadQueue::Current();
  MSG msg;
  while (!queue.HandleSent() && !queue.Take(&msg, nullptr, 0, 0, false))
    queue.Wait();
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr)
    return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (ThreadQueue::Current().IsTimerProc(msg->hwnd, msg->wParam, proc)) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    }
    return 0;
  }
  if (msg->hwnd == nullptr || OwnerThread(msg->hwnd) != GetCurrentThreadId())
    return 0;
  return kelvo::win::CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() {
  return ThreadQueue::Current().last_message_time();
}

DWORD GetMessagePos() {
  const POINT pt = ThreadQueue::Current().last_message_pos();
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

BOOL InSendMessage() {
  return ThreadQueue::Current().in_send() ? TRUE : FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  if (hwnd != nullptr && OwnerThread(hwnd) != GetCurrentThreadId())
    return 0;
  return ThreadQueue::Current().SetTimer(hwnd, id, elapse_ms, proc);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  return ThreadQueue::Current().KillTimer(hwnd, id) ? TRUE : FALSE;
}

HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
  // Only thread mouse hooks exist: the hook runs on the thread it is installed for, when that
  // thread retrieves a mouse message of one of its windows (0 = the calling thread).
  if (id != WH_MOUSE || proc == nullptr)
    return nullptr;
  return kelvo::win::AddMouseHook(thread_id != 0 ? thread_id : GetCurrentThreadId(), proc);
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
  return kelvo::win::CallNextMouseHook(hook, code, wparam, lparam);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  return kelvo::win::RemoveMouseHook(hook) ? TRUE : FALSE;
}
