#include "src/net/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/net/net_test_bed.h"
#include "tests/support/permissions/scoped_no_permission_override.h"

// libcurl's global initialisation, counted: the test program is linked with
// --wrap=curl_global_init, so every call the client makes lands here first.
namespace {
std::atomic<int> global_init_calls{0};
}  // namespace

// The linker binds this name to libcurl's own function and sends calls of the plain name to the
// wrapper below. C linkage keeps both names unmangled, without which the linker could not match
// them.
extern "C" CURLcode __real_curl_global_init(long flags);
extern "C" CURLcode __wrap_curl_global_init(long flags) {
  ++global_init_calls;
  return __real_curl_global_init(flags);
}

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::CountOpenFilesUnder;
using testing::HttpRequest;
using testing::NetTestBed;
using testing::ScopedNoPermissionOverride;

// A missing file makes file_size throw, so it fails the test instead of passing for an empty one.
std::string ReadFile(const std::string& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The expected download body, built from the same PatternByte the server sends, so a lost,
// repeated or misplaced byte shows up in a plain string comparison.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = testing::PatternByte(i);
  }
  return bytes;
}

// Names are lowered because HTTP header names ignore case. The set also drops duplicates, so a
// header sent twice looks like one here.
std::set<std::string> HeaderNames(const HttpRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    for (char& c : lower) {
      // The cast to unsigned char matters: tolower is undefined for negative values other than
      // EOF, which a plain char can hold.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    names.insert(lower);
  }
  return names;
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The server is shared by the whole process, so its record is emptied for tests to count
  // requests from zero. The foreign server's record is not touched here.
  void SetUp() override { server().ClearRequests(); }
  static testing::TlsTestServer& server() { return NetTestBed::Get().server(); }
};

TEST_F(HttpClientTest, FirstClientSetsUpGlobalStateOnce) {
  CHttpClient first;
  const std::string* first_path = &CHttpClient::CaBundlePath();
  CHttpClient second;
  // The counter is never reset, so 1 is the total for the process and holds even when other tests
  // have created clients earlier.
  EXPECT_EQ(global_init_calls.load(), 1);
  EXPECT_EQ(&CHttpClient::CaBundlePath(), first_path);
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(CHttpClient::CaBundlePath(), (exe.parent_path() / "curl-ca-bundle.crt").string());
}

// The request carries what libcurl must send (Host, Accept, the body's length and type), the user
// agent and the accepted encodings, nothing else: in particular no Expect header, not even for a
// body large enough that libcurl would otherwise ask for 100-continue and wait.
TEST_F(HttpClientTest, PostSendsBodyWithOnlyTheNamedHeaders) {
  // The last body has a zero byte in the middle. Its length of 9 is given explicitly because a
  // string built from the bare literal would stop after the four characters of "zero".
  const std::string bodies[] = {R"({"uuid":"abc"})", std::string(2000000, 'b'),
                                std::string("zero\0byte", 9)};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.size());
    server().ClearRequests();
    CHttpClient client;
    client.SetUrl(server().Url("/ok"));
    ASSERT_TRUE(client.Post(body)) << client.GetErrorText();
    EXPECT_EQ(client.GetResponse(), "ok");

    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 1U);
    const HttpRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, body);
    // Comparing whole sets catches an extra header as well as a missing one.
    EXPECT_EQ(HeaderNames(request),
              (std::set<std::string>{"host", "user-agent", "accept", "accept-encoding",
                                     "content-length", "content-type"}));
    EXPECT_EQ(*request.FindHeader("User-Agent"), "Mozilla/5.0");
    EXPECT_EQ(*request.FindHeader("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_NE(request.FindHeader("Accept-Encoding")->find("gzip"), std::string::npos);
  }
}

// A complete answer counts as success whatever its status: for 404 and 500 both calls return true,
// and the body is there to read.
TEST_F(HttpClientTest, HttpStatusDoesNotDecideTheAnswer) {
  for (const char* path : {"/status/404", "/status/500"}) {
    SCOPED_TRACE(path);
    CHttpClient client;
    client.SetUrl(server().Url(path));
    EXPECT_TRUE(client.Post("{}"));
    EXPECT_EQ(client.GetResponse(), "status");
    EXPECT_TRUE(client.Get());
  }
}

