// The notice a browser control paints in place of its page when the page could not be loaded for
// a network reason: what failed, that the page comes back by itself, a 重试 button and, for the
// lobby, a 退出 button. The lobby's notice has a top band that moves the main window (the page's
// own band is gone with the page). The control hides its browser while the notice shows and
// sends the clicks here (ButtonAt). Window thread only.
#pragma once

#include <chrono>

#include "platform/skin/paint_manager_ui.h"
#include "src/browser/network_failure.h"

class CNetworkNotice {
 public:
  enum class Button { kNone, kRetry, kExit };
  // Height of the lobby notice's top band, which moves the main window.
  static constexpr int kTopBandHeight = 40;

  // with_exit: the lobby's notice, with 退出 and the top band.
  explicit CNetworkNotice(bool with_exit) : with_exit_(with_exit) {}

  void Show(NetworkFailure failure) { failure_ = failure; }
  void Hide() { failure_ = NetworkFailure::kNone; }
  bool IsShown() const { return failure_ != NetworkFailure::kNone; }
  NetworkFailure failure() const { return failure_; }

  // Paints the notice over `area` (the control's rectangle, in the paint window's pixels).
  void Paint(cairo_t* cr, CPaintManagerUI& manager, const RECT& area) const;
  // The button under `pt` (paint window pixels), kNone when none or when nothing is shown.
  Button ButtonAt(const RECT& area, POINT pt) const;
  // True when `pt` lies in the top band that moves the window, off the buttons.
  bool InMoveBand(const RECT& area, POINT pt) const;
  RECT ButtonRect(const RECT& area, Button button) const;

 private:
  bool with_exit_;
  NetworkFailure failure_ = NetworkFailure::kNone;
};

// The growing wait between the automatic tries of a page that failed: 2 s, doubled each time, at
// most a minute. Reset when the page loaded.
class RetryBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{2000};
  static constexpr std::chrono::milliseconds kLongest{60000};

  std::chrono::milliseconds Next();
  void Reset() { attempts_ = 0; }

 private:
  int attempts_ = 0;
};
