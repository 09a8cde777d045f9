// CCefV8JsHandle: the native side of the eight data and system functions the client puts on a
// trusted page's `window` (savedata, loaddata, getcachesize, clearcache, getusememory,
// clearmemory, getprimaryaccount, starterAction). One per script context; render thread only.
//
// Every argument comes from a page and is input: a missing argument, another type, an odd name
// gives a defined answer (mostly `undefined`) and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_v8.h"

class CCefV8JsHandle : public CefV8Handler {
 public:
  // `installed_version`: what getVersion answers, as the browser process handed it over; nothing
  // to look it up here.
  explicit CCefV8JsHandle(CefRefPtr<ZurErudavu> browser,
                          std::optional<std::string> installed_version = std::nullopt)
      : browser_(std::move(browser)), installed_version_(std::move(installed_version)) {}

  // Names are compared ignoring letter case. False (the page gets undefined) for a name this
  // handler does not know and where a function says so.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

  // The names, in the order they are installed.
  static constexpr const char16_t* kFunctionNames[] = {
      u"starterAction", u"savedata",     u"loaddata",    u"getcachesize",
      u"clearcache",    u"getusememory", u"clearmemory", u"getprimaryaccount",
  };

 private:
  bool SaveData(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval);
  bool LoadData(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval);
  bool GetCacheSize(CefRefPtr<CefV8Value>& retval);
  bool ClearCache();
  bool GetUseMemory(CefRefPtr<CefV8Value>& retval);
  bool ClearMemory(CefRefPtr<CefV8Value>& retval);
  bool GetPrimaryAccount(CefRefPtr<CefV8Value>& retval);
  bool StarterAction(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval);
  bool OpenDefaultBrowser(CefRefPtr<CefV8Value> request, CefRefPtr<CefV8Value>& retval);
  bool GetVersion(CefRefPtr<CefV8Value>& retval);

  CefRefPtr<ZurErudavu> browser_;
  const std::optional<std::string> installed_version_;
  IMPLEMENT_REFCOUNTING(CCefV8JsHandle);
};

namespace kelvo::page {

// Copies a page's argument object into a process-message dictionary: strings stay strings, every
// number becomes a double, booleans and null stay; members of any other kind are left out. Null
// when `argument` is not an object.
CefRefPtr<CefDictionaryValue> DictionaryFromObject(CefRefPtr<CefV8Value> argument);

// Sends the page command `action` (entry 0: the argument's dictionary, when it is an object) from
// the browser of the current script context. False when there is no context or browser, or the
// engine refused it.
bool SendPageCommand(const CefString& action, CefRefPtr<CefV8Value> argument);

}  // namespace kelvo::page
