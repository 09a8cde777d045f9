// Posting and sending messages, and what the current message was.

#include <unistd.h>

#include "platform/win/windows/internal/screen_info.h"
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
  // The position last seen, not a round trip to the display server for every post (posts come
  // from any thread, the display's connection serves one).
  msg.pt = kelvo::win::LastPointer();
  return msg;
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
