// What happens to posted messages that nobody will handle. An extension of the Windows API for
// the client's heap payloads: a message posted to a window that is destroyed before the message
// is retrieved is dropped (as on Windows), and its payload would otherwise be lost with it.
#pragma once

#include "platform/win/windows/winuser.h"

// Called, on the thread that owned the window, for every posted message dropped because its
// window no longer exists (also for messages still queued when a thread ends). One handler per
// process; null removes it. The handler must not post or send to the dropped message's window.
using DroppedMessageHandler = void (*)(const MSG& msg);
void SetDroppedMessageHandler(DroppedMessageHandler handler);
