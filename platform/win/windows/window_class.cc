// Window classes.

#include <unistd.h>

#include <algorithm>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"

using kelvo::win::DisplayMirror;
using kelvo::win::NotifyMirror;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

WindowModel& Model() {
  return WindowModel::Get();
}

}  // namespace

using namespace kelvo::win;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A class needs both a name and a window procedure; 0 reports failure.
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr)
    return 0;
  WindowClassData data;
  data.name = wc->lpszClassName;
  data.proc = wc->lpfnWndProc;
  data.style = wc->style;
  data.instance = wc->hInstance;
  data.cursor = wc->hCursor;
  data.background = wc->hbrBackground;
  data.icon = wc->hIcon;
  // A negative size becomes 0, because CreateWindowExW later converts it to an unsigned type to
  // size the extra storage.
  data.wnd_extra = std::max(0, wc->cbWndExtra);
  std::lock_guard lock(Model().mutex());
  return Model().AddClass(std::move(data));
}

// Converts to the extended structure and leaves the checks of name and procedure to
// RegisterClassExW.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr)
    return 0;
  WNDCLASSEXW ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

// The instance is ignored: classes are looked up by name alone.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (class_name == nullptr)
    return FALSE;
  std::lock_guard lock(Model().mutex());
  return Model().RemoveClass(class_name) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* out) {
  if (class_name == nullptr || out == nullptr)
    return FALSE;
  std::lock_guard lock(Model().mutex());
  // Points into the model, so the fields are copied out while the lock is held.
  const WindowClassData* data = Model().FindClass(class_name);
  if (data == nullptr)
    return FALSE;
  out->style = data->style;
  out->lpfnWndProc = data->proc;
  out->cbWndExtra = data->wnd_extra;
  out->hInstance = data->instance;
  out->hIcon = data->icon;
  out->hCursor = data->cursor;
  out->hbrBackground = data->background;
  // Hands back the caller's own pointer, which stays valid only as long as the caller keeps that
  // string.
  out->lpszClassName = class_name;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  // Held during the copy too, as another thread could otherwise remove the window while its class
  // name is read.
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return 0;
  return CopyWindowText(window->class_name, buffer, max_count);
}
