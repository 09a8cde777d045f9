// Hosting GTK widgets in windows. For the platform layers only (the engine layer puts its web
// views here; the skin library its text entries). Main (GTK) thread only.
#pragma once

#include <gtk/gtk.h>

#include "platform/win/windows/winuser.h"

// True when windows are mirrored onto a display (GTK initialised on this process's main thread).
// The display is opened with the first window created on the main thread when DISPLAY is set
// (or GTK was initialised already), unless DisableWindowDisplay was called before.
bool HasWindowDisplay();
// Keeps the layer headless even with a display around (unit tests). Call before any window.
void DisableWindowDisplay();

// Puts widget into the window's client area, filling it: it follows the window's size,
// visibility and parent from then on. The window holds a reference until it is destroyed or the
// widget is detached. One widget per window; a second call replaces the first. Without a display
// the widget is only referenced (it shows nowhere). Returns FALSE for a bad window.
BOOL AttachWidgetToWindow(HWND hwnd, GtkWidget* widget);
// Takes the widget out of the window again (dropping the window's reference).
BOOL DetachWidgetFromWindow(HWND hwnd);
// The hosted widget, or null.
GtkWidget* GetAttachedWidget(HWND hwnd);

// The window's own GTK widget (a GtkWindow for top-levels, a container for child windows) and
// its GdkWindow once realised; null without a display.
GtkWidget* GetWindowWidget(HWND hwnd);
GdkWindow* GetWindowGdkWindow(HWND hwnd);

// The model window that a GTK widget (or one of its ancestors) mirrors, or null.
HWND WindowFromWidget(GtkWidget* widget);
