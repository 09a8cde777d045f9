// Message boxes: real top-level windows of class "#32770" with a modal loop of their own.

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/win/text/utf_codec.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/modal_loop.h"

namespace {

// Runs a modal message box as an ordinary window with a window procedure, GTK contents when there
// is a display, and the shared modal loop. MessageBoxW keeps a BoxState on its stack and stores
// its address on the window. Inside RunModalLoop, BoxProc turns commands, close requests and keys
// into Answer, which records the result in that state and destroys the window. The destruction
// ends the loop, and MessageBoxW then returns the recorded result.
constexpr char16_t kBoxClass[] = u"#32770";

// Belongs to the MessageBoxW call and is valid only until that call returns. The result stays 0
// when the box goes away without an answer.
struct BoxState {
  UINT type = MB_OK;
  int result = 0;
};

// The low four bits hold the button set, so MB_YESNO | MB_TOPMOST gives MB_YESNO here.
UINT Buttons(UINT type) {
  return type & 0x0FU;
}

// The answer a close (title-bar button, WM_CLOSE, Escape) gives; 0 when the box cannot be closed
// that way (Yes/No boxes, as on Windows).
int CloseAnswer(UINT type) {
  switch (Buttons(type)) {
    case MB_OK:
      return IDOK;
    case MB_OKCANCEL:
      return IDCANCEL;
    default:
      return 0;
  }
}

// Null for messages that arrive while CreateWindowExW is still running, as the pointer is stored
// afterwards; callers must test it.
BoxState* StateOf(HWND hwnd) {
  return reinterpret_cast<BoxState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Answer(HWND hwnd, int result) {
  // The result is stored first, because the state can no longer be looked up through a destroyed
  // window.
  if (BoxState* state = StateOf(hwnd))
    state->result = result;
  DestroyWindow(hwnd);
}

LRESULT BoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  BoxState* state = StateOf(hwnd);
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO)
        Answer(hwnd, id);
      return 0;
    }
    case WM_CLOSE:
      // A close without an answer is swallowed here. DefWindowProcW would destroy the window and
      // end a Yes/No box with result 0.
      if (state != nullptr && CloseAnswer(state->type) != 0)
        Answer(hwnd, CloseAnswer(state->type));
      return 0;
    case WM_KEYDOWN:
      if (state == nullptr)
        return 0;
      if (wparam == static_cast<WPARAM>(VK_RETURN)) {
        Answer(hwnd, Buttons(state->type) == MB_YESNO ? IDYES : IDOK);
      } else if (wparam == static_cast<WPARAM>(VK_ESCAPE) && CloseAnswer(state->type) != 0) {
        Answer(hwnd, CloseAnswer(state->type));
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void EnsureBoxClass() {
  WNDCLASSEXW wc;
  if (GetClassInfoExW(nullptr, kBoxClass, &wc))
    return;
  wc.lpfnWndProc = BoxProc;
  wc.lpszClassName = kBoxClass;
  RegisterClassExW(&wc);
}

void AddButton(GtkWidget* row, HWND box, const char* label, int id) {
  GtkWidget* button = gtk_button_new_with_label(label);
  // The signal's one data pointer already carries the box handle, so the answer id travels on the
  // button itself.
  g_object_set_data(G_OBJECT(button), "kelvo-answer", GINT_TO_POINTER(id));
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer data) {
                     const int answer =
                         GPOINTER_TO_INT(g_object_get_data(G_OBJECT(self), "kelvo-answer"));
                     // Posted rather than called directly, so the box is destroyed from the
                     // message loop and not in the middle of its own button's click signal.
                     PostMessageW(static_cast<HWND>(data), WM_COMMAND,
                                  MAKEWPARAM(static_cast<WORD>(answer), 0), 0);
                   }),
                   box);
  gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 0);
}

// The box's contents on a display; returns the size they need.
SIZE BuildContents(HWND box, const std::u16string& text, UINT type) {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 16);
  GtkWidget* label = gtk_label_new(kelvo::win::Utf16ToUtf8Lossy(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  switch (Buttons(type)) {
    case MB_OKCANCEL:
      // AddButton packs from the end of the row, so the button added first stands outermost and
      // the accepting button comes before it.
      AddButton(row, box, "取消", IDCANCEL);
      AddButton(row, box, "确定", IDOK);
      break;
    case MB_YESNO:
      AddButton(row, box, "否", IDNO);
      AddButton(row, box, "是", IDYES);
      break;
    default:
      AddButton(row, box, "确定", IDOK);
      break;
  }
  gtk_box_pack_start(GTK_BOX(content), row, FALSE, FALSE, 0);
  // Must precede the measuring, since hidden widgets count for no size in GTK.
  gtk_widget_show_all(content);
  GtkRequisition natural;
  gtk_widget_get_preferred_size(content, nullptr, &natural);
  AttachWidgetToWindow(box, content);
  return SIZE{std::max(natural.width, 240), std::max(natural.height, 120)};
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  EnsureBoxClass();
  const std::u16string body = text != nullptr ? std::u16string(text) : u"";
  BoxState state;
  state.type = type;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) != 0 ? WS_EX_TOPMOST : 0);
  // The owner is raised to its top-level window, so RunModalLoop disables that whole window even
  // when a child control was passed in.
  const HWND box = CreateWindowExW(ex_style, kBoxClass, caption != nullptr ? caption : u"错误",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0,
                                   owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr,
                                   nullptr, nullptr, nullptr);
  if (box == nullptr)
    return 0;
  SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // Without a display the width is estimated from the text: 10 units give 220, raised to 240; 20
  // give 360; 40 give 640, cut to 600.
  SIZE size{std::clamp(static_cast<int>(body.size()) * 14 + 80, 240, 600), 140};
  if (HasWindowDisplay())
    size = BuildContents(box, body, type);
  // Centred on the owner, or on the primary screen.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner != nullptr && IsWindowVisible(owner))
    GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
  SetWindowPos(box, nullptr, area.left + (area.right - area.left - size.cx) / 2,
               area.top + (area.bottom - area.top - size.cy) / 2, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  RunModalLoop(box);
  // A WM_QUIT can end the loop with the box still open. The pointer is cleared before the
  // destruction so that BoxProc finds no state while the window is torn down; the result is then
  // 0.
  if (IsWindow(box)) {
    SetWindowLongPtrW(box, GWLP_USERDATA, 0);
    DestroyWindow(box);
  }
  return state.result;
}
