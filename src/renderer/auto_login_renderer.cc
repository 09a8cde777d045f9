#include "src/renderer/auto_login_renderer.h"

#include <optional>
#include <string>

#include "platform/engine/origin.h"
#include "src/renderer/auto_login_messages.h"
#include "src/renderer/cef_dom_visitor.h"
#include "src/renderer/page_messages.h"
#include "src/renderer/page_trust.h"

namespace kelvo::autologin {
namespace {

using kelvo::engine::Origin;

// The main frame, when its document is now of `origin`.
CefRefPtr<CefFrame> MainFrameAt(ZurErudavu& browser, const Origin& origin) {
  CefRefPtr<CefFrame> frame = browser.GetMainFrame();
  if (!frame || !frame->IsMain() ||
      !Origin::FromUrl(frame->GetDocumentOrigin()).IsSameOrigin(origin))
    return nullptr;
  return frame;
}

void RunLoginScripts(ZurErudavu& browser, CefProcessMessage& message) {
  CefRefPtr<CefListValue> args = message.GetArgumentList();
  if (!args || args->GetSize() != 3)
    return;
  // All three kinds are checked before anything runs, so a malformed message never gets as far as
  // its first script.
  for (std::size_t i = 0; i < 3; ++i) {
    if (args->GetType(i) != VTYPE_STRING)
      return;
  }
  const Origin origin = Origin::FromUrl(args->GetString(0));
  if (!kelvo::page::IsTrustedOrigin(origin))
    return;
  // Checked right before each script: the first may itself leave the document.
  for (std::size_t i = 1; i < 3; ++i) {
    CefRefPtr<CefFrame> frame = MainFrameAt(browser, origin);
    if (!frame)
      return;
    frame->ExecuteJavaScript(args->GetString(i), frame->GetURL(), 0);
  }
}

void FillFromReturnedCall(CefRefPtr<ZurErudavu> browser,
                          CefRefPtr<CefProcessMessage> message,
                          CAutoLoginCalls& calls) {
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!args)
    return;
  // Take forgets the call even when the origin check below then fails: a page that has left its
  // origin does not get the values by returning to it later.
  const std::optional<std::string> origin = calls.Take(browser->GetIdentifier(), *args);
  if (!origin)
    return;
  const Origin caller = Origin::FromUrl(*origin);
  CefRefPtr<CefFrame> frame = MainFrameAt(*browser, caller);
  if (!frame)
    return;
  frame->VisitDOM(new CCefDomVisitor(browser, message, caller));
}

}  // namespace

bool HandleAutoLoginMessage(CefRefPtr<ZurErudavu> browser,
                            CefRefPtr<CefProcessMessage> message,
                            CAutoLoginCalls& calls) {
  if (!message)
    return false;
  const std::u16string name = message->GetName().ToString16();
  if (name == kelvo::page::kInputUsernamePassword) {
    if (browser)
      FillFromReturnedCall(browser, message, calls);
    // True means the name was recognized, not that anything was filled in.
    return true;
  }
  if (name == kRunLoginScripts) {
    if (browser)
      RunLoginScripts(*browser, *message);
    return true;
  }
  return false;
}

}  // namespace kelvo::autologin
