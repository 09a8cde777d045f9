// Tests of the real client as a user runs it, on the test's own display (scripts/xvfb-session).
//
// Usage:
//   ClientSandbox sandbox(KELVO_TEST_SCRATCH);          // private folders, program folder, test CA
//   ASSERT_TRUE(sandbox.StartSite(&error)) << error;     // the demo site on LobbyHost
//   WindowManager openbox(KELVO_TEST_SCRATCH "/wm", 20s); // optional: a real window manager
//   TestTrayHost tray;                                   // optional: tests/support/tray_host
//   ChildProcess client = sandbox.Start();
//   sandbox.site().WaitFor(... GET /veduz/ready ..., 1, kStartLimit);
//   XWindows display;                                    // find windows, geometry, WM state
//   auto main = display.WindowsTitled(kMainWindowTitle);
//   XdoDriver hands;                                     // clicks, keys, text, screenshots
//   hands.Activate(main[0]); hands.Click(main[0], 100, 20); hands.Type("name");
//   EXPECT_EQ(client.WaitForExit(30s), std::optional<int>(0));
//
// A test target links kelvo_real_client_harness; the library knows where the built client, its
// web-process extension and the demo site's pages are. Tests that serve LobbyHost cannot run at the
// same time: give them RESOURCE_LOCK kelvo_lobby_host. Wait for conditions with WaitUntil() and
// generous limits rather than sleeping: the machine may be loaded.
#pragma once

#include "tests/support/real_client/child_process.h"
#include "tests/support/real_client/client_sandbox.h"
#include "tests/support/real_client/panel_desktop.h"
#include "tests/support/real_client/window_manager.h"
#include "tests/support/real_client/x_windows.h"
#include "tests/support/real_client/xdo_driver.h"
