#include "src/renderer/cef_dom_visitor.h"

#include <string>

#include "platform/win/text/ascii_case.h"

using kelvo::win::EqualsIgnoringAsciiCase;

CCefDomVisitor::CCefDomVisitor(CefRefPtr<ZurErudavu> browser,
                               CefRefPtr<CefProcessMessage> message,
                               kelvo::engine::Origin origin)
    : browser_(std::move(browser)), message_(std::move(message)), origin_(std::move(origin)) {}

void CCefDomVisitor::Visit(CefRefPtr<CefDOMDocument> document) {
  if (!document || !browser_ || !message_)
    return;
  // The visit comes a round trip after the call: the main frame may show another site by now,
  // and only a document of the caller's origin gets the values.
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  if (!frame || !frame->IsMain())
    return;
  if (!kelvo::engine::Origin::FromUrl(frame->GetDocumentOrigin()).IsSameOrigin(origin_))
    return;
  const CefString url = frame->GetURL();
  CefRefPtr<CefListValue> args = message_->GetArgumentList();
  if (!args || args->GetSize() != 5)
    return;
  const CefString value_attribute(u"value");
  const CefString account = args->GetString(1);
  if (!account.empty()) {
    if (CefRefPtr<CefDOMNode> node = document->GetElementById(args->GetString(0)))
      node->SetElementAttribute(value_attribute, account);
  }
  const CefString password_id = args->GetString(2);
  if (CefRefPtr<CefDOMNode> node = document->GetElementById(password_id))
    node->SetElementAttribute(value_attribute, args->GetString(3));
  if (EqualsIgnoringAsciiCase(password_id.ToString16(), u"password_"))
    frame->ExecuteJavaScript(CefString(kRegistrationClick), url, 0);
  const CefString submit = args->GetString(4);
  if (!submit.empty())
    frame->ExecuteJavaScript(submit, url, 0);
}
