/*
 * Builds the surroundings the network tests share: a private temporary folder, an environment that
 * points into it, a CA bundle beside the executable and two TLS servers on loopback. Both servers
 * offer the same routes, but only the first has a certificate from the CA in the bundle, so a
 * request to the other must fail on trust alone. The first call of NetTestBed::Get() sets all this
 * up in a fixed order, environment and bundle before the servers start, and the destructor stops
 * the servers before it deletes the folder.
 */
#include "tests/net/net_test_bed.h"

#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kelvo::testing {
namespace {

namespace fs = std::filesystem;

// Taken from the running program and not from the working directory, so the bundle lands where the
// client looks for it wherever the tests are started.
std::string ExecutableFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path().string();
}

std::string Gzip(const std::string& text) {
  z_stream stream{};
  // Window bits of 15 give the largest window, and the added 16 asks zlib for a gzip wrapper in
  // place of its own, to match the Content-Encoding header of the route.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The buffer holds the worst case, so a single deflate call with Z_FINISH completes the stream.
  // The string is then cut to total_out, read before deflateEnd releases the state.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// For "/download?size=300000" the number starts 5 characters after the match and reading stops at
// the first non-digit. A missing, unreadable or overflowing number leaves 0, which means an empty
// body.
std::size_t QuerySize(const std::string& target) {
  const std::size_t at = target.find("size=");
  std::size_t size = 0;
  if (at != std::string::npos) {
    const char* begin = target.c_str() + at + 5;
    std::from_chars(begin, target.c_str() + target.size(), size);
  }
  return size;
}

// Sends `size` bytes of the pattern after a 200 head, in large pieces.
bool SendPattern(TlsConnection& connection, std::size_t size) {
  static const std::string block = [] {
    std::string bytes(1U << 20U, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = PatternByte(i);
    }
    return bytes;
  }();
  if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Length: " +
                       std::to_string(size) + "\r\n\r\n")) {
    return false;
  }
  // The block's length is a multiple of 251, so each block continues the pattern seamlessly.
  std::size_t sent = 0;
  while (sent < size) {
    // The block is 1048576 bytes, 149 more than a multiple of 251, so a full piece is 1048427
    // bytes and the next one can start at the block's beginning again. A size of 5000000 takes
    // four full pieces and one of 806292.
    const std::size_t piece = std::min(size - sent, block.size() - block.size() % 251);
    if (!connection.Send(std::string_view(block).substr(0, piece))) {
      return false;
    }
    sent += piece;
  }
  return true;
}

}  // namespace

void AddTestRoutes(TlsTestServer& server) {
  const auto answer = [](int status, std::string body, std::vector<std::string> headers = {}) {
    // The handler owns its body and headers, moved into the closure, because it runs long after
    // this function has returned.
    return [status, body = std::move(body), headers = std::move(headers)](
               const HttpRequest&, TlsConnection& connection) {
      return connection.Respond(status, body, headers);
    };
  };
  server.Handle("/ok", answer(200, "ok"));
  server.Handle("/status/404", answer(404, "status"));
  server.Handle("/status/500", answer(500, "status"));
  server.Handle("/redirect", answer(302, "moved", {"Location: /landing"}));
  server.Handle("/landing", answer(200, "landed"));
  server.Handle("/gzip", answer(200, Gzip("compressed answer"), {"Content-Encoding: gzip"}));
  server.Handle("/set-cookie", answer(200, "cookie", {"Set-Cookie: session=abc; Path=/"}));
  server.Handle("/zezodarudi/start", answer(200, ""));
  server.Handle("/zezodarudi/close", answer(200, ""));
  server.Handle("/download", [](const HttpRequest& request, TlsConnection& connection) {
    return SendPattern(connection, QuerySize(request.target));
  });
  server.Handle("/truncated", [](const HttpRequest&, TlsConnection& connection) {
    // Announces 100000 bytes but sends 1000, so the client ends with a partial transfer.
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
    return false;
  });
  server.Handle("/stall", [](const HttpRequest&, TlsConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100, 'x'));
    // Must outlast the client's rate window and the test's 10-second bound; otherwise the server
    // would end the transfer and the rate floor would go untested.
    connection.WaitForStop(std::chrono::seconds(15));
    return false;
  });
  server.Handle("/drip", [](const HttpRequest&, TlsConnection& connection) {
    if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 8000\r\n\r\n")) {
      return false;
    }
    // 40 pieces of 200 bytes make up the 8000 announced above; change them together. With 100 ms
    // before each piece the body takes at least 4 seconds.
    for (int i = 0; i < 40; ++i) {
      if (connection.WaitForStop(std::chrono::milliseconds(100)) ||
          !connection.Send(std::string(200, 'd'))) {
        return false;
      }
    }
    return true;
  });
  // Sends nothing at all, not even a status line, for up to 20 seconds.
  server.Handle("/silent", [](const HttpRequest&, TlsConnection& connection) {
    connection.WaitForStop(std::chrono::seconds(20));
    return false;
  });
}