TEST_F(HttpClientTest, RedirectIsFollowedWithRefererOfTheOldAddress) {
  CHttpClient client;
  client.SetUrl(server().Url("/redirect"));
  ASSERT_TRUE(client.Post(R"({"uuid":"abc"})"));
  EXPECT_EQ(client.GetResponse(), "landed");
  // The headers of the redirect answer are still there after the landing page has been fetched, so
  // they are collected over the hops and not just for the last one.
  EXPECT_NE(client.GetResponseHeaders().find("302"), std::string::npos);

  const auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].target, "/redirect");
  EXPECT_EQ(requests[0].FindHeader("Referer"), nullptr);
  EXPECT_EQ(requests[1].target, "/landing");
  // libcurl's default for a 302 after a POST: the new request is a GET.
  EXPECT_EQ(requests[1].method, "GET");
  ASSERT_NE(requests[1].FindHeader("Referer"), nullptr);
  EXPECT_EQ(*requests[1].FindHeader("Referer"), server().Url("/redirect"));
}

TEST_F(HttpClientTest, EncodedAnswerIsDecodedAndCookiesAreKeptForTheNextRequest) {
  CHttpClient client;
  client.SetUrl(server().Url("/gzip"));
  ASSERT_TRUE(client.Get());
  EXPECT_EQ(client.GetResponse(), "compressed answer");

  client.SetUrl(server().Url("/set-cookie"));
  ASSERT_TRUE(client.Get());
  client.SetUrl(server().Url("/ok"));
  ASSERT_TRUE(client.Post("{}"));
  const auto requests = server().Requests();
  // One client makes three requests: index 1 fetches the cookie and cannot carry it yet, index 2
  // sends it back without its Path attribute.
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1].FindHeader("Cookie"), nullptr);
  ASSERT_NE(requests[2].FindHeader("Cookie"), nullptr);
  EXPECT_EQ(*requests[2].FindHeader("Cookie"), "session=abc");
}

TEST_F(HttpClientTest, FailedTransfersAnswerFalse) {
  // A port that was listening a moment ago and is closed now.
  std::string closed_url;
  {
    testing::TlsTestServer closed(
        kelvo::demo::CertificateAuthority::Create("x", 1).IssueServerIdentity("127.0.0.1", 1));
    closed.Start();
    // The URL is copied out because the server, and with it the port's listener, goes away at the
    // closing brace.
    closed_url = closed.Url("/ok");
  }
  const struct {
    const char* name;
    std::string url;
    CURLcode code;
  } cases[] = {
      {"certificate from another CA", NetTestBed::Get().foreign_server().Url("/ok"),
       CURLE_PEER_FAILED_VERIFICATION},
      {"nobody listening", closed_url, CURLE_COULDNT_CONNECT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHttpClient client;
    client.SetUrl(c.url);
    EXPECT_FALSE(client.Post("{}"));
    EXPECT_EQ(client.GetResultCode(), c.code) << client.GetErrorText();
    EXPECT_FALSE(client.Get());
  }
  // The certificate is refused during the TLS handshake, before any HTTP is sent, so neither the
  // Post nor the Get may show up here. As SetUp does not clear this record, requests that earlier
  // tests got through would show as well.
  EXPECT_TRUE(NetTestBed::Get().foreign_server().Requests().empty());
}

// Only https is spoken, first address and redirects alike: an address of any other scheme fails
// before a byte leaves (no plain request, no local file read, no bytes of a page's choosing to
// some port), and a redirect to one is not followed.
TEST_F(HttpClientTest, EveryTransferIsHttpsOnly) {
  // A listener that records whether anybody connected.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  std::ofstream(folder + "/secret.txt") << "not for any page";

  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"http", "http://127.0.0.1:" + port + "/ok"},
      {"file", "file://" + folder + "/secret.txt"},
      {"gopher", "gopher://127.0.0.1:" + port + "/_GET%20/%20HTTP/1.0%0D%0A%0D%0A"},
      {"dict", "dict://127.0.0.1:" + port + "/d:word"},
      {"ftp", "ftp://127.0.0.1:" + port + "/x"},
      {"HTTP in capitals", "HTTP://127.0.0.1:" + port + "/ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHttpClient client;
    client.SetUrl(c.url);
    EXPECT_FALSE(client.Get());
    EXPECT_EQ(client.GetResultCode(), CURLE_UNSUPPORTED_PROTOCOL) << client.GetErrorText();
    EXPECT_EQ(client.GetResponse(), "");
    EXPECT_FALSE(client.Post("{}"));
  }
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a transfer reached the listener";
  close(listener);

  // A redirect to plain http is not followed.
  server().Handle("/to-http", [port](const HttpRequest&, testing::TlsConnection& connection) {
    return connection.Respond(302, "", {"Location: http://127.0.0.1:" + port + "/ok"});
  });
  CHttpClient client;
  client.SetUrl(server().Url("/to-http"));
  EXPECT_FALSE(client.Get());
  EXPECT_EQ(client.GetResultCode(), CURLE_UNSUPPORTED_PROTOCOL) << client.GetErrorText();
}

