/*
 * Reopens recorded windows through a chain of posted messages. Start queues them; each OpenNext
 * runs one, and its callback or its closing posts for the next.
 */
#include "src/ui/session_restorer.h"

#include "src/browser/cef_single_browser_wnd.h"
#include "src/ui/cef_game_wnd.h"

void SessionRestorer::Start(CCefSingleBrowserWnd* host, std::vector<kelvo::SessionWindow> windows) {
  if (host == nullptr || windows.empty() || IsRunning())
    return;
  host_ = host;
  windows_.assign(windows.begin(), windows.end());
  host_->SetSessionRecording(false);
  PostMessageW(notify_, kOpenNextMessage, 0, 0);
}

void SessionRestorer::Stop() {
  windows_.clear();
  host_ = nullptr;
}

void SessionRestorer::OpenNext() {
  // Kept locally because Stop, or a nested OpenNext that finds the queue empty, clears host_ while
  // Run is still looping; RemoveGameWnd needs it afterwards.
  CCefSingleBrowserWnd* host = host_;
  if (host == nullptr)
    return;
  // Two windows take three messages: the third finds the queue empty and resumes recording.
  if (windows_.empty() || host->IsClosing()) {
    host_ = nullptr;
    if (!host->IsClosing()) {
      host->SetSessionRecording(true);
      host->OnSessionChanged();
    }
    return;
  }
  const kelvo::SessionWindow next = std::move(windows_.front());
  windows_.pop_front();
  CCefGameWnd window(host, next.tabs.front());
  host->AddGameWnd(&window);
  bool posted = false;
  const HWND notify = notify_;
  window.SetRestoredSession(next, [&posted, notify] {
    posted = true;
    PostMessageW(notify, kOpenNextMessage, 0, 0);
  });
  window.Run();
  host->RemoveGameWnd(&window);
  // Closed before all its tabs were back: the next window still comes.
  if (!posted && host_ != nullptr)
    PostMessageW(notify_, kOpenNextMessage, 0, 0);
}
