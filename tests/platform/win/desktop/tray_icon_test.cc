/*
 * These tests drive tray icons from both sides: as the owning program, through TrayIconSet or
 * Shell_NotifyIconW, and as a tray host, through D-Bus calls to the bus name the icon registered.
 * CallItem carries the host's calls, and GetProperty and MenuLayout unpack its replies. What a
 * host does comes back to the owner as posts, caught by a recorder or by a real window. The
 * watcher has to exist before an icon is added, since adding fails without a host.
 */
#include "platform/win/desktop/tray_icon.h"

#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/win/windows/icon_resource.h"
#include "platform/win/windows/menu_chooser.h"
#include "platform/win/windows/winuser.h"
#include "tests/platform/win/desktop/recorded_posts.h"
#include "tests/platform/win/desktop/service_test_window.h"
#include "tests/support/tray_host/test_tray_host.h"

namespace {

using kelvo::test::Posted;
using kelvo::test::RecordedPosts;
using kelvo::test::TestTrayHost;
using kelvo::win::TrayIconSet;

// Calls a method of the icon as a tray host would, running the main context until it answered.
GVariant* CallItem(const std::string& bus_name,
                   const char* interface,
                   const char* method,
                   GVariant* args,
                   const char* path = "/StatusNotifierItem") {
  // The result is null when the call fails or gets no answer in time; otherwise the caller owns
  // the reference. The error text is dropped, so tests can only check for null.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The callback writes into this stack object, so the function must not return before `done` is
  // set.
  struct Result {
    bool done = false;
    GVariant* value = nullptr;
  } result;
  g_dbus_connection_call(
      bus, bus_name.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
        r->done = true;
      },
      &result);
  // The callback is delivered by the main context, so blocking without running it would never end.
  // The 2000 ms limit on the call also completes it, with a null value, so the loop ends even if
  // nobody answers.
  while (!result.done)
    g_main_context_iteration(nullptr, TRUE);
  g_object_unref(bus);
  return result.value;
}

