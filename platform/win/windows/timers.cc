// Window and thread timers.

#include <unistd.h>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::SentMessage;
using kelvo::win::ThreadQueue;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

// Returns 0 for an unknown window, which matches no thread id, so SetTimer fails for it.
DWORD OwnerThread(HWND hwnd) {
  std::lock_guard lock(WindowModel::Get().mutex());
  const WindowData* window = WindowModel::Get().Find(hwnd);
  return window != nullptr ? window->thread_id : 0;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  // The timer list has no lock, so only the window's own thread may add to it.
  if (hwnd != nullptr && OwnerThread(hwnd) != GetCurrentThreadId())
    return 0;
  return ThreadQueue::Current().SetTimer(hwnd, id, elapse_ms, proc);
}

// Searches the calling thread's queue only, so another thread's timer yields FALSE.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  return ThreadQueue::Current().KillTimer(hwnd, id) ? TRUE : FALSE;
}
