// The constants of windows and messages with their Windows values: messages, styles, show
// commands, positions, hit-test answers, system commands, input, metrics, hooks, menus, message
// boxes, painting. Included by winuser.h; include that.
#pragma once

#include "platform/win/win_types.h"

// ---------------------------------------------------------------------------------------------
// Window messages.

inline constexpr UINT WM_NULL = 0x0000;
// Sent while CreateWindowEx is still running, after WM_NCCREATE. An answer of -1 makes the
// creation fail and the caller gets a null handle, whereas WM_NCCREATE refuses with FALSE (0).
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
// A request, not a fact: DefWindowProc answers it by destroying the window, so a procedure that
// wants to ask first or stay open must handle it and not pass it on.
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
// Ends a message loop instead of reaching a window procedure: GetMessage returns 0 when it
// retrieves this. Post it through PostQuitMessage.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_ENDSESSION = 0x0016;
// lParam of WM_ENDSESSION: the user logs off (otherwise the system shuts down).
inline constexpr LPARAM ENDSESSION_LOGOFF = static_cast<LPARAM>(0x80000000u);
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
// For a top-level window this arrives before WM_NCCREATE, so a procedure that stores its object
// pointer in WM_NCCREATE must cope with having none yet.
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
// DefWindowProc derives WM_SIZE and WM_MOVE from this message. A procedure that handles it without
// passing it on stops receiving those two.
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// The data pointed to by lParam is valid only while the call lasts, so this message has to be
// sent, not posted, and the receiver must copy what it wants to keep.
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCREATE = 0x0081;
// The last message a window receives, after its children are gone. Per-window state is best
// released here rather than in WM_DESTROY, since further messages still arrive between the two.
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// The non-client mouse messages lie 0x0160 below their client twins: 0x00A1 + 0x0160 = 0x0201,
// WM_LBUTTONDOWN. They fall outside WM_MOUSEFIRST..WM_MOUSELAST, their wParam is a hit-test answer
// instead of MK_ flags, and their position is in screen coordinates.
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
// Lower bound for message filters and range checks, equal to WM_KEYDOWN. A switch can name only
// one of the two, because equal case labels do not compile.
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
// Keys pressed while Alt is held, and F10, come as the SYS variants. Swallowing them without
// DefWindowProc disables Alt+F4 and the menu keys.
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
// Range bound for the client-area mouse messages, 0x0200 to 0x020E. WM_MOUSELEAVE (0x02A3) and
// WM_CAPTURECHANGED (0x0215) lie outside it, so a range filter misses them.
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
// Replaces the second button-down of a double click: down, up, double click, up. The window class
// needs CS_DBLCLKS, otherwise a second plain WM_LBUTTONDOWN arrives.
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike the button messages, the wheel messages carry screen coordinates in lParam, so they need
// ScreenToClient before any client-area hit test.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_PARENTNOTIFY = 0x0210;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
// Tells a window that it has lost the mouse capture, also when it called ReleaseCapture itself.
// Drag state must be ended here too, since the button-up may go elsewhere.
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_IME_SETCONTEXT = 0x0281;
inline constexpr UINT WM_IME_NOTIFY = 0x0282;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
// Comes once per tracking request, so tracking has to be requested again after the pointer
// re-enters the window.
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
// The low and high words of wParam hold the new DPI for x and y, and lParam points to a suggested
// window rectangle in screen coordinates.
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
// Values from here to 0x7FFF belong to the window class that defines them, so the same number can
// mean different things to two classes. Messages shared across an application's own classes start
// at WM_APP.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_SIZE wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE wParam.
inline constexpr WPARAM WA_INACTIVE = 0;
// Compare against the low word of wParam only. The high word is non-zero for a minimized window,
// so 0x00010000 still means WA_INACTIVE.
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_MOUSEACTIVATE results.
inline constexpr LRESULT MA_ACTIVATE = 1;
// Keeps the window inactive but still delivers the click. The values 2 and 4, not defined here,
// are the Windows variants that discard the click.
inline constexpr LRESULT MA_NOACTIVATE = 3;

// WM_SETICON wParam.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
// Used with WM_GETICON to ask for the small icon, falling back to one supplied by the system when
// the application has set none.
inline constexpr WPARAM ICON_SMALL2 = 2;

