// Thread mouse hooks.

#include <unistd.h>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::SentMessage;
using kelvo::win::ThreadQueue;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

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
