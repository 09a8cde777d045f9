// Popup menus: a model of items, shown as a GTK menu when there is a display.

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/text/utf_codec.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/internal/menu_export.h"
#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/menu_chooser.h"

namespace {

// With MF_POPUP the id is not a command but the handle of the submenu.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
};

struct Menu {
  std::vector<MenuItem> items;
};

// Guards both the menu map and the handle counter.
std::mutex g_menu_mutex;
std::map<HMENU, Menu> g_menus;
// Handles only count up (0x60000, 0x60004, ...), so a destroyed menu's handle is not given out
// again for a new one.
std::uintptr_t g_next_menu = 0x60000;

HMENU NewMenu() {
  std::lock_guard lock(g_menu_mutex);
  const HMENU handle = reinterpret_cast<HMENU>(g_next_menu);
  g_next_menu += 4;
  g_menus[handle] = Menu{};
  return handle;
}

std::mutex g_chooser_mutex;
PopupMenuChooser g_chooser;
// Choices made in a menu that a desktop showed for the owner (guarded by g_chooser_mutex).
std::map<HWND, UINT_PTR> g_answers;

// Called with g_menu_mutex held; a submenu that contains itself is not followed again.
std::vector<PopupMenuItem> DescribeItems(const Menu& menu, std::vector<HMENU>& path) {
  std::vector<PopupMenuItem> items;
  for (const auto& item : menu.items) {
    PopupMenuItem described{item.flags, item.id, item.text, {}};
    if ((item.flags & MF_POPUP) != 0) {
      // The submenu handle is no command, so the chooser sees 0 here.
      described.id = 0;
      const HMENU sub = reinterpret_cast<HMENU>(item.id);
      const auto it = g_menus.find(sub);
      if (it != g_menus.end() && std::find(path.begin(), path.end(), sub) == path.end()) {
        // The path holds only the menus currently being descended into. A submenu used by two
        // sibling items is therefore described both times, while A containing B containing A stops
        // at the inner A with an empty submenu.
        path.push_back(sub);
        described.submenu = DescribeItems(it->second, path);
        path.pop_back();
      }
    }
    items.push_back(std::move(described));
  }
  return items;
}

// A greyed or disabled popup item rules out everything below it. When an id occurs twice, one
// enabled occurrence is enough.
bool IsEnabledCommand(const std::vector<PopupMenuItem>& items, UINT_PTR id) {
  for (const auto& item : items) {
    if ((item.flags & (MF_GRAYED | MF_DISABLED)) != 0)
      continue;
    if ((item.flags & MF_POPUP) != 0) {
      if (IsEnabledCommand(item.submenu, id))
        return true;
    } else if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
      return true;
    }
  }
  return false;
}

// Filled in by the GTK signal handlers and read by the menu loop. It lives on TrackPopupMenu's
// stack, so the GTK menu must be destroyed before that function returns.
struct Tracking {
  UINT_PTR chosen = 0;
  bool done = false;
};

void AddItems(GtkWidget* gtk_menu, const Menu& menu, Tracking* tracking);

GtkWidget* BuildMenu(const Menu& menu, Tracking* tracking) {
  GtkWidget* gtk_menu = gtk_menu_new();
  AddItems(gtk_menu, menu, tracking);
  return gtk_menu;
}

void AddItems(GtkWidget* gtk_menu, const Menu& menu, Tracking* tracking) {
  for (const auto& item : menu.items) {
    GtkWidget* widget = nullptr;
    if ((item.flags & MF_SEPARATOR) != 0) {
      widget = gtk_separator_menu_item_new();
    } else if ((item.flags & MF_CHECKED) != 0) {
      widget = gtk_check_menu_item_new_with_label(kelvo::win::Utf16ToUtf8Lossy(item.text).c_str());
      // Setting the check mark emits "activate" itself. It must happen before the handler below is
      // connected, or merely building the menu would record this item as chosen.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
      widget = gtk_menu_item_new_with_label(kelvo::win::Utf16ToUtf8Lossy(item.text).c_str());
    }
    if ((item.flags & MF_POPUP) != 0) {
      std::lock_guard lock(g_menu_mutex);
      const auto it = g_menus.find(reinterpret_cast<HMENU>(item.id));
      if (it != g_menus.end()) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(it->second, tracking));
      }
    } else if ((item.flags & MF_SEPARATOR) == 0) {
      // The id travels on the widget as a pointer-sized value, so one handler without captures
      // serves every command item.
      g_object_set_data(G_OBJECT(widget), "kelvo-command", reinterpret_cast<gpointer>(item.id));
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                         auto* t = static_cast<Tracking*>(data);
                         t->chosen = reinterpret_cast<UINT_PTR>(
                             g_object_get_data(G_OBJECT(self), "kelvo-command"));
                       }),
                       tracking);
    }
    gtk_widget_set_sensitive(widget, (item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), widget);
  }
}

}  // namespace

HMENU CreatePopupMenu() {
  return NewMenu();
}
HMENU CreateMenu() {
  return NewMenu();
}

