// Enumerating windows and finding them by class and title.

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

void CollectDescendants(HWND hwnd, std::vector<HWND>* out) {
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return;
  for (HWND child : window->children) {
    out->push_back(child);
    CollectDescendants(child, out);
  }
}

}  // namespace

using namespace kelvo::win;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr)
    return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    list = Model().toplevels();
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param))
      return FALSE;
  }
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr)
    return FALSE;
  if (parent == nullptr)
    return EnumWindows(proc, param);
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    CollectDescendants(parent, &list);
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param))
      return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr)
    return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    for (HWND hwnd : Model().toplevels()) {
      const WindowData* window = Model().Find(hwnd);
      if (window != nullptr && window->thread_id == thread_id)
        list.push_back(hwnd);
    }
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param))
      return FALSE;
  }
  return TRUE;
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) {
  std::lock_guard lock(Model().mutex());
  const std::vector<HWND>* list = &Model().toplevels();
  if (parent != nullptr && parent != DesktopHandle()) {
    const WindowData* window = Model().Find(parent);
    if (window == nullptr)
      return nullptr;
    list = &window->children;
  }
  auto it = list->begin();
  if (child_after != nullptr) {
    it = std::find(list->begin(), list->end(), child_after);
    if (it == list->end())
      return nullptr;
    ++it;
  }
  // Class names given as atoms (MAKEINTATOM) are not kept: such a search matches nothing.
  const bool atom = class_name != nullptr && reinterpret_cast<std::uintptr_t>(class_name) < 0x10000;
  for (; it != list->end(); ++it) {
    const WindowData* window = Model().Find(*it);
    if (window == nullptr || atom)
      continue;
    if (class_name != nullptr && !ClassNameEquals(window->class_name, class_name))
      continue;
    if (window_name != nullptr && window->text != window_name)
      continue;
    return *it;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowExW(nullptr, nullptr, class_name, window_name);
}
