// Windows, window messages, message loops, menus, message boxes, hooks, regions, monitors and the
// input constants, with the names and values of the Windows API.
//
// Threads: a window belongs to the thread that created it; its window procedure only ever runs on
// that thread. PostMessage, PostThreadMessage and the queries (IsWindow, GetWindowRect, GetParent,
// IsWindowVisible, ...) may be called from any thread. SendMessage to a window of another thread
// is marshalled to the owning thread and waits for the result. This layer keeps the model of every
// window and answers queries from it at once; with a display, the windows of the GTK main thread
// are mirrored onto real GTK windows, and without one the model works alone.
//
// Strings are UTF-16 (WCHAR). The W functions are the real ones; the unsuffixed names forward.
#pragma once

#include "platform/win/win_types.h"
#include "platform/win/windows/winuser_constants.h"

// ---------------------------------------------------------------------------------------------
// Callbacks and structures.

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int code, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSEXW {
  UINT cbSize = sizeof(WNDCLASSEXW);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};
using WNDCLASSEX = WNDCLASSEXW;

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
};
using WNDCLASS = WNDCLASSW;

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCTW {
  LPVOID lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
using CREATESTRUCT = CREATESTRUCTW;
using LPCREATESTRUCT = CREATESTRUCTW*;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};
using LPMSG = MSG*;

// lParam of WM_GETMINMAXINFO.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
using LPMINMAXINFO = MINMAXINFO*;

// lParam of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED.
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

// lParam of WM_NCCALCSIZE when wParam is TRUE.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

// lParam of a WH_MOUSE hook call.
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd = nullptr;
  UINT wHitTestCode = 0;
  ULONG_PTR dwExtraInfo = 0;
};

struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;
};

struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
  BYTE rgbReserved[32] = {};
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// TrackMouseEvent.
struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = 0;
};
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

struct BLENDFUNCTION {
  BYTE BlendOp = 0;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 255;
  BYTE AlphaFormat = 0;
};

// ---------------------------------------------------------------------------------------------
// Classes and windows.

ATOM RegisterClassExW(const WNDCLASSEXW* wc);
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out);
// Copies the class name (at most max_count - 1 characters and a terminator); returns its length.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count);

// Sends WM_GETMINMAXINFO (top-level windows), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE
// and WM_MOVE, and shows the window when WS_VISIBLE is given. Returns null when the class is
// unknown, the parent is not a window, or WM_NCCREATE / WM_CREATE refuse (the window is then
// destroyed again). A WS_CHILD window's coordinates are relative to its parent's client area; a
// top-level's parent argument becomes its owner.
HWND CreateWindowExW(DWORD ex_style,
                     LPCWSTR class_name,
                     LPCWSTR window_name,
                     DWORD style,
                     int x,
                     int y,
                     int width,
                     int height,
                     HWND parent,
                     HMENU menu,
                     HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY to the window and then to its descendants (parent first), then WM_NCDESTROY
// from the innermost child out; owned top-level windows are destroyed first. Only the owning
// thread may destroy a window.
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its ancestors carry WS_VISIBLE
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns TRUE when it was disabled before
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

// Returns TRUE when the window was visible before.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);

// Window rectangle in screen coordinates; client rectangle from 0,0. Frameless: the client area
// is the whole window unless WM_NCCALCSIZE says otherwise.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);

LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);

HWND GetParent(HWND hwnd);  // the parent of a child, the owner of an owned top-level
HWND SetParent(HWND hwnd, HWND new_parent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetDesktopWindow();
// The deepest visible, enabled window under a screen point (window regions and the fully
// transparent pixels of a layered window's image cut holes).
HWND WindowFromPoint(POINT point);
// The child of parent under a point in parent's client coordinates (parent itself when none).
HWND ChildWindowFromPoint(HWND parent, POINT point);
HWND GetTopWindow(HWND hwnd);

HWND GetFocus();  // the focus window of the calling thread
HWND SetFocus(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetCapture();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
// With a display, every window gets WM_MOUSELEAVE when the pointer leaves it, tracked or not;
// this only answers TRUE for a window (hover tracking is not offered).
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// Top-level windows in z-order, top first.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param);
// Children of parent (top-level windows when parent is null) after child_after, matching the
// class name and the window name where those are given.
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);

// Regions. SetWindowRgn takes ownership of the region on success.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left,
                        int top,
                        int right,
                        int bottom,
                        int ellipse_width,
                        int ellipse_height);
BOOL DeleteObject(HGDIOBJ object);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* rect);
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN region);  // copies the window's region into region

// Rectangle helpers.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* out, const RECT* in);

// ---------------------------------------------------------------------------------------------
// Screen, monitors, cursor, DPI.

int GetSystemMetrics(int index);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
UINT GetDpiForWindow(HWND hwnd);
UINT GetDpiForSystem();
UINT GetDoubleClickTime();
// Only LOGPIXELSX / LOGPIXELSY are answered; any HDC (also null) gives the screen's logical DPI.
int GetDeviceCaps(HDC dc, int index);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Key and mouse-button state as the display's input events left it.
short GetKeyState(int virtual_key);
short GetAsyncKeyState(int virtual_key);

