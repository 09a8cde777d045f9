// Who asked for a download or a failed load, as the engine tells the client: the gesture and the
// asking document's origin, which WebKit gives only when a navigation is asked for, are carried to
// the download and the failure that follow, for the main frame and for embedded frames alike.
#include <algorithm>
#include <string>

#include "tests/platform/engine/webkit/engine_fixture.h"
#include "tests/support/display/main_loop.h"

namespace kelvo::engine::test {
namespace {

class NavigationInitiatorTest : public EngineTest {};

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>" + body +
         "</body></html>";
}

std::string OriginOf(const LoopbackServer& server) {
  const std::string url = server.Url("/");
  return url.substr(0, url.size() - 1);
}

// An address on loopback where nothing listens any more: a load of it fails at once.
std::string RefusedAddress() {
  LoopbackServer gone;
  return gone.Url("/refused");
}

TEST_F(NavigationInitiatorTest, DownloadsAndFailedLoadsTellWhoAskedForThem) {
  const std::string attachment = "Content-Disposition: attachment; filename=\"f.bin\"";
  server_->Serve("/ni/file.bin", Response::Of("application/octet-stream", "zz", {attachment}));
  foreign_server_->Serve("/ni/file.bin",
                         Response::Of("application/octet-stream", "zz", {attachment}));
  Response redirect = Response::Html("");
  redirect.status = 302;
  redirect.headers = {"Location: /ni/file.bin"};
  server_->Serve("/ni/moved", redirect);
  const std::string self = OriginOf(*server_);
  const std::string foreign = OriginOf(*foreign_server_);
  // A foreign frame that fetches an attachment in a frame of its own, with no click.
  foreign_server_->Serve("/ni/nested",
                         Response::Html(Page("<iframe src='/ni/file.bin'></iframe>"
                                             "<script>kelvoSend('frame-tried');</script>")));

  struct Case {
    const char* name;
    std::string body;  // the main page (on server_); "" opens `address` itself
    std::string address;
    bool click;           // the user clicks the page, which reacts to the click
    std::string awaited;  // the line after "AskedFor:" that the case must bring
  };
  const std::string file = server_->Url("/ni/file.bin");
  const std::string refused = RefusedAddress();
  const Case cases[] = {
      {"the page's own script", Page("<script>location.href = '/ni/file.bin';</script>"), file,
       false, "no gesture, from " + self},
      {"a redirect keeps its main frame's asker",
       Page("<script>location.href = '/ni/moved';</script>"), file, false,
       "no gesture, from " + self},
      {"the page's own hidden frame", Page("<iframe src='/ni/file.bin'></iframe>"), file, false,
       "no gesture, from " + self},
      {"a foreign frame's own frame",
       Page("<iframe src='" + foreign_server_->Url("/ni/nested") + "'></iframe>"),
       foreign_server_->Url("/ni/file.bin"), false, "no gesture, from " + foreign},
      {"the client's own load", "", file, false, "no gesture, client"},
      {"a click on a link",
       Page("<a id='go' href='/ni/file.bin' style='position:fixed;inset:0'>go</a>"), file, true,
       "gesture, from " + self},
      {"a failed load of the page's script",
       Page("<script>location.href = '" + refused + "';</script>"), refused, false,
       "no gesture, from " + self},
      {"a failed load of the client", "", refused, false, "no gesture, client"},
      {"a failed load from a click",
       Page("<a href='" + refused + "' style='position:fixed;inset:0'>go</a>"), refused, true,
       "gesture, from " + self},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string address = c.address;
    if (!c.body.empty()) {
      const std::string path = "/ni/case-" + std::to_string(++n);
      server_->Serve(path, Response::Html(c.body));
      address = server_->Url(path);
    }
    auto client = Open(address);
    if (c.click) {
      ASSERT_TRUE(client->WaitLoaded());
      ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "mousemove", "300", "200", "click", "1"}));
    }
    const std::string prefix = "AskedFor:" + c.address + ":";
    ASSERT_TRUE(WaitFor([&] { return client->HasPrefix(prefix); }, 15000))
        << (client->log.empty() ? "" : client->log.back());
    EXPECT_TRUE(client->Has(prefix + c.awaited)) << [&] {
      std::string seen;
      for (const std::string& line : client->log)
        seen += line.rfind("AskedFor:", 0) == 0 ? line + "\n" : "";
      return seen;
    }();
    CloseAll();
  }
}

}  // namespace
}  // namespace kelvo::engine::test
