/*
 * Shows notification-area icons through the StatusNotifierItem D-Bus protocol. Shell_NotifyIconW
 * hands each request to one process-wide TrayIconSet, which finds the Item by window and id. An
 * Item exports an object that answers property reads from its stored tip and icon, takes a bus
 * name and announces it to the watcher; later changes are signalled so that the tray host reads
 * again. Clicks come back as method calls or as picks in the exported menu, and both reach the
 * owner window as mouse messages through the set's post function.
 */
#include "platform/win/desktop/tray_icon.h"

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include "platform/win/system/last_error.h"
#include "platform/win/text/utf_codec.h"
#include "platform/win/windows/icon_resource.h"
#include "platform/win/windows/internal/menu_export.h"
#include "platform/win/windows/internal/screen_info.h"
#include "platform/win/windows/winuser.h"

namespace kelvo::win {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// The calls block the calling thread, so each is bounded. The three that Start makes can add up to
// about 6 seconds.
constexpr int kWatcherTimeoutMs = 2000;

// GDBus dispatches by this description, so it must agree with OnMethodCall and OnGetProperty: a
// property added here needs a branch there that returns the declared type.
constexpr char kItemXml[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Together with the process id this makes each Item's bus name unique.
std::atomic<unsigned> g_next_item{1};

// The icon's pixels as the item protocol carries them: ARGB32 in network byte order.
GVariant* PixmapOf(GdkPixbuf* pixbuf) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // A null pixbuf or one with other than 8 bits per sample gives an empty array, which still has
  // the type the protocol expects.
  if (pixbuf != nullptr && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<guchar> argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      // Rows may be padded, so they are stepped by stride and not by width: an RGB row 5 pixels
      // wide holds 15 bytes but may take 16.
      const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
        // Pushing single bytes fixes the order whatever the machine's endianness: the RGBA pixel
        // 10 20 30 80 becomes 80 10 20 30. Pixels without an alpha channel are written as opaque.
        argb.push_back(alpha ? p[3] : 0xFF);
        argb.push_back(p[0]);
        argb.push_back(p[1]);
        argb.push_back(p[2]);
      }
    }
    // The array is copied into the variant, so argb may go out of scope. The result is a floating
    // reference that the builder takes over through the @ in the format.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guchar));
    g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// A menu item's text as DBusMenu labels take it: Windows marks the access key with '&' ("&&" is
// an ampersand), DBusMenu with '_' ("__" is an underscore).
std::string LabelOf(const std::u16string& text) {
  // "&Save && exit_now" becomes "_Save & exit__now". An ampersand at the very end has no partner
  // and turns into an underscore.
  std::u16string label;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        label += u'&';
        ++i;
      } else {
        label += u'_';
      }
    } else if (text[i] == u'_') {
      label += u"__";
    } else {
      label += text[i];
    }
  }
  return Utf16ToUtf8Lossy(label);
}

}  // namespace

