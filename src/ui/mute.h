// The client's sound switch.
#pragma once

#include <functional>

#include "platform/win/desktop/audio_session.h"

// Mutes (true) or unmutes (false) the client process's audio session: every browser of the
// process, including those created later. Nothing is stored; every start begins with sound on.
void SetProcessMuted(bool mute);

// Whether the client's sound is off now.
bool IsProcessMuted();

// Calls `changed` on the main thread, from inside SetProcessMuted, whenever the switch changes,
// as long as the subscription lives.
[[nodiscard]] kelvo::win::ProcessAudioSession::Subscription WatchProcessMute(
    std::function<void(bool muted)> changed);