// Get wraps the property in a variant inside a tuple; "(v)" takes off both layers and gives the
// caller a reference of its own. Null means that the call failed.
GVariant* GetProperty(const std::string& bus_name, const char* property) {
  GVariant* reply = CallItem(bus_name, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
  if (reply == nullptr)
    return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// The bus daemon answers this call, not the icon, so it can block without running the main
// context. A failed call counts as not owned.
bool NameHasOwner(const std::string& name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  // The "b" format writes a gboolean, which is wider than a C++ bool, so the variable has to have
  // this type.
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned != FALSE;
}

// No window stands behind this handle. That is enough while posts go to a recorder, and the
// constant value lets later calls name the same icon.
HWND FakeWindow() {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
}

NOTIFYICONDATAW MainIcon() {
  NOTIFYICONDATAW data;
  data.cbSize = 956;
  data.hWnd = FakeWindow();
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = 2025;
  data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(131));
  // Four characters beyond ASCII make the tip show whether UTF-16 is converted properly: its 9
  // units become 5 + 4 * 3 = 17 bytes of UTF-8.
  const std::u16string tip = u"Kelvo\u6e38\u620f\u76d2\u5b50";
  tip.copy(data.szTip, tip.size());
  return data;
}

// Both ways of having no host are tried: no watcher on the bus, then a watcher that reports no
// registered host.
TEST(TrayIconTest, AddFailsQuietlyWithoutATrayHost) {
  RecordedPosts posts;
  TrayIconSet icons(posts.Recorder());
  EXPECT_FALSE(icons.Notify(NIM_ADD, MainIcon()));  // no watcher at all
  {
    TestTrayHost watcher(/*host_registered=*/false);
    EXPECT_FALSE(icons.Notify(NIM_ADD, MainIcon()));
  }
  // A failed add must leave no icon behind, so there is nothing to change or delete.
  EXPECT_FALSE(icons.Notify(NIM_MODIFY, MainIcon()));
  EXPECT_FALSE(icons.Notify(NIM_DELETE, MainIcon()));
}

TEST(TrayIconTest, ClicksReachTheOwnerAsTheCallbackMessage) {
  TestTrayHost watcher;
  RecordedPosts posts;
  // The recorder keeps a pointer to `posts`, so `posts` is declared first and destroyed after the
  // icon set.
  TrayIconSet icons(posts.Recorder());
  ASSERT_TRUE(icons.Notify(NIM_ADD, MainIcon()));
  const std::string name = icons.BusName(FakeWindow(), 1);
  EXPECT_EQ(watcher.Registered(), std::vector<std::string>{name});
  EXPECT_FALSE(icons.Notify(NIM_ADD, MainIcon())) << "the same icon twice";

  GVariant* reply =
      CallItem(name, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 5, 6));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  reply = CallItem(name, "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 5, 6));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // wparam carries the icon's uID and lparam the mouse message. The click position 5, 6 is not
  // part of the post.
  EXPECT_EQ(posts.WaitFor(2), (std::vector<Posted>{{FakeWindow(), 2025, 1, WM_LBUTTONDOWN},
                                                   {FakeWindow(), 2025, 1, WM_RBUTTONDOWN}}));
}

TEST(TrayIconTest, TooltipAndIconFollowModify) {
  TestTrayHost watcher;
  RecordedPosts posts;
  TrayIconSet icons(posts.Recorder());
  ASSERT_TRUE(icons.Notify(NIM_ADD, MainIcon()));
  const std::string name = icons.BusName(FakeWindow(), 1);

  GVariant* tooltip = GetProperty(name, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* title = nullptr;
  // "&s" borrows the text from `tooltip`, so it is compared before that is released. Child 2 of
  // the ToolTip tuple is its title, after the icon name and the pixmaps.
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "Kelvo\xE6\xB8\xB8\xE6\x88\x8F\xE7\x9B\x92\xE5\xAD\x90");
  g_variant_unref(tooltip);

  // The 4 x 2 test icon: alternating half-transparent red and blue pixels, ARGB in network order.
  GVariant* pixmaps = GetProperty(name, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1U);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  // "@ay" hands out the byte array as a variant with its own reference, which is released
  // separately below; `argb` points into it.
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  gsize size = 0;
  const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
  // 4 * 2 pixels of 4 bytes each.
  ASSERT_EQ(size, 32U);
  // The first pixel has alpha 128 with red still at 255, so colours are not multiplied by alpha.
  // The second is blue with alpha 255.
  EXPECT_EQ(std::vector<guint8>(argb, argb + 8),
            (std::vector<guint8>{128, 255, 0, 0, 255, 0, 0, 255}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  NOTIFYICONDATAW change;
  change.hWnd = FakeWindow();
  change.uID = 1;
  // Only the tip is flagged as changed; window and uID pick out the icon.
  change.uFlags = NIF_TIP;
  // Copies the 7 characters without a terminator.
  std::u16string(u"new tip").copy(change.szTip, 7);
  ASSERT_TRUE(icons.Notify(NIM_MODIFY, change));
  GVariant* title_now = GetProperty(name, "Title");
  ASSERT_NE(title_now, nullptr);
  EXPECT_STREQ(g_variant_get_string(title_now, nullptr), "new tip");
  g_variant_unref(title_now);

  // The name must be gone as soon as the delete returns, as the next check does not run the main
  // context first.
  ASSERT_TRUE(icons.Notify(NIM_DELETE, change));
  EXPECT_FALSE(NameHasOwner(name));
  // Reading properties, changing the tip and deleting the icon must not look like clicks to the
  // owner.
  EXPECT_TRUE(posts.Settle().empty());
}

// One entry of a DBusMenu layout: its id, label, type and enabled state.
struct MenuEntry {
  gint32 id = 0;
  std::string label;
  std::string type;
  // DBusMenu leaves out properties that have their default value, so an entry without "enabled" is
  // enabled.
  bool enabled = true;
  // The id is left out because the icon assigns it; expected entries can then be written with id
  // 0.
  bool operator==(const MenuEntry& other) const {
    return label == other.label && type == other.type && enabled == other.enabled;
  }
};

// Asks for everything below the root item 0: depth -1 sets no limit, and an empty name list means
// all properties. A failed call and an empty menu both give an empty list.
std::vector<MenuEntry> MenuLayout(const std::string& bus_name, const char* menu_path) {
  GVariant* reply =
      CallItem(bus_name, "com.canonical.dbusmenu", "GetLayout",
               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), menu_path);
  std::vector<MenuEntry> entries;
  if (reply == nullptr)
    return entries;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Children arrive as an array of variants, so each one is unboxed first, and both references
    // are released at the end of the round.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    // The null argument skips the entry's own children, so submenus are not read.
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text))
      entry.label = text;
    if (g_variant_lookup(properties, "type", "&s", &text))
      entry.type = text;
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties, "enabled", "b", &enabled))
      entry.enabled = enabled != FALSE;
    entries.push_back(entry);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return entries;
}