// Edit-control notifications (high word of WM_COMMAND's wParam).
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
// The low word of the same wParam is the control id: control 5 reports a change as 0x03000005,
// with the control's handle in lParam.
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// ---------------------------------------------------------------------------------------------
// Styles.

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
// The sign bit of a 32-bit style: read through a signed LONG, a popup's style is negative. Test it
// with a mask, not with a comparison against zero.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). Check for a caption with (style &
// WS_CAPTION) == WS_CAPTION, because a plain non-zero test also accepts a window with just a
// border.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The meaning depends on the
// window: group and tab stop for dialog controls, caption buttons for windows with a system menu.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
// Evaluates to 0x00CF0000. WS_OVERLAPPED contributes no bit, so an overlapped window is recognised
// by the absence of WS_POPUP and WS_CHILD.
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
// Keeps a click from making the window the foreground window. Showing it without activation is a
// separate matter, for SW_SHOWNOACTIVATE or SWP_NOACTIVATE.
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
inline constexpr DWORD WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_DROPSHADOW = 0x00020000;

// Edit-control styles for the native text entry (see edit_host_gtk.h).
inline constexpr DWORD ES_LEFT = 0x0000;
// Control styles use the low 16 bits and share one style word with the WS_ bits: WS_CHILD |
// WS_VISIBLE | ES_PASSWORD | ES_AUTOHSCROLL is 0x500000A0.
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;

// Default position and size for CreateWindowEx.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000U);

// GetWindowLong(Ptr) indices.
inline constexpr int GWL_WNDPROC = -4;
// The predefined indices are negative because zero and above address the extra bytes reserved
// through cbWndExtra. Use the GWLP_ names with the Ptr functions, whose LONG_PTR can hold a
// pointer or handle.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWL_ID = -12;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
inline constexpr int GWLP_USERDATA = -21;

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
// Next means further down the z-order and previous means further up, among siblings.
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// GetAncestor.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
// Also climbs from owned windows to their owners, while GA_ROOT follows parents alone. For a
// control in an owned dialog, GA_ROOT gives the dialog and GA_ROOTOWNER the window owning it.
inline constexpr UINT GA_ROOTOWNER = 3;

// ---------------------------------------------------------------------------------------------
// Show commands, positions, hit-test answers, system commands.

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
// Shows the window at its normal size and position without activating it. SW_SHOWNA also avoids
// activation but keeps the current size, position and state.
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// The special handles are const rather than constexpr because reinterpret_cast is not allowed in a
// constant expression. HWND_TOP is null, so a null insert_after in SetWindowPos raises the window
// unless SWP_NOZORDER is given.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

// The SWP_NO... flags switch parts off, so flags of 0 move, resize, restack and activate at once.
// To make just a frame change take effect, combine NOSIZE, NOMOVE, NOZORDER, NOACTIVATE and
// FRAMECHANGED: 0x0037.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

inline constexpr LRESULT HTERROR = -2;
// Passes the hit test on to windows underneath that belong to the same thread. It does not let
// clicks through to other threads' windows.
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
// The eight resize answers run without a gap from 10 to 17, so a range check from HTLEFT to
// HTBOTTOMRIGHT recognises a sizing edge or corner.
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;

// The low four bits of WM_SYSCOMMAND's wParam are used by the system. Mask with 0xFFF0 before
// comparing: a caption drag arrives as 0xF012, and 0xF012 & 0xFFF0 is SC_MOVE.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// ---------------------------------------------------------------------------------------------
// Input.

inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// One notch of a classic wheel. Finer devices send smaller steps, so add up the deltas and act per
// 120: three steps of 40 make one notch.
inline constexpr int WHEEL_DELTA = 120;
// The cast to short restores the sign of the high word: for 0xFF880000 HIWORD gives 0xFF88, which
// becomes -120, a turn towards the user. The low word holds the MK_ flags and is dropped.
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) {
  return static_cast<short>(HIWORD(w));
}

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key. The left and right codes from VK_LSHIFT to VK_RMENU serve key-state queries; key
// messages carry the generic VK_SHIFT, VK_CONTROL and VK_MENU.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
// Digits are contiguous, so keypad 5 is 0x60 + 5 = 0x65. These codes differ from the top-row
// digits and apply while Num Lock is on.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F5 = 0x74;
inline constexpr int VK_F6 = 0x75;
inline constexpr int VK_F7 = 0x76;
inline constexpr int VK_F8 = 0x77;
inline constexpr int VK_F9 = 0x78;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F11 = 0x7A;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
// The numbered OEM keys produce different characters on different keyboard layouts. Take text from
// WM_CHAR instead of mapping these codes to punctuation.
inline constexpr int VK_OEM_1 = 0xBA;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;
inline constexpr int VK_OEM_3 = 0xC0;
inline constexpr int VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC;
inline constexpr int VK_OEM_6 = 0xDD;
inline constexpr int VK_OEM_7 = 0xDE;

// Hotkey modifiers (RegisterHotKey lives with the desktop services).
inline constexpr UINT MOD_ALT = 0x0001;
// Not interchangeable with the MK_ flags: the value 0x0008 is MOD_WIN here but MK_CONTROL in a
// mouse message.
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
inline constexpr UINT MOD_NOREPEAT = 0x4000;

