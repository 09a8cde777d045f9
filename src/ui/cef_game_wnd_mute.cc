// The game window's part in muting one account: the choice is kept with the account and reaches
// the account's tabs in every game window.
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"

void CCefGameWnd::SetAccountMute(int account_id, bool muted) {
  if (account_id == -1)
    return;
  // The user asked for silence (or sound) now: it is given even when it cannot be kept, and the
  // user learns so. An account deleted meanwhile has nothing to keep it in.
  if (!kelvo::TrumpetStore::SetTrumpetMuted(account_id, muted) &&
      kelvo::TrumpetStore::FindTrumpet(account_id).has_value()) {
    ShowTrumpetFailure(kMuteFailedText);
  }
  registry_->OnAccountMuteChanged(account_id, muted);
}