// ---------------------------------------------------------------------------------------------
// Messages and loops.

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Thread-safe; wakes the owning thread's loop. Fails (FALSE) for a handle that is not a window.
// Messages to one thread are retrieved in posting order.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
// Calls the window procedure directly on the owning thread; from another thread the call is
// queued to the owner and the caller waits (handling messages sent to its own windows meanwhile).
// Returns 0 when the window does not exist or is destroyed before the call is made.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);

// Returns 0 on WM_QUIT (exit code in wParam), -1 on bad arguments, else non-zero. Runs the GLib
// main context of the thread while it waits, so GTK events keep flowing. A null hwnd retrieves
// every message of the thread. WM_PAINT and WM_TIMER are generated when nothing is posted.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* msg);  // WM_KEYDOWN with a character posts WM_CHAR
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
DWORD GetCurrentThreadId();
DWORD GetMessageTime();
DWORD GetMessagePos();
BOOL InSendMessage();

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Thread mouse hooks: the hook sees mouse messages of the thread's windows before they are
// delivered (MOUSEHOOKSTRUCT in lParam, the message in wParam); a non-zero answer swallows them.
HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);
BOOL UnhookWindowsHookEx(HHOOK hook);

// ---------------------------------------------------------------------------------------------
// Painting. BeginPaint's HDC wraps a cairo context on the window's client area (see paint_gtk.h).

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// ---------------------------------------------------------------------------------------------
// Menus and message boxes.

HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL DestroyMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// Runs a modal menu loop at x, y (screen). With TPM_RETURNCMD the chosen command id is returned
// (0 when dismissed); otherwise the command is posted to owner as WM_COMMAND and TRUE returned.
BOOL TrackPopupMenu(HMENU menu,
                    UINT flags,
                    int x,
                    int y,
                    int reserved,
                    HWND owner,
                    const RECT* ignored);

// A real top-level window (class "#32770", title caption) with the text and an OK button (and
// Cancel / Yes / No for those types); disables the owner and runs a modal loop until the user
// answers or the box is destroyed (a posted WM_CLOSE answers IDCANCEL for boxes with a Cancel
// button, IDOK for an OK-only box).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// ---------------------------------------------------------------------------------------------
// Unsuffixed names, as the client writes them.

inline ATOM RegisterClassEx(const WNDCLASSEXW* wc) {
  return RegisterClassExW(wc);
}
inline ATOM RegisterClass(const WNDCLASSW* wc) {
  return RegisterClassW(wc);
}
inline BOOL UnregisterClass(LPCWSTR name, HINSTANCE inst) {
  return UnregisterClassW(name, inst);
}
inline BOOL GetClassInfoEx(HINSTANCE inst, LPCWSTR name, WNDCLASSEXW* out) {
  return GetClassInfoExW(inst, name, out);
}
inline int GetClassName(HWND hwnd, LPWSTR buffer, int max_count) {
  return GetClassNameW(hwnd, buffer, max_count);
}
inline HWND CreateWindowEx(DWORD ex_style,
                           LPCWSTR class_name,
                           LPCWSTR window_name,
                           DWORD style,
                           int x,
                           int y,
                           int width,
                           int height,
                           HWND parent,
                           HMENU menu,
                           HINSTANCE instance,
                           LPVOID param) {
  return CreateWindowExW(ex_style, class_name, window_name, style, x, y, width, height, parent,
                         menu, instance, param);
}
inline HWND CreateWindowW(LPCWSTR class_name,
                          LPCWSTR window_name,
                          DWORD style,
                          int x,
                          int y,
                          int width,
                          int height,
                          HWND parent,
                          HMENU menu,
                          HINSTANCE instance,
                          LPVOID param) {
  return CreateWindowExW(0, class_name, window_name, style, x, y, width, height, parent, menu,
                         instance, param);
}
inline LONG GetWindowLong(HWND hwnd, int index) {
  return GetWindowLongW(hwnd, index);
}
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  return SetWindowLongW(hwnd, index, value);
}
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  return GetWindowLongPtrW(hwnd, index);
}
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  return SetWindowLongPtrW(hwnd, index, value);
}
inline HWND FindWindowEx(HWND parent, HWND after, LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowExW(parent, after, class_name, window_name);
}
inline HWND FindWindow(LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowW(class_name, window_name);
}
inline int GetWindowText(HWND hwnd, LPWSTR buffer, int max_count) {
  return GetWindowTextW(hwnd, buffer, max_count);
}
inline int GetWindowTextLength(HWND hwnd) {
  return GetWindowTextLengthW(hwnd);
}
inline BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
  return SetWindowTextW(hwnd, text);
}
inline BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  return GetMonitorInfoW(monitor, info);
}
inline HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name) {
  return LoadCursorW(instance, name);
}
inline LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
inline LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcW(proc, hwnd, message, wparam, lparam);
}
inline BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostMessageW(hwnd, message, wparam, lparam);
}
inline BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostThreadMessageW(thread_id, message, wparam, lparam);
}
inline LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageW(hwnd, message, wparam, lparam);
}
inline BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  return GetMessageW(msg, hwnd, filter_min, filter_max);
}
inline BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  return PeekMessageW(msg, hwnd, filter_min, filter_max, remove);
}
inline LRESULT DispatchMessage(const MSG* msg) {
  return DispatchMessageW(msg);
}
inline HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE module, DWORD thread_id) {
  return SetWindowsHookExW(id, proc, module, thread_id);
}
inline BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  return AppendMenuW(menu, flags, id, text);
}
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxW(owner, text, caption, type);
}
