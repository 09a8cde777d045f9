#include "tools/demo-site/demo_site_server.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "tools/demo-site/request_log.h"

namespace kelvo::demo {
namespace {

// Goes by the text after the last dot, case included: "/a/logo.png" is image/png, while "logo.PNG"
// or a name without a dot falls through to application/octet-stream.
const char* ContentTypeOf(const std::string& path) {
  const auto dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (extension == "html")
    return "text/html; charset=utf-8";
  if (extension == "css")
    return "text/css; charset=utf-8";
  if (extension == "js")
    return "text/javascript; charset=utf-8";
  if (extension == "png")
    return "image/png";
  if (extension == "svg")
    return "image/svg+xml";
  if (extension == "run")
    return "application/x-sh";
  return "application/octet-stream";
}

// A request path names a file below the root only when none of its segments climbs out of it or
// hides a dot file; anything else is answered 404 without touching the disk.
bool IsSafePagePath(const std::string& path) {
  // A zero byte would cut the name short once it reaches the C file functions, and a backslash is
  // refused outright.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos) {
    return false;
  }
  std::size_t start = 1;
  // `<=` lets a path ending in a slash finish with one empty segment. For "/veduz/../x" the
  // segments are "veduz" and then "..", which is refused by its leading dot.
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const std::string segment =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!segment.empty() && segment[0] == '.')
      return false;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return true;
}

// Unlike an empty string, false tells a file that cannot be opened from an empty one. The file is
// read again on each call, so edits show without a restart.
bool ReadPage(const std::string& file, std::string* content) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream text;
  text << in.rdbuf();
  *content = text.str();
  return true;
}

bool IsLoopbackIPv4(const std::string& address) {
  GInetAddress* parsed = g_inet_address_new_from_string(address.c_str());
  if (parsed == nullptr)
    return false;
  const bool ok = g_inet_address_get_family(parsed) == G_SOCKET_FAMILY_IPV4 &&
                  g_inet_address_get_is_loopback(parsed);
  g_object_unref(parsed);
  return ok;
}

// A missing header and an empty one both come back as "".
std::string HeaderOf(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  return value != nullptr ? value : "";
}

void Respond(SoupServerMessage* message,
             unsigned status,
             const char* type,
             const std::string& content) {
  soup_server_message_set_status(message, status, nullptr);
  // The content is copied because libsoup sends it after the handler has returned, when the
  // caller's string is gone.
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, content.data(), content.size());
}

void RespondJson(SoupServerMessage* message, unsigned status, const std::string& json) {
  Respond(message, status, "application/json; charset=utf-8", json);
}

void NotFound(SoupServerMessage* message) {
  Respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "not found");
}

// A member of a form-encoded body; empty when the body is not a form or lacks it.
std::string FormField(const DemoRequest& request, const char* name) {
  // Compares only the start, so a type followed by "; charset=UTF-8" still counts as a form.
  if (request.content_type.rfind("application/x-www-form-urlencoded", 0) != 0)
    return {};
  GHashTable* form = soup_form_decode(request.body.c_str());
  if (form == nullptr)
    return {};
  const auto* value = static_cast<const char*>(g_hash_table_lookup(form, name));
  // The table owns the value, so it is copied before the table is destroyed.
  std::string result = value != nullptr ? value : "";
  g_hash_table_destroy(form);
  return result;
}

