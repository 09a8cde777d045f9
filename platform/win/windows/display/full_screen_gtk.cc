#include <gtk/gtk.h>

#include "platform/win/windows/display/internal/display_mirror_gtk.h"

namespace kelvo::win {

void ApplyFullScreen(bool full_screen, MirrorEntry& entry) {
  if (entry.toplevel == nullptr || entry.full_screen == full_screen)
    return;
  entry.full_screen = full_screen;
  // The place stays the model's: the window is over the monitor already when this comes, and
  // back at its own place right after it leaves. A window not mapped yet takes the state when it
  // is mapped.
  if (full_screen)
    gtk_window_fullscreen(GTK_WINDOW(entry.toplevel));
  else
    gtk_window_unfullscreen(GTK_WINDOW(entry.toplevel));
}

}  // namespace kelvo::win
