#include "src/renderer/cef_v8_js_handle.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/browser_query.h"
#include "platform/engine/cef_process_message.h"
#include "platform/win/system/memory_status.h"
#include "platform/win/system/registry.h"
#include "platform/win/text/ascii_case.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/installed_version.h"
#include "src/renderer/page_messages.h"
#include "src/renderer/web_address.h"

namespace {

using kelvo::win::EqualsIgnoringAsciiCase;

// A string argument as the page's text (a non-string, or a missing argument, reads as "").
std::string StringArgument(const CefV8ValueList& arguments, std::size_t index) {
  if (index >= arguments.size() || !arguments[index])
    return {};
  return arguments[index]->GetStringValue().ToString();
}

// A member of an object; null when `object` is none or has no such member.
CefRefPtr<CefV8Value> Member(CefRefPtr<CefV8Value> object, const char16_t* key) {
  // Accepting null here lets lookups be nested: in Member(Member(request, "argument"), "url") a
  // missing "argument" makes the whole expression null.
  if (!object || !object->IsObject())
    return nullptr;
  return object->GetValue(CefString(key));
}

// Measuring and clearing both take the path from here, so they work on the same folder.
std::string CacheFolderPath() {
  return kelvo::GetDataDirectory() + "/cacheData";
}

}  // namespace

bool CCefV8JsHandle::Execute(const CefString& name,
                             CefRefPtr<CefV8Value> /*object*/,
                             const CefV8ValueList& arguments,
                             CefRefPtr<CefV8Value>& retval,
                             CefString& /*exception*/) {
  const std::u16string_view n = name.ToString16();
  if (EqualsIgnoringAsciiCase(n, u"savedata"))
    return SaveData(arguments, retval);
  if (EqualsIgnoringAsciiCase(n, u"loaddata"))
    return LoadData(arguments, retval);
  if (EqualsIgnoringAsciiCase(n, u"getcachesize"))
    return GetCacheSize(retval);
  if (EqualsIgnoringAsciiCase(n, u"clearcache"))
    return ClearCache();
  if (EqualsIgnoringAsciiCase(n, u"getusememory"))
    return GetUseMemory(retval);
  if (EqualsIgnoringAsciiCase(n, u"clearmemory"))
    return ClearMemory(retval);
  if (EqualsIgnoringAsciiCase(n, u"getprimaryaccount"))
    return GetPrimaryAccount(retval);
  if (EqualsIgnoringAsciiCase(n, u"starterAction"))
    return StarterAction(arguments, retval);
  return false;
}

bool CCefV8JsHandle::SaveData(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval) {
  if (arguments.size() < 2) {
    retval = CefV8Value::CreateBool(false);
    return false;
  }
  // LoadData converts its key the same way, so a record is looked up under the bytes it was saved
  // under. The value is passed on without this conversion.
  const std::string key = kelvo::Utf8ToAnsi(StringArgument(arguments, 0));
  const bool ok = kelvo::SaveRecord(key, StringArgument(arguments, 1));
  retval = CefV8Value::CreateBool(ok);
  // A failed save returns false as well, so the page gets undefined and sees a value, true, only
  // on success.
  return ok;
}

bool CCefV8JsHandle::LoadData(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval) {
  // Without a key there is nothing to read: undefined, like savedata without its value.
  if (arguments.empty())
    return false;
  const std::string key = kelvo::Utf8ToAnsi(StringArgument(arguments, 0));
  retval = CefV8Value::CreateString(CefString(kelvo::LoadRecord(key)));
  return true;
}

bool CCefV8JsHandle::GetCacheSize(CefRefPtr<CefV8Value>& retval) {
  // A total of 3 GiB (3221225472 bytes) reaches the page as -1073741824, and one of exactly 4 GiB
  // as 0.
  const std::uint64_t total = kelvo::GetDirectorySize(CacheFolderPath());
  // The page has always received the low 32 bits as a signed number.
  retval = CefV8Value::CreateInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(total)));
  return true;
}

bool CCefV8JsHandle::ClearCache() {
  // Live browsers of the browser process use folders in there: only that process knows which,
  // and it clears by the rule that keeps their logins, reporting progress to this page.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<ZurErudavu> browser = context ? context->GetBrowser() : browser_;
  if (browser) {
    browser->SendProcessMessage(PID_BROWSER,
                                CefProcessMessage::Create(CefString(kelvo::page::kClearCache)));
  }
  return true;
}

bool CCefV8JsHandle::GetUseMemory(CefRefPtr<CefV8Value>& retval) {
  MEMORYSTATUSEX status;
  // GlobalMemoryStatusEx fails unless the structure's size is filled in beforehand.
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status))
    return true;  // no figure: undefined
  // The memory load is a percentage from 0 to 100, so the cast loses nothing.
  retval = CefV8Value::CreateInt(static_cast<std::int32_t>(status.dwMemoryLoad));
  return true;
}

