// The reference for the client's cold start: WebKitGTK used directly on the same lobby page, in a
// window of the main window's size, as bench/platform/engine's cold_start_webkit does, except that
// it accepts the demo site's certificate (the client trusts it through its CA bundle).
//   bare_lobby_webkit URL SERVER_CERTIFICATE_PEM
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc < 3 || !gtk_init_check(nullptr, nullptr))
    return 2;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
  if (certificate == nullptr) {
    g_printerr("bare_lobby_webkit: %s\n", error->message);
    g_error_free(error);
    return 2;
  }
  GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr)
    return 2;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), certificate,
                                                    g_uri_get_host(uri));
  g_uri_unref(uri);
  g_object_unref(certificate);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 750);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  // Runs until the measuring program ends it.
  gtk_main();
  return 0;
}
