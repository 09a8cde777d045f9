#include "tools/demo-site/demo_site_server.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

namespace kelvo::demo {
namespace {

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
  return "application/octet-stream";
}

// A request path names a file below the root only when none of its segments climbs out of it or
// hides a dot file; anything else is answered 404 without touching the disk.
bool IsSafePagePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos) {
    return false;
  }
  std::size_t start = 1;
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

}  // namespace

DemoSiteServer::DemoSiteServer(Options options) : options_(std::move(options)) {}

DemoSiteServer::~DemoSiteServer() {
  Stop();
}

bool DemoSiteServer::Start(std::string* error) {
  if (thread_.joinable()) {
    if (error)
      *error = "already started";
    return false;
  }
  if (!IsLoopbackIPv4(options_.address)) {
    if (error)
      *error = options_.address + " is not a loopback IPv4 address";
    return false;
  }
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this, &started] {
    g_main_context_push_thread_default(context_);
    std::string failure;
    GError* gerror = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
        (options_.identity.certificate_pem + options_.identity.key_pem).c_str(), -1, &gerror);
    if (certificate != nullptr) {
      server_ = soup_server_new("tls-certificate", certificate, "server-header", "kelvo-demo-site",
                                nullptr);
      g_object_unref(certificate);
      soup_server_add_handler(server_, nullptr, &DemoSiteServer::OnRequest, this, nullptr);
      GInetAddress* address = g_inet_address_new_from_string(options_.address.c_str());
      GSocketAddress* socket_address = g_inet_socket_address_new(address, options_.port);
      g_object_unref(address);
      if (soup_server_listen(server_, socket_address, SOUP_SERVER_LISTEN_HTTPS, &gerror)) {
        GSList* uris = soup_server_get_uris(server_);
        if (uris != nullptr)
          port_ = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      }
      g_object_unref(socket_address);
    }
    if (gerror != nullptr) {
      failure = gerror->message;
      g_error_free(gerror);
    }
    const bool listening = failure.empty();
    started.set_value(failure);
    if (listening)
      g_main_loop_run(loop_);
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
    if (error)
      *error = failure;
    Stop();
    return false;
  }
  return true;
}

void DemoSiteServer::Stop() {
  if (thread_.joinable()) {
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

std::vector<DemoRequest> DemoSiteServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool DemoSiteServer::WaitFor(const std::function<bool(const DemoRequest&)>& match,
                             std::size_t count,
                             std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    std::size_t found = 0;
    for (const auto& request : requests_) {
      if (match(request))
        ++found;
    }
    return found >= count;
  });
}

void DemoSiteServer::OnRequest(SoupServer*,
                               SoupServerMessage* message,
                               const char* path,
                               GHashTable*,
                               void* self) {
  static_cast<DemoSiteServer*>(self)->Answer(message, soup_server_message_get_method(message),
                                             path != nullptr ? path : "");
}

void DemoSiteServer::Answer(SoupServerMessage* message,
                            const std::string& method,
                            const std::string& path) {
  DemoRequest request;
  request.method = method;
  request.path = path;
  if (const char* type = soup_message_headers_get_one(
          soup_server_message_get_request_headers(message), "Content-Type")) {
    request.content_type = type;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (GBytes* bytes = soup_message_body_flatten(body)) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    request.body.assign(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
  }

  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(response_headers, "Cache-Control", "no-store");
  if (path == "/zezodarudi/start" || path == "/zezodarudi/close") {
    if (method == "POST") {
      soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "", 0);
    } else {
      soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    }
  } else if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
  } else if (path == "/") {
    soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, "/veduz/index.html#/index");
  } else if (path == "/veduz/ready") {
    // The lobby page asks for this once it finished loading: proof that it was shown, not just
    // fetched.
    soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
  } else {
    std::string content;
    if (IsSafePagePath(path) && ReadPage(options_.root + path, &content)) {
      soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(message, ContentTypeOf(path), SOUP_MEMORY_COPY,
                                       content.data(), content.size());
    } else {
      soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
      soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "not found", 9);
    }
  }
  if (options_.log) {
    std::fprintf(stderr, "kelvo-demo-site: %s %s %u\n", method.c_str(), path.c_str(),
                 soup_server_message_get_status(message));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  changed_.notify_all();
}

}  // namespace kelvo::demo