std::string HtmlEscape(const std::string& text) {
  // g_markup_escape_text needs valid UTF-8, and the text may come straight from a request, so
  // invalid bytes are replaced first. Quotes are escaped as well, which makes the result fit for
  // attribute values.
  gchar* valid = g_utf8_make_valid(text.c_str(), -1);
  gchar* escaped = g_markup_escape_text(valid, -1);
  std::string result = escaped;
  g_free(escaped);
  g_free(valid);
  return result;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // expanded again and the loop ends.
  for (auto at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// "/game/<n>" for one of the demo games: n, else -1.
int GameIndexOf(const std::string& path) {
  static const std::string kPrefix = "/game/";
  // Exactly one character may follow the prefix: "/game/2" gives 2 if there is such a game, while
  // "/game/10" is one character too long and gives -1.
  if (path.rfind(kPrefix, 0) != 0 || path.size() != kPrefix.size() + 1)
    return -1;
  const int index = path.back() - '0';
  return index >= 0 && index < static_cast<int>(std::size(kDemoGames)) ? index : -1;
}

// Wall-clock time, fit for stamping records; it can jump when the system clock is set.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DemoSiteServer::DemoSiteServer(Options options) : options_(std::move(options)) {}

DemoSiteServer::~DemoSiteServer() {
  // The handler holds `this`, so the thread has to be finished before the members go away.
  Stop();
}

bool DemoSiteServer::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why;
    return false;
  };
  // The thread stays joinable until Stop joins it, so a running server cannot be started twice.
  if (thread_.joinable())
    return fail("already started");
  // Both addresses are checked before anything is opened, which keeps the server unreachable from
  // other machines.
  if (!IsLoopbackIPv4(options_.address))
    return fail(options_.address + " is not a loopback IPv4 address");
  if (!options_.portal_address.empty() && !IsLoopbackIPv4(options_.portal_address))
    return fail(options_.portal_address + " is not a loopback IPv4 address");
  if (!options_.log_file.empty()) {
    std::string why;
    // Opened before the thread starts, so the first request can already be logged and a bad path
    // fails Start early.
    log_file_ = RequestLog::Open(options_.log_file, &why);
    if (!log_file_)
      return fail(why);
  }
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this, &started] {
    // libsoup attaches its listeners to the thread's default context. Without this push they would
    // land on the global one, which this loop does not run.
    g_main_context_push_thread_default(context_);
    GError* gerror = nullptr;
    // GLib accepts the certificate and its private key in one PEM text, so the two are simply
    // joined.
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
        (options_.identity.certificate_pem + options_.identity.key_pem).c_str(), -1, &gerror);
    if (certificate != nullptr) {
      server_ = soup_server_new("tls-certificate", certificate, "server-header", "kelvo-demo-site",
                                nullptr);
      g_object_unref(certificate);
      soup_server_add_handler(server_, nullptr, &DemoSiteServer::OnRequest, this, nullptr);
      // The lobby comes first because the portal's Listen uses `port_` to tell the two listeners
      // apart. Any failure leaves `gerror` set, and a portal failure also gives up the lobby that
      // is already listening.
      if (Listen(options_.address, options_.port, &port_, &gerror) &&
          !options_.portal_address.empty()) {
        Listen(options_.portal_address, options_.portal_port, &portal_port_, &gerror);
      }
    }
    std::string failure;
    if (gerror != nullptr) {
      failure = gerror->message;
      g_error_free(gerror);
    }
    const bool listening = failure.empty();
    // Wakes Start, with an empty string for success. The ports were stored before this, so they
    // are visible to the starting thread once result.get() returns.
    started.set_value(failure);
    if (listening)
      g_main_loop_run(loop_);
    // Reached after the loop quits and also after a failed start, so the server is always released
    // on the thread that made it.
    if (server_ != nullptr) {
      soup_server_disconnect(server_);
      g_object_unref(server_);
      server_ = nullptr;
    }
    // Let the sources that the disconnect left behind run down before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  });
  const std::string failure = result.get();
  if (!failure.empty()) {
    // The thread is already on its way out here; Stop joins it and frees the loop and context, so
    // Start can be tried again.
    Stop();
    return fail(failure);
  }
  return true;
}

// `error` must be a GError**, passed as void* and cast back below. `bound` receives the real port,
// which matters when `port` is 0 and the system picks one.
bool DemoSiteServer::Listen(const std::string& address,
                            std::uint16_t port,
                            std::uint16_t* bound,
                            void* error) {
  GInetAddress* inet = g_inet_address_new_from_string(address.c_str());
  GSocketAddress* socket_address = g_inet_socket_address_new(inet, port);
  g_object_unref(inet);
  const bool ok = soup_server_listen(server_, socket_address, SOUP_SERVER_LISTEN_HTTPS,
                                     static_cast<GError**>(error));
  g_object_unref(socket_address);
  if (!ok)
    return false;
  // The listener just added is the one whose address is not taken by an earlier one.
  GSList* uris = soup_server_get_uris(server_);
  for (GSList* item = uris; item != nullptr; item = item->next) {
    auto* uri = static_cast<GUri*>(item->data);
    const auto uri_port = static_cast<std::uint16_t>(g_uri_get_port(uri));
    const std::string host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
    const bool lobby = bound != &port_ && uri_port == port_ && host == options_.address;
    if (!lobby && host == address)
      *bound = uri_port;
  }
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return true;
}

void DemoSiteServer::Stop() {
  if (thread_.joinable()) {
    // Also through the loop's own context: a Stop right after Start may come before the serving
    // thread entered its loop, and a quit made then would be forgotten by the loop's run.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    g_main_loop_quit(loop_);
    thread_.join();
  }
  if (loop_ != nullptr) {
    g_main_loop_unref(loop_);
    loop_ = nullptr;
  }
  if (context_ != nullptr) {
    g_main_context_unref(context_);
    context_ = nullptr;
  }
}

