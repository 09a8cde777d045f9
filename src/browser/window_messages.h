// The client's own window messages: every number, in one place. Engine callbacks run apart from the
// windows and reach them only through these posted messages; windows pass events on among
// themselves the same way. All of them are posted, none is sent.
//
// Text payloads (WM_TAB_POPUP, WM_TAB_TITLE, WM_TAB_ADDRESS) are heap CefStrings in lParam.
// Ownership travels with the message: a window that forwards one hands it on, and whoever finally
// acts on the message, ignores it or drops it frees the text exactly once. Use PostTextMessage to
// send one and TakeMessageText to receive it; a message that dies unretrieved with its window is
// freed by the dropped-message handler that PostTextMessage installs.
#pragma once

#include <memory>

#include "platform/engine/cef_string.h"
#include "platform/win/windows/winuser.h"

// --- Engine notifications (wParam: the browser's identifier) ---------------------------------
inline constexpr UINT WM_TAB_LOADSTART = WM_USER + 1000;  // 2024; lParam 0
inline constexpr UINT WM_TAB_LOADEND = WM_USER + 1001;    // 2025; lParam 0
inline constexpr UINT WM_TAB_POPUP = WM_USER + 1002;      // 2026; lParam: heap text, target URL
inline constexpr UINT WM_TAB_TITLE = WM_USER + 1003;      // 2027; lParam: heap text, page title
inline constexpr UINT WM_TAB_ADDRESS = WM_USER + 1004;    // 2028; lParam: heap text, new address
// 2029: the browser's web process ended; lParam: the engine's termination status.
inline constexpr UINT WM_TAB_CRASHED = WM_USER + 1005;
// 2030; lParam 0 from the client handler, the current account id once re-posted by the router.
inline constexpr UINT WM_TAB_CREATED = WM_USER + 1006;
inline constexpr UINT WM_TAB_CLOSED = WM_USER + 1007;  // 2031; lParam 0
// 2032: the browser's own page could not be loaded for a network reason; lParam: the
// NetworkFailure (network_failure.h). The address to try again is the handler's GetRetryAddress.
inline constexpr UINT WM_TAB_NETWORK_ERROR = WM_USER + 1008;
inline constexpr UINT WM_TAB_CLOSING = WM_USER + 1009;  // 2033; lParam 0
// 2034: the page asked for full screen (lParam 1) or left it (lParam 0).
inline constexpr UINT WM_TAB_FULLSCREEN = WM_USER + 1010;
inline constexpr UINT WM_TAB_REFRESH = WM_USER + 1011;   // 2035; wParam 0, lParam 0
inline constexpr UINT WM_TAB_DOWNLOAD = WM_USER + 1012;  // 2036; lParam 0

// The range a tab's host window treats as engine notifications.
inline constexpr UINT WM_TAB_FIRST = WM_TAB_LOADSTART;
inline constexpr UINT WM_TAB_LAST = WM_TAB_DOWNLOAD;

// --- Main window ---------------------------------------------------------------------------------
// 2025 again: the tray icon's callback (wParam icon id 1, lParam the mouse message).
inline constexpr UINT WM_TRAY_NOTIFY = WM_USER + 1001;
// 3025: wParam the hotkey action 1..6; lParam low word the key, high word the modifiers.
inline constexpr UINT WM_SET_HOTKEY = WM_USER + 2001;
// 3026: wParam the primary account id.
inline constexpr UINT WM_SET_PRIMARY_ACCOUNT = WM_USER + 2002;

// --- Browser controls ----------------------------------------------------------------------------
// 6025: the machine's network came back (WatchNetworkChanges); a page that failed tries again.
inline constexpr UINT WM_NETWORK_BACK = WM_USER + 5001;
// 6026: the timer of a failed page's next automatic try (wParam of WM_TIMER).
inline constexpr UINT_PTR kNetworkRetryTimerId = 6026;
// 6027: the lobby may ask for its page now (the start report has gone or failed).
inline constexpr UINT WM_LOBBY_MAY_LOAD = WM_USER + 5003;

// --- Game window ---------------------------------------------------------------------------------
inline constexpr UINT WM_ADD_TRUMPET_ITEM = WM_USER + 3001;  // 4025; wParam account id
inline constexpr UINT WM_TAB_CLOSE_CLICKED =
    WM_USER + 4001;  // 5025; wParam browser id, lParam account id

// True for the messages whose lParam is a heap text.
constexpr bool CarriesText(UINT message) {
  return message == WM_TAB_POPUP || message == WM_TAB_TITLE || message == WM_TAB_ADDRESS;
}

// Posts `message` with a heap copy of `text` in lParam. When the post fails (no window, or the
// window is gone) the copy is freed here and false is answered. Thread-safe.
bool PostTextMessage(HWND window, UINT message, WPARAM wparam, const CefString& text);

// Takes ownership of the text a text message carries (null for lParam 0). Call it once per
// message, whether the text is used or not; forwarding the message instead hands the text on.
std::unique_ptr<CefString> TakeMessageText(LPARAM lparam);

// Frees the text of a text message that will not be handled (no-op for other messages).
void FreeMessagePayload(UINT message, LPARAM lparam);

// Texts posted and not yet taken or freed, process-wide: 0 whenever every message has been
// handled or dropped. A diagnostic for the ownership rule above.
long PendingMessageTexts();

// Makes sure text messages that die unretrieved with their window are freed. Idempotent; called by
// PostTextMessage, so a process that posts text always has it.
void InstallDroppedTextReclaimer();
