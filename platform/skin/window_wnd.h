// CWindowWnd: a window of the Windows-API layer driven by a C++ object. The object registers its
// window class on first use (GetWindowClassName), creates the window with itself as the window's
// user data, and receives every message in HandleMessage; OnFinalMessage runs after the window's
// last message (the object may delete itself there, but need not: modal windows usually live on
// the stack of the code that runs them). Main (window) thread only, except PostMessage.
#pragma once

#include "platform/skin/ui_defs.h"

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return hwnd_; }
  operator HWND() const { return hwnd_; }  // NOLINT(google-explicit-constructor)

  bool RegisterWindowClass();
  HWND Create(HWND hwndParent,
              LPCTSTR pstrName,
              DWORD dwStyle,
              DWORD dwExStyle,
              const RECT& rc,
              HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent,
              LPCTSTR pstrName,
              DWORD dwStyle,
              DWORD dwExStyle,
              int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT,
              int cx = CW_USEDEFAULT,
              int cy = CW_USEDEFAULT,
              HMENU hMenu = nullptr);

  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Shows the window and runs a nested message loop until it is destroyed; the owner is disabled
  // meanwhile. Returns the result given to Close (0 when it was destroyed otherwise).
  UINT ShowModal();
  // Posts WM_CLOSE with nRet; default processing destroys the window, which ends ShowModal.
  void Close(UINT nRet = IDOK);
  // Centres the window on its owner, or on the work area of its monitor when it has none (or
  // the owner is hidden or minimised); the window stays inside the work area.
  void CenterWindow();
  // The executable's icon resource nRes as the window's big and small icon.
  void SetIcon(UINT nRes);
  void ResizeClient(int cx = -1, int cy = -1);

  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual UINT GetClassStyle() const { return 0; }
  // Default: DefWindowProc.
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd);

  static LRESULT CALLBACK_WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
};