// Hosts that show the menu themselves: the icon's menu over DBusMenu, and a pick there answered
// by the owner's TrackPopupMenu.
TEST(TrayIconTest, HostsThatShowTheMenuThemselvesGetItAndTheirPickIsTheOwnersChoice) {
  TestTrayHost watcher;
  RecordedPosts posts;
  TrayIconSet icons(posts.Recorder());
  ASSERT_TRUE(icons.Notify(NIM_ADD, MainIcon()));
  const std::string name = icons.BusName(FakeWindow(), 1);
  GVariant* path = GetProperty(name, "Menu");
  ASSERT_NE(path, nullptr);
  const std::string menu_path = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  // "/NO_DBUSMENU" is the customary path for an icon without a menu. This icon must name a real
  // path even before SetMenu, and answer there with an empty layout.
  EXPECT_NE(menu_path, "/NO_DBUSMENU");
  EXPECT_TRUE(MenuLayout(name, menu_path.c_str()).empty()) << "no menu given yet";

  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 3025, u"\u663e\u793a\u4e3b\u754c\u9762");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Windows marks the access key with "&" and writes a plain ampersand as "&&"; DBusMenu marks it
  // with "_" and doubles a plain underscore. So "Save_" becomes "Save__", "&As" becomes "_As" and
  // "&&" becomes "&", which gives "Save___As & more".
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 3027, u"Save_&As && more");
  AppendMenuW(menu, MF_STRING, 3026, u"\u9000\u51fa");
  EXPECT_FALSE(icons.SetMenu(FakeWindow(), 2, menu)) << "no such icon";
  ASSERT_TRUE(icons.SetMenu(FakeWindow(), 1, menu));
  const std::vector<MenuEntry> layout = MenuLayout(name, menu_path.c_str());
  EXPECT_EQ(layout,
            (std::vector<MenuEntry>{
                {0, "\xE6\x98\xBE\xE7\xA4\xBA\xE4\xB8\xBB\xE7\x95\x8C\xE9\x9D\xA2", "", true},
                {0, "", "separator", true},
                {0, "Save___As & more", "", false},
                {0, "\xE9\x80\x80\xE5\x87\xBA", "", true}}));
  ASSERT_EQ(layout.size(), 4U);

  // The user picks the last item in the host's menu.
  GVariant* reply =
      CallItem(name, "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", layout[3].id, "clicked", g_variant_new_int32(0), 0U),
               menu_path.c_str());
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // The pick reaches the owner as an ordinary right click; the chosen item is held back until the
  // owner tracks its menu.
  EXPECT_EQ(posts.WaitFor(1), (std::vector<Posted>{{FakeWindow(), 2025, 1, WM_RBUTTONDOWN}}));
  // The owner tracks its menu as for any right click: the pick is the answer, once.
  int asked = 0;
  // Stands in for a menu on screen and chooses nothing. `asked` counts how often TrackPopupMenu
  // had no pick waiting and had to turn to it.
  SetPopupMenuChooserForTesting([&asked](const PopupMenuRequest&) -> UINT_PTR {
    ++asked;
    return 0;
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, FakeWindow(), nullptr), 3026);
  EXPECT_EQ(asked, 0);
  // The first call used up the pick, so this one asks the chooser and gets its 0.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, FakeWindow(), nullptr), 0);
  EXPECT_EQ(asked, 1);

  // A greyed item picked anyway (a host that does not grey it) is no choice; a host's own click
  // afterwards withdraws a pick no menu took.
  reply = CallItem(name, "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", layout[2].id, "clicked", g_variant_new_int32(0), 0U),
                   menu_path.c_str());
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // The 0 comes from the greyed pick itself: `asked` stays at 1, so the chooser was not consulted.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, FakeWindow(), nullptr), 0);
  EXPECT_EQ(asked, 1);
  reply = CallItem(name, "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", layout[0].id, "clicked", g_variant_new_int32(0), 0U),
                   menu_path.c_str());
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  reply = CallItem(name, "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 5, 6));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // The pick of item 3025 was dropped by the ContextMenu call, so the chooser is asked again
  // instead of 3025 being returned.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, FakeWindow(), nullptr), 0);
  EXPECT_EQ(asked, 2);
  // The chooser refers to the local `asked`, so it must be removed before the test ends.
  SetPopupMenuChooserForTesting(nullptr);
  DestroyMenu(menu);

  ASSERT_TRUE(icons.Notify(NIM_DELETE, MainIcon()));
  EXPECT_FALSE(NameHasOwner(name));
}

// The whole path: Shell_NotifyIconW, a click from the tray host, the message in the window's queue.
TEST(TrayIconTest, ShellNotifyIconPostsToTheOwnerWindow) {
  TestTrayHost watcher;
  kelvo::test::ServiceTestWindow window;
  ASSERT_NE(window.hwnd(), nullptr);
  NOTIFYICONDATAW data = MainIcon();
  data.hWnd = window.hwnd();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  // The icon set behind Shell_NotifyIconW is not at hand here, so the bus name comes from what the
  // watcher saw registered.
  const std::vector<std::string> registered = watcher.Registered();
  ASSERT_EQ(registered.size(), 1U);

  GVariant* reply = CallItem(registered[0], "org.kde.StatusNotifierItem", "Activate",
                             g_variant_new("(ii)", 1, 1));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  const MSG msg = window.WaitFor(2025);
  EXPECT_EQ(msg.wParam, 1U);
  EXPECT_EQ(msg.lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));

  // A right click: the message carries where the tray host says the click was, for the menu
  // that opens there.
  reply = CallItem(registered[0], "org.kde.StatusNotifierItem", "ContextMenu",
                   g_variant_new("(ii)", 1700, 1060));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  const MSG menu = window.WaitFor(2025);
  EXPECT_EQ(menu.lParam, static_cast<LPARAM>(WM_RBUTTONDOWN));
  EXPECT_EQ(menu.pt.x, 1700);
  EXPECT_EQ(menu.pt.y, 1060);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  // The icon is already gone, so a second delete has to fail.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
}

}  // namespace
