// The demo site as the client and the tests that drive the client meet it: over HTTPS on loopback,
// with the site's own authority as the only one trusted.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/desktop/trusted_installer.h"
#include "platform/win/files/trust_verify.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/demo_site_server.h"

namespace {

using kelvo::demo::CertificateAuthority;
using kelvo::demo::DemoRequest;
using kelvo::demo::DemoSiteServer;
using namespace std::chrono_literals;

// The lobby and the portal listen on two different loopback addresses, so they are separate hosts
// to a client. Both addresses must be named in the site's certificate, or libcurl's host check
// would fail the request.
constexpr char kLobbyAddress[] = "127.0.0.1";
constexpr char kPortalAddress[] = "127.0.0.2";

// A file that is missing or can't be opened gives an empty string, not an error. The installer
// test relies on this when it polls for a file that another process has yet to write.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What one Fetch brought back. The status stays 0 when no HTTP answer arrived, and each entry of
// set_cookies is a Set-Cookie value with its attributes but without the header name.
struct Response {
  long status = 0;
  std::string body;
  std::vector<std::string> set_cookies;
};

// libcurl may hand over a body in several pieces, so each piece is appended. Returning anything
// but the full byte count would make libcurl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// libcurl calls this once per header line, with bytes that are not null-terminated, hence the
// explicit length. A line "Set-Cookie: a=b; Secure\r\n" is stored as "a=b; Secure".
size_t CollectSetCookie(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  static const std::string kName = "set-cookie:";
  // Shorter lines, such as the blank one that ends the headers, can't hold a cookie and are passed
  // over.
  if (line.size() > kName.size()) {
    std::string head = line.substr(0, kName.size());
    // Header names are case-insensitive, so the name is lowered before the comparison. The value
    // is cut from the untouched line, since the case of a session token matters.
    for (char& c : head)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == kName) {
      std::string value = line.substr(kName.size());
      // The line arrives with its CRLF, which would otherwise end up in the Cookie header a test
      // sends back.
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value.pop_back();
      while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
      static_cast<std::vector<std::string>*>(out)->push_back(value);
    }
  }
  // Headers of no interest are reported as consumed too, because a smaller count would end the
  // transfer with an error.
  return size * count;
}

