#include "platform/engine/browser/connect_proxy.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/engine/browser/tls_check_service.h"

namespace kelvo::engine {
namespace {

constexpr char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
constexpr char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
constexpr char kNotAllowed[] =
    "HTTP/1.1 405 Method Not Allowed\r\nAllow: CONNECT\r\nConnection: close\r\n\r\n";

// Failures remembered for the engine's error reports, the latest per host and port.
constexpr std::size_t kMaxFailures = 64;

void NoDelay(GSocketConnection* connection) {
  // Relayed TLS records are small and each one waits for its answer: no coalescing delay.
  g_socket_set_option(g_socket_connection_get_socket(connection), IPPROTO_TCP, TCP_NODELAY, 1,
                      nullptr);
}

// The kernel's spelling of an IPv4 endpoint in /proc/net/tcp: the address's bytes as they are in
// memory, read as one number, and the port, both in hex.
std::string ProcEndpoint(GInetSocketAddress* address) {
  GInetAddress* ip = g_inet_socket_address_get_address(address);
  if (g_inet_address_get_family(ip) != G_SOCKET_FAMILY_IPV4)
    return {};
  std::uint32_t raw = 0;
  const guint8* bytes = g_inet_address_to_bytes(ip);
  std::copy(bytes, bytes + 4, reinterpret_cast<guint8*>(&raw));
  char text[16];
  std::snprintf(text, sizeof(text), "%08X:%04X", raw, g_inet_socket_address_get_port(address));
  return text;
}

// True when the peer of `connection` (a loopback TCP connection to this process) is a socket of
// this user: the kernel names the owner of the peer's end in /proc/net/tcp.
bool PeerIsThisUser(GSocketConnection* connection) {
  GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
  GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
  std::string peer_end;
  std::string our_end;
  bool loopback = false;
  if (remote && local && G_IS_INET_SOCKET_ADDRESS(remote) && G_IS_INET_SOCKET_ADDRESS(local)) {
    loopback = g_inet_address_get_is_loopback(
        g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
    peer_end = ProcEndpoint(G_INET_SOCKET_ADDRESS(remote));
    our_end = ProcEndpoint(G_INET_SOCKET_ADDRESS(local));
  }
  g_clear_object(&remote);
  g_clear_object(&local);
  if (!loopback || peer_end.empty() || our_end.empty())
    return false;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits;
    long uid = -1;
    if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid))
      continue;
    if (from == peer_end && to == our_end)
      return uid == static_cast<long>(getuid());
  }
  return false;
}

// Runs `job` once on `context`, whichever thread asks (g_main_context_invoke would run it at
// once on a thread that finds the context free).
void Post(GMainContext* context, std::function<void()> job) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(job)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace

// Everything but the members marked otherwise belongs to the tunnels' thread.
struct ConnectProxy::State {
  struct Tunnel {
    explicit Tunnel(std::atomic<std::size_t>* count) : open(count) { ++*open; }
    std::atomic<std::size_t>* open;
    GSocketConnection* client = nullptr;    // counted reference
    GSocketConnection* upstream = nullptr;  // counted reference, once connected
    GCancellable* cancellable = g_cancellable_new();
    GSource* timer = nullptr;  // counted reference
    bool decided = false;
    bool relaying = false;
    std::string target;  // "host port" once the request named it
    std::string head;    // received before the relay started
    std::string early;   // bytes the client sent after its request head, for the server
    char buffer[2048];
    void StopTimer() {
      if (timer) {
        g_source_destroy(timer);
        g_source_unref(std::exchange(timer, nullptr));
      }
    }
    ~Tunnel() {
      StopTimer();
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
      if (upstream) {
        g_io_stream_close(G_IO_STREAM(upstream), nullptr, nullptr);
        g_object_unref(upstream);
      }
      g_io_stream_close(G_IO_STREAM(client), nullptr, nullptr);
      g_object_unref(client);
      --*open;
    }
  };
  // What an asynchronous step carries: the proxy may be gone, and the tunnel closed, by its end.
  struct Ref {
    std::weak_ptr<State> state;
    std::uint64_t id;
  };
  static Tunnel* Find(const Ref& ref, std::shared_ptr<State>* keep) {
    *keep = ref.state.lock();
    if (!*keep)
      return nullptr;
    auto it = (*keep)->tunnels.find(ref.id);
    return it == (*keep)->tunnels.end() ? nullptr : it->second.get();
  }