// Returns a copy, so the caller can read it without the lock while new requests arrive.
std::vector<DemoRequest> DemoSiteServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool DemoSiteServer::WaitFor(const std::function<bool(const DemoRequest&)>& match,
                             std::size_t count,
                             std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Recounts the whole list at each wake-up, so requests that came before the call count too and a
  // `count` of 0 succeeds at once. `match` runs with `mutex_` held and must not call Requests or
  // WaitFor. On timeout the result is that of a last count.
  return changed_.wait_for(lock, limit, [&] {
    std::size_t found = 0;
    for (const auto& request : requests_) {
      if (match(request))
        ++found;
    }
    return found >= count;
  });
}

// Runs on the server thread. Everything is copied into `request`, because libsoup's strings belong
// to the message and the record outlives it.
void DemoSiteServer::OnRequest(SoupServer*,
                               SoupServerMessage* message,
                               const char* path,
                               GHashTable*,
                               void* self) {
  DemoRequest request;
  request.time_ms = NowMs();
  request.host = HeaderOf(message, "Host");
  request.method = soup_server_message_get_method(message);
  request.path = path != nullptr ? path : "";
  if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
    request.query = query;
  request.cookie = HeaderOf(message, "Cookie");
  request.content_type = HeaderOf(message, "Content-Type");
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (GBytes* bytes = soup_message_body_flatten(body)) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The size is given explicitly, so zero bytes in a body are kept; an empty body may have a
    // null pointer, hence the "".
    request.body.assign(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
  }
  static_cast<DemoSiteServer*>(self)->Answer(message, request);
}

bool DemoSiteServer::CameToPortal(SoupServerMessage* message) const {
  if (options_.portal_address.empty())
    return false;
  GSocketAddress* local = soup_server_message_get_local_address(message);
  if (local == nullptr || !G_IS_INET_SOCKET_ADDRESS(local))
    return false;
  auto* inet = G_INET_SOCKET_ADDRESS(local);
  if (g_inet_socket_address_get_port(inet) != portal_port_)
    return false;
  gchar* address = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
  const bool same = options_.portal_address == address;
  g_free(address);
  return same;
}

void DemoSiteServer::Answer(SoupServerMessage* message, const DemoRequest& request) {
  // Set before the site is chosen, so it applies to every answer, errors and redirects included.
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control",
                               "no-store");
  if (CameToPortal(message))
    AnswerPortal(message, request);
  else
    AnswerLobby(message, request);
  if (options_.log) {
    std::fprintf(stderr, "kelvo-demo-site: %s %s%s %u\n", request.host.c_str(),
                 request.method.c_str(), request.path.c_str(),
                 soup_server_message_get_status(message));
  }
  if (log_file_)
    log_file_->Write(request);
  {
    // Stored after the response is set and the log is written, so when WaitFor sees a request both
    // are done. The lock is dropped before the notification so that a woken waiter can take it at
    // once.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  changed_.notify_all();
}

// The paths that take POST are handled first; from then on anything but GET and HEAD gets 405. The
// fixed paths must come before the page lookup, which would search for them as files below the
// root.
void DemoSiteServer::AnswerLobby(SoupServerMessage* message, const DemoRequest& request) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  if (path == "/zezodarudi/start" || path == "/zezodarudi/close") {
    if (method == "POST")
      Respond(message, SOUP_STATUS_OK, "text/plain", "");
    else
      soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
  } else if (path == "/api/lobby-login") {
    if (method != "POST") {
      soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
      return;
    }
    const std::string account = FormField(request, "account");
    if (account.empty()) {
      RespondJson(message, SOUP_STATUS_BAD_REQUEST, R"({"ok": false, "message": "请输入账号"})");
      return;
    }
    // The account goes through JsonString because it is the client's own text and may contain
    // quotes.
    RespondJson(message, SOUP_STATUS_OK,
                "{\"ok\": true, \"account\": " + JsonString(account) + "}");
  } else if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
  } else if (path == "/") {
    // The part after # is not sent back by the browser; it is left to the page's script.
    soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, "/veduz/index.html#/index");
  } else if (path == "/veduz/ready") {
    // The lobby page asks for this once it finished loading: proof that it was shown, not just
    // fetched.
    soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
  } else if (path == "/veduz/config.js") {
    // What the lobby needs to know of this site: where the portal listens and which games it has.
    std::string games;
    for (const char* game : kDemoGames)
      games += (games.empty() ? "" : ", ") + JsonString(game);
    Respond(message, SOUP_STATUS_OK, "text/javascript; charset=utf-8",
            "window.kelvoDemo = {\"portalHost\": " + JsonString(PortalHost()) + ", \"games\": [" +
                games + "]};\n");
  } else if (path == "/download/kelvo-demo-update.run") {
    // The installer may lie anywhere on disk, as its path comes from the options. Its type is
    // taken from the requested name, so it is application/x-sh whatever the file is called.
    if (options_.installer.empty())
      NotFound(message);
    else
      ServeFile(message, options_.installer, ContentTypeOf(path));
  } else if (IsSafePagePath(path)) {
    ServeFile(message, options_.root + path, ContentTypeOf(path));
  } else {
    NotFound(message);
  }
}