// GoogleTest builds a new fixture for each test, so each one has its own authority, site, log and
// sessions. Ports are read from the running site, which is why the URL helpers work only after
// SetUp has started it.
class DemoSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process reuse the name, which works because TearDown removes the folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("kelvo-demo-site-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const auto ca = CertificateAuthority::Create("demo site test CA", 2);
    ca_file_ = (folder_ / "ca.pem").string();
    // The temporary stream is closed at the end of this statement, so the certificate is
    // completely on disk before curl reads it by path.
    std::ofstream(ca_file_) << ca.CertificatePem();
    log_file_ = (folder_ / "site-log.jsonl").string();

    DemoSiteServer::Options options;
    options.address = kLobbyAddress;
    options.portal_address = kPortalAddress;
    options.root = KELVO_DEMO_SITE_ROOT;
    options.portal_root = KELVO_DEMO_PORTAL_ROOT;
    options.installer = KELVO_DEMO_INSTALLER;
    options.log_file = log_file_;
    // One certificate covers both listeners, so the same authority file verifies requests to the
    // lobby and to the portal.
    options.identity =
        ca.IssueServerIdentity(std::vector<std::string>{kLobbyAddress, kPortalAddress}, 2);
    site_ = std::make_unique<DemoSiteServer>(options);
    std::string error;
    // A fatal failure here makes GoogleTest skip the test body, so no test uses a site that did
    // not start. TearDown still runs and clears the folder.
    ASSERT_TRUE(site_->Start(&error)) << error;
  }

  void TearDown() override {
    // The site goes before the folder, because its log file lies in there.
    site_.reset();
    std::filesystem::remove_all(folder_);
  }

  // The path must begin with a slash, as it is joined directly to the port.
  std::string Lobby(const std::string& path) const {
    return "https://" + std::string(kLobbyAddress) + ":" + std::to_string(site_->port()) + path;
  }
  std::string Portal(const std::string& path) const {
    return "https://" + std::string(kPortalAddress) + ":" + std::to_string(site_->portal_port()) +
           path;
  }

  // One request; `form` set makes it a form POST, `cookie` is sent as the Cookie header.
  Response Fetch(const std::string& url,
                 const std::optional<std::string>& form = std::nullopt,
                 const std::string& cookie = "") const {
    // Each request uses a new handle without a cookie store, so nothing carries over from one call
    // to the next. A session exists only where the test passes its cookie.
    Response response;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Peer and host verification stay on by libcurl's default, so a certificate that does not
    // cover the address fails the request.
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
    // Without this, curl would resolve dot segments itself and "/veduz/../../CMakeLists.txt" would
    // leave as "/CMakeLists.txt", so the site's own handling of such a path would go untested.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectSetCookie);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.set_cookies);
    // An empty form is still a POST, as the logout request needs; only nullopt means GET. This
    // option also sets the form content type that the log test expects. No size is given, so a
    // zero byte would end the body.
    if (form)
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, form->c_str());
    if (!cookie.empty())
      curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
    const CURLcode code = curl_easy_perform(curl);
    // The ASSERT macros can't be used in a function that returns a value, so a failed transfer is
    // recorded and the caller goes on with status 0.
    EXPECT_EQ(code, CURLE_OK) << url << ": " << curl_easy_strerror(code);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_easy_cleanup(curl);
    return response;
  }

  // Logs `account` in on the portal; the Cookie header that carries its session.
  std::string LogIn(const std::string& form, const std::string& path = "/api/login") const {
    const Response response = Fetch(Portal(path), form);
    EXPECT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.set_cookies.size(), 1u);
    // The expectation above does not stop the function, and front() on an empty vector is
    // undefined.
    if (response.set_cookies.empty())
      return {};
    const std::string& cookie = response.set_cookies.front();
    // A Cookie header carries only the name and value, so the attributes from the first semicolon
    // on are dropped. With no semicolon, find gives npos and the whole string is kept.
    return cookie.substr(0, cookie.find(';'));
  }

  // Reads the log anew from the start on each call, so the result is a snapshot. A missing or
  // empty log gives no lines.
  std::vector<nlohmann::json> LogLines() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(log_file_);
    for (std::string line; std::getline(in, line);)
      lines.push_back(nlohmann::json::parse(line));  // throws on a line that is not JSON
    return lines;
  }

  std::filesystem::path folder_;
  std::string ca_file_;
  std::string log_file_;
  // Owned by the fixture, created and started in SetUp. The URL helpers dereference it without a
  // check.
  std::unique_ptr<DemoSiteServer> site_;
};

TEST_F(DemoSiteTest, PortalLoginGivesASessionWhoseGameShowsTheAccount) {
  // The logged-out page comes first as the baseline: the game page answers 200 without a session
  // and differs only in what it shows.
  const Response before = Fetch(Portal("/game/2"));
  EXPECT_EQ(before.status, 200);
  EXPECT_NE(before.body.find("请先登录"), std::string::npos);
  EXPECT_NE(before.body.find("class=\"logged-out\""), std::string::npos);

  const Response login = Fetch(Portal("/api/login"), "account=alice&password=");
  ASSERT_EQ(login.status, 200) << login.body;
  ASSERT_EQ(login.set_cookies.size(), 1u);
  const std::string& set_cookie = login.set_cookies.front();
  // rfind with position 0 matches only at the start, so this checks that the cookie begins with
  // this name.
  EXPECT_EQ(set_cookie.rfind("kelvo_demo_session=", 0), 0u) << set_cookie;
  EXPECT_NE(set_cookie.find("; Secure"), std::string::npos) << set_cookie;
  EXPECT_NE(set_cookie.find("; HttpOnly"), std::string::npos) << set_cookie;

  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
  // An unrelated cookie stands first, so the site has to find its own among several and can't just
  // read the start of the header.
  const Response game = Fetch(Portal("/game/2"), std::nullopt, "other=1; " + cookie);
  EXPECT_NE(game.body.find("当前账号：alice"), std::string::npos) << game.body;
  EXPECT_NE(game.body.find("class=\"logged-in\""), std::string::npos);
  EXPECT_NE(game.body.find("<title>三国群英 - alice</title>"), std::string::npos);

  // A token the site never gave out is no session.
  const Response forged = Fetch(Portal("/game/2"), std::nullopt, "kelvo_demo_session=0123abcd");
  EXPECT_NE(forged.body.find("请先登录"), std::string::npos);

  // Logging out ends the session on the site, not only in the browser.
  EXPECT_EQ(Fetch(Portal("/api/logout"), "", cookie).status, 200);
  // The same cookie is sent again, as a browser that kept it would do. Only the site's dropping of
  // the session can make this page ask for a login.
  EXPECT_NE(Fetch(Portal("/game/2"), std::nullopt, cookie).body.find("请先登录"),
            std::string::npos);
}