  // Set before the thread starts and read-only after.
  Check check;  // called on `decisions` only
  GMainContext* decisions = g_main_context_ref_thread_default();
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::size_t max_tunnels = kMaxTunnels;
  guint set_up_seconds = kSetUpSeconds;
  std::weak_ptr<State> self;
  // Read from both threads.
  std::atomic<bool> direct{false};
  std::atomic<std::size_t> open{0};
  mutable std::mutex failures_lock;
  std::map<std::string, std::pair<GQuark, int>> failures;  // "host port" -> why, under the lock

  GSocketService* service = nullptr;
  std::map<std::uint64_t, std::unique_ptr<Tunnel>> tunnels;
  std::uint64_t next_id = 1;

  ~State() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
    g_main_context_unref(decisions);
  }

  // The thread's life: listens, reports the port (0 when it cannot) and serves until Stop.
  void Run(std::promise<guint16> listening) {
    g_main_context_push_thread_default(context);
    const guint16 port = Listen();
    listening.set_value(port);
    if (port)
      g_main_loop_run(loop);
    // What the closed tunnels still had on their way ends now, finding nothing (bounded: a
    // cancelled step that comes back later only finds a context nobody runs).
    for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(context);
  }

  guint16 Listen() {
    GSocketService* created = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    GSocketAddress* bound = nullptr;
    const bool ok =
        g_socket_listener_add_address(G_SOCKET_LISTENER(created), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    g_object_unref(address);
    if (!ok) {
      g_object_unref(created);
      return 0;
    }
    const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    service = created;
    g_signal_connect(service, "incoming", G_CALLBACK(OnIncoming), this);
    g_socket_service_start(service);
    return port;
  }

  // On the tunnels' thread: every tunnel closes, then the service, then the loop ends.
  void Stop() {
    // Tunnels go before the service: each one's pending steps find nothing when they end.
    tunnels.clear();
    if (service) {
      // An accept still on its way holds the service: it must find no handler of ours.
      g_signal_handlers_disconnect_by_data(service, this);
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_clear_object(&service);
    }
    g_main_loop_quit(loop);
  }

  // Ends a tunnel that could not be made, without an answer (which WebKit would take for the
  // server's response, see ConnectProxy::LastFailure), and keeps why.
  void Fail(std::uint64_t id, GQuark domain, int code) {
    auto it = tunnels.find(id);
    if (it == tunnels.end())
      return;
    if (!it->second->target.empty()) {
      std::lock_guard lock(failures_lock);
      if (failures.size() >= kMaxFailures && !failures.contains(it->second->target))
        failures.clear();
      failures[it->second->target] = {domain, code};
    }
    tunnels.erase(it);
  }

  void Refuse(std::uint64_t id, const char* reply) {
    auto it = tunnels.find(id);
    if (it == tunnels.end())
      return;
    // A reply this short fits the socket's buffer of a fresh connection; nothing waits.
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(it->second->client));
    g_output_stream_write_all(out, reply, strlen(reply), nullptr, nullptr, nullptr);
    tunnels.erase(it);
  }

  static gboolean OnIncoming(GSocketService*,
                             GSocketConnection* connection,
                             GObject*,
                             gpointer data) {
    State* state = static_cast<State*>(data);
    if (!PeerIsThisUser(connection)) {
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      return TRUE;
    }
    const std::uint64_t id = state->next_id++;
    auto tunnel = std::make_unique<Tunnel>(&state->open);
    tunnel->client = G_SOCKET_CONNECTION(g_object_ref(connection));
    state->tunnels.emplace(id, std::move(tunnel));
    if (state->tunnels.size() > state->max_tunnels) {
      // Closed without an answer, as a server that cannot take more: WebKit then reports a
      // failed connection, where an answer of ours would reach the page as the server's.
      state->tunnels.erase(id);
      return TRUE;
    }
    Tunnel* t = state->tunnels[id].get();
    t->timer = g_timeout_source_new_seconds(state->set_up_seconds);
    g_source_set_callback(t->timer, OnSetUpTimeout, new Ref{state->self, id}, FreeRef);
    g_source_attach(t->timer, state->context);
    NoDelay(connection);
    state->ReadHead(id);
    return TRUE;
  }

  static void FreeRef(gpointer data) { delete static_cast<Ref*>(data); }

  static gboolean OnSetUpTimeout(gpointer data) {
    const Ref* ref = static_cast<Ref*>(data);
    std::shared_ptr<State> state;
    if (Tunnel* t = Find(*ref, &state)) {
      // The source ends by returning; only the tunnel's reference to it goes.
      g_source_unref(std::exchange(t->timer, nullptr));
      state->Fail(ref->id, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    }
    return G_SOURCE_REMOVE;
  }

  static void OnSpliced(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ref> ref(static_cast<Ref*>(data));
    g_io_stream_splice_finish(result, nullptr);
    std::shared_ptr<State> state;
    if (Find(*ref, &state))
      state->tunnels.erase(ref->id);
  }

  void ReadHead(std::uint64_t id) {
    Tunnel* t = tunnels[id].get();
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(t->client)), t->buffer,
                              sizeof(t->buffer), G_PRIORITY_DEFAULT, t->cancellable, OnHeadRead,
                              new Ref{self, id});
  }

  static void OnHeadRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ref> ref(static_cast<Ref*>(data));
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    std::shared_ptr<State> state;
    Tunnel* t = Find(*ref, &state);
    if (!t)
      return;
    if (n <= 0) {
      state->tunnels.erase(ref->id);
      return;
    }
    t->head.append(t->buffer, static_cast<std::size_t>(n));
    const auto end = t->head.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (t->head.size() >= kMaxHead)
        state->Refuse(ref->id, kBadRequest);
      else
        state->ReadHead(ref->id);
      return;
    }
    if (end + 4 > kMaxHead) {
      state->Refuse(ref->id, kBadRequest);
      return;
    }
    t->early = t->head.substr(end + 4);
    t->head.resize(end);
    std::string host;
    int port = 0;
    if (!ParseConnect(t->head, &host, &port)) {
      state->Refuse(ref->id, t->head.starts_with("CONNECT ") ? kBadRequest : kNotAllowed);
      return;
    }
    t->target = host + " " + std::to_string(port);
    state->Decide(*ref, host, port);
  }

  // The one trust decision, on the context the proxy was made on (it asks the engine and
  // WebKit); a host decided before answers at once. Its answer comes back here, unless the
  // proxy is gone by then.
  void Decide(const Ref& ref, const std::string& host, int port) {
    Post(decisions, [ref, host, port] {
      std::shared_ptr<State> state = ref.state.lock();
      if (!state)
        return;
      state->check(host, port, [ref, host, port] {
        if (std::shared_ptr<State> alive = ref.state.lock()) {
          Post(alive->context, [ref, host, port] {
            std::shared_ptr<State> keep;
            Tunnel* t = Find(ref, &keep);
            if (t && !std::exchange(t->decided, true))
              keep->ConnectOn(ref.id, host, port);
          });
        }
      });
    });
  }

  void ConnectOn(std::uint64_t id, const std::string& host, int port) {
    Tunnel* t = tunnels[id].get();
    const std::string authority = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                                  ":" + std::to_string(port);
    // Named as https, so that a proxy of the desktop's own for secure loads is taken on the way
    // (unless the tunnel goes direct).
    GSocketConnectable* target =
        g_network_address_parse_uri(("https://" + authority).c_str(), 443, nullptr);
    if (!target) {
      Fail(id, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT);
      return;
    }
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, set_up_seconds);
    g_socket_client_set_enable_proxy(client, !direct.load());
    g_socket_client_connect_async(client, target, t->cancellable, OnConnected, new Ref{self, id});
    g_object_unref(client);
    g_object_unref(target);
  }

  static void OnConnected(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ref> ref(static_cast<Ref*>(data));
    GError* error = nullptr;
    GSocketConnection* upstream =
        g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
    std::shared_ptr<State> state;
    Tunnel* t = Find(*ref, &state);
    if (!t || !upstream) {
      if (t)
        state->Fail(ref->id, error ? error->domain : G_IO_ERROR,
                    error ? error->code : G_IO_ERROR_FAILED);
      g_clear_error(&error);
      if (upstream) {
        g_io_stream_close(G_IO_STREAM(upstream), nullptr, nullptr);
        g_object_unref(upstream);
      }
      return;
    }
    {
      std::lock_guard lock(state->failures_lock);
      state->failures.erase(t->target);
    }
    t->upstream = upstream;
    // The client's time bound was for connecting; the socket keeps it, and a relay is idle as long
    // as its page likes (a game's socket between two moves).
    g_socket_set_timeout(g_socket_connection_get_socket(upstream), 0);
    NoDelay(upstream);
    t->StopTimer();
    GOutputStream* to_client = g_io_stream_get_output_stream(G_IO_STREAM(t->client));
    GOutputStream* to_server = g_io_stream_get_output_stream(G_IO_STREAM(upstream));
    if (!g_output_stream_write_all(to_client, kEstablished, sizeof(kEstablished) - 1, nullptr,
                                   nullptr, nullptr) ||
        (!t->early.empty() &&
         !g_output_stream_write_all(to_server, t->early.data(), t->early.size(), nullptr, nullptr,
                                    nullptr))) {
      state->tunnels.erase(ref->id);
      return;
    }
    t->relaying = true;
    t->head.clear();
    t->early.clear();
    // Either side's end ends the other direction too; the tunnel then closes both.
    g_io_stream_splice_async(G_IO_STREAM(t->client), G_IO_STREAM(upstream), G_IO_STREAM_SPLICE_NONE,
                             G_PRIORITY_DEFAULT, t->cancellable, OnSpliced, ref.release());
  }
};

