// Shared definitions of the skin library: rectangles and sizes, notifications and events, the
// three interfaces windows implement (INotifyUI, IMessageFilterUI, IDialogBuilderCallback), and
// the names of notifications and control classes.
#pragma once

#include "platform/skin/dui_string.h"
#include "platform/win/windows/winuser.h"

class CControlUI;
class CPaintManagerUI;

class CDuiRect : public RECT {
 public:
  CDuiRect() = default;
  CDuiRect(const RECT& rc) : RECT(rc) {}  // NOLINT(google-explicit-constructor)
  CDuiRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  void Empty() { left = top = right = bottom = 0; }
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  void Offset(int cx, int cy) {
    left += cx;
    right += cx;
    top += cy;
    bottom += cy;
  }
  void Deflate(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
  }
  bool Contains(POINT pt) const {
    return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
  }
};

class CDuiSize : public SIZE {
 public:
  CDuiSize() = default;
  CDuiSize(LONG x, LONG y) : SIZE{x, y} {}
};

// Rectangle helpers that need no window (RECT math for layouts and hit tests).
inline bool RectContains(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
bool IntersectRects(RECT* out, const RECT& a, const RECT& b);

// A notification from a control to the window's notifiers ("click", "selectchanged", ...).
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

enum EventTypeUI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT__LAST,
};

// An input event delivered to one control (DoEvent).
struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Receives the notifications of a paint manager's controls, in registration order.
class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  virtual ~INotifyUI() = default;
};

// Sees every window message of a paint manager before its controls do. Setting bHandled stops
// the message there; the returned value is then the message's result.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

 protected:
  virtual ~IMessageFilterUI() = default;
};

// Answers layout tags that are no stock control. The returned control is heap-allocated and
// owned by the tree from then on; null skips the element.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;

 protected:
  virtual ~IDialogBuilderCallback() = default;
};

// FindControl flags.
inline constexpr UINT UIFIND_ALL = 0x00000000;
inline constexpr UINT UIFIND_VISIBLE = 0x00000001;
inline constexpr UINT UIFIND_ENABLED = 0x00000002;
inline constexpr UINT UIFIND_HITTEST = 0x00000004;
inline constexpr UINT UIFIND_UPDATETEST = 0x00000008;
inline constexpr UINT UIFIND_TOP_FIRST = 0x00000010;
inline constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Control flags (GetControlFlags).
inline constexpr UINT UIFLAG_TABSTOP = 0x00000001;
inline constexpr UINT UIFLAG_SETCURSOR = 0x00000002;
inline constexpr UINT UIFLAG_WANTRETURN = 0x00000004;

// Control states (button and option images).
inline constexpr UINT UISTATE_FOCUSED = 0x00000001;
inline constexpr UINT UISTATE_SELECTED = 0x00000002;
inline constexpr UINT UISTATE_DISABLED = 0x00000004;
inline constexpr UINT UISTATE_HOT = 0x00000008;
inline constexpr UINT UISTATE_PUSHED = 0x00000010;
inline constexpr UINT UISTATE_READONLY = 0x00000020;
inline constexpr UINT UISTATE_CAPTURED = 0x00000040;

// Text styles (the DrawText flags the controls use).
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;

// Notification types.
#define DUI_MSGTYPE_CLICK (u"click")
#define DUI_MSGTYPE_SELECTCHANGED (u"selectchanged")
#define DUI_MSGTYPE_WINDOWINIT (u"windowinit")
#define DUI_MSGTYPE_SETFOCUS (u"setfocus")
#define DUI_MSGTYPE_KILLFOCUS (u"killfocus")
#define DUI_MSGTYPE_TEXTCHANGED (u"textchanged")
#define DUI_MSGTYPE_RETURN (u"return")
#define DUI_MSGTYPE_TABSELECT (u"tabselect")
#define DUI_MSGTYPE_SCROLL (u"scroll")
#define DUI_MSGTYPE_TIMER (u"timer")
#define DUI_MSGTYPE_MENU (u"menu")

// Interface names (GetInterface) and layout tags of the stock controls.
#define DUI_CTR_CONTROL (u"Control")
#define DUI_CTR_CONTAINER (u"Container")
#define DUI_CTR_VERTICALLAYOUT (u"VerticalLayout")
#define DUI_CTR_HORIZONTALLAYOUT (u"HorizontalLayout")
#define DUI_CTR_TABLAYOUT (u"TabLayout")
#define DUI_CTR_LABEL (u"Label")
#define DUI_CTR_TEXT (u"Text")
#define DUI_CTR_BUTTON (u"Button")
#define DUI_CTR_OPTION (u"Option")
#define DUI_CTR_RICHEDIT (u"RichEdit")
#define DUI_CTR_EDIT (u"Edit")
#define DUI_CTR_SCROLLBAR (u"ScrollBar")
