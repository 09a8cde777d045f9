// Popups of a browser that takes them from user gestures only, one per gesture: the engine's own
// popup blocker decides, for every frame alike; and the count of browsers follows what is open.
#include "tests/platform/engine/webkit/engine_fixture.h"
#include "tests/support/display/main_loop.h"

namespace kelvo::engine::test {
namespace {

class PopupGestureTest : public EngineTest {};

// Counts the log entries that begin with the prefix: a search from position 0 backwards can match
// only at the start, so an entry holding the text further on adds nothing.
int CountPrefix(const RecordingClient& client, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : client.log)
    n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(PopupGestureTest, WithoutAGestureNoPopupComesAndEachClickBringsOne) {
  const std::string foreign = foreign_server_->Url("/pg/frame");
  // The frame comes from the second server, so its origin differs from the page's. Its message
  // follows the loop, so once that arrives all five attempts have been made.
  foreign_server_->Serve("/pg/frame", Response::Html("<script>for (var i = 0; i < 5; ++i)"
                                                     "  window.open('/pg/foreign-' + i);"
                                                     "kelvoSend('frame-tried');</script>"));
  // The page tries without a gesture in two ways, a loop of window.open and a scripted click on a
  // link. The target fills the viewport, so a real click lands on it wherever the pointer is.
  server_->Serve(
      "/pg/main",
      Response::Html("<!doctype html><body style='margin:0'>"
                     "<div id='target' style='position:fixed;inset:0'></div>"
                     "<iframe src='" +
                     foreign +
                     "' style='width:1px;height:1px'></iframe><script>"
                     "for (var i = 0; i < 5; ++i) window.open('/pg/load-' + i);"
                     "var a = document.createElement('a');"
                     "a.href = '/pg/synthetic'; a.target = '_blank';"
                     "document.body.appendChild(a); a.click();"
                     "document.getElementById('target').addEventListener('click',"
                     "  function() { for (var i = 0; i < 5; ++i) window.open('/pg/click-' + i);"
                     "               kelvoSend('clicked'); });"
                     "kelvoSend('ready');</script>"));
  CefBrowserSettings gestures_only;
  gestures_only.javascript_open_windows = STATE_DISABLED;
  // Taken before the page opens, so the later checks hold whatever number of browsers already
  // exists.
  const int before = ZurErudavuHost::GetBrowserCount();
  auto client = Open(server_->Url("/pg/main"), "", gestures_only);
  EXPECT_EQ(ZurErudavuHost::GetBrowserCount(), before + 1);
  ASSERT_TRUE(
      WaitFor([&] { return client->FindMessage("ready") && client->FindMessage("frame-tried"); }));
  // A popup that must not come cannot be waited for, so a late one gets this time to show up in
  // the log.
  RunFor(300);
  EXPECT_EQ(CountPrefix(*client, "Popup:"), 0) << client->log.back();

  ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "mousemove", "400", "300", "click", "1"}));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("clicked") != nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("Popup:"); }));
  RunFor(300);
  // The click handler asks for five popups in one gesture: click-0 uses the gesture up, and
  // click-1 to click-4 are refused.
  EXPECT_EQ(CountPrefix(*client, "Popup:"), 1);
  EXPECT_TRUE(client->Has("Popup:" + server_->Url("/pg/click-0")));
  // The user's next click brings its own, however soon it follows.
  ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "click", "1"}));
  // The count runs over the whole log, so one popup per click makes it 2 here and 3 after the last
  // click.
  ASSERT_TRUE(WaitFor([&] { return CountPrefix(*client, "Popup:") == 2; }));
  RunFor(300);
  ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "click", "1"}));
  ASSERT_TRUE(WaitFor([&] { return CountPrefix(*client, "Popup:") == 3; }));
  RunFor(300);
  EXPECT_EQ(CountPrefix(*client, "Popup:"), 3);
  CloseAll();
  // Popups count as browsers too, so the count is back at its start only when they have closed
  // along with the page.
  EXPECT_TRUE(WaitFor([&] { return ZurErudavuHost::GetBrowserCount() == before; }));
}

}  // namespace
}  // namespace kelvo::engine::test