TEST_F(DemoSiteTest, TwoAccountsHaveSeparateSessionsAndTheirNamesAreShownAsText) {
  const std::string alice = LogIn("account=alice&password=a");
  // The registration page's login is the second way in; an account name is page text only.
  const std::string bob = LogIn("name=%3Cb%3Ebob%22&password=&mode=register", "/api/register");
  // Different cookies are the precondition for the rest: with one shared session the pages below
  // could not tell the accounts apart.
  ASSERT_NE(alice, bob);

  const Response alice_game = Fetch(Portal("/game/0"), std::nullopt, alice);
  const Response bob_game = Fetch(Portal("/game/0"), std::nullopt, bob);
  EXPECT_NE(alice_game.body.find("当前账号：alice"), std::string::npos);
  EXPECT_EQ(alice_game.body.find("bob"), std::string::npos);
  // The form's %3Cb%3Ebob%22 decodes to <b>bob" and must reach the page escaped. The next check
  // makes sure the raw tag does not appear as well.
  EXPECT_NE(bob_game.body.find("当前账号：&lt;b&gt;bob&quot;"), std::string::npos) << bob_game.body;
  EXPECT_EQ(bob_game.body.find("<b>bob"), std::string::npos);
  EXPECT_EQ(bob_game.body.find("alice"), std::string::npos);
}

TEST_F(DemoSiteTest, RefusedLoginsGiveNoSession) {
  struct Case {
    const char* path;
    // nullopt sends a GET, which is how the 405 case asks for the login path with the wrong
    // method.
    std::optional<std::string> form;
    long status;
  };
  // A missing name and an empty one are both refused with 400. The register case does send a name,
  // but in the field that the other path reads.
  const Case cases[] = {
      {"/api/login", "password=x", 400},
      {"/api/login", "account=&password=x", 400},
      {"/api/register", "account=alice", 400},  // the registration form names it "name"
      {"/api/login", std::nullopt, 405},
  };
  for (const auto& c : cases) {
    const Response response = Fetch(Portal(c.path), c.form);
    EXPECT_EQ(response.status, c.status) << c.path << " " << c.form.value_or("(GET)");
    EXPECT_TRUE(response.set_cookies.empty()) << c.path << " " << c.form.value_or("(GET)");
  }
}

TEST_F(DemoSiteTest, EachListenerServesItsOwnSite) {
  struct Case {
    // Selects the listener; the same path may be valid on one and unknown on the other.
    bool portal;
    const char* path;
    long status;
  };
  // Game numbers are tried on both sides of the upper limit: 5 is served and 6 is not. The 12
  // catches a route that looks only at the first digit, since 1 alone would be in range. Several
  // paths that belong to one listener are asked of the other and must give 404.
  const Case cases[] = {
      {false, "/veduz/index.html", 200},
      {false, "/veduz/lobby.js", 200},
      {false, "/game/1", 404},
      {false, "/api/login", 404},
      {false, "/veduz/../../CMakeLists.txt", 404},
      {true, "/game/5", 200},
      {true, "/game/6", 404},
      {true, "/game/12", 404},
      {true, "/yy", 200},
      {true, "/yy/register.html", 200},
      {true, "/veduz/index.html", 404},
      {true, "/download/kelvo-demo-update.run", 404},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fetch(c.portal ? Portal(c.path) : Lobby(c.path)).status, c.status)
        << (c.portal ? "portal " : "lobby ") << c.path;
  }
  // The lobby learns where the portal listens from the site itself.
  EXPECT_NE(Fetch(Lobby("/veduz/config.js"))
                .body.find("\"portalHost\": \"127.0.0.2:" + std::to_string(site_->portal_port())),
            std::string::npos);
  // The lobby has a login path of its own, while the portal's "/api/login" is unknown to it, as
  // the table above shows.
  const Response lobby_login = Fetch(Lobby("/api/lobby-login"), "account=carol&password=");
  EXPECT_EQ(lobby_login.status, 200);
  EXPECT_NE(lobby_login.body.find("\"ok\": true"), std::string::npos);
}

