#include "platform/engine/browser/tls_check_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace kelvo::engine {
namespace {

// Longer lines are no request; the connection is dropped.
constexpr gsize kMaxLine = 300;
// A Unix socket's path must fit into sockaddr_un.
constexpr std::size_t kMaxSocketPath = 100;

constexpr char kFolderPrefix[] = "kelvo-tls-";

std::string MakePrivateFolder() {
  for (const char* base : {g_get_user_runtime_dir(), g_get_tmp_dir()}) {
    if (!base || !*base)
      continue;
    std::string pattern = std::string(base) + "/" + kFolderPrefix + "XXXXXX";
    if (pattern.size() + 8 > kMaxSocketPath)
      continue;
    if (g_mkdtemp_full(pattern.data(), 0700))
      return pattern;
  }
  return {};
}

bool SameUser(GSocketConnection* connection) {
  GError* error = nullptr;
  GCredentials* credentials =
      g_socket_get_credentials(g_socket_connection_get_socket(connection), &error);
  if (!credentials) {
    // Credentials that cannot be read count as those of another user.
    g_clear_error(&error);
    return false;
  }
  const uid_t uid = g_credentials_get_unix_user(credentials, &error);
  g_clear_error(&error);
  g_object_unref(credentials);
  return uid == getuid();
}

// Removes `name` in `parent` (a folder of this user, opened and locked as `fd`) with what is in
// it; nothing in there is a folder of ours, and a folder found there is left with its parent.
bool RemoveFolderAt(int parent, const char* name, int fd) {
  const int listing = dup(fd);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0)
      close(listing);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string inner = entry->d_name;
    if (inner != "." && inner != "..")
      unlinkat(dirfd(dir), inner.c_str(), 0);
  }
  closedir(dir);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int TlsCheckService::RemoveStaleFolders(int min_age_seconds) {
  const std::string prefix = kFolderPrefix;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  for (const char* base : {g_get_user_runtime_dir(), g_get_tmp_dir()}) {
    if (!base || !*base)
      continue;
    DIR* dir = opendir(base);
    if (!dir)
      continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0)
        continue;
      const int fd =
          openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0)
        continue;
      struct stat st {};
      // Another user's folder in a shared temporary folder is none of ours; a running service
      // holds its own locked; a young one may be between being made and being locked.
      if (fstat(fd, &st) == 0 && st.st_uid == getuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          now - st.st_mtime >= min_age_seconds && RemoveFolderAt(dirfd(dir), name.c_str(), fd)) {
        ++removed;
      }
      close(fd);
    }
    closedir(dir);
    if (g_strcmp0(base, g_get_tmp_dir()) == 0)
      break;  // the runtime folder was the temporary one
  }
  return removed;
}

// The state of one connection, kept alive by whichever read or check is pending. It has its own
// copy of the check and a reference to the cancellable, so it need not reach back into the
// service.
struct TlsCheckService::Peer {
  std::shared_ptr<Check> check;
  GSocketConnection* connection = nullptr;  // counted references
  GCancellable* cancellable = nullptr;
  std::string pending;  // received, not yet a whole line
  char buffer[128];
  ~Peer() {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    g_object_unref(cancellable);
  }
};

TlsCheckService::TlsCheckService(Check check) : check_(std::move(check)) {}

TlsCheckService::~TlsCheckService() {
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  if (!socket_path_.empty())
    g_unlink(socket_path_.c_str());
  if (!folder_.empty())
    g_rmdir(folder_.c_str());
  if (folder_lock_ >= 0)
    close(folder_lock_);
}

