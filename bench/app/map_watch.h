// The moment a program's window first appears on the display: the X server's MapNotify of a
// top-level window (a child of the root; override-redirect ones, menus and tooltips, and windows
// smaller than 100x100 left out), read on a connection and a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace kelvo::bench {

class MapWatch {
 public:
  using Clock = std::chrono::steady_clock;
  MapWatch();
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // False without a display.
  bool Start();
  // Forgets the window seen so far: the next one mapped counts.
  void Arm();
  // When the first window after Arm() was mapped, if one was.
  std::optional<Clock::time_point> FirstMap() const;

 private:
  void Run();

  struct Display;
  std::unique_ptr<Display> display_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> first_map_{0};  // steady-clock ticks, 0: none yet
  std::thread thread_;
};

}  // namespace kelvo::bench