// ---------------------------------------------------------------------------------------------
// Metrics, monitors, DPI.

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;
// The origin of the rectangle around all monitors can be negative: with a 1920-pixel-wide monitor
// left of the primary one it is -1920. SM_CXSCREEN and SM_CYSCREEN cover the primary monitor
// alone.
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
// The DPI that stands for 100 % scaling. A length of 10 at 144 DPI becomes 10 * 144 / 96 = 15
// pixels; multiply before dividing to keep the fraction.
inline constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

// ---------------------------------------------------------------------------------------------
// Hooks.

inline constexpr int WH_MOUSE = 7;
// A hook procedure acts on the message for this code. For a negative code it must pass the call to
// CallNextHookEx without processing it and return that result.
inline constexpr int HC_ACTION = 0;

// ---------------------------------------------------------------------------------------------
// Menus and message boxes.

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
// Changes the meaning of AppendMenu's id argument, which then carries the submenu's HMENU instead
// of a command id.
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
// Without this flag an item argument is read as a command id, since MF_BYCOMMAND is 0. Forgetting
// it makes position 2 mean the item whose id is 2.
inline constexpr UINT MF_BYPOSITION = 0x0400;

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
// As 0 reports a dismissed menu, no selectable item should have the command id 0.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
// The icon is a number in bits 4 to 7, not a set of flags: 0x30 contains the bits of both 0x10 and
// 0x20. Extract it with 0xF0 before comparing.
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// ---------------------------------------------------------------------------------------------
// PeekMessage, painting, layered windows.

inline constexpr UINT PM_NOREMOVE = 0x0000;
// Without this flag PeekMessage leaves the message queued, and a loop that peeks again finds the
// same one.
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
// Paints before RedrawWindow returns instead of waiting for the message loop. RDW_INVALIDATE |
// RDW_UPDATENOW (0x0101) marks an area and repaints it at once.
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_FRAME = 0x0400;

inline constexpr DWORD ULW_COLORKEY = 0x00000001;
inline constexpr DWORD ULW_ALPHA = 0x00000002;
inline constexpr DWORD ULW_OPAQUE = 0x00000004;
inline constexpr DWORD LWA_COLORKEY = 0x00000001;
inline constexpr DWORD LWA_ALPHA = 0x00000002;
inline constexpr BYTE AC_SRC_OVER = 0x00;
// Expects colour channels already multiplied by alpha: pure red at alpha 128 is stored as red 128,
// not 255. Unmultiplied pixels come out too bright at soft edges.
inline constexpr BYTE AC_SRC_ALPHA = 0x01;

// Region combination results (SetWindowRgn / GetWindowRgn).
inline constexpr int ERROR_REGION = 0;
// A successful result for an empty region. Failure is ERROR_REGION, 0, so the two must not be
// treated alike.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// Stock cursors for LoadCursor (resource ids).
inline constexpr UINT_PTR IDC_ARROW_ID = 32512;
inline constexpr UINT_PTR IDC_IBEAM_ID = 32513;
inline constexpr UINT_PTR IDC_WAIT_ID = 32514;
inline constexpr UINT_PTR IDC_SIZENWSE_ID = 32642;
inline constexpr UINT_PTR IDC_SIZENESW_ID = 32643;
inline constexpr UINT_PTR IDC_SIZEWE_ID = 32644;
inline constexpr UINT_PTR IDC_SIZENS_ID = 32645;
inline constexpr UINT_PTR IDC_SIZEALL_ID = 32646;
inline constexpr UINT_PTR IDC_HAND_ID = 32649;
// The id travels inside the pointer value: 32512 is cast to LPCWSTR and is not the address of a
// string. Hand these names to LoadCursor with a null instance, and do not read or print them as
// text.
#define IDC_ARROW MAKEINTRESOURCEW(IDC_ARROW_ID)
#define IDC_IBEAM MAKEINTRESOURCEW(IDC_IBEAM_ID)
#define IDC_WAIT MAKEINTRESOURCEW(IDC_WAIT_ID)
#define IDC_SIZENWSE MAKEINTRESOURCEW(IDC_SIZENWSE_ID)
#define IDC_SIZENESW MAKEINTRESOURCEW(IDC_SIZENESW_ID)
#define IDC_SIZEWE MAKEINTRESOURCEW(IDC_SIZEWE_ID)
#define IDC_SIZENS MAKEINTRESOURCEW(IDC_SIZENS_ID)
#define IDC_SIZEALL MAKEINTRESOURCEW(IDC_SIZEALL_ID)
#define IDC_HAND MAKEINTRESOURCEW(IDC_HAND_ID)