bool CCefV8JsHandle::ClearMemory(CefRefPtr<CefV8Value>& retval) {
  // A sandboxed web process sees no other process; the browser process trims them all.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<ZurErudavu> browser = context ? context->GetBrowser() : nullptr;
  const bool ok =
      browser && browser->SendProcessMessage(
                     PID_BROWSER, CefProcessMessage::Create(CefString(kelvo::page::kClearMemory)));
  // True means that the request was sent, not that memory has been trimmed; no reply is awaited.
  retval = CefV8Value::CreateBool(ok);
  return ok;
}

bool CCefV8JsHandle::GetPrimaryAccount(CefRefPtr<CefV8Value>& retval) {
  // The browser process answers: a password sealed under the desktop's keyring opens only there.
  // Without its answer the list is read here, where such a password reads as "".
  std::optional<std::string> answer =
      kelvo::engine::QueryBrowserProcess(kelvo::page::kPrimaryAccountQuery);
  retval = CefV8Value::CreateString(
      CefString(answer ? *answer : kelvo::TrumpetStore::GetPrimaryTrumpet()));
  if (answer)
    std::fill(answer->begin(), answer->end(), '\0');
  return true;
}

bool CCefV8JsHandle::StarterAction(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval) {
  // No argument or two give false, one unusable argument gives true, but retval stays unset in
  // both cases and the page gets undefined.
  if (arguments.size() != 1)
    return false;
  CefRefPtr<CefV8Value> request = arguments[0];
  // A request that is no object names no action: nothing is sent.
  if (!request || !request->IsObject() || request->IsArray() || request->IsFunction())
    return true;
  CefRefPtr<CefV8Value> action_value = Member(request, u"action");
  const CefString action = action_value ? action_value->GetStringValue() : CefString();
  if (EqualsIgnoringAsciiCase(action.ToString16(), u"openDefaultBrowser"))
    return OpenDefaultBrowser(request, retval);
  if (EqualsIgnoringAsciiCase(action.ToString16(), u"getVersion"))
    return GetVersion(retval);
  // Any other action is sent under the name the page wrote, which is empty when "action" is
  // missing. The page does not learn whether the sending worked.
  kelvo::page::SendPageCommand(action, Member(request, u"argument"));
  return true;
}

bool CCefV8JsHandle::OpenDefaultBrowser(CefRefPtr<CefV8Value> request,
                                        CefRefPtr<CefV8Value>& retval) {
  CefRefPtr<CefV8Value> url_value = Member(Member(request, u"argument"), u"url");
  const CefString url = url_value ? url_value->GetStringValue() : CefString();
  // What the browser process would refuse is refused here, so the page is told the truth.
  if (!kelvo::page::IsWebAddressToOpen(url.ToString16()))
    return false;
  // A sandboxed web process cannot start programs: the browser process opens the address.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<ZurErudavu> browser = context ? context->GetBrowser() : nullptr;
  if (!browser)
    return false;
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(CefString(kelvo::page::kOpenDefaultBrowser));
  CefRefPtr<CefDictionaryValue> argument = CefDictionaryValue::Create();
  argument->SetString(CefString(u"url"), url);
  message->GetArgumentList()->SetDictionary(0, argument);
  const bool ok = browser->SendProcessMessage(PID_BROWSER, message);
  retval = CefV8Value::CreateBool(ok);
  return ok;
}

bool CCefV8JsHandle::GetVersion(CefRefPtr<CefV8Value>& retval) {
  // A version that was handed over wins even when it is empty, since empty then means that none is
  // installed. The registry is read only when nothing was handed over.
  const std::string version =
      installed_version_ ? *installed_version_ : kelvo::page::InstalledVersionFromRegistry();
  retval = CefV8Value::CreateString(CefString(version));
  return true;
}

namespace kelvo::page {

CefRefPtr<CefDictionaryValue> DictionaryFromObject(CefRefPtr<CefV8Value> argument) {
  if (!argument || !argument->IsObject())
    return nullptr;
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  argument->GetKeys(keys);
  // The copy is one level deep: {a: 1, b: "x", c: [2]} becomes a = 1.0 and b = "x", without c.
  for (const CefString& key : keys) {
    CefRefPtr<CefV8Value> value = argument->GetValue(key);
    if (!value)
      continue;
    if (value->IsString())
      dictionary->SetString(key, value->GetStringValue());
    else if (value->IsDouble())
      dictionary->SetDouble(key, value->GetDoubleValue());
    else if (value->IsBool())
      dictionary->SetBool(key, value->GetBoolValue());
    else if (value->IsNull())
      dictionary->SetNull(key);
  }
  return dictionary;
}

// Works only while a page's call is running, because the browser comes from the current script
// context.
bool SendPageCommand(const CefString& action, CefRefPtr<CefV8Value> argument) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<ZurErudavu> browser = context ? context->GetBrowser() : nullptr;
  if (!browser)
    return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(action);
  // Without an object the argument list stays empty, whereas an empty object is sent as an empty
  // dictionary, so the receiver can tell the two apart.
  if (CefRefPtr<CefDictionaryValue> dictionary = DictionaryFromObject(argument))
    message->GetArgumentList()->SetDictionary(0, dictionary);
  return browser->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace kelvo::page
