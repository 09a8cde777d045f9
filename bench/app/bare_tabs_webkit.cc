// The reference for the client's game windows: WebKitGTK used directly the way a game box would
// need it, with nothing of the client. A lobby view in a window of the main window's size; a
// popup the lobby page asks for opens a game window of the screen's size (a 230-pixel sidebar
// strip and a notebook of tabs) whose first tab shares the lobby's storage. A tab is added in a
// storage of its own (a WebKitWebsiteDataManager with its own data, cache and cookie files), as an
// account tab needs, at the game's address, for each line read on standard input. A popup of a game
// tab opens another tab of that tab's storage.
//   bare_tabs_webkit LOBBY_URL SERVER_CERTIFICATE_PEM DATA_FOLDER
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

struct Bare {
  std::string host;
  std::string data_folder;
  GTlsCertificate* certificate = nullptr;
  bool accelerate = false;
  std::map<std::string, WebKitWebContext*> contexts;
  GtkWidget* tabs = nullptr;  // the game window's notebook
  std::string game_url;
  int accounts = 0;
};

// WebKit draws without the GPU where no render node can be opened, as the client decides too: the
// same drawing path on both sides of the comparison.
bool RenderNodeUsable() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (!entry.path().filename().string().starts_with("renderD"))
      continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

WebKitWebContext* ContextFor(Bare& bare, const std::string& name) {
  auto found = bare.contexts.find(name);
  if (found != bare.contexts.end())
    return found->second;
  const std::string folder = bare.data_folder + "/" + name;
  const std::string cache = folder + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
  webkit_cookie_manager_set_persistent_storage(cookies, (folder + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  g_object_unref(manager);
  webkit_web_context_allow_tls_certificate_for_host(context, bare.certificate, bare.host.c_str());
  bare.contexts.emplace(name, context);
  return context;
}

GtkWidget* NewView(Bare& bare, WebKitWebContext* context) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  if (!bare.accelerate) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  return view;
}

GtkWidget* OnTabCreate(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data);

void AddTab(Bare& bare, WebKitWebContext* context, const std::string& url) {
  GtkWidget* view = NewView(bare, context);
  // A popup of a game page opens a new tab of the same storage, as the client's game window does.
  g_signal_connect(view, "create", G_CALLBACK(OnTabCreate), &bare);
  gtk_widget_show(view);
  const int page = gtk_notebook_append_page(GTK_NOTEBOOK(bare.tabs), view, nullptr);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(bare.tabs), page);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
}

void AddTab(Bare& bare, WebKitWebContext* context) {
  AddTab(bare, context, bare.game_url);
}

GtkWidget* OnTabCreate(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (request != nullptr)
    AddTab(*static_cast<Bare*>(data), webkit_web_view_get_context(opener),
           webkit_uri_request_get_uri(request));
  return nullptr;
}

void OpenGameWindow(Bare& bare) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  gtk_window_set_default_size(GTK_WINDOW(window), screen.width, screen.height);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* sidebar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(sidebar, 230, -1);
  bare.tabs = gtk_notebook_new();
  gtk_box_pack_start(GTK_BOX(row), sidebar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), bare.tabs, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), row);
  gtk_widget_show_all(window);
}

// A popup the lobby asks for: no window of WebKit's making, the address goes to a game tab.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  Bare& bare = *static_cast<Bare*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (request == nullptr)
    return nullptr;
  bare.game_url = webkit_uri_request_get_uri(request);
  if (bare.tabs == nullptr)
    OpenGameWindow(bare);
  AddTab(bare, ContextFor(bare, "interface"));
  return nullptr;
}

// Standard input, not a signal: JavaScriptCore takes SIGUSR1 for its collector.
gboolean OnInput(gint fd, GIOCondition condition, gpointer data) {
  Bare& bare = *static_cast<Bare*>(data);
  char buffer[64];
  const ssize_t n = (condition & G_IO_IN) ? read(fd, buffer, sizeof(buffer)) : 0;
  if (n <= 0)
    return G_SOURCE_REMOVE;
  for (ssize_t i = 0; i < n; ++i) {
    if (buffer[i] == '\n' && bare.tabs != nullptr && !bare.game_url.empty())
      AddTab(bare, ContextFor(bare, std::to_string(++bare.accounts)));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || !gtk_init_check(nullptr, nullptr))
    return 2;
  Bare bare;
  bare.data_folder = argv[3];
  bare.accelerate = RenderNodeUsable();
  GError* error = nullptr;
  bare.certificate = g_tls_certificate_new_from_file(argv[2], &error);
  if (bare.certificate == nullptr) {
    g_printerr("bare_tabs_webkit: %s\n", error->message);
    g_error_free(error);
    return 2;
  }
  GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr)
    return 2;
  bare.host = g_uri_get_host(uri);
  g_uri_unref(uri);
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), OnInput, &bare);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = NewView(bare, ContextFor(bare, "interface"));
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), &bare);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  // Runs until the measuring program ends it.
  gtk_main();
  return 0;
}