// One icon: a bus name of its own on the session bus, the exported item object and its menu.
class TrayIconSet::Item {
 public:
  // Nothing appears on the bus before Start. The post pointer refers to the owning set's function,
  // so an Item must not outlive its set.
  Item(HWND window, UINT id, Post* post) : window_(window), id_(id), post_(post) {}
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  // Also runs for an Item whose Start failed halfway, so each step is undone only if it was done.
  ~Item() {
    // A menu pick not yet consumed is kept by window; left behind, it could answer a later menu of
    // the same window.
    ForgetPopupMenuAnswer(window_);
    if (icon_ != nullptr)
      g_object_unref(icon_);
    if (menu_server_ != nullptr)
      g_object_unref(menu_server_);
    if (connection_ == nullptr)
      return;
    if (registration_ != 0)
      g_dbus_connection_unregister_object(connection_, registration_);
    // Letting the bus name go tells the watcher that the icon is gone.
    if (name_owned_) {
      GVariant* released = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, kWatcherTimeoutMs, nullptr, nullptr);
      if (released != nullptr)
        g_variant_unref(released);
    }
    // Drops only this Item's reference; the session connection is shared by the process.
    g_object_unref(connection_);
  }

  // Connects, exports and registers with the watcher; false when any step fails.
  bool Start() {
    // The process's shared session connection: the menu library exports on that one, and a
    // tray host looks for the item and its menu under the same bus name. The connection must
    // not end the process when the bus goes away.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (connection_ == nullptr)
      return false;
    g_dbus_connection_set_exit_on_close(connection_, FALSE);

    std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)> node(
        g_dbus_node_info_new_for_xml(kItemXml, nullptr), &g_dbus_node_info_unref);
    static const GDBusInterfaceVTable kVTable = {
        &Item::OnMethodCall, &Item::OnGetProperty, nullptr, {}};
    // The object is exported before the name is requested, so it can answer as soon as a host
    // learns the name. GDBus keeps this as callback data, so an Item must stay at one address; the
    // set holds it by unique_ptr. Calls arrive on the main context that is the thread's default
    // here.
    registration_ = g_dbus_connection_register_object(
        connection_, kItemPath, g_dbus_node_info_lookup_interface(node.get(), kItemInterface),
        &kVTable, this, nullptr, nullptr);
    if (registration_ == 0)
      return false;

    // The first item of process 4321 is named org.kde.StatusNotifierItem-4321-1.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                std::to_string(g_next_item++);
    // Without queueing, a name that is already taken is refused at once instead of being granted
    // at some later time. Only reply 1 means that the name is ours now.
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name_.c_str(), 4U /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kWatcherTimeoutMs, nullptr, nullptr);
    if (owned == nullptr)
      return false;
    guint32 reply = 0;
    g_variant_get(owned, "(u)", &reply);
    g_variant_unref(owned);
    if (reply != 1 /* PRIMARY_OWNER */)
      return false;
    name_owned_ = true;
    // Hosts that show the menu themselves (DBusMenu) read it from here; it stays empty until
    // the owner gives the icon its menu.
    menu_server_ = dbusmenu_server_new(kMenuPath);
    SetMenu({});
    // A watcher may run without any host that draws icons, so the host is checked first and the
    // add fails without one. Registering comes last because it invites the host to read the
    // object, which must be complete by then.
    return HostIsRunning() &&
           CallWatcher("RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()));
  }

  // Only the parts named in uFlags change, so a NIM_MODIFY with NIF_TIP alone keeps the icon and
  // the callback message. The first call comes before Start, when Emit does nothing.
  void Update(const NOTIFYICONDATAW& data) {
    if ((data.uFlags & NIF_MESSAGE) != 0)
      callback_message_ = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) != 0) {
      if (icon_ != nullptr)
        g_object_unref(icon_);
      icon_ = IconPixbuf(data.hIcon);
      // A reference of our own keeps the pixels available for later IconPixmap reads.
      if (icon_ != nullptr)
        g_object_ref(icon_);
      Emit("NewIcon");
    }
    if ((data.uFlags & NIF_TIP) != 0) {
      std::size_t length = 0;
      // The bound matters for a tip that fills the whole array and so has no terminator.
      while (length < std::size(data.szTip) && data.szTip[length] != u'\0')
        ++length;
      // D-Bus strings must be valid UTF-8, so text that cannot be converted strictly becomes an
      // empty tip.
      tip_ = Utf16ToUtf8Strict(std::u16string_view(data.szTip, length)).value_or(std::string());
      // Title and ToolTip are both answered from tip_, so a new tip has to announce both. The
      // signals carry no value; the host reads the property again.
      Emit("NewTitle");
      Emit("NewToolTip");
    }
  }

  // The menu that hosts showing it themselves offer on a right click.
  void SetMenu(const std::vector<PopupMenuItem>& items) {
    if (menu_server_ == nullptr)
      return;
    DbusmenuMenuitem* root = NewMenuItems(items);
    dbusmenu_server_set_root(menu_server_, root);  // the server keeps a reference of its own
    g_object_unref(root);
  }

  const std::string& bus_name() const { return bus_name_; }

 private:
  bool HostIsRunning() {
    // The reply wraps the property in a variant, which is unpacked and checked for type before it
    // is read as a boolean. A missing watcher or a timeout gives no reply and counts as no host.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kWatcherTimeoutMs, nullptr, nullptr);
    if (reply == nullptr)
      return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool running =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return running;
  }

  bool CallWatcher(const char* method, GVariant* args) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kWatcherName, kWatcherPath, kWatcherName, method, args, nullptr,
        G_DBUS_CALL_FLAGS_NONE, kWatcherTimeoutMs, nullptr, nullptr);
    if (reply == nullptr)
      return false;
    g_variant_unref(reply);
    return true;
  }

  void Emit(const char* signal) {
    if (registration_ == 0)
      return;
    // The null destination broadcasts the signal to whoever listens.
    g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, signal, nullptr,
                                  nullptr);
  }

  // A new root item whose children are the menu's items.
  DbusmenuMenuitem* NewMenuItems(const std::vector<PopupMenuItem>& items) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    AppendMenuItems(root, items);
    return root;
  }

  void AppendMenuItems(DbusmenuMenuitem* parent, const std::vector<PopupMenuItem>& items) {
    for (const PopupMenuItem& item : items) {
      DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
      if ((item.flags & MF_SEPARATOR) != 0) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      } else {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL,
                                       LabelOf(item.text).c_str());
        dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED,
                                            (item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
        // Unchecked items get no toggle type at all, so a host shows them as plain entries.
        if ((item.flags & MF_CHECKED) != 0) {
          dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                         DBUSMENU_MENUITEM_TOGGLE_CHECK);
          dbusmenu_menuitem_property_set_int(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                             DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
        }
        if ((item.flags & MF_POPUP) != 0) {
          // A submenu's own entry gets neither a command nor a handler; only its leaves can be
          // picked.
          AppendMenuItems(entry, item.submenu);
        } else {
          // The id itself is stored in the pointer value, so there is nothing to allocate or free.
          // OnMenuItemActivated casts it back.
          g_object_set_data(G_OBJECT(entry), "kelvo-command", reinterpret_cast<gpointer>(item.id));
          g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                           G_CALLBACK(&Item::OnMenuItemActivated), this);
        }
      }
      dbusmenu_menuitem_child_append(parent, entry);
      // The parent holds its own reference after the append, so the one from creation is dropped.
      g_object_unref(entry);
    }
  }

  // The user picked an item in the host's menu: the owner hears a right click, as from a host
  // that calls ContextMenu, and the menu it then tracks answers the pick at once.
  static void OnMenuItemActivated(DbusmenuMenuitem* entry, guint /*timestamp*/, gpointer data) {
    auto* item = static_cast<Item*>(data);
    const auto command =
        reinterpret_cast<UINT_PTR>(g_object_get_data(G_OBJECT(entry), "kelvo-command"));
    // Without a callback message there is nobody to tell, and an id of 0 names no command.
    if (item->callback_message_ == 0 || command == 0)
      return;
    // The answer is stored before the click is posted, so it is already waiting when the owner
    // reacts by tracking its menu.
    AnswerNextPopupMenu(item->window_, command);
    (*item->post_)(item->window_, item->callback_message_, item->id_, WM_RBUTTONDOWN);
  }

  static void OnMethodCall(GDBusConnection* /*connection*/,
                           const gchar* /*sender*/,
                           const gchar* /*path*/,
                           const gchar* /*interface*/,
                           const gchar* method,
                           GVariant* parameters,
                           GDBusMethodInvocation* invocation,
                           gpointer user_data) {
    auto* item = static_cast<Item*>(user_data);
    const std::string name = method;
    // The click's screen position as the tray host gives it: the pointer is over the host's
    // icon, where no event of ours saw it. It becomes the position the callback message carries
    // and the one GetCursorPos answers where no display server can be asked. A host that does
    // not know the position sends 0, 0.
    gint32 x = 0;
    gint32 y = 0;
    // Scroll comes with an integer and a string, fails this type check and leaves the position at
    // 0, 0.
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ii)")))
      g_variant_get(parameters, "(ii)", &x, &y);
    if (x != 0 || y != 0)
      SetLastPointer(POINT{x, y});
    // A click of the host's own means no pick from its copy of the menu is pending any more.
    ForgetPopupMenuAnswer(item->window_);
    // The click type is the message's lParam and the icon id its wParam. SecondaryActivate and
    // Scroll post nothing and just get the empty reply below.
    if (item->callback_message_ != 0 && name == "Activate") {
      (*item->post_)(item->window_, item->callback_message_, item->id_, WM_LBUTTONDOWN);
    } else if (item->callback_message_ != 0 && name == "ContextMenu") {
      (*item->post_)(item->window_, item->callback_message_, item->id_, WM_RBUTTONDOWN);
    }
    // Needed on every path: it completes the call and releases the invocation, and without it the
    // host would wait until its own timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* OnGetProperty(GDBusConnection* /*connection*/,
                                 const gchar* /*sender*/,
                                 const gchar* /*path*/,
                                 const gchar* /*interface*/,
                                 const gchar* property,
                                 GError** /*error*/,
                                 gpointer user_data) {
    // Values are built afresh for each read and handed to GDBus, so a host sees the state as of
    // its latest read.
    auto* item = static_cast<Item*>(user_data);
    const std::string name = property;
    if (name == "Category")
      return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
      return g_variant_new_string(("kelvo-" + std::to_string(item->id_)).c_str());
    if (name == "Title")
      return g_variant_new_string(item->tip_.c_str());
    if (name == "Status")
      return g_variant_new_string("Active");
    if (name == "WindowId")
      return g_variant_new_int32(0);
    if (name == "IconName")
      return g_variant_new_string("");
    if (name == "IconPixmap")
      return PixmapOf(item->icon_);
    if (name == "ToolTip") {
      // The fields are icon name, pixmaps, title and text. The tip goes in as the title, and
      // PixmapOf(nullptr) supplies an empty array of the right type.
      return g_variant_new("(s@a(iiay)ss)", "", PixmapOf(nullptr), item->tip_.c_str(), "");
    }
    // False tells the host that a left click is to be sent as Activate instead of opening the
    // menu.
    if (name == "ItemIsMenu")
      return g_variant_new_boolean(FALSE);
    // The property's type is an object path, which may not be empty, so a placeholder path stands
    // in until the menu server exists.
    if (name == "Menu")
      return g_variant_new_object_path(item->menu_server_ != nullptr ? kMenuPath : "/NO_DBUSMENU");
    // Not reached for the properties declared in kItemXml, each of which has a branch above.
    return nullptr;
  }

  HWND window_;
  UINT id_;
  Post* post_;
  UINT callback_message_ = 0;
  std::string tip_;
  GdkPixbuf* icon_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  bool name_owned_ = false;
  DbusmenuServer* menu_server_ = nullptr;
  std::string bus_name_;
};

