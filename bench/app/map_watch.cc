/*
 * Times window appearances on a second thread with its own X connection. The loop stores the first
 * qualifying map's clock tick in an atomic, which FirstMap() reads and Arm() clears. The
 * destructor joins the thread before the connection closes.
 */
#include "bench/app/map_watch.h"

#include <X11/Xlib.h>
#include <poll.h>

namespace kelvo::bench {

struct MapWatch::Display {
  ::Display* x = nullptr;
  ~Display() {
    if (x)
      XCloseDisplay(x);
  }
};

MapWatch::MapWatch() = default;

MapWatch::~MapWatch() {
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
}

bool MapWatch::Start() {
  display_ = std::make_unique<Display>();
  display_->x = XOpenDisplay(nullptr);
  if (!display_->x)
    return false;
  XSelectInput(display_->x, DefaultRootWindow(display_->x), SubstructureNotifyMask);
  // The server has the selection before Start() returns, so a window mapped next is not missed.
  XSync(display_->x, False);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void MapWatch::Arm() {
  first_map_ = 0;
}

std::optional<MapWatch::Clock::time_point> MapWatch::FirstMap() const {
  const long long ticks = first_map_;
  if (ticks == 0)
    return std::nullopt;
  return Clock::time_point(Clock::duration(ticks));
}

void MapWatch::Run() {
  ::Display* x = display_->x;
  pollfd fd{ConnectionNumber(x), POLLIN, 0};
  while (!stop_) {
    // Xlib may already have queued events that poll() on the socket would not report; the timeout
    // bounds how long the destructor waits.
    if (XPending(x) == 0) {
      poll(&fd, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(x, &event);
    if (event.type != MapNotify || event.xmap.override_redirect)
      continue;
    // Taken before the attribute round trip, so its delay is not counted.
    const auto now = Clock::now().time_since_epoch().count();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, event.xmap.window, &attributes) || attributes.width < 100 ||
        attributes.height < 100)
      continue;
    long long none = 0;
    first_map_.compare_exchange_strong(none, now);
  }
}

}  // namespace kelvo::bench