// The names the client's login scripts and commands call: a renamed one breaks auto-login or a
// setting silently, in the client only.
TEST_F(DemoSiteTest, PagesCarryWhatTheClientCalls) {
  struct Case {
    bool portal;
    const char* path;
    // Plain substrings of the served text, so spacing and quote style count. Reformatting a page
    // can fail this test even when its behaviour is unchanged.
    std::vector<std::string> needles;
  };
  const Case cases[] = {
      {true,
       "/yy",
       {"function showRegWindows(", "function adregister(", "id=\"name\"", "id=\"password_\"",
        "class=\"loginbox\"", "<div class=\"title\"><p", "</p><p", "window.$ = function", "eq: (i)",
        "click: function"}},
      {true,
       "/game/0",
       {"function opengame_login(", "function login_submit(", "id=\"loginname\"",
        "id=\"loginpassword\"", "id=\"score\""}},
      {false,
       "/veduz/index.html",
       {"id=\"lobby-login-open\"", "id=\"loginname2\"", "id=\"loginpassword2\"",
        "id=\"autologin2\"", "id=\"lobby-user\"", "id=\"autostart\"", "id=\"cache-size\"",
        "id=\"cache-clear\"", "id=\"cache-progress\"", "id=\"memory\"", "id=\"version\"",
        "id=\"update\"", "src=\"/veduz/config.js\""}},
      {false,
       "/veduz/lobby.js",
       {"function opengame_login(",
        "function login_submit2(",
        "\"setprimaryaccount\"",
        "auto_login:",
        "\"updatehotkey\"",
        "\"小号多开\"",
        "\"隐藏游戏\"",
        "\"全屏切换\"",
        "\"刷新页面\"",
        "\"切换界面\"",
        "\"一键清理\"",
        "\"autostart\"",
        "window.updatecacheprocess",
        "window.clearcache()",
        "window.getcachesize()",
        "window.getusememory()",
        "command(\"getVersion\")",
        "command(\"update\"",
        "/download/kelvo-demo-update.run",
        "\"game-\" + index",
        "window.open(\"https://\" + site.portalHost + \"/game/\"",
        "fetch(\"/veduz/ready\""}},
  };
  for (const auto& c : cases) {
    const Response response = Fetch(c.portal ? Portal(c.path) : Lobby(c.path));
    // Stops at a page that was not served, instead of reporting each of its needles as lacking.
    ASSERT_EQ(response.status, 200) << c.path;
    for (const auto& needle : c.needles)
      EXPECT_NE(response.body.find(needle), std::string::npos) << c.path << " lacks " << needle;
  }
}

TEST_F(DemoSiteTest, TheLogHoldsEveryRequestAsOneJsonLine) {
  // A body with a quote, a line break and a byte that is not UTF-8 must still give one line of
  // JSON.
  const std::string body = std::string("account=\"x\"\n&password=") + '\xff';
  Fetch(Portal("/api/login?from=lobby"), body, "a=b");
  Fetch(Lobby("/veduz/index.html"));
  // The predicate accepts any request, so this waits for a count of two, for at most five seconds,
  // before the log is read.
  ASSERT_TRUE(site_->WaitFor([](const DemoRequest&) { return true; }, 2, 5s));

  const auto lines = LogLines();
  // Fatal, because the lines are indexed next. The order follows from Fetch finishing the first
  // request before the second is sent.
  ASSERT_EQ(lines.size(), 2u);
  const auto& login = lines[0];
  EXPECT_EQ(login["host"], "127.0.0.2:" + std::to_string(site_->portal_port()));
  EXPECT_EQ(login["method"], "POST");
  EXPECT_EQ(login["path"], "/api/login");
  EXPECT_EQ(login["query"], "from=lobby");
  EXPECT_EQ(login["cookie"], "a=b");
  EXPECT_EQ(login["content_type"], "application/x-www-form-urlencoded");
  // Parsing gives back the quote and the line break as they were sent. The byte 0xFF can't stand
  // in UTF-8 and comes out as the replacement character U+FFFD, which is EF BF BD.
  EXPECT_EQ(login["body"], "account=\"x\"\n&password=\xEF\xBF\xBD");
  EXPECT_TRUE(login["time"].is_number_integer());
  const auto& page = lines[1];
  EXPECT_EQ(page["host"], "127.0.0.1:" + std::to_string(site_->port()));
  EXPECT_EQ(page["path"], "/veduz/index.html");
  EXPECT_EQ(page["body"], "");

  // What is in memory says the same.
  const auto requests = site_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, "from=lobby");
  EXPECT_EQ(requests[0].cookie, "a=b");
  // Ties the record in memory to the logged one, so both must write the listener's address and
  // port in the same form.
  EXPECT_EQ(requests[0].host, login["host"]);
}

