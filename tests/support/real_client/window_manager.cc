/*
 * Runs openbox as a child process for as long as the object lives. The constructor writes the
 * configuration file, spawns openbox with it, and then polls the display through a connection of
 * its own until a window manager announces itself. The outcome is kept in ok_, so a failed start
 * shows there and not as an exception from the wait.
 */
#include "tests/support/real_client/window_manager.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/real_client/x_windows.h"

namespace kelvo::test {

namespace {

// The empty keyboard section matches what Configuration() makes of the installed file, so neither
// path names a key binding.
constexpr char kConfig[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>3</dragThreshold>
    <doubleClickTime>300</doubleClickTime>
    <context name="Frame">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
    <context name="Iconify">
      <mousebind button="Left" action="Click"><action name="Iconify"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)xml";

// Openbox's own default configuration without its key bindings; the short one above where it is
// missing. (A configuration written from scratch left clicks into the client's web views
// unanswered.)
std::string Configuration() {
  std::ifstream in("/etc/xdg/openbox/rc.xml");
  std::ostringstream text;
  text << in.rdbuf();
  std::string config = text.str();
  const auto begin = config.find("<keyboard>");
  const auto end = config.find("</keyboard>");
  // A missing file also ends here: nothing is read, the text stays empty and both searches fail.
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    return kConfig;
  // The end position is where the closing tag starts, so its 11 characters are added: with tags at
  // 100 and 400, 311 characters are replaced.
  config.replace(begin, end + std::strlen("</keyboard>") - begin, "<keyboard></keyboard>");
  return config;
}

}  // namespace

WindowManager::WindowManager(const std::string& folder, std::chrono::milliseconds limit) {
  std::filesystem::create_directories(folder);
  const std::string config = folder + "/openbox-rc.xml";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openbox reads it.
  std::ofstream(config) << Configuration();
  log_file_ = folder + "/openbox.log";
  process_ = ChildProcess::Spawn({"openbox", "--sm-disable", "--config-file", config},
                                 CurrentEnvironment(), log_file_);
  XWindows display;
  // The display is checked first because WindowManagerName() needs an open connection.
  ok_ = display.ok() && WaitUntil(
                            [&] {
                              // The zero wait looks at the child without blocking, before
                              // running() is asked. Once openbox has exited the condition is
                              // false, so the name of some other window manager does not count as
                              // success.
                              process_.WaitForExit(std::chrono::milliseconds(0));
                              return process_.running() && !display.WindowManagerName().empty();
                            },
                            limit);
}

}  // namespace kelvo::test
