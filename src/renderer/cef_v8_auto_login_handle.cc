#include "src/renderer/cef_v8_auto_login_handle.h"

#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_process_message.h"
#include "platform/engine/origin.h"
#include "src/renderer/page_messages.h"

bool CCefV8AutoLoginHandle::Execute(const CefString& name,
                                    CefRefPtr<CefV8Value> /*object*/,
                                    const CefV8ValueList& arguments,
                                    CefRefPtr<CefV8Value>& /*retval*/,
                                    CefString& /*exception*/) {
  if (name.ToString16() != kelvo::page::kInputUsernamePassword)
    return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<ZurErudavu> browser = context ? context->GetBrowser() : nullptr;
  if (!browser)
    return true;
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(CefString(kelvo::page::kInputUsernamePassword));
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    CefRefPtr<CefV8Value> value = arguments[i];
    if (value && value->IsString())
      list->SetString(i, value->GetStringValue());
    else if (value && value->IsInt())
      list->SetInt(i, value->GetIntValue());
    else
      list->SetNull(i);
  }
  CefRefPtr<CefFrame> frame = context->GetFrame();
  const std::string origin =
      frame ? kelvo::engine::Origin::FromUrl(frame->GetDocumentOrigin()).Serialize()
            : std::string();
  if (browser->SendProcessMessage(PID_BROWSER, message) && calls_ && !origin.empty())
    calls_->Remember(browser->GetIdentifier(), origin, list->Copy());
  return true;
}
