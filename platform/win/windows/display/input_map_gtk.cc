/*
 * Translates between GTK's input vocabulary and that of Windows with plain lookups that keep no
 * state. Key values become virtual-key codes, and border hit-test answers become either a sizing
 * cursor or the window edge to drag. The steps for cursors chain: HTLEFT gives IDC_SIZEWE_ID,
 * which in turn names the GDK cursor "ew-resize". Input outside the tables gets a neutral answer
 * (0, false or the default cursor), never an error.
 */
#include "platform/win/windows/display/internal/input_map_gtk.h"

namespace kelvo::win {

// Tries the contiguous ranges first, where the code is an offset from the range's start, and then
// a switch for single keys.
int VirtualKey(guint keyval) {
  // Only the letter test uses the upper-case value, so Shift and Caps Lock do not matter: both b
  // and B give 'A' + 1, which is 'B'. Virtual-key codes for letters and digits equal their ASCII
  // characters.
  const guint upper = gdk_keyval_to_upper(keyval);
  if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z)
    return static_cast<int>('A' + (upper - GDK_KEY_A));
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
    return static_cast<int>('0' + (keyval - GDK_KEY_0));
  // F5 is four past F1 and becomes VK_F1 + 4; F13 and above fall through to 0.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
    return VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
  // Keypad digits keep codes apart from the main row, so 7 on the keypad is VK_NUMPAD0 + 7, not
  // '7'.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
    return VK_NUMPAD0 + static_cast<int>(keyval - GDK_KEY_KP_0);
  }
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
    // X reports Shift+Tab as this separate key value; without it, tabbing backwards would have no
    // code.
    case GDK_KEY_ISO_Left_Tab:
      return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    // Left and right modifiers share the general code here, while the two Super keys below stay
    // distinct.
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return VK_MENU;
    case GDK_KEY_Pause:
      return VK_PAUSE;
    case GDK_KEY_Caps_Lock:
      return VK_CAPITAL;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_Page_Up:
      return VK_PRIOR;
    case GDK_KEY_Page_Down:
      return VK_NEXT;
    case GDK_KEY_End:
      return VK_END;
    case GDK_KEY_Home:
      return VK_HOME;
    case GDK_KEY_Left:
      return VK_LEFT;
    case GDK_KEY_Up:
      return VK_UP;
    case GDK_KEY_Right:
      return VK_RIGHT;
    case GDK_KEY_Down:
      return VK_DOWN;
    case GDK_KEY_Print:
      return VK_SNAPSHOT;
    case GDK_KEY_Insert:
      return VK_INSERT;
    case GDK_KEY_Delete:
      return VK_DELETE;
    case GDK_KEY_Super_L:
      return VK_LWIN;
    case GDK_KEY_Super_R:
      return VK_RWIN;
    case GDK_KEY_KP_Multiply:
      return VK_MULTIPLY;
    case GDK_KEY_KP_Add:
      return VK_ADD;
    case GDK_KEY_KP_Subtract:
      return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal:
      return VK_DECIMAL;
    case GDK_KEY_KP_Divide:
      return VK_DIVIDE;
    case GDK_KEY_Num_Lock:
      return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock:
      return VK_SCROLL;
    // A virtual key names a key, not a character, so from here on both characters of a key on the
    // US layout give one code.
    case GDK_KEY_semicolon:
    case GDK_KEY_colon:
      return VK_OEM_1;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
      return VK_OEM_PLUS;
    case GDK_KEY_comma:
    case GDK_KEY_less:
      return VK_OEM_COMMA;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
      return VK_OEM_MINUS;
    case GDK_KEY_period:
    case GDK_KEY_greater:
      return VK_OEM_PERIOD;
    case GDK_KEY_slash:
    case GDK_KEY_question:
      return VK_OEM_2;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde:
      return VK_OEM_3;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft:
      return VK_OEM_4;
    case GDK_KEY_backslash:
    case GDK_KEY_bar:
      return VK_OEM_5;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright:
      return VK_OEM_6;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl:
      return VK_OEM_7;
    default:
      return 0;
  }
}

// The names are CSS cursor names held in string literals, so callers must not free them. The
// result is never null: the arrow and unknown ids both give "default".
const char* CursorName(UINT_PTR id) {
  switch (id) {
    case IDC_IBEAM_ID:
      return "text";
    case IDC_WAIT_ID:
      return "wait";
    case IDC_SIZENWSE_ID:
      return "nwse-resize";
    case IDC_SIZENESW_ID:
      return "nesw-resize";
    case IDC_SIZEWE_ID:
      return "ew-resize";
    case IDC_SIZENS_ID:
      return "ns-resize";
    case IDC_SIZEALL_ID:
      return "move";
    case IDC_HAND_ID:
      return "pointer";
    default:
      return "default";
  }
}

// Opposite borders share a cursor because they move along the same axis; top-left and bottom-right
// lie on one diagonal.
UINT_PTR CursorForHit(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return IDC_SIZEWE_ID;
    case HTTOP:
    case HTBOTTOM:
      return IDC_SIZENS_ID;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return IDC_SIZENWSE_ID;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return IDC_SIZENESW_ID;
    default:
      return 0;
  }
}

// Unlike the cursors, opposite sides must stay distinct here, since the edge says which side
// moves. On false, *edge is left unwritten, so read it only after true.
bool ResizeEdge(LRESULT hit, GdkWindowEdge* edge) {
  switch (hit) {
    case HTLEFT:
      *edge = GDK_WINDOW_EDGE_WEST;
      return true;
    case HTRIGHT:
      *edge = GDK_WINDOW_EDGE_EAST;
      return true;
    case HTTOP:
      *edge = GDK_WINDOW_EDGE_NORTH;
      return true;
    case HTBOTTOM:
      *edge = GDK_WINDOW_EDGE_SOUTH;
      return true;
    case HTTOPLEFT:
      *edge = GDK_WINDOW_EDGE_NORTH_WEST;
      return true;
    case HTTOPRIGHT:
      *edge = GDK_WINDOW_EDGE_NORTH_EAST;
      return true;
    case HTBOTTOMLEFT:
      *edge = GDK_WINDOW_EDGE_SOUTH_WEST;
      return true;
    case HTBOTTOMRIGHT:
      *edge = GDK_WINDOW_EDGE_SOUTH_EAST;
      return true;
    default:
      return false;
  }
}

}  // namespace kelvo::win
