// Web processes run in WebKit's sandbox and see exactly the folders the engine was told to give
// them: the renderer side reads and writes its records there, and nowhere else of the user's
// files. A program of its own: the engine starts once per process, here with the sandbox on.
#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/windows/winuser.h"
#include "tests/platform/engine/webkit/engine_fixture.h"

namespace kelvo::engine::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int ParentOf(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("PPid:"))
      return std::stoi(line.substr(5));
  }
  return 0;
}

// Whether a web process of ours runs in a mount namespace of its own, i.e. WebKit's sandbox is
// in effect (it is not where bubblewrap cannot make namespaces, as in some containers).
bool WebProcessSandboxed() {
  const fs::path ours = fs::read_symlink("/proc/self/ns/mnt");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
      continue;
    if (ReadAll(entry.path() / "comm").rfind("WebKitWebProces", 0) != 0)
      continue;
    int pid = std::stoi(name);
    for (int up = 0; up < 6 && pid > 1; ++up) {
      pid = ParentOf(pid);
      if (pid == getpid()) {
        std::error_code ignored;
        return fs::read_symlink(entry.path() / "ns/mnt", ignored) != ours;
      }
    }
  }
  return false;
}

TEST(SandboxTest, RendererSideReadsAndWritesRecordsOnlyInTheGivenFolders) {
  // Under the home folder: WebKit's sandbox shares parts of /tmp (the display's sockets) with web
  // processes, while the user's home stays closed.
  const fs::path base = fs::path(g_get_home_dir()) / (".kelvo-sandbox-" + std::to_string(getpid()));
  const fs::path data = base / "data" / "KelvoData";
  const fs::path key = base / "config" / "kelvo";
  const fs::path outside = base / "outside";
  for (const auto& d : {data, key, outside})
    fs::create_directories(d);
  std::ofstream(data / "existing.rec") << "from the browser process";
  std::ofstream(outside / "secret.rec") << "not for pages";

  CefSettings settings;
  settings.no_sandbox = 0;
  settings.web_extension_directory = KELVO_TEST_WEBEXT_DIR;
  settings.web_process_paths = {data.string(), key.string(), (base / "missing").string()};
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SandboxTestParent";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"SandboxTestParent", u"sandbox", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);

  LoopbackServer server;
  server.Serve("/sandbox", Response::Html("<!DOCTYPE html><script>kelvoSend('done', "
                                          "kelvoReadFile('" +
                                          (data / "existing.rec").string() +
                                          "'), "
                                          "kelvoWriteFile('" +
                                          (data / "new.rec").string() +
                                          "', '记录 one'), "
                                          "kelvoReadFile('" +
                                          (data / "new.rec").string() +
                                          "'), "
                                          "kelvoWriteFile('" +
                                          (key / "key.bin").string() +
                                          "', 'k'), "
                                          "kelvoReadFile('" +
                                          (outside / "secret.rec").string() +
                                          "'), "
                                          "kelvoWriteFile('" +
                                          (outside / "planted.rec").string() +
                                          "', 'x'));"
                                          "</script>"));
  CefRefPtr<RecordingClient> client = new RecordingClient();
  CefWindowInfo info;
  info.SetAsChild(parent, RECT{0, 0, 400, 300});
  ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, client, server.Url("/sandbox"),
                                            CefBrowserSettings(), nullptr));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("done") != nullptr; }, 30000))
      << (client->log.empty() ? "no callback" : client->log.back());
  auto a = client->FindMessage("done")->GetArgumentList();
  EXPECT_EQ(a->GetString(0).ToString(), "from the browser process");
  EXPECT_TRUE(a->GetBool(1));
  EXPECT_EQ(a->GetString(2).ToString(), "记录 one");
  EXPECT_TRUE(a->GetBool(3));
  // Outside the given folders the web process sees none of the user's files, and what it writes
  // there never reaches them.
  const bool sandboxed = WebProcessSandboxed();
  if (sandboxed) {
    EXPECT_EQ(a->GetType(4), VTYPE_NULL);
    EXPECT_FALSE(fs::exists(outside / "planted.rec"));
  }
  EXPECT_EQ(ReadAll(data / "new.rec"), "记录 one");
  EXPECT_EQ(ReadAll(key / "key.bin"), "k");
  // The page's process is found from outside its namespace: a web process below this one.
  int render_pid = 0;
  EXPECT_TRUE(WaitFor([&] {
    render_pid = client->browser->GetHost()->GetRenderProcessId();
    return render_pid != 0;
  }));
  EXPECT_EQ(ReadAll("/proc/" + std::to_string(render_pid) + "/comm").rfind("WebKitWebProces", 0),
            0U);

  client->browser->GetHost()->CloseBrowser(true);
  WaitFor([&] { return client->Has("BeforeClose"); }, 5000);
  client->browser = nullptr;
  CefShutdown();
  std::error_code ignored;
  fs::remove_all(base, ignored);
  if (!sandboxed)
    GTEST_SKIP() << "WebKit's sandbox is not in effect here: only the given folders were checked";
}

}  // namespace
}  // namespace kelvo::engine::test