bool TlsCheckService::Start() {
  if (service_)
    return true;
  // Killed runs leave their folders behind; a running one keeps its folder locked.
  constexpr int kStaleAfterSeconds = 60;
  RemoveStaleFolders(kStaleAfterSeconds);
  std::string folder = MakePrivateFolder();
  if (folder.empty())
    return false;
  const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  const std::string path = folder + "/check";
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GSocketService* service = g_socket_service_new();
  GError* error = nullptr;
  const gboolean added =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!added) {
    g_clear_error(&error);
    g_object_unref(service);
    g_rmdir(folder.c_str());
    if (lock >= 0)
      close(lock);
    return false;
  }
  service_ = service;
  folder_ = std::move(folder);
  folder_lock_ = lock;
  socket_path_ = path;
  cancellable_ = g_cancellable_new();
  g_signal_connect(service_, "incoming", G_CALLBACK(OnIncoming), this);
  g_socket_service_start(service_);
  return true;
}

// "example.org 443" gives host "example.org" and port 443; "example.org 99999" passes the digit
// count but fails the range. The limit of five digits also keeps stoi from overflowing. The
// outputs are written only on success.
bool TlsCheckService::ParseRequest(const std::string& line, std::string* host, int* port) {
  const auto space = line.find(' ');
  if (space == std::string::npos || space == 0 || space > 253)
    return false;
  const std::string name = line.substr(0, space);
  const std::string digits = line.substr(space + 1);
  const bool name_ok = std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_';
  });
  if (!name_ok || digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  const int value = std::stoi(digits);
  if (value < 1 || value > 65535)
    return false;
  *host = name;
  *port = value;
  return true;
}

gboolean TlsCheckService::OnIncoming(GSocketService*,
                                     GSocketConnection* connection,
                                     GObject*,
                                     gpointer data) {
  auto* self = static_cast<TlsCheckService*>(data);
  if (!SameUser(connection))
    return FALSE;  // nobody keeps the connection: it closes
  auto peer = std::make_shared<Peer>();
  peer->check = std::make_shared<Check>(self->check_);
  peer->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
  peer->cancellable = G_CANCELLABLE(g_object_ref(self->cancellable_));
  ReadNext(std::move(peer));
  return TRUE;
}

void TlsCheckService::ReadNext(std::shared_ptr<Peer> peer) {
  // A whole line already received is answered first; a peer waits for each answer before it
  // asks again, so there is at most one.
  const auto newline = peer->pending.find('\n');
  if (newline != std::string::npos) {
    const std::string line = peer->pending.substr(0, newline);
    // Taken off before Answer, whose check may finish at once and come back into ReadNext, where
    // the same line would be found again.
    peer->pending.erase(0, newline + 1);
    Answer(std::move(peer), line);
    return;
  }
  if (peer->pending.size() > kMaxLine)
    return;  // no request is that long: the peer goes
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(peer->connection));
  // Fetched first because `peer` is moved away within the call below. The shared_ptr on the heap
  // keeps the buffer alive until OnRead takes it over.
  Peer* raw = peer.get();
  g_input_stream_read_async(input, raw->buffer, sizeof(raw->buffer), G_PRIORITY_DEFAULT,
                            raw->cancellable, OnRead, new std::shared_ptr<Peer>(std::move(peer)));
}

void TlsCheckService::OnRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Peer>> held(static_cast<std::shared_ptr<Peer>*>(data));
  std::shared_ptr<Peer> peer = std::move(*held);
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  // End of stream, an error or shut-down: the peer goes.
  if (n <= 0 || g_cancellable_is_cancelled(peer->cancellable))
    return;
  // A request may arrive in pieces: "example.o" stays here until "rg 443" and the newline complete
  // it.
  peer->pending.append(peer->buffer, static_cast<std::size_t>(n));
  ReadNext(std::move(peer));
}

// A malformed line gets no reply, only the closed connection. For a valid one the callback holds
// the Peer until the check calls it, at once or later, and reading resumes only after "ok" was
// written.
void TlsCheckService::Answer(std::shared_ptr<Peer> peer, const std::string& line) {
  std::string host;
  int port = 0;
  if (!ParseRequest(line, &host, &port))
    return;
  (*peer->check)(host, port, [peer] {
    if (g_cancellable_is_cancelled(peer->cancellable))
      return;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(peer->connection));
    if (g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr))
      ReadNext(peer);
  });
}

}  // namespace kelvo::engine