// The text is copied, and null becomes an empty string. A submenu handle is stored unchecked: if
// it names no menu when the popup is built, the item simply gets no submenu.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard lock(g_menu_mutex);
  const auto it = g_menus.find(menu);
  if (it == g_menus.end())
    return FALSE;
  it->second.items.push_back(MenuItem{flags, id, text != nullptr ? std::u16string(text) : u""});
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(g_menu_mutex);
  return g_menus.erase(menu) > 0 ? TRUE : FALSE;
}

// An empty menu gives 0, an unknown handle -1.
int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(g_menu_mutex);
  const auto it = g_menus.find(menu);
  return it == g_menus.end() ? -1 : static_cast<int>(it->second.items.size());
}

namespace kelvo::win {

std::optional<std::vector<PopupMenuItem>> DescribeMenu(HMENU menu) {
  std::lock_guard lock(g_menu_mutex);
  const auto it = g_menus.find(menu);
  if (it == g_menus.end())
    return std::nullopt;
  std::vector<HMENU> path{menu};
  return DescribeItems(it->second, path);
}

void AnswerNextPopupMenu(HWND owner, UINT_PTR command) {
  std::lock_guard lock(g_chooser_mutex);
  g_answers[owner] = command;
}

void ForgetPopupMenuAnswer(HWND owner) {
  std::lock_guard lock(g_chooser_mutex);
  g_answers.erase(owner);
}

}  // namespace kelvo::win

// An empty chooser removes the current one, and TrackPopupMenu goes back to the GTK menu.
void SetPopupMenuChooserForTesting(PopupMenuChooser chooser) {
  std::lock_guard lock(g_chooser_mutex);
  g_chooser = std::move(chooser);
}

namespace {

// With TPM_RETURNCMD the result is the command id itself, 0 for a dismissed menu, and nothing is
// posted. Otherwise the owner gets WM_COMMAND with the id in the low word, and the result only
// tells whether something was chosen.
BOOL AnswerChoice(UINT flags, HWND owner, UINT_PTR chosen) {
  if ((flags & TPM_RETURNCMD) != 0)
    return static_cast<BOOL>(chosen);
  if (chosen != 0 && owner != nullptr) {
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  }
  return chosen != 0 ? TRUE : FALSE;
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu copy;
  PopupMenuRequest request{{}, flags, POINT{x, y}, owner};
  {
    std::lock_guard lock(g_menu_mutex);
    const auto it = g_menus.find(menu);
    if (it == g_menus.end())
      return FALSE;
    copy = it->second;
    std::vector<HMENU> path{menu};
    request.items = DescribeItems(copy, path);
  }
  PopupMenuChooser chooser;
  std::optional<UINT_PTR> answered;
  {
    std::lock_guard lock(g_chooser_mutex);
    chooser = g_chooser;
    if (const auto it = g_answers.find(owner); it != g_answers.end()) {
      answered = it->second;
      g_answers.erase(it);
    }
  }
  if (answered) {
    // The user chose in the desktop's own copy of this menu already.
    const UINT_PTR chosen = IsEnabledCommand(request.items, *answered) ? *answered : 0;
    return AnswerChoice(flags, owner, chosen);
  }
  if (chooser) {
    // Called without locks: the chooser may build or destroy menus itself.
    UINT_PTR chosen = chooser(request);
    if (chosen != 0 && !IsEnabledCommand(request.items, chosen))
      chosen = 0;
    return AnswerChoice(flags, owner, chosen);
  }
  // Without a display nobody can choose: the menu counts as dismissed.
  if (!HasWindowDisplay() || GetCurrentThreadId() != static_cast<DWORD>(getpid()))
    return FALSE;
  Tracking tracking;
  GtkWidget* gtk_menu = BuildMenu(copy, &tracking);
  g_object_ref_sink(gtk_menu);
  g_signal_connect(gtk_menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                     // The chosen item's "activate" follows right after, in the same turn.
                     static_cast<Tracking*>(data)->done = true;
                   }),
                   &tracking);
  gtk_widget_show_all(gtk_menu);
  GdkWindow* anchor = nullptr;
  POINT origin{0, 0};
  if (owner != nullptr && (anchor = GetWindowGdkWindow(GetAncestor(owner, GA_ROOT))) != nullptr) {
    ClientToScreen(GetAncestor(owner, GA_ROOT), &origin);
  } else {
    anchor = gdk_get_default_root_window();
  }
  const GdkRectangle rect{x - origin.x, y - origin.y, 1, 1};
  // GTK grabs the pointer and keyboard for the menu with the device of a trigger event; a menu
  // opened from a message (a tray click) has none of its own.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = 3;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(anchor))) {
    gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  }
  gtk_menu_popup_at_rect(GTK_MENU(gtk_menu), anchor, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // A modal menu loop: messages keep flowing while the menu is up, as on Windows.
  kelvo::win::ThreadQueue& queue = kelvo::win::ThreadQueue::Current();
  if (!gtk_widget_get_visible(gtk_menu))
    tracking.done = true;
  while (!tracking.done) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    queue.Wait();
  }
  // Let the chosen item's activation run before the menu goes.
  while (g_main_context_pending(nullptr) && !tracking.done)
    g_main_context_iteration(nullptr, FALSE);
  gtk_menu_popdown(GTK_MENU(gtk_menu));
  gtk_widget_destroy(gtk_menu);
  g_object_unref(gtk_menu);
  return AnswerChoice(flags, owner, tracking.chosen);
}