char PatternByte(std::size_t index) {
  // Evaluated as 'A' + ((index % 251) % 26): index 250 gives 'Q' and index 251 starts again at
  // 'A'. As 251 is an odd prime, data shifted by a power-of-two buffer size does not line up with
  // the pattern.
  return static_cast<char>('A' + index % 251 % 26);
}

NetTestBed& NetTestBed::Get() {
  static NetTestBed bed;
  return bed;
}

NetTestBed::NetTestBed() {
  // mkdtemp replaces the X's in place, so it needs this writable string, which afterwards holds
  // the real name.
  std::string scratch = (fs::temp_directory_path() / "kelvo-net-tests.XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    throw std::runtime_error("mkdtemp");
  }
  root_ = scratch;
  app_data_ = root_ + "/appdata";
  fs::create_directories(app_data_);
  // Before any thread starts: the identity file is looked up in this folder, never in the
  // folder of the user who runs the tests, and loopback requests never go to a proxy.
  setenv("XDG_DATA_HOME", app_data_.c_str(), 1);
  unsetenv("SUDO_UID");
  unsetenv("PKEXEC_UID");
  // Both spellings are set because libcurl knows both; a lone asterisk matches every host.
  setenv("NO_PROXY", "*", 1);
  setenv("no_proxy", "*", 1);

  const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo test CA", 1);
  const auto foreign_ca = kelvo::demo::CertificateAuthority::Create("Another CA", 1);
  // The temporary stream is closed at the end of the statement, so the bundle is complete before a
  // server starts. The foreign CA must never be added to it.
  std::ofstream(ExecutableFolder() + "/curl-ca-bundle.crt", std::ios::binary | std::ios::trunc)
      << ca.CertificatePem();

  server_ = std::make_unique<TlsTestServer>(ca.IssueServerIdentity("127.0.0.1", 1));
  AddTestRoutes(*server_);
  foreign_server_ = std::make_unique<TlsTestServer>(foreign_ca.IssueServerIdentity("127.0.0.1", 1));
  AddTestRoutes(*foreign_server_);
  if (server_->Start() == 0 || foreign_server_->Start() == 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
}

NetTestBed::~NetTestBed() {
  server_->Stop();
  foreign_server_->Stop();
  std::error_code ignored;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Tests may leave folders without write permission, whose contents could not be deleted. Each
  // folder gets its permissions back in the loop body, before the iterator steps into it.
  for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

std::string NetTestBed::MakeScratchFolder() {
  const std::string folder = root_ + "/scratch" + std::to_string(++scratch_count_);
  fs::create_directories(folder);
  return folder;
}

int CountOpenFilesUnder(const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error) {
      continue;
    }
    const std::string name = target.string();
    // The added slash keeps "scratch1" from matching "scratch10", while the equality covers a
    // single path such as /dev/full. A file deleted while still open keeps its folder in the
    // link's text and is counted too.
    if (name == path || name.starts_with(path + "/")) {
      ++count;
    }
  }
  return count;
}

}  // namespace kelvo::testing