ConnectProxy::ConnectProxy(Check check, guint set_up_seconds) : state_(std::make_shared<State>()) {
  state_->check = std::move(check);
  state_->set_up_seconds = set_up_seconds;
  state_->self = state_;
}

ConnectProxy::~ConnectProxy() {
  if (!thread_.joinable())
    return;
  // The thread owns the tunnels' objects: they close there, and the thread holds nothing of the
  // state once joined. A decision still out finds the state gone.
  State* state = state_.get();
  Post(state->context, [state] { state->Stop(); });
  thread_.join();
}

// Two descriptors per tunnel, and room for everything else the process opens: the soft limit is
// raised as far as the hard one allows (GLib polls, so descriptors past FD_SETSIZE are fine), and
// what it cannot give is taken from the tunnels.
std::size_t TunnelsTheProcessCanHold() {
  constexpr rlim_t kOthers = 512;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return 0;
  const rlim_t wanted = kOthers + 2 * ConnectProxy::kMaxTunnels;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
      limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
    return ConnectProxy::kMaxTunnels;
  return limit.rlim_cur > 2 * kOthers ? static_cast<std::size_t>((limit.rlim_cur - kOthers) / 2)
                                      : 0;
}

bool ConnectProxy::Start() {
  if (thread_.joinable())
    return true;
  state_->max_tunnels = TunnelsTheProcessCanHold();
  if (state_->max_tunnels == 0)
    return false;
  std::promise<guint16> listening;
  std::future<guint16> port = listening.get_future();
  thread_ = std::thread([state = state_.get(), listening = std::move(listening)]() mutable {
    state->Run(std::move(listening));
  });
  const guint16 bound = port.get();
  if (!bound) {
    thread_.join();
    return false;
  }
  uri_ = "http://127.0.0.1:" + std::to_string(bound);
  return true;
}

