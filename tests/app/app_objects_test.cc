// The process kinds, the browser process's application object and the engine settings record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/app/application_factory.h"
#include "src/app/cef_client_browser_app.h"
#include "src/app/engine_settings.h"
#include "src/app/process_kind.h"

namespace kelvo::app {
namespace {

// Builds a command line as a process receives it: the program path comes first, so the cases below
// list only what follows it.
CefRefPtr<CefCommandLine> CommandLine(const std::vector<const char*>& args) {
  std::vector<const char*> argv{"/opt/kelvo/bin/kelvo"};
  argv.insert(argv.end(), args.begin(), args.end());
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return command_line;
}

// Copies the engine's strings into plain ones, so a whole command line can be compared at once and
// a mismatch prints readably.
std::vector<std::string> Argv(CefRefPtr<CefCommandLine> command_line) {
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  std::vector<std::string> out;
  for (const auto& arg : argv)
    out.push_back(arg.ToString());
  return out;
}

// Only the exact, case-sensitive value "renderer" makes a renderer. The bare "--type" and the
// empty "--type=" must give kOther, so the switch's presence decides, not whether it has a value.
TEST(ProcessKindTest, FollowsTheTypeSwitchExactly) {
  struct Case {
    std::vector<const char*> args;
    ProcessKind expected;
  };
  const Case cases[] = {
      {{}, ProcessKind::kBrowser},
      {{"--some-flag"}, ProcessKind::kBrowser},
      {{"--type=renderer"}, ProcessKind::kRenderer},
      {{"--type=Renderer"}, ProcessKind::kOther},
      {{"--type=RENDERER"}, ProcessKind::kOther},
      {{"--type=renderer "}, ProcessKind::kOther},
      {{"--type=gpu-process"}, ProcessKind::kOther},
      {{"--type=utility"}, ProcessKind::kOther},
      {{"--type="}, ProcessKind::kOther},
      {{"--type"}, ProcessKind::kOther},
  };
  for (const Case& c : cases) {
    // Names the failing case; the empty list has no first element to show.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(GetProcessKind(CommandLine(c.args)), c.expected) << shown;
  }
  // A missing command line counts as one without the switch.
  EXPECT_EQ(GetProcessKind(nullptr), ProcessKind::kBrowser);
}

// Comparing the whole list checks order, spelling and the absence of extras: five entries without
// a user switch, six with "--user=1". One application object serves both rounds, so its second
// call must add the same four again.
TEST(CefClientBrowserAppTest, AppendsItsFourSwitchesInOrderAfterTheUsersOwn) {
  CefRefPtr<CCefClientBrowserApp> app = new CCefClientBrowserApp();
  for (const auto& args : {std::vector<const char*>{}, std::vector<const char*>{"--user=1"}}) {
    CefRefPtr<CefCommandLine> command_line = CommandLine(args);
    app->OnBeforeCommandLineProcessing(CefString(), command_line);
    std::vector<std::string> expected{"/opt/kelvo/bin/kelvo"};
    if (!args.empty())
      expected.emplace_back(args[0]);
    expected.insert(
        expected.end(),
        {"--ppapi-flash-path=ppflash/29_0_0_171/pepflashplayer32_29_0_0_171.dll",
         "--ppapi-flash-version=29.0.0.171", "--disable-extensions", "--no-proxy-server"});
    EXPECT_EQ(Argv(command_line), expected);
    // The switch written without dashes is the same switch.
    EXPECT_TRUE(command_line->HasSwitch("no-proxy-server"));
  }
}

TEST(CefClientBrowserAppTest, IsItsOwnBrowserProcessHandlerAndHasNoRendererSide) {
  CefRefPtr<CCefClientBrowserApp> app = new CCefClientBrowserApp();
  // The cast selects the handler base inside the same object, so equality shows that no separate
  // handler was made.
  EXPECT_EQ(app->GetBrowserProcessHandler().get(),
            static_cast<ZurErudavuProcessHandler*>(app.get()));
  EXPECT_EQ(app->GetRenderProcessHandler(), nullptr);
  EXPECT_EQ(app->GetResourceBundleHandler(), nullptr);
  EXPECT_EQ(app->GetPrintHandler(), nullptr);
  // Nothing is compared here; the call passes by returning without a crash.
  app->OnBeforeCommandLineProcessing(CefString(), nullptr);  // no command line: nothing to add
}

TEST(ApplicationFactoryTest, OnlyTheBrowserProcessGetsAnApplicationObject) {
  CefRefPtr<CefApp> browser = CreateApplication(ProcessKind::kBrowser, CommandLine({}));
  // Stops the test on null, so the type check that follows speaks of a real object.
  ASSERT_NE(browser, nullptr);
  EXPECT_NE(dynamic_cast<CCefClientBrowserApp*>(browser.get()), nullptr);
  // A null application is a valid answer: CEF lets a process run without one.
  EXPECT_EQ(CreateApplication(ProcessKind::kRenderer, CommandLine({"--type=renderer"})), nullptr);
  EXPECT_EQ(CreateApplication(ProcessKind::kOther, CommandLine({"--type=gpu-process"})), nullptr);
}

TEST(EngineSettingsTest, OnlyTheMessageLoopDiffersFromTheDefaults) {
  const CefSettings settings = MakeEngineSettings();
  // In CEF, 1 moves the browser's UI work to a thread of its own, leaving the main thread to the
  // program's message loop.
  EXPECT_EQ(settings.multi_threaded_message_loop, 1);
  // The web processes stay sandboxed.
  EXPECT_EQ(settings.no_sandbox, 0);
  EXPECT_EQ(settings.windowless_rendering_enabled, 0);
  EXPECT_EQ(settings.persist_session_cookies, 0);
  // 0 leaves remote debugging off.
  EXPECT_EQ(settings.remote_debugging_port, 0);
  // Empty strings leave these choices to the engine; a path or user agent set by mistake fails
  // here.
  for (const CefString* text : {&settings.browser_subprocess_path, &settings.cache_path,
                                &settings.user_agent, &settings.locale, &settings.log_file,
                                &settings.web_extension_directory, &settings.ca_bundle_path}) {
    EXPECT_TRUE(text->empty());
  }
}

}  // namespace
}  // namespace kelvo::app