TEST_F(HttpClientTest, DownloadGoesToTheFileForOneRequestOnly) {
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  const std::string file = folder + "/setup.bin";
  std::ofstream(file) << "an older, longer file that must be replaced whole";

  CHttpClient client;
  client.SetUrl(server().Url("/download?size=300000"));
  client.SetDownloadFile(file);
  ASSERT_TRUE(client.Get()) << client.GetErrorText();
  EXPECT_TRUE(client.GetResponse().empty());
  EXPECT_EQ(ReadFile(file), Pattern(300000));
  // The client is still alive at this point, so the file must be closed when the request ends and
  // not only in the destructor.
  EXPECT_EQ(CountOpenFilesUnder(folder), 0);

  // The download file lasts for one request: the next body comes to memory.
  client.SetUrl(server().Url("/download?size=1000"));
  ASSERT_TRUE(client.Get());
  EXPECT_EQ(client.GetResponse(), Pattern(1000));
  EXPECT_EQ(fs::file_size(file), 300000U);
}

TEST_F(HttpClientTest, DownloadThatCannotBeWrittenAnswersFalseAndLeavesNothing) {
  const std::string read_only = NetTestBed::Get().MakeScratchFolder();
  // Mode 0555 allows listing and entering the folder but not creating a file in it.
  chmod(read_only.c_str(), 0555);
  const std::string root = NetTestBed::Get().MakeScratchFolder();
  const struct {
    const char* name;
    std::string file;
    // What must not stay open or behind.
    std::string watched;
  } cases[] = {
      {"read-only folder", read_only + "/setup.bin", read_only},
      {"missing folder", root + "/missing/setup.bin", root},
      {"device without space", "/dev/full", "/dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Root is not bound by mode 0555, so the read-only case needs this guard. It is declared
    // before the client and therefore lasts until the client is gone.
    const ScopedNoPermissionOverride as_a_user;
    CHttpClient client;
    client.SetUrl(server().Url("/download?size=200000"));
    client.SetDownloadFile(c.file);
    EXPECT_FALSE(client.Get());
    // The three cases fail at different points but give the same code: the first two cannot create
    // the file, while /dev/full opens normally and refuses the data with a no-space error.
    EXPECT_EQ(client.GetResultCode(), CURLE_WRITE_ERROR);
    EXPECT_EQ(CountOpenFilesUnder(c.watched), 0);
    if (c.watched != "/dev/full") {
      EXPECT_FALSE(fs::exists(c.file));
    }
  }
  EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(HttpClientTest, CutOffDownloadLeavesNoPartialFile) {
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  CHttpClient client;
  client.SetUrl(server().Url("/truncated"));
  client.SetDownloadFile(folder + "/setup.bin");
  EXPECT_FALSE(client.Get());
  EXPECT_EQ(client.GetResultCode(), CURLE_PARTIAL_FILE);
  EXPECT_FALSE(fs::exists(folder + "/setup.bin"));
  EXPECT_EQ(CountOpenFilesUnder(folder), 0);
}

// A download answers true only with a file of its body: an empty body fails like a broken
// transfer, and neither leaves at the path what an earlier download put there.
TEST_F(HttpClientTest, DownloadWithoutABodyFailsAndNoOlderFileRemains) {
  const struct {
    const char* name;
    std::string url;
    CURLcode code;
  } cases[] = {
      {"empty body", server().Url("/download?size=0"), CURLE_GOT_NOTHING},
      {"certificate from another CA", NetTestBed::Get().foreign_server().Url("/download?size=10"),
       CURLE_PEER_FAILED_VERIFICATION},
      {"cut off", server().Url("/truncated"), CURLE_PARTIAL_FILE},
  };
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder + "/setup.bin";
    // Written anew for each case, since the case before is expected to have removed it.
    std::ofstream(file) << "the installer of an earlier download";
    CHttpClient client;
    client.SetUrl(c.url);
    client.SetDownloadFile(file);
    EXPECT_FALSE(client.Get());
    EXPECT_EQ(client.GetResultCode(), c.code);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(CountOpenFilesUnder(folder), 0);
  }
  // What is not a regular file is never removed.
  CHttpClient client;
  client.SetUrl(server().Url("/download?size=0"));
  client.SetDownloadFile("/dev/null");
  EXPECT_FALSE(client.Get());
  EXPECT_TRUE(fs::exists("/dev/null"));
  // An empty answer in memory is still an answer.
  client.SetUrl(server().Url("/download?size=0"));
  // This also shows that a failed request uses up the download file: the same client now collects
  // in memory again.
  EXPECT_TRUE(client.Get());
  EXPECT_EQ(client.GetResponse(), "");
}

// Downloads have no total limit but a floor on the rate: a slow body that keeps moving completes,
// one that stops moving is given up. libcurl measures the rate once a second, so the window is a
// few seconds wide, and the slow body takes longer than the window.
TEST_F(HttpClientTest, RateFloorGivesUpStalledDownloadsOnly) {
  // The /drip route sends 200 bytes every 100 ms, about 2000 bytes a second against a floor of
  // 100, and needs some 4 seconds, longer than the 3-second window. The /stall route sends 100
  // bytes and then nothing.
  const HttpTimeLimits limits{.connect = std::chrono::seconds(5),
                              .total = std::chrono::seconds(0),
                              .low_speed_bytes = 100,
                              .low_speed_time = std::chrono::seconds(3)};
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  {
    CHttpClient client;
    client.SetTimeLimits(limits);
    client.SetUrl(server().Url("/drip"));
    client.SetDownloadFile(folder + "/slow.bin");
    EXPECT_TRUE(client.Get()) << client.GetErrorText();
    EXPECT_EQ(fs::file_size(folder + "/slow.bin"), 8000U);
  }
  {
    CHttpClient client;
    client.SetTimeLimits(limits);
    client.SetUrl(server().Url("/stall"));
    client.SetDownloadFile(folder + "/stalled.bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Get());
    // The bound stays below the 15 seconds for which the server holds the stalled connection, so
    // it is the client that must give up first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(client.GetResultCode(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(fs::exists(folder + "/stalled.bin"));
  }
}

TEST_F(HttpClientTest, OversizedAnswerInMemoryIsAbortedNotCollected) {
  // 64 << 20 is 67108864 bytes. It has to equal the client's own limit: one byte more is refused,
  // exactly this many are accepted.
  constexpr std::size_t kLimit = std::size_t{64} << 20U;
  CHttpClient client;
  client.SetUrl(server().Url("/download?size=" + std::to_string(kLimit + 1)));
  EXPECT_FALSE(client.Get());
  EXPECT_EQ(client.GetResultCode(), CURLE_WRITE_ERROR);
  EXPECT_LE(client.GetResponse().size(), kLimit);

  client.SetUrl(server().Url("/download?size=" + std::to_string(kLimit)));
  EXPECT_TRUE(client.Get());
  // An exact match also proves that nothing collected by the aborted request is left in front of
  // the new body.
  EXPECT_EQ(client.GetResponse().size(), kLimit);
}

TEST_F(HttpClientTest, ProgressObserverCanAbortTheTransfer) {
  // A nonzero answer aborts the transfer. It is held back until body bytes have arrived, so the
  // abort hits a running download and not the connection setup. The observer is declared before
  // the client and so outlives it.
  struct Observer : CHttpProgressObserver {
    int OnProgress(curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) override {
      ++calls;
      return downloaded > 0 ? 1 : 0;
    }
    int calls = 0;
  } observer;
  CHttpClient client;
  client.SetProgressObserver(&observer);
  client.SetUrl(server().Url("/download?size=5000000"));
  EXPECT_FALSE(client.Get());
  EXPECT_EQ(client.GetResultCode(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_GT(observer.calls, 0);
}

}  // namespace
}  // namespace kelvo