TEST_F(DemoSiteTest, TheServedInstallerIsTrustedAndRunsAndATamperedCopyIsNot) {
  // The path is set at build time, and an empty one means there is no signed installer to serve.
  // Failing here names the cause, where the download would only show a wrong status.
  ASSERT_STRNE(KELVO_DEMO_INSTALLER, "") << "a development build signs the demo installer";
  const Response response = Fetch(Lobby("/download/kelvo-demo-update.run"));
  ASSERT_EQ(response.status, 200);
  const std::string installer = (folder_ / "kelvo-demo-update.run").string();
  std::ofstream(installer, std::ios::binary) << response.body;
  // Zero means that the signature verified against the update anchors; other values are failures.
  EXPECT_EQ(kelvo::win::VerifyFileSignature(installer, kelvo::win::UpdateTrustAnchorsPem()), 0);

  std::string tampered_bytes = response.body;
  const auto at = tampered_bytes.find("exit 0");
  // If the text were absent, npos + 5 would wrap round to 4 and the test would alter an unrelated
  // byte.
  ASSERT_NE(at, std::string::npos);
  // Offset 5 in "exit 0" is the digit. One byte changes and the length stays the same, so the
  // verification has to notice the content itself.
  tampered_bytes[at + 5] = '1';
  const std::string tampered = (folder_ / "tampered.run").string();
  std::ofstream(tampered, std::ios::binary) << tampered_bytes;
  EXPECT_NE(kelvo::win::VerifyFileSignature(tampered, kelvo::win::UpdateTrustAnchorsPem()), 0);

  // Started as the client's update command starts it, it notes its arguments.
  const std::string marker = (folder_ / "updated.log").string();
  ::setenv("KELVO_DEMO_UPDATE_MARKER", marker.c_str(), 1);
  // The marker variable is set before this call so that the started process can inherit it, and is
  // unset right after so that it does not leak into later tests.
  EXPECT_EQ(kelvo::win::StartTrustedInstaller(installer, "/S /U"), 0);
  ::unsetenv("KELVO_DEMO_UPDATE_MARKER");
  std::string noted;
  // The installer writes its marker from another process, so the file is polled: 500 tries with 10
  // ms between them, about five seconds in all. The loop ends at the first read that is not empty.
  for (int i = 0; i < 500 && noted.empty(); ++i) {
    noted = ReadFile(marker);
    if (noted.empty())
      std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(noted, "/S /U\n");
}

TEST(DemoSiteAddressTest, RefusesAddressesOffLoopback) {
  const auto ca = CertificateAuthority::Create("demo site test CA", 2);
  struct Case {
    const char* lobby;
    const char* portal;
  };
  // The first four rows vary the lobby address with an empty portal address; the last three keep a
  // good lobby address and vary the portal's, so each setting is checked by itself. The name
  // "localhost" and the IPv6 loopback address are refused as well.
  const Case cases[] = {
      {"0.0.0.0", ""},      {"192.0.2.1", ""},        {"::1", ""},
      {"localhost", ""},    {"127.0.0.1", "0.0.0.0"}, {"127.0.0.1", "198.51.100.7"},
      {"127.0.0.1", "::1"},
  };
  for (const auto& c : cases) {
    DemoSiteServer::Options options;
    options.address = c.lobby;
    options.portal_address = c.portal;
    // A proper identity is supplied so that a missing certificate can't be the reason for the
    // refusal.
    options.identity = ca.IssueServerIdentity("127.0.0.1", 2);
    DemoSiteServer site(options);
    std::string error;
    EXPECT_FALSE(site.Start(&error)) << c.lobby << " / " << c.portal;
    // A false result alone could come from another start failure, so the message must name the
    // loopback rule.
    EXPECT_NE(error.find("loopback"), std::string::npos) << error;
  }
}

}  // namespace