bool ConnectProxy::LastFailure(const std::string& host, int port, GQuark* domain, int* code) const {
  std::lock_guard lock(state_->failures_lock);
  auto it = state_->failures.find(host + " " + std::to_string(port));
  if (it == state_->failures.end())
    return false;
  *domain = it->second.first;
  *code = it->second.second;
  return true;
}

void ConnectProxy::set_direct(bool direct) {
  state_->direct = direct;
}

std::size_t ConnectProxy::max_tunnels() const {
  return state_->max_tunnels;
}

std::size_t ConnectProxy::open_tunnels() const {
  return state_->open.load();
}

bool ConnectProxy::ParseConnect(const std::string& head, std::string* host, int* port) {
  const std::string line = head.substr(0, head.find("\r\n"));
  constexpr std::string_view kMethod = "CONNECT ";
  if (!line.starts_with(kMethod))
    return false;
  const auto space = line.find(' ', kMethod.size());
  if (space == std::string::npos)
    return false;
  const std::string version = line.substr(space + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0")
    return false;
  const std::string authority = line.substr(kMethod.size(), space - kMethod.size());
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  std::string name = authority.substr(0, colon);
  if (name.starts_with('[')) {
    if (!name.ends_with(']') || name.size() < 3)
      return false;
    name = name.substr(1, name.size() - 2);
    GInetAddress* ip = g_inet_address_new_from_string(name.c_str());
    const bool v6 = ip && g_inet_address_get_family(ip) == G_SOCKET_FAMILY_IPV6;
    g_clear_object(&ip);
    if (!v6)
      return false;
  } else if (name.find(':') != std::string::npos) {
    return false;  // IPv6 only in brackets
  }
  // The same host and port web processes may name when they ask.
  return TlsCheckService::ParseRequest(name + " " + authority.substr(colon + 1), host, port);
}

}  // namespace kelvo::engine
