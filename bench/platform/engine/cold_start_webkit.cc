// The reference for cold_start_engine: WebKitGTK used directly, the same page, exit when loaded.
//   cold_start_webkit FILE_URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  // gtk_init_check reports a display that cannot be opened by returning false, where gtk_init
  // would end the program itself.
  if (argc < 2 || !gtk_init_check(nullptr, nullptr))
    return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  // Connected before the load is started, so no state change can be missed.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED)
                       gtk_main_quit();
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  // Bounds the wait: gtk_main returns after 30 seconds even if the finished event has not come.
  g_timeout_add_seconds(
      30,
      +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
