// Clearing a storage folder that live browsers use: their sessions (cookies, local storage) stay,
// and a browser made while the clear runs waits with its first load until it is done. The clear
// is held back for a while here, so a browser that did not wait would have loaded before it ended.
#include <unistd.h>

#include <filesystem>

#include "platform/engine/browser/engine_runtime.h"
#include "tests/platform/engine/webkit/engine_fixture.h"

namespace kelvo::engine::test {
namespace {

class StorageClearTest : public EngineTest {
 protected:
  void TearDown() override {
    EngineRuntime::Get()->set_storage_clear_delay_for_testing(0);
    EngineTest::TearDown();
  }
};

struct Done : CefCompletionCallback {
  explicit Done(bool* f) : flag(f) {}
  void OnComplete() override { *flag = true; }
  bool* flag;
  IMPLEMENT_REFCOUNTING(Done);
};

std::string CookieSeenBy(RecordingClient& client) {
  if (!WaitFor([&] { return client.FindMessage("cookie") != nullptr; }))
    return "(no answer)";
  return client.FindMessage("cookie")->GetArgumentList()->GetString(0).ToString();
}

TEST_F(StorageClearTest, AClearOfALiveFolderKeepsEveryBrowsersSessionThere) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("kelvo-engine-clear-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto page = [](const std::string& script) {
    return "<!DOCTYPE html><html><body><script>" + script + "</script></body></html>";
  };
  server_->Serve("/clear/old", Response::Html(page("localStorage.setItem('who', 'old');"
                                                   "kelvoSend('set');"),
                                              {"Set-Cookie: old=1; Max-Age=3600; Path=/"}));
  server_->Serve("/clear/fresh", Response::Html(page("kelvoSend('set');"),
                                                {"Set-Cookie: fresh=1; Max-Age=3600; Path=/"}));
  server_->Serve("/clear/show", Response::Html(page("kelvoSend('cookie', document.cookie + ' ' +"
                                                    " localStorage.getItem('who'));")));

  // A browser keeps the folder's context alive, so the clear goes through the engine.
  auto old = Open(server_->Url("/clear/old"), folder.string());
  ASSERT_TRUE(WaitFor([&] { return old->FindMessage("set") != nullptr; }));

  EngineRuntime::Get()->set_storage_clear_delay_for_testing(1500);
  bool cleared = false;
  ASSERT_TRUE(CefCookieManager::GetGlobalManager(nullptr)->ClearStoragePath(folder.string(),
                                                                            new Done(&cleared)));
  auto fresh = Open(server_->Url("/clear/fresh"), folder.string());
  ASSERT_TRUE(WaitFor([&] { return cleared; }));
  EXPECT_EQ(fresh->FindMessage("set"), nullptr) << "the new browser loaded before the clear ended";
  ASSERT_TRUE(WaitFor([&] { return fresh->FindMessage("set") != nullptr; }));

  auto after = Open(server_->Url("/clear/show"), folder.string());
  EXPECT_EQ(CookieSeenBy(*after), "old=1; fresh=1 old");

  // The first browser itself still has its login.
  old->messages.clear();
  old->browser->GetMainFrame()->ExecuteJavaScript(
      "kelvoSend('cookie', document.cookie + ' ' + localStorage.getItem('who'));", "", 0);
  EXPECT_EQ(CookieSeenBy(*old), "old=1; fresh=1 old");
  CloseAll();
  std::error_code ignored;  // the network process may still be closing its files there
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace kelvo::engine::test
