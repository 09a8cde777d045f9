// Tray icons as StatusNotifierItems on the D-Bus session bus. Each icon gets a bus name of its
// own on the process's session connection (one icon at a time: hosts look for it at
// /StatusNotifierItem) and registers with the desktop's StatusNotifierWatcher; when no watcher
// with a tray host runs, adding the icon fails quietly (FALSE). Activate (a left click) reaches
// the owner window as the icon's callback message with wParam = uID and lParam = WM_LBUTTONDOWN,
// ContextMenu (a right click) with lParam = WM_RBUTTONDOWN. The message's position (pt) is the
// click's as the tray host gives it.
//
// Most hosts do not call ContextMenu: they show the item's menu themselves, read over DBusMenu.
// SetNotifyIconMenu gives an icon that menu. A pick in it reaches the owner as a right click
// (the callback message with WM_RBUTTONDOWN), and the next TrackPopupMenu the owner runs answers
// the picked command at once instead of showing a menu: the owner handles its tray menu in one
// way for both kinds of host.
//
// Threads: call from the thread that owns the windows (the main thread). The icon's D-Bus calls
// are served by that thread's GLib main context, which the message loop runs. Adding an icon
// waits up to two seconds for the watcher's answer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/win/system/com.h"
#include "platform/win/win_types.h"

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr DWORD NIM_SETFOCUS = 3;
inline constexpr DWORD NIM_SETVERSION = 4;

inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;
inline constexpr UINT NIF_STATE = 0x08;
inline constexpr UINT NIF_INFO = 0x10;
inline constexpr UINT NIF_GUID = 0x20;
inline constexpr UINT NIF_SHOWTIP = 0x80;

struct NOTIFYICONDATAW {
  DWORD cbSize = sizeof(NOTIFYICONDATAW);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  WCHAR szTip[128] = {};
  DWORD dwState = 0;
  DWORD dwStateMask = 0;
  WCHAR szInfo[256] = {};
  union {
    UINT uTimeout;
    UINT uVersion = 0;
  };
  WCHAR szInfoTitle[64] = {};
  DWORD dwInfoFlags = 0;
  GUID guidItem;
  HICON hBalloonIcon = nullptr;
};

// TRUE on success. NIM_ADD fails for an icon (hWnd, uID) that exists or when no tray host runs;
// NIM_MODIFY and NIM_DELETE fail for an icon that does not exist. Other messages answer TRUE.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// An extension of the Windows API (above): the menu that hosts showing menus themselves offer for
// the icon (hWnd, uID), copied from `menu` now (the menu may be destroyed afterwards). FALSE when
// the icon or the menu does not exist.
BOOL SetNotifyIconMenu(HWND window, UINT id, HMENU menu);

namespace kelvo::win {

// The icons of one owner of callbacks. Shell_NotifyIconW uses one set that posts with
// PostMessageW; a set with another `post` delivers the callbacks elsewhere.
class TrayIconSet {
 public:
  using Post = std::function<void(HWND window, UINT message, WPARAM wparam, LPARAM lparam)>;

  explicit TrayIconSet(Post post);
  TrayIconSet(const TrayIconSet&) = delete;
  TrayIconSet& operator=(const TrayIconSet&) = delete;
  ~TrayIconSet();

  BOOL Notify(DWORD message, const NOTIFYICONDATAW& data);
  BOOL SetMenu(HWND window, UINT id, HMENU menu);

  // The bus name under which an icon is registered with the watcher; empty when it does not exist.
  std::string BusName(HWND window, UINT id) const;

  class Item;

 private:
  Post post_;
  std::map<std::pair<HWND, UINT>, std::unique_ptr<Item>> items_;
};

}  // namespace kelvo::win
