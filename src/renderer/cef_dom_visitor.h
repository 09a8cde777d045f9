// CCefDomVisitor: fills a login form from an `input_username_password` message that came back from
// the browser process. Made for each such message; visits the document of the browser's main
// frame. Render thread only.
#pragma once

#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_dom.h"
#include "platform/engine/cef_process_message.h"
#include "platform/engine/origin.h"

class CCefDomVisitor : public CefDOMVisitor {
 public:
  // What the registration page's login box needs besides its values: the second title entry
  // shows the form that holds them.
  static constexpr char16_t kRegistrationClick[] = u"$(\".loginbox .title p\").eq(1).click()";

  // `origin`: the origin of the document whose call sent the message; the only one whose
  // document receives the values.
  CCefDomVisitor(CefRefPtr<ZurErudavu> browser,
                 CefRefPtr<CefProcessMessage> message,
                 kelvo::engine::Origin origin);

  // With the message's five arguments (account element id, account, password element id,
  // password, submit script): writes the account (unless empty) and the password (also when
  // empty) into the "value" of the elements with those ids, skipping missing elements; for the
  // registration form (password element "password_", any letter case) clicks its login box's
  // second title; runs the submit script unless empty. Nothing at all unless the main frame's
  // document is, now, of the call's origin, or when the message does not hold five arguments.
  void Visit(CefRefPtr<CefDOMDocument> document) override;

 private:
  CefRefPtr<ZurErudavu> browser_;
  CefRefPtr<CefProcessMessage> message_;
  kelvo::engine::Origin origin_;
  IMPLEMENT_REFCOUNTING(CCefDomVisitor);
};
