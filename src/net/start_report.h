// The start report sent on a thread of its own, so that the main window shows at once. The
// lobby's first request waits for it (NotifyWhenDone), so the report service still hears of the
// start before the lobby is asked for. The report is bounded by its time limits
// (kReportTimeLimits); the object waits for the thread when it goes.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/win_types.h"

namespace kelvo {

class CStartReport {
 public:
  CStartReport() = default;
  ~CStartReport();
  CStartReport(const CStartReport&) = delete;
  CStartReport& operator=(const CStartReport&) = delete;

  // Starts `send` (the start report unless a test gives another) on the report thread. Once.
  void Start(std::function<void()> send);
  void Start();
  // Posts `message` (wParam 0, lParam 0) to `window` once the report has gone or failed: at once
  // when it has, or when it was never started. Any thread.
  void NotifyWhenDone(HWND window, UINT message);
  bool done() const;

 private:
  void Finished();

  mutable std::mutex mutex_;
  bool started_ = false;
  bool done_ = false;
  std::vector<std::pair<HWND, UINT>> waiting_;
  std::thread thread_;
};

}  // namespace kelvo
