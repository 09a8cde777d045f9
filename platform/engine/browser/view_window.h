// The window of the Windows-API layer that holds a browser's web view. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "platform/engine/cef_types.h"

namespace kelvo::engine {

class BrowserImpl;

// Makes the window described by `info` (a child of its parent, or a top-level without one) and
// puts `view` into it. `browser` is told when the window is destroyed. Null on failure.
HWND CreateViewWindow(const CefWindowInfo& info, GtkWidget* view, BrowserImpl* browser);

// Takes the view out of the window and destroys the window (when it still exists).
void DestroyViewWindow(HWND hwnd);

}  // namespace kelvo::engine