namespace kelvo::demo {
namespace {

struct X509StoreDeleter {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextDeleter {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

// The BIO reads from the string's own bytes without copying them, so the string must outlive it;
// here it is freed before the function returns. Text that holds no certificate gives a null
// pointer.
UniqueX509 ReadPem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  UniqueX509 certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return certificate;
}

// A server certificate for `name` (an OpenSSL alternative name, "DNS:..." or "IP:...") signed
// with the authority's key, as whoever holds that key could make one.
UniqueX509 Forge(const CertificateAuthority& ca, const std::string& name) {
  const UniqueX509 issuer = ReadPem(ca.CertificatePem());
  // Kept in a variable because the BIO below points into it; a temporary would be gone before the
  // key is read.
  const std::string key_pem = ca.KeyPem();
  BIO* bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  UniquePkey issuer_key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  // The certificate gets a new key pair of its own. The private half is dropped on return, since
  // these tests check the chain and never open a connection with it.
  UniquePkey key(EVP_EC_gen("P-256"));
  UniqueX509 certificate(X509_new());
  // X.509 versions count from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
  // Valid from a minute ago until an hour from now, so that the dates can't be the reason for a
  // rejection.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
  // Verification finds the issuer by name, so this must equal the authority's subject exactly.
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
  X509_set_pubkey(certificate.get(), key.get());
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer.get(), certificate.get(), nullptr, nullptr, 0);
  X509_EXTENSION* extension =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, name.c_str());
  // The certificate takes a copy, which is why the extension is freed next; -1 appends it at the
  // end.
  X509_add_ext(certificate.get(), extension, -1);
  X509_EXTENSION_free(extension);
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it.
  X509_sign(certificate.get(), issuer_key.get(), EVP_sha256());
  return certificate;
}

// Verifies against a store to which just this authority is added. No host name or purpose is set,
// so for a certificate from Forge the authority's own constraints on names decide. Any
// verification failure counts as false.
bool Vouches(const CertificateAuthority& ca, X509* certificate) {
  const std::unique_ptr<X509_STORE, X509StoreDeleter> store(X509_STORE_new());
  const UniqueX509 root = ReadPem(ca.CertificatePem());
  // The store takes its own reference, so the local pointer can still release the certificate at
  // the end.
  X509_STORE_add_cert(store.get(), root.get());
  const std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
  // No intermediate certificates are passed, so the certificate has to be signed by the authority
  // directly.
  X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr);
  return X509_verify_cert(context.get()) == 1;
}

// What a client that trusts an authority trusts, even from someone who has the authority's key:
// the development authority, loopback addresses; the demo package's, its two addresses.
TEST(DemoAuthorityTest, VouchesForItsAddressesAndForNoOtherName) {
  const CertificateAuthority development = CertificateAuthority::Create("test CA", 2);
  const CertificateAuthority package =
      CertificateAuthority::CreateFor("test package CA", {"127.0.0.1", "127.0.0.2"}, 2);
  // Several kinds of name are tried because an X.509 name constraint limits only the kinds it
  // mentions: a list of permitted IP addresses alone would leave DNS, email and URI names open.
  // The package authority is also tried with a loopback address outside its two.
  const struct {
    const CertificateAuthority* ca;
    const char* name;
    bool vouched;
  } cases[] = {
      {&development, "IP:127.0.0.9", true},
      {&development, "IP:192.168.1.1", false},
      {&development, "DNS:bank.example", false},
      {&development, "DNS:localhost", false},
      {&development, "email:user@bank.example", false},
      {&package, "IP:127.0.0.1", true},
      {&package, "IP:127.0.0.2", true},
      {&package, "IP:127.0.0.3", false},
      {&package, "DNS:bank.example", false},
      {&package, "URI:https://bank.example/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ca == &package ? "package " : "development ") + c.name);
    const UniqueX509 forged = Forge(*c.ca, c.name);
    // Tells a certificate that could not be built from one that was refused; otherwise the rows
    // expecting false would pass for the wrong reason.
    ASSERT_NE(forged, nullptr);
    EXPECT_EQ(Vouches(*c.ca, forged.get()), c.vouched);
  }
  // The certificates the authorities issue themselves pass their own constraints.
  const UniqueX509 development_issued =
      ReadPem(development.IssueServerIdentity(std::vector<std::string>{"127.0.0.1", "127.0.0.2"}, 2)
                  .certificate_pem);
  // The counterpart to the refusals: constraints that were too tight would reject the authority's
  // own server certificate and break each HTTPS connection to the site.
  EXPECT_TRUE(Vouches(development, development_issued.get()));
  const UniqueX509 package_issued =
      ReadPem(package.IssueServerIdentity({"127.0.0.1", "127.0.0.2"}, 2, "kelvo-demo.invalid")
                  .certificate_pem);
  EXPECT_TRUE(Vouches(package, package_issued.get()));
}

}  // namespace
}  // namespace kelvo::demo
