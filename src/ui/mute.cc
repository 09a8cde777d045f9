/*
 * Passes the mute flag straight on to the process's audio session.
 */
#include "src/ui/mute.h"

#include "platform/win/desktop/audio_session.h"

void SetProcessMuted(bool mute) {
  kelvo::win::ProcessAudioSession::SetMute(mute);
}
