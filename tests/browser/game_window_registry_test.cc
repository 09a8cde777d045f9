#include "src/browser/game_window_registry.h"

#include <memory>
#include <string>
#include <vector>

#include "src/browser/popup_policy.h"
#include "tests/browser/browser_test_env.h"

namespace kelvo::browser_test {
namespace {

class Registry : public CGameWindowRegistry {};

// A game window that records what the registry asks of it, and holds one browser of its own.
class FakeGameWnd : public CGameWndEvent {
 public:
  // The log is shared by reference and must outlive the window. Without a window handle the fake
  // can't be found by focus, which the event tests don't need.
  FakeGameWnd(std::string name, std::vector<std::string>& log, HWND hwnd = nullptr)
      : name_(std::move(name)), log_(log), hwnd_(hwnd) {}

  CGameEventManager* registry = nullptr;
  int own_browser = -1;
  // CloseTab of its own browser closes the window, which leaves the registry.
  bool close_removes_self = true;
  // CloseTab also closes this other window (as a nested action might).
  CGameWndEvent* close_also = nullptr;
  int tabs = 1;

  HWND GetGameHwnd() const override { return hwnd_; }
  void AddTabButton(int id) override { Log("button", id); }
  bool OnTabPageLoaded(int id) override {
    Log("loaded", id);
    return id == own_browser;
  }
  void UpdateTabCaption(int id, const CefString& title) override {
    Log("caption " + title.ToString(), id);
  }
  void OpenPopupTab(int id, const CefString& url) override { Log("popup " + url.ToString(), id); }
  void CloseTab(int id, int account) override {
    Log("close/" + std::to_string(account), id);
    if (id == own_browser && close_removes_self)
      registry->RemoveGameWnd(this);
    if (close_also != nullptr)
      registry->RemoveGameWnd(close_also);
  }
  void ReloadSelectedTab() override { log_.push_back(name_ + " reload"); }
  void CloseGameWnd(UINT) override {}
  void ToggleFullScreen() override {}
  void OneKeyClean() override {}
  void SwitchToNextTab() override {}
  void OpenNewTab() override {}
  int GetTabCount() const override { return tabs; }

 private:
  void Log(const std::string& what, int id) {
    log_.push_back(name_ + " " + what + " " + std::to_string(id));
  }
  std::string name_;
  std::vector<std::string>& log_;
  HWND hwnd_;
};

class GameWindowRegistryTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // Registration order gives the list A, B, C, and the browsers 1, 2 and 3 follow it.
    for (const char* name : {"A", "B", "C"}) {
      windows_.push_back(std::make_unique<FakeGameWnd>(name, log_));
      windows_.back()->registry = &registry_;
      registry_.AddGameWnd(windows_.back().get());
    }
    a().own_browser = 1;
    b().own_browser = 2;
    c().own_browser = 3;
  }
  FakeGameWnd& a() { return *windows_[0]; }
  FakeGameWnd& b() { return *windows_[1]; }
  FakeGameWnd& c() { return *windows_[2]; }
  std::vector<CGameWndEvent*> List() const { return registry_.GetGameWindows(); }

  // Declared before the windows so that it dies after them, since they hold a reference to it.
  std::vector<std::string> log_;
  Registry registry_;
  std::vector<std::unique_ptr<FakeGameWnd>> windows_;
};

// Browser 9 belongs to no window, so the two closing events remove nobody and show the full
// backward walk. A started download closes its tab with account -1, while a click passes on the
// account it was given, here 4.
TEST_F(GameWindowRegistryTest, EventsWalkTheWindowsInTheirOrder) {
  registry_.OnBrowserCreated(2);
  registry_.OnPageLoaded(2);
  registry_.OnTitleChanged(2, "T");
  registry_.OnPopupRequested(2, "https://g/");
  registry_.OnDownloadStarted(9);
  registry_.OnTabCloseClicked(9, 4);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "A button 2",
                      "B button 2",
                      "C button 2",
                      "A loaded 2",
                      "B loaded 2",
                      "C loaded 2",
                      "A caption T 2",
                      "B caption T 2",
                      "C caption T 2",
                      "A popup https://g/ 2",
                      "B popup https://g/ 2",
                      "C popup https://g/ 2",
                      "C close/-1 9",
                      "B close/-1 9",
                      "A close/-1 9",
                      "C close/4 9",
                      "B close/4 9",
                      "A close/4 9",
                  }));
}

