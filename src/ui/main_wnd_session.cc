// The main window's part in reopening the last run's game windows: one offer after start, and the
// answer carried out.
#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/cef_single_browser_wnd.h"
#include "src/data/session_record.h"
#include "src/ui/main_wnd.h"
#include "src/ui/restore_session_wnd.h"

void CMainWnd::OnSessionOffer() {
  CCefSingleBrowserWnd* host = lobby_ != nullptr ? lobby_->GetHostWnd() : nullptr;
  if (host == nullptr || closed_ || restorer_)
    return;  // without a lobby nothing can open; the record waits for the next start
  restorer_ = std::make_unique<SessionRestorer>(hwnd_);
  std::vector<kelvo::SessionWindow> windows = kelvo::SessionRecord::Load();
  if (windows.empty())
    return;
  std::size_t tabs = 0;
  for (const kelvo::SessionWindow& window : windows)
    tabs += window.tabs.size();
  // Nothing the user opens while the offer is shown may replace the record before the answer.
  host->SetSessionRecording(false);
  const int answer = OfferSessionRestore(windows.size(), tabs);
  if (closed_)
    return;
  if (answer < 0) {
    host->SetSessionRecording(true);
    return;
  }
  if (answer == 1) {
    restorer_->Start(host, std::move(windows));
    return;
  }
  host->SetSessionRecording(true);
  host->OnSessionChanged();  // the windows open now, if any; the old ones are not offered again
}

int CMainWnd::OfferSessionRestore(std::size_t windows, std::size_t tabs) {
  CRestoreSessionWnd offer(windows, tabs);
  if (offer.Create(hwnd_, u"恢复游戏窗口", CRestoreSessionWnd::kStyle,
                   CRestoreSessionWnd::kExStyle) == nullptr) {
    return -1;
  }
  offer.CenterWindow();
  return offer.ShowModal() == 1 ? 1 : 0;
}
