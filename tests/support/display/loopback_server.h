// A small HTTP/1.0 server on loopback for the tests that show real pages, plain or over TLS: fixed
// responses by path, answered on threads of its own, every connection closed after one answer.
// Requests to a path marked `hang` get no answer until the client goes away (or ten seconds pass).
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kelvo::test {

struct Response {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::string> headers;  // extra "Name: value" lines
  bool hang = false;

  static Response Html(std::string body, std::vector<std::string> headers = {}) {
    Response r;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
  }
  static Response Of(std::string type, std::string body, std::vector<std::string> headers) {
    Response r = Html(std::move(body), std::move(headers));
    r.content_type = std::move(type);
    return r;
  }
  static Response Hanging() {
    Response r;
    r.hang = true;
    return r;
  }
};

class LoopbackServer {
 public:
  // With `certificate` (certificate and key), the server speaks TLS and Url() gives https. It
  // listens on the IPv4 loopback address `ip` (127.0.0.1 for anything that is not loopback), on
  // `port` (0: any free one; port() is 0 when the port was taken).
  explicit LoopbackServer(GTlsCertificate* certificate = nullptr,
                          std::string ip = "127.0.0.1",
                          int port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void Serve(const std::string& path, Response response);
  // "http://<ip>:<port><path>"
  std::string Url(const std::string& path) const;
  int port() const { return port_; }
  // Paths requested so far, in order.
  std::vector<std::string> Requests();
  // The same, each as "METHOD path".
  std::vector<std::string> RequestsWithMethod();

 private:
  static gboolean OnRun(GThreadedSocketService*,
                        GSocketConnection* connection,
                        GObject*,
                        gpointer self);
  void Handle(GSocketConnection* connection);

  GSocketService* service_ = nullptr;
  GTlsCertificate* certificate_ = nullptr;  // counted reference, or null for plain HTTP
  std::string ip_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Response> responses_;
  std::vector<std::string> requests_;
  std::vector<std::string> requests_with_method_;
};

}  // namespace kelvo::test