void DemoSiteServer::AnswerPortal(SoupServerMessage* message, const DemoRequest& request) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  if (path == "/api/login" || path == "/api/register") {
    if (method != "POST") {
      soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
      return;
    }
    // Any password goes, an empty one too: the demo portal has no accounts to check against.
    const std::string account = FormField(request, path == "/api/login" ? "account" : "name");
    if (account.empty()) {
      RespondJson(message, SOUP_STATUS_BAD_REQUEST, R"({"ok": false, "message": "请输入账号"})");
      return;
    }
    OpenSession(message, account);
    return;
  }
  if (path == "/api/logout") {
    if (method != "POST") {
      soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
      return;
    }
    sessions_.Close(request.cookie);
    soup_message_headers_append(
        soup_server_message_get_response_headers(message), "Set-Cookie",
        (std::string(kSessionCookie) + "=; Max-Age=0; Secure; HttpOnly; Path=/").c_str());
    RespondJson(message, SOUP_STATUS_OK, R"({"ok": true})");
    return;
  }
  if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
  } else if (path == "/") {
    soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, "/game/0");
  } else if (path == "/yy" || path.rfind("/yy/", 0) == 0) {
    ServeFile(message, options_.portal_root + "/yy.html", "text/html; charset=utf-8");
  } else if (path == "/canvas") {
    ServeFile(message, options_.portal_root + "/canvas.html", "text/html; charset=utf-8");
  } else if (const int game = GameIndexOf(path); game >= 0) {
    ServeGame(message, request, static_cast<std::size_t>(game));
  } else {
    NotFound(message);
  }
}

void DemoSiteServer::ServeFile(SoupServerMessage* message,
                               const std::string& file,
                               const char* type) {
  std::string content;
  if (ReadPage(file, &content))
    Respond(message, SOUP_STATUS_OK, type, content);
  else
    NotFound(message);
}

void DemoSiteServer::ServeGame(SoupServerMessage* message,
                               const DemoRequest& request,
                               std::size_t game) {
  std::string page;
  if (!ReadPage(options_.portal_root + "/game.html", &page)) {
    NotFound(message);
    return;
  }
  // Empty when the cookie belongs to no open session; the page is then shown in its logged-out
  // state.
  const auto account = sessions_.AccountOf(request.cookie);
  const std::string name = kDemoGames[game];
  // Escaped once here and used for both title and account, so the raw name never reaches the page.
  const std::string shown = account ? HtmlEscape(*account) : "";
  ReplaceAll(&page, "{{title}}", HtmlEscape(name) + " - " + (account ? shown : "请先登录"));
  ReplaceAll(&page, "{{game}}", HtmlEscape(name));
  ReplaceAll(&page, "{{state}}", account ? "logged-in" : "logged-out");
  ReplaceAll(&page, "{{account}}", shown);
  Respond(message, SOUP_STATUS_OK, "text/html; charset=utf-8", page);
}

void DemoSiteServer::OpenSession(SoupServerMessage* message, const std::string& account) {
  const std::string token = sessions_.Open(account);
  // Without Max-Age the cookie lasts until the browser closes. HttpOnly hides the token from page
  // scripts, and Secure fits because both listeners speak HTTPS only.
  soup_message_headers_append(
      soup_server_message_get_response_headers(message), "Set-Cookie",
      (std::string(kSessionCookie) + "=" + token + "; Secure; HttpOnly; Path=/").c_str());
  RespondJson(message, SOUP_STATUS_OK, "{\"ok\": true, \"account\": " + JsonString(account) + "}");
}

std::string DemoSiteServer::PortalHost() const {
  if (options_.portal_address.empty())
    return {};
  if (!options_.public_portal_host.empty())
    return options_.public_portal_host;
  return options_.portal_address + ":" + std::to_string(portal_port_);
}

}  // namespace kelvo::demo
