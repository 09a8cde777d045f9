// Page commands: the named process messages a trusted page sends through `starterAction` (and the
// web process's own messages), carried out in the browser process.
//
// Every message is looked up in one table of names. "updatehotkey", "autostart", "update",
// "setprimaryaccount" and "close" match in any letter case; the window actions "min", "max",
// "restore", "hide" and the web process's "openDefaultBrowser" and "clearmemory" match exactly.
// "close", and every name the table does not hold, goes back unchanged to the web process of the
// browser that sent it (auto-login's "input_username_password" travels that way).
//
// A message counts only when the document that sent it is trusted (src/renderer/page_trust.h), as
// the engine reports it for the sending script context; any other message is dropped whatever its
// name, and is not sent back either. Members a command reads that are missing or of another kind
// read as empty text, 0 or false: the command then does what it does for that value.
//
// Engine callbacks run on the window thread here, queued on its loop. Work that reaches every
// window (closing the client, the boss key) is posted to the main window, which does it when it
// handles the message; the update download runs on a thread of its own (update_command.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_process_message.h"
#include "platform/win/win_types.h"

class CCefClientHandler;

namespace kelvo::page {

// Where the page commands reach the main window: set when the main window publishes itself
// (null before and after). Any thread.
void SetCommandMainWindow(HWND main_window);
HWND CommandMainWindow();

// Carries out `message` from `browser`'s web process for the client `handler` of that browser.
// Always true: every message a page sends is the client's to handle.
bool DispatchPageCommand(CCefClientHandler& handler,
                         CefRefPtr<ZurErudavu> browser,
                         CefRefPtr<CefProcessMessage> message);

// How a message is read (also what the fuzz target drives): the table's spelling of the command
// `name` matches, empty for a name that goes back to the web process; entry 0's member `key` as
// text (UTF-8; empty when entry 0 is no dictionary, or the member is missing or no text) and as a
// flag (false likewise).
std::u16string_view MatchPageCommand(std::u16string_view name);
std::string PageCommandText(CefProcessMessage& message, const char16_t* key);
bool PageCommandFlag(CefProcessMessage& message, const char16_t* key);

// What "autostart" does with its "key" text: C-style leading digits; 1 writes the Run value
// "wrenfold" with the executable's full path, anything else deletes it. False when the Run key
// cannot be opened or the change failed.
bool ApplyAutostart(const std::string& key_text);

}  // namespace kelvo::page
