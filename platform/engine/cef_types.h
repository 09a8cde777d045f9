// Plain types, enumerations and settings records of the engine interface, with the engine's
// names and values.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/cef_string.h"
#include "platform/win/win_types.h"

// Process identifiers for process messages.
enum cef_process_id_t {
  PID_BROWSER = 0,
  PID_RENDERER = 1,
};
using CefProcessId = cef_process_id_t;

enum cef_value_type_t {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};
using CefValueType = cef_value_type_t;

// Attributes of a JavaScript property set with CefV8Value::SetValue.
enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

// Modifier flags of input events.
enum cef_event_flags_t : std::uint32_t {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_NUM_LOCK_ON = 1 << 8,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
  EVENTFLAG_IS_LEFT = 1 << 10,
  EVENTFLAG_IS_RIGHT = 1 << 11,
};

enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
};

// A key event. windows_key_code and native_key_code both hold the Windows virtual-key code of the
// key (F12 is 0x7B); character is the UTF-16 unit the key types, 0 for none.
struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  std::uint32_t modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
  int is_system_key = 0;
  char16_t character = 0;
  char16_t unmodified_character = 0;
  int focus_on_editable_field = 0;
};
using CefEventHandle = void*;  // the GdkEvent behind a key event

// Network error codes reported by OnLoadError (the engine's values).
enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_INVALID_ARGUMENT = -4,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_ACCESS_DENIED = -10,
  ERR_CONNECTION_CLOSED = -100,
  ERR_CONNECTION_RESET = -101,
  ERR_CONNECTION_REFUSED = -102,
  ERR_CONNECTION_FAILED = -104,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_INTERNET_DISCONNECTED = -106,
  ERR_SSL_PROTOCOL_ERROR = -107,
  ERR_ADDRESS_UNREACHABLE = -109,
  ERR_CERT_COMMON_NAME_INVALID = -200,
  ERR_CERT_DATE_INVALID = -201,
  ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_CERT_REVOKED = -206,
  ERR_CERT_INVALID = -207,
  ERR_INVALID_URL = -300,
  ERR_DISALLOWED_URL_SCHEME = -301,
  ERR_UNKNOWN_URL_SCHEME = -302,
  ERR_TOO_MANY_REDIRECTS = -310,
  ERR_EMPTY_RESPONSE = -324,
};
using CefLoadHandlerErrorCode = cef_errorcode_t;

enum cef_transition_type_t { TT_LINK = 0, TT_EXPLICIT = 1 };

enum cef_window_open_disposition_t {
  WOD_UNKNOWN = 0,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION,
};

enum cef_drag_operations_mask_t : std::uint32_t {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_MOVE = 16,
  DRAG_OPERATION_EVERY = 0xFFFFFFFF,
};
using CefDragOperationsMask = std::uint32_t;

enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED, STATE_DISABLED };

// Why a browser's web process ended (OnRenderProcessTerminated).
enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION = 0,  // ended for a reason not known
  TS_PROCESS_WAS_KILLED,        // ended on purpose by the engine
  TS_PROCESS_CRASHED,           // crashed, or killed from outside (a signal, the OOM killer)
  TS_PROCESS_OOM,               // went over its memory limit
};

// Arguments the executable was started with.
struct CefMainArgs {
  CefMainArgs() = default;
  explicit CefMainArgs(HINSTANCE module_instance) : instance(module_instance) {}
  CefMainArgs(int argc_in, char** argv_in) : argc(argc_in), argv(argv_in) {}
  HINSTANCE instance = nullptr;
  int argc = 0;
  char** argv = nullptr;
};

// Engine settings, given once to CefInitialize. Fields the platform has no use for are accepted
// and ignored (log file, locale, remote debugging port).
struct CefSettings {
  std::size_t size = sizeof(CefSettings);
  int no_sandbox = 0;
  // The engine always runs on the thread that runs the GLib main loop (GTK's); with this set,
  // the client's callbacks still arrive there, queued, never inside a call of the client.
  int multi_threaded_message_loop = 0;
  int windowless_rendering_enabled = 0;
  int persist_session_cookies = 0;
  CefString browser_subprocess_path;
  CefString cache_path;
  CefString user_agent;
  CefString locale;
  CefString log_file;
  int remote_debugging_port = 0;
  // Folder of the web-process extension module that WebKit loads into every web process. Empty:
  // the folder "webext" beside the executable.
  CefString web_extension_directory;
  // The CA bundle trusted beside the system store. Empty: "curl-ca-bundle.crt" beside the
  // executable.
  CefString ca_bundle_path;
  // Folders the sandboxed web processes may read and write (the renderer side's data folder, the
  // folder of the protection key file), exactly these and nothing else of the user's files.
  // Absolute paths of folders that exist when the first browser of a storage folder is made;
  // anything else is left out. Nothing of the session bus is passed: renderer-side code cannot
  // reach the Secret Service and falls back to what these folders hold.
  std::vector<CefString> web_process_paths;
};

// Per-browser settings. Every field at its default means the engine's defaults.
struct CefBrowserSettings {
  std::size_t size = sizeof(CefBrowserSettings);
  cef_state_t javascript = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t web_security = STATE_DEFAULT;
  // STATE_DISABLED: a page opens a popup only from a user gesture (the engine's own popup
  // blocker); otherwise every popup a page asks for reaches OnBeforePopup.
  cef_state_t javascript_open_windows = STATE_DEFAULT;
};
using ZurErudavuSettings = CefBrowserSettings;

// Where a browser is created: a child of `parent_window` at `x`, `y`, `width` by `height`, or,
// without a parent, a top-level window with `window_name` as its title.
struct CefWindowInfo {
  void SetAsChild(HWND parent, const RECT& rect) {
    parent_window = parent;
    style = 0x40000000 | 0x02000000 | 0x04000000 | 0x10000000 | 0x00010000;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  void SetAsPopup(HWND parent, const CefString& name) {
    parent_window = parent;
    window_name = name;
    style = 0x00CF0000 | 0x02000000 | 0x04000000 | 0x10000000;
    x = y = width = height = static_cast<int>(0x80000000U);
  }
  DWORD ex_style = 0;
  CefString window_name;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  HWND parent_window = nullptr;
  HMENU menu = nullptr;
  HWND window = nullptr;
};

struct CefPoint {
  int x = 0;
  int y = 0;
};
