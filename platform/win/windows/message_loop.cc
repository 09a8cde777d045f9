// The message loop: retrieving, translating and dispatching messages, and quitting.

#include <unistd.h>

#include "platform/win/windows/internal/screen_info.h"
#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::SentMessage;
using kelvo::win::ThreadQueue;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

// Takes messages from the calling thread's queue, turns key presses into characters and calls
// window procedures. GetMessageW and PeekMessageW share Retrieve, and GetMessageW alternates it
// with waiting until a message arrives. A loop then passes the message to TranslateMessage, which
// may post a character message, and to DispatchMessageW. The window model is locked just to look
// up a window's thread (0 when there is no such window), not during dispatch.
DWORD OwnerThread(HWND hwnd) {
  std::lock_guard lock(WindowModel::Get().mutex());
  const WindowData* window = WindowModel::Get().Find(hwnd);
  return window != nullptr ? window->thread_id : 0;
}

bool IsMouseMessage(UINT message) {
  return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// Retrieves one message; hooks that swallow mouse messages make it try again.
bool Retrieve(MSG* msg, HWND hwnd, UINT min, UINT max, bool remove) {
  ThreadQueue& queue = ThreadQueue::Current();
  for (;;) {
    // Served in each round, because a thread inside SendMessageW stays blocked until this one
    // handles its message, whatever the filter here.
    queue.HandleSent();
    if (!queue.Take(msg, hwnd, min, max, remove))
      return false;
    // Hooks run only on removal, so peeking at a message does not show it to them early. A
    // swallowed message has already left the queue, and the loop goes on to the next.
    if (remove && IsMouseMessage(msg->message) &&
        kelvo::win::RunMouseHooks(queue.thread_id(), *msg)) {
      continue;
    }
    return true;
  }
}

}  // namespace

void PostQuitMessage(int exit_code) {
  ThreadQueue::Current().PostQuit(exit_code);
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (msg == nullptr)
    return -1;
  if (hwnd != nullptr && !IsWindow(hwnd))
    return -1;
  ThreadQueue& queue = ThreadQueue::Current();
  // Ties the end of a filtered wait to leaving the function, so the two calls stay paired even if
  // a procedure run by Retrieve throws.
  struct FilteredWait {
    ThreadQueue& queue;
    const bool filtered;
    FilteredWait(ThreadQueue& q, bool f) : queue(q), filtered(f) {
      if (filtered)
        queue.BeginFilteredWait();
    }
    ~FilteredWait() {
      if (filtered)
        queue.EndFilteredWait();
    }
  } filtered_wait(queue, hwnd != nullptr || filter_min != 0 || filter_max != 0);
  while (!Retrieve(msg, hwnd, filter_min, filter_max, true))
    queue.Wait(hwnd, filter_min, filter_max);
  // FALSE still leaves the exit code in msg->wParam, which RunModalLoop uses to post the quit
  // again. Errors return -1, which also counts as true in a plain loop condition.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr)
    return FALSE;
  ThreadQueue& queue = ThreadQueue::Current();
  // Let pending display events turn into messages first.
  queue.Pump();
  // WM_QUIT gives TRUE here like other messages, so callers must check for it themselves.
  return Retrieve(msg, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  ThreadQueue& queue = ThreadQueue::Current();
  MSG msg;
  // The message is only looked at and stays queued for the next retrieval.
  while (!queue.HandleSent() && !queue.Take(&msg, nullptr, 0, 0, false))
    queue.Wait();
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr)
    return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // lParam can hold whatever a poster put there, so it is called only if this thread's queue
    // knows it as that timer's procedure.
    if (ThreadQueue::Current().IsTimerProc(msg->hwnd, msg->wParam, proc)) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    }
    return 0;
  }
  // Thread messages have no window and end here, as do messages whose window is gone or belongs to
  // another thread.
  if (msg->hwnd == nullptr || OwnerThread(msg->hwnd) != GetCurrentThreadId())
    return 0;
  return kelvo::win::CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
    return FALSE;
  }
  const int vk = static_cast<int>(msg->wParam);
  const bool shift = kelvo::win::IsKeyDown(VK_SHIFT);
  const bool control = kelvo::win::IsKeyDown(VK_CONTROL);
  WPARAM ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Control maps letters to 1 through 26, so Ctrl+C gives 3. Otherwise Shift and Caps Lock
    // cancel each other: with both on, 'A' (65) becomes 'a' (97).
    ch = control ? static_cast<WPARAM>(vk - 'A' + 1)
                 : static_cast<WPARAM>(shift != kelvo::win::IsKeyDown(VK_CAPITAL) ? vk : vk + 32);
  } else if (vk >= '0' && vk <= '9' && !shift) {
    ch = static_cast<WPARAM>(vk);
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = static_cast<WPARAM>('0' + vk - VK_NUMPAD0);
  } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB ||
             vk == VK_ESCAPE) {
    ch = static_cast<WPARAM>(vk);
  }
  if (ch == 0)
    return FALSE;
  // Posted, so the character is retrieved after the caller has dispatched the key press itself.
  PostMessageW(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
  return TRUE;
}
