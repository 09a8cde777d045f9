/*
 * Passes the sound switch straight to the process's audio session; no mute state is kept here.
 */
#include "src/ui/mute.h"

void SetProcessMuted(bool mute) {
  kelvo::win::ProcessAudioSession::SetMute(mute);
}

bool IsProcessMuted() {
  return kelvo::win::ProcessAudioSession::GetMute();
}

kelvo::win::ProcessAudioSession::Subscription WatchProcessMute(
    std::function<void(bool muted)> changed) {
  return kelvo::win::ProcessAudioSession::Subscribe(std::move(changed));
}
