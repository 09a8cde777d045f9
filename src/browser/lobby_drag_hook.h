// The lobby page's title band: a press of the left button within the top 75 pixels of the main
// window, over the lobby page, drags the main window, unless it is maximised. The page still gets
// every mouse message. One hook per process (there is one lobby); its state is shared with the
// hook procedure, which runs on the thread that owns the lobby's render window.
#pragma once

#include "platform/win/windows/winuser.h"

namespace LobbyDragHook {

// Height of the band that drags, from the dragged window's top.
inline constexpr int kDragBandHeight = 75;

// Hooks the mouse messages of the thread that owns `render_window`; presses over `render_window`
// (or a window inside it) drag `drag_window`. Replaces the hook installed before, if any. False
// when `render_window` is not a window.
bool Install(HWND render_window, HWND drag_window);

// Removes the hook, if one is installed.
void Remove();

// True while a hook is installed.
bool IsInstalled();

}  // namespace LobbyDragHook
