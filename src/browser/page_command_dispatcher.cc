/*
 * Carries out the commands that pages send as process messages. DispatchPageCommand drops a
 * message whose source origin is not trusted, finds its name in kCommands and runs the entry's
 * function on a Command, a view that reads the message's arguments. The entry then decides whether
 * the message also goes back to the web process, as unknown names do. Commands that need the main
 * window take it from g_main_window; while that is null, nothing is posted to it.
 */
#include "src/browser/page_command_dispatcher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/win/system/module_path.h"
#include "platform/win/system/registry.h"
#include "platform/win/system/work_queue.h"
#include "platform/win/text/ascii_case.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/cef_client_handler.h"
#include "src/browser/hotkey_binding.h"
#include "src/browser/update_command.h"
#include "src/browser/window_messages.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/page_messages.h"
#include "src/renderer/page_trust.h"

namespace kelvo::page {
namespace {

// Atomic because the window is published on one thread and may be read on another.
std::atomic<HWND> g_main_window{nullptr};

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "wrenfold";

// Entry 0 when it is a dictionary, else null.
CefRefPtr<CefDictionaryValue> ArgumentOf(CefProcessMessage& message) {
  CefRefPtr<CefListValue> list = message.GetArgumentList();
  if (!list || list->GetSize() == 0 || list->GetType(0) != VTYPE_DICTIONARY)
    return nullptr;
  return list->GetDictionary(0);
}

// What a command sees of its message.
struct Command {
  CCefClientHandler& handler;
  CefRefPtr<ZurErudavu> browser;
  CefRefPtr<CefProcessMessage> message;

