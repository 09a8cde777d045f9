// The native text entry: a child window of class "Edit" hosting a GtkEntry.

#include "platform/win/windows/display/edit_host_gtk.h"

#include <gtk/gtk.h>

#include "platform/win/text/utf_codec.h"
#include "platform/win/windows/display/widget_host_gtk.h"

namespace {

constexpr char16_t kEditClass[] = u"Edit";
// Object-data key on the GtkEntry, set while one side copies its text into the other. EditProc and
// OnChanged both test it, which stops a change from bouncing back to where it came from.
constexpr char kUpdating[] = "kelvo-updating";
constexpr char kLimit[] = "kelvo-limit";

// Null covers both a window with no widget, as when headless, and one hosting something other than
// a GtkEntry. Callers then update the window alone.
GtkEntry* EntryOf(HWND hwnd) {
  GtkWidget* widget = GetAttachedWidget(hwnd);
  return widget != nullptr && GTK_IS_ENTRY(widget) ? GTK_ENTRY(widget) : nullptr;
}

void Notify(HWND edit, WORD code) {
  const HWND parent = GetParent(edit);
  if (parent == nullptr)
    return;
  // The id is cut to 16 bits because WM_COMMAND packs two words: id 5 with EN_CHANGE (0x0300)
  // gives wParam 0x03000005. The send is synchronous, so the parent has finished before the edit
  // goes on.
  const auto id = static_cast<WORD>(GetWindowLongPtrW(edit, GWLP_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(edit));
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTEXT: {
      std::u16string text = reinterpret_cast<LPCWSTR>(lparam) != nullptr
                                ? std::u16string(reinterpret_cast<LPCWSTR>(lparam))
                                : std::u16string();
      // The limit sits at offset 0 of the window's extra bytes, where SetEditLimit writes it, and
      // counts UTF-16 units. With limit 4, "abcdef" is stored as "abcd"; 0 leaves the text whole.
      const auto limit = static_cast<std::size_t>(GetWindowLongPtrW(hwnd, 0));
      if (limit > 0 && text.size() > limit)
        text.resize(limit);
      DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // With the flag up the text came from the entry itself through OnChanged, and writing it
      // back would disturb the user's cursor.
      if (GtkEntry* entry = EntryOf(hwnd);
          entry != nullptr && g_object_get_data(G_OBJECT(entry), kUpdating) == nullptr) {
        // gtk_entry_set_text emits "changed" before it returns. Without the flag, OnChanged would
        // send a second WM_SETTEXT and the parent would get an extra EN_CHANGE.
        g_object_set_data(G_OBJECT(entry), kUpdating, GINT_TO_POINTER(1));
        gtk_entry_set_text(entry, kelvo::win::Utf16ToUtf8Lossy(text).c_str());
        g_object_set_data(G_OBJECT(entry), kUpdating, nullptr);
      }
      // Sent for program and user changes alike, and after the text is stored, so a parent that
      // reads the window text in its handler gets the new value.
      Notify(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_SETFOCUS:
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void EnsureEditClass() {
  WNDCLASSEXW wc;
  if (GetClassInfoExW(nullptr, kEditClass, &wc))
    return;
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = kEditClass;
  wc.cbWndExtra = sizeof(LONG_PTR);  // the length limit
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  RegisterClassExW(&wc);
}

// Carries typing into the window by way of WM_SETTEXT, so user input passes the same limit and
// EN_CHANGE path as SetWindowText. Returns at once when EditProc is the one filling the entry.
void OnChanged(GtkEditable* editable, gpointer data) {
  if (g_object_get_data(G_OBJECT(editable), kUpdating) != nullptr)
    return;
  const HWND hwnd = static_cast<HWND>(data);
  // The signal carries a bare handle that does not keep the window alive, so it is checked on each
  // emission.
  if (!IsWindow(hwnd))
    return;
  // The user's text becomes the window text; the entry already shows it.
  g_object_set_data(G_OBJECT(editable), kUpdating, GINT_TO_POINTER(1));
  const std::u16string text = kelvo::win::Utf8ToUtf16Lossy(gtk_entry_get_text(GTK_ENTRY(editable)));
  SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  g_object_set_data(G_OBJECT(editable), kUpdating, nullptr);
}

// Brings the window focus in line when GTK gives the entry focus, for example on a click. The
// GetFocus test avoids focusing the same window again, and FALSE lets GtkEntry's own focus
// handling run.
gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  const HWND hwnd = static_cast<HWND>(data);
  if (IsWindow(hwnd) && GetFocus() != hwnd)
    SetFocus(hwnd);
  return FALSE;
}

}  // namespace

HWND CreateEditWindow(HWND parent, int id, DWORD style, int x, int y, int width, int height) {
  EnsureEditClass();
  // WS_CHILD is forced and WS_POPUP removed because the menu argument means a control id only for
  // child windows. Notify later reads that id back.
  const HWND hwnd = CreateWindowExW(
      0, kEditClass, u"", (style & ~WS_POPUP) | WS_CHILD, x, y, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  // Headless, the window alone is the edit: EditProc still keeps the text, applies the limit and
  // notifies the parent.
  if (hwnd == nullptr || !HasWindowDisplay())
    return hwnd;
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
  gtk_entry_set_visibility(GTK_ENTRY(entry), (style & ES_PASSWORD) == 0);
  gtk_editable_set_editable(GTK_EDITABLE(entry), (style & ES_READONLY) == 0);
  g_signal_connect(entry, "changed", G_CALLBACK(OnChanged), hwnd);
  g_signal_connect(entry, "focus-in-event", G_CALLBACK(OnFocusIn), hwnd);
  AttachWidgetToWindow(hwnd, entry);
  return hwnd;
}

// Changes the style bit as well as the entry, so the style stays correct where there is no entry
// to ask.
void SetEditPassword(HWND edit, bool password) {
  const LONG style = GetWindowLongW(edit, GWL_STYLE);
  SetWindowLongW(edit, GWL_STYLE,
                 password ? (style | static_cast<LONG>(ES_PASSWORD))
                          : (style & ~static_cast<LONG>(ES_PASSWORD)));
  if (GtkEntry* entry = EntryOf(edit))
    gtk_entry_set_visibility(entry, !password);
}

// Read-only stops the user's typing only; WM_SETTEXT still replaces the text.
void SetEditReadOnly(HWND edit, bool read_only) {
  const LONG style = GetWindowLongW(edit, GWL_STYLE);
  SetWindowLongW(edit, GWL_STYLE,
                 read_only ? (style | static_cast<LONG>(ES_READONLY))
                           : (style & ~static_cast<LONG>(ES_READONLY)));
  if (GtkEntry* entry = EntryOf(edit))
    gtk_editable_set_editable(GTK_EDITABLE(entry), !read_only);
}

void SetEditLimit(HWND edit, int max_length) {
  // A negative length is clamped to 0, which means no limit. Without an entry, text already stored
  // keeps its length until the next WM_SETTEXT.
  SetWindowLongPtrW(edit, 0, std::max(0, max_length));
  if (GtkEntry* entry = EntryOf(edit)) {
    g_object_set_data(G_OBJECT(entry), kLimit, GINT_TO_POINTER(max_length));
    gtk_entry_set_max_length(entry, std::max(0, max_length));
  }
}