TrayIconSet::TrayIconSet(Post post) : post_(std::move(post)) {}

// Defined here because destroying the items needs the complete Item type, which the header does
// not provide.
TrayIconSet::~TrayIconSet() = default;

BOOL TrayIconSet::Notify(DWORD message, const NOTIFYICONDATAW& data) {
  const auto key = std::make_pair(data.hWnd, data.uID);
  auto it = items_.find(key);
  switch (message) {
    case NIM_ADD: {
      if (it != items_.end())
        return FALSE;
      auto item = std::make_unique<Item>(data.hWnd, data.uID, &post_);
      // Filled in before Start, so a host that reads the properties right after registration finds
      // the tip and icon. If Start fails, the unique_ptr destroys the Item, which undoes the steps
      // already taken.
      item->Update(data);
      if (!item->Start())
        return FALSE;
      items_.emplace(key, std::move(item));
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == items_.end())
        return FALSE;
      it->second->Update(data);
      return TRUE;
    case NIM_DELETE:
      if (it == items_.end())
        return FALSE;
      // Erasing runs the Item's destructor, which takes the icon off the bus.
      items_.erase(it);
      return TRUE;
    default:
      // Other messages, such as NIM_SETVERSION, change nothing and only tell whether the icon
      // exists.
      return it != items_.end() ? TRUE : FALSE;
  }
}

BOOL TrayIconSet::SetMenu(HWND window, UINT id, HMENU menu) {
  const auto it = items_.find(std::make_pair(window, id));
  const auto items = DescribeMenu(menu);
  if (it == items_.end() || !items)
    return FALSE;
  // The entries are built from the menu as it is now; later changes to it show only after another
  // call.
  it->second->SetMenu(*items);
  return TRUE;
}

std::string TrayIconSet::BusName(HWND window, UINT id) const {
  auto it = items_.find(std::make_pair(window, id));
  // An unknown icon gives an empty name.
  return it == items_.end() ? std::string() : it->second->bus_name();
}

}  // namespace kelvo::win

namespace {

kelvo::win::TrayIconSet& ProcessIcons() {
  // Created on first use. Clicks are posted and not sent, so the D-Bus callback returns without
  // waiting for the owner to handle them.
  static kelvo::win::TrayIconSet icons([](HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    PostMessageW(window, msg, wparam, lparam);
  });
  return icons;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ProcessIcons().Notify(message, *data);
}

BOOL SetNotifyIconMenu(HWND window, UINT id, HMENU menu) {
  return ProcessIcons().SetMenu(window, id, menu);
}
