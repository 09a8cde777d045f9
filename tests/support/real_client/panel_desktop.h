// A desktop as users have it, for the tests that need one: openbox, a real panel from Debian
// (xfce4-panel) whose panels reserve their edges (struts, so the work area shrinks) and whose tray
// hosts StatusNotifierItems and shows their menus over DBusMenu, and a compositor (picom) for
// translucent windows such as the shadows. The session bus is the test's own
// (scripts/xvfb-session); the panel's settings service (xfconfd) runs on it with settings written
// here. Further session services (a keyring, say) are started with the desktop's environment before
// the panel.
//
// Tests that need nothing of this keep the bare desktop (WindowManager alone).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/real_client/child_process.h"
#include "tests/support/real_client/window_manager.h"
#include "tests/support/real_client/x_windows.h"

namespace kelvo::test {

class PanelDesktop {
 public:
  struct Options {
    int top_panel = 28;  // height of the panel on the top edge, which holds the tray; 0: none
    int left_panel = 0;  // width of a panel on the left edge; 0: none
    bool compositor = true;
    // Programs started on the session before the panel (e.g. a keyring daemon), with the
    // desktop's environment plus their own NAME=value lines; they end with the desktop.
    struct Service {
      std::vector<std::string> argv;
      std::vector<std::string> extra_env;
    };
    std::vector<Service> session_services;
  };

  // Writes the settings below `folder`, starts everything and waits up to `limit` until openbox
  // manages the screen, the panels' struts are in the work area and the tray host is registered.
  PanelDesktop(const std::string& folder, const Options& options, std::chrono::milliseconds limit);
  ~PanelDesktop();
  PanelDesktop(const PanelDesktop&) = delete;
  PanelDesktop& operator=(const PanelDesktop&) = delete;

  bool ok() const { return ok_; }
  // What went wrong when !ok(), with the log files to look at.
  const std::string& error() const { return error_; }

  // The work area the window manager announces (_NET_WORKAREA of the first desktop).
  static XRect WorkArea();
  // The panel window on the top edge, where the tray is; 0 when there is none.
  unsigned long TopPanel() const;
  // The centre of the last tray icon in the top panel (the tray is at its right end), in screen
  // coordinates (found by its pixels against the panel's background); false when no icon shows.
  bool FindTrayIcon(int* x, int* y) const;

  // Changes the height of the top panel, as the user does in the panel's preferences; true when
  // the panel took the setting.
  bool ResizeTopPanel(int height) const;

  // What the desktop asks of a window for the user: maximise it (_NET_WM_STATE, as a title bar's
  // button does) or minimise it (WM_CHANGE_STATE, as a task bar does).
  static void AskToMaximise(unsigned long window);
  static void AskToMinimise(unsigned long window);

  // Whether some X client holds the key `keysym` (e.g. "F3") with these modifiers as a global
  // hotkey: a grab of it from a connection of our own is refused.
  static bool KeyIsGrabbed(const std::string& keysym, bool ctrl, bool alt, bool shift);

 private:
  std::string folder_;
  std::vector<ChildProcess> services_;
  ChildProcess settings_;
  std::unique_ptr<WindowManager> openbox_;
  ChildProcess compositor_;
  ChildProcess panel_;
  Options options_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace kelvo::test
