// Key events as the client sees them: GDK key values turned into Windows virtual-key codes and
// GDK modifier state into the engine's event flags.
#pragma once

#include <gdk/gdk.h>

#include "platform/engine/cef_types.h"

namespace kelvo::engine {

// The Windows virtual-key code of a key value (0 when it has none).
int VirtualKeyFromKeyval(guint keyval);

// Event flags from a GDK modifier state; Caps Lock and Num Lock count as flags too.
std::uint32_t EventFlagsFromState(guint state);

CefKeyEvent KeyEventFromGdk(const GdkEventKey& event);

}  // namespace kelvo::engine