TEST_F(GameWindowRegistryTest, AWindowClosedDuringAWalkIsNeitherSkippedForOthersNorVisitedTwice) {
  // B's last tab started a download: B closes and leaves the list; A is still asked.
  registry_.OnDownloadStarted(2);
  // From the back the walk asks C, then B, which drops out of the middle. A still sits at the
  // front and gets its turn exactly once.
  EXPECT_EQ(log_, (std::vector<std::string>{"C close/-1 2", "B close/-1 2", "A close/-1 2"}));
  EXPECT_EQ(List(), (std::vector<CGameWndEvent*>{&a(), &c()}));

  // C's close takes A with it before A's turn: A is not asked any more.
  log_.clear();
  // The list is A, C at this point. C logs its call, leaves, and removes A, so the walk has to
  // notice that nobody is left.
  c().close_also = &a();
  registry_.OnTabCloseClicked(3, 7);
  EXPECT_EQ(log_, (std::vector<std::string>{"C close/7 3"}));
  EXPECT_TRUE(List().empty());
}

TEST_F(GameWindowRegistryTest, RemoveGameWndTakesTheFirstEntryAndKeepsTheOrder) {
  // Adding A again makes the list A, B, C, A. Removing it takes the front entry and leaves B, C,
  // A, so duplicates are allowed and count separately.
  registry_.AddGameWnd(&a());
  registry_.RemoveGameWnd(&a());
  EXPECT_EQ(List(), (std::vector<CGameWndEvent*>{&b(), &c(), &a()}));
  FakeGameWnd stranger("X", log_);
  // A window that was never added and a null pointer both leave the list as it was.
  registry_.RemoveGameWnd(&stranger);
  registry_.RemoveGameWnd(nullptr);
  EXPECT_EQ(List(), (std::vector<CGameWndEvent*>{&b(), &c(), &a()}));
}

TEST_F(GameWindowRegistryTest, ReloadFocusedTabFindsTheWindowHoldingTheFocus) {
  RecordingWindow first, second;
  // The focus goes to a child of the second window, not to the window itself, so comparing handles
  // for equality would not find it.
  RecordingWindow inner(second.hwnd(), WS_CHILD | WS_VISIBLE);
  FakeGameWnd one("one", log_, first.hwnd()), two("two", log_, second.hwnd());
  Registry registry;
  registry.AddGameWnd(&one);
  registry.AddGameWnd(&two);

  SetFocus(nullptr);
  EXPECT_FALSE(registry.ReloadFocusedTab());
  EXPECT_EQ(registry.FindFocusedGameWnd(), nullptr);

  ShowWindow(second.hwnd(), SW_SHOWNORMAL);
  SetFocus(inner.hwnd());
  // Stops here if the focus was not granted, as the checks below would then say nothing about the
  // registry.
  ASSERT_EQ(GetFocus(), inner.hwnd());
  log_.clear();
  EXPECT_TRUE(registry.ReloadFocusedTab());
  EXPECT_EQ(log_, (std::vector<std::string>{"two reload"}));
  EXPECT_EQ(registry.FindFocusedGameWnd(), &two);
}

// Popups stop at the cap on game tabs, counted over every window with the tabs whose browser is
// still being made; the windows get nothing to open then.
TEST_F(GameWindowRegistryTest, PopupsStopAtTheCapOnGameTabs) {
  std::vector<std::string> log;
  Registry registry;
  FakeGameWnd a("a", log), b("b", log);
  a.registry = b.registry = &registry;
  a.own_browser = 1;
  registry.AddGameWnd(&a);
  registry.AddGameWnd(&b);
  const struct {
    int a_tabs, b_tabs;
    bool opens;
  } cases[] = {
      {1, 1, true},
      {kelvo::browser::kMaxGameTabs - 2, 1, true},
      {kelvo::browser::kMaxGameTabs - 1, 1, false},
      {kelvo::browser::kMaxGameTabs, 0, false},
      {kelvo::browser::kMaxGameTabs + 5, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a_tabs << " + " << c.b_tabs << " tabs");
    a.tabs = c.a_tabs;
    b.tabs = c.b_tabs;
    log.clear();
    registry.OnPopupRequested(1, "https://games.example/next");
    EXPECT_EQ(!log.empty(), c.opens);
    EXPECT_EQ(kelvo::browser::RoomForAnotherTab(registry), c.opens);
  }
}

}  // namespace
}  // namespace kelvo::browser_test
