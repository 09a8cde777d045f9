/*
 * Turns image resources into icon handles and keeps them in one table behind a mutex. Both loading
 * functions go through Load, which decodes the bytes with a gdk-pixbuf loader and registers the
 * result; a shared icon with a numeric id is also cached by id and size, so asking again returns
 * the same handle. A handle is the address of its icon object, but it is looked up in the table
 * before it is followed, so an unknown or destroyed one is never dereferenced.
 */
#include "platform/win/windows/icon_resource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/win/system/last_error.h"

struct HICON__ {
  GdkPixbuf* pixbuf = nullptr;
  bool shared = false;
  ~HICON__() {
    if (pixbuf != nullptr)
      g_object_unref(pixbuf);
  }
};

namespace kelvo::win {
namespace {

struct IconTable {
  std::mutex mutex;
  // Owns the icons; the shared map below holds plain handles, which stay valid because DestroyIcon
  // never erases a shared icon.
  std::map<HICON, std::unique_ptr<HICON__>> icons;
  // Shared icons by resource id and size, loaded once.
  std::map<std::tuple<std::uintptr_t, int, int>, HICON> shared;
};

IconTable& Icons() {
  static IconTable table;
  return table;
}

HRSRC FindIcon(const WCHAR* name) {
  for (const WCHAR* type : {RT_GROUP_ICON, RT_ICON}) {
    if (HRSRC found = FindResourceW(nullptr, name, type))
      return found;
  }
  return nullptr;
}

HICON Load(const WCHAR* name, int cx, int cy, bool shared) {
  const bool numbered = IS_INTRESOURCE(name);
  // For a numeric resource the pointer value is the id itself. For a string name it is only an
  // address, which is why the cache is used for numbered names alone.
  const auto key = std::make_tuple(reinterpret_cast<std::uintptr_t>(name), cx, cy);
  IconTable& table = Icons();
  if (shared && numbered) {
    std::lock_guard lock(table.mutex);
    if (auto it = table.shared.find(key); it != table.shared.end())
      return it->second;
  }
  HRSRC resource = FindIcon(name);
  if (resource == nullptr)
    return nullptr;
  const auto* bytes = static_cast<const guchar*>(LockResource(LoadResource(nullptr, resource)));
  const DWORD size = SizeofResource(nullptr, resource);
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(),
                                                                     &g_object_unref);
  // The size must be set before the first write, since the loader applies it while decoding.
  // LoadIconW passes 0, 0 and so keeps the image's own size.
  if (cx > 0 && cy > 0)
    gdk_pixbuf_loader_set_size(loader.get(), cx, cy);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes, size, nullptr);
  // Closing ends the decoding and can itself report a truncated image, so both results must be
  // true.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (pixbuf == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto icon = std::make_unique<HICON__>();
  // The loader owns the pixbuf it returns and is released on return, so the icon needs its own
  // reference.
  icon->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
  icon->shared = shared;
  HICON handle = icon.get();
  std::lock_guard lock(table.mutex);
  if (shared && numbered) {
    // Another thread may have loaded it meanwhile: keep the first.
    if (auto it = table.shared.find(key); it != table.shared.end())
      return it->second;
    table.shared.emplace(key, handle);
  }
  table.icons.emplace(handle, std::move(icon));
  return handle;
}

}  // namespace

GdkPixbuf* IconPixbuf(HICON icon) {
  IconTable& table = Icons();
  std::lock_guard lock(table.mutex);
  auto it = table.icons.find(icon);
  return it == table.icons.end() ? nullptr : it->second->pixbuf;
}

}  // namespace kelvo::win

HICON LoadIconW(HINSTANCE /*instance*/, const WCHAR* name) {
  return kelvo::win::Load(name, 0, 0, true);
}

HANDLE LoadImageW(HINSTANCE /*instance*/,
                  const WCHAR* name,
                  UINT type,
                  int cx,
                  int cy,
                  UINT flags) {
  if (type != IMAGE_ICON) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return kelvo::win::Load(name, cx, cy, (flags & LR_SHARED) != 0);
}

BOOL DestroyIcon(HICON icon) {
  kelvo::win::IconTable& table = kelvo::win::Icons();
  // Declared before the lock so that it is destroyed after it: the pixbuf is released with the
  // mutex already free.
  std::unique_ptr<HICON__> destroyed;
  std::lock_guard lock(table.mutex);
  auto it = table.icons.find(icon);
  if (it == table.icons.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Shared icons stay: other holders still use them, as on Windows.
  if (it->second->shared)
    return TRUE;
  destroyed = std::move(it->second);
  table.icons.erase(it);
  return TRUE;
}