  std::string Text(const char16_t* key) const { return PageCommandText(*message, key); }
  bool Flag(const char16_t* key) const { return PageCommandFlag(*message, key); }
};

// kDone ends the dispatch after the command ran; kReturnToRenderer also sends the message back to
// the web process.
enum class Then { kDone, kReturnToRenderer };

void UpdateHotkeyCommand(const Command& c) {
  kelvo::hotkey::UpdateHotkey(kelvo::Utf8ToAnsi(c.Text(u"name")), c.Text(u"key"),
                              CommandMainWindow());
}

void AutostartCommand(const Command& c) {
  ApplyAutostart(c.Text(u"key"));
}

void UpdateCommand(const Command& c) {
  // The boss key first, as the update always did: the windows step aside while it downloads.
  if (HWND main = CommandMainWindow())
    PostMessageW(main, WM_HOTKEY, static_cast<WPARAM>(kelvo::hotkey::kBossKey), 0);
  kelvo::update::StartUpdate(c.Text(u"url"), CommandMainWindow());
}

void SetPrimaryAccountCommand(const Command& c) {
  // Storing the password may wait for the desktop's keyring to ask the user: off the window
  // thread, which keeps painting and taking input meanwhile. The id follows as before.
  kelvo::win::QueueWork([account = c.Text(u"account"), password = c.Text(u"password"),
                         auto_login = c.Flag(u"auto_login"), main = CommandMainWindow()]() mutable {
    // The captures were read from the message on the calling thread, so this work touches neither
    // the message nor the handler. The lambda is mutable so that its own copy of the password can
    // be overwritten after use.
    const int id = kelvo::TrumpetStore::RecordPrimaryTrumpet(account, password, auto_login);
    std::fill(password.begin(), password.end(), '\0');
    // Nothing was recorded: the primary account the main window holds stays valid.
    if (id != -1 && main != nullptr)
      PostMessageW(main, WM_SET_PRIMARY_ACCOUNT, static_cast<WPARAM>(id), 0);
  });
}

void CloseCommand(const Command&) {
  // Closing the main window closes every game window first, then ends the client.
  if (HWND main = CommandMainWindow())
    PostMessageW(main, WM_CLOSE, 0, 0);
}

// The show command is a template argument so that each window action is a plain function the table
// can point to. It acts on the parent of the handler's owner window, and does nothing when there
// is none.
template <int kShow>
void WindowAction(const Command& c) {
  const HWND host = GetParent(c.handler.GetOwnerWindow());
  if (host != nullptr && IsWindow(host))
    ShowWindow(host, kShow);
}

void OpenDefaultBrowserCommand(const Command& c) {
  c.handler.OpenExternally(CefString(c.Text(u"url")));
}

void OpenPopupCommand(const Command& c) {
  c.handler.OnPagePopup(CefString(c.Text(u"url")));
}

void ClearMemoryCommand(const Command&) {
  kelvo::TrimAllWorkingSets();
}

void ClearCacheCommand(const Command& c) {
  // With no application-data folder the data folder's path is nothing of ours to clear.
  if (kelvo::GetAppDataPath().empty())
    return;
  // The callback holds its own reference to the browser and asks for the main frame at each
  // report, since the frame may be gone by then. A report of 40 runs updatecacheprocess(40) in the
  // page.
  CefRefPtr<ZurErudavu> browser = c.browser;
  ClearCacheDataWithProgress(kelvo::GetDataDirectory() + "/cacheData", [browser](int percent) {
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (!frame)
      return;
    const std::string script = "updatecacheprocess(" + std::to_string(percent) + ")";
    frame->ExecuteJavaScript(CefString(script), frame->GetURL(), 0);
  });
}

struct Entry {
  std::u16string_view name;
  bool ignore_case;
  void (*run)(const Command&);
  Then then;
};

// The size must equal the number of rows. A larger one would add rows with an empty name and a
// null function, and a message with an empty name would then match and call it.
constexpr std::array<Entry, 13> kCommands = {{
    {u"updatehotkey", true, &UpdateHotkeyCommand, Then::kDone},
    {u"autostart", true, &AutostartCommand, Then::kDone},
    {u"update", true, &UpdateCommand, Then::kDone},
    {u"setprimaryaccount", true, &SetPrimaryAccountCommand, Then::kDone},
    {u"close", true, &CloseCommand, Then::kReturnToRenderer},
    {u"min", false, &WindowAction<SW_MINIMIZE>, Then::kDone},
    {u"max", false, &WindowAction<SW_SHOWMAXIMIZED>, Then::kDone},
    {u"restore", false, &WindowAction<SW_RESTORE>, Then::kDone},
    {u"hide", false, &WindowAction<SW_HIDE>, Then::kDone},
    {kOpenDefaultBrowser, false, &OpenDefaultBrowserCommand, Then::kDone},
    {kClearMemory, false, &ClearMemoryCommand, Then::kDone},
    {kClearCache, false, &ClearCacheCommand, Then::kDone},
    {kOpenPopup, false, &OpenPopupCommand, Then::kDone},
}};

bool SameName(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  return ignore_case ? kelvo::win::EqualsIgnoringAsciiCase(a, b) : a == b;
}

// Gives a pointer into the static table, or null for an unknown name. "CLOSE" finds the "close"
// row, while "MIN" finds nothing because the window actions compare exactly.
const Entry* Find(std::u16string_view name) {
  for (const Entry& entry : kCommands) {
    if (SameName(name, entry.name, entry.ignore_case))
      return &entry;
  }
  return nullptr;
}

}  // namespace

void SetCommandMainWindow(HWND main_window) {
  g_main_window.store(main_window);
}

HWND CommandMainWindow() {
  return g_main_window.load();
}

std::u16string_view MatchPageCommand(std::u16string_view name) {
  const Entry* entry = Find(name);
  return entry != nullptr ? entry->name : std::u16string_view();
}

std::string PageCommandText(CefProcessMessage& message, const char16_t* key) {
  CefRefPtr<CefDictionaryValue> d = ArgumentOf(message);
  // The kind is checked before reading, so a number is not turned into text: an "autostart" whose
  // key is the number 1 reads as empty, and ApplyAutostart then deletes the Run value.
  if (!d || d->GetType(CefString(key)) != VTYPE_STRING)
    return {};
  return d->GetString(CefString(key)).ToString();
}

bool PageCommandFlag(CefProcessMessage& message, const char16_t* key) {
  CefRefPtr<CefDictionaryValue> d = ArgumentOf(message);
  return d && d->GetType(CefString(key)) == VTYPE_BOOL && d->GetBool(CefString(key));
}

bool DispatchPageCommand(CCefClientHandler& handler,
                         CefRefPtr<ZurErudavu> browser,
                         CefRefPtr<CefProcessMessage> message) {
  if (!message)
    return true;
  // Only the operator's own documents command the client; the engine names the sender.
  if (!IsTrustedUrl(message->GetSourceOrigin()))
    return true;
  const Command command{handler, browser, message};
  const Entry* entry = Find(message->GetName().ToString16());
  if (entry != nullptr) {
    entry->run(command);
    if (entry->then == Then::kDone)
      return true;
  }
  // Reached by unknown names and by kReturnToRenderer rows. Without a browser there is nobody to
  // send to, and the message still counts as handled.
  if (browser)
    browser->SendProcessMessage(PID_RENDERER, message);
  return true;
}

bool ApplyAutostart(const std::string& key_text) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  bool ok = false;
  // atoi takes leading digits and gives 0 for none: "1" and "1x" switch autostart on, while "10",
  // "0" and empty text switch it off.
  if (std::atoi(key_text.c_str()) == 1) {
    std::vector<char> path(4096);
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means the path was cut short, and a cut path must not be
    // registered. The size written is length + 1 because REG_SZ data includes the terminating
    // null.
    if (length > 0 && length < path.size()) {
      ok = RegSetValueExA(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.data()),
                          length + 1) == ERROR_SUCCESS;
    }
  } else {
    const LSTATUS status = RegDeleteValueA(key, kRunValue);
    // A value that was not there is already off, so that counts as success.
    ok = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace kelvo::page
