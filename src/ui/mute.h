// The client's sound switch.
#pragma once

// Mutes (true) or unmutes (false) the client process's audio session: every browser of the
// process, including those created later. Nothing is stored; every start begins with sound on.
void SetProcessMuted(bool mute);
