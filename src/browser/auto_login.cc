#include "src/browser/auto_login.h"

#include <algorithm>
#include <memory>

#include "platform/win/system/work_queue.h"

#include "platform/engine/cef_process_message.h"
#include "platform/win/text/utf_codec.h"
#include "src/browser/js_string.h"
#include "src/browser/zurerudavu_ui.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/auto_login_messages.h"
#include "src/renderer/page_trust.h"

namespace kelvo::autologin {
namespace {

using kelvo::engine::Origin;

// The path of an http(s) address, "/" when it has none. A backslash counts as a slash, as it does
// in browsers for these schemes.
std::string PathOf(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos)
    return "/";
  const std::size_t path_start = url.find_first_of("/\\?#", scheme_end + 3);
  if (path_start == std::string_view::npos || url[path_start] == '?' || url[path_start] == '#')
    return "/";
  const std::size_t path_end = url.find_first_of("?#", path_start);
  std::string path(url.substr(path_start, path_end == std::string_view::npos
                                              ? std::string_view::npos
                                              : path_end - path_start));
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  return path;
}

// The scheme is not compared: an http address on the portal host still selects the portal's
// profile, but the profile carries the origin passed in, not the address's own. An opaque origin
// on either side matches nothing.
bool SameHost(const Origin& url_origin, const Origin& profile_origin) {
  // Origin keeps hosts in lower case, so equal text is the comparison ignoring case.
  return !url_origin.opaque() && !profile_origin.opaque() &&
         url_origin.host() == profile_origin.host();
}

}  // namespace

std::optional<LoginFormProfile> ChooseLoginFormProfile(std::u16string_view url,
                                                       const Origin& portal,
                                                       const Origin& lobby) {
  const std::string text = kelvo::win::Utf16ToUtf8Lossy(url);
  const Origin origin = Origin::FromUrl(text);
  if (SameHost(origin, portal)) {
    // Must come before the general portal profile, which would take these addresses too. It is a
    // plain, case-sensitive prefix test: "/yy/reg" and "/yyy" pass, "/YY" does not.
    if (PathOf(text).starts_with("/yy"))
      return LoginFormProfile{u"showRegWindows()", u"name", u"password_", u"adregister()", portal};
    return LoginFormProfile{u"opengame_login()", u"loginname", u"loginpassword", u"login_submit()",
                            portal};
  }
  if (SameHost(origin, lobby)) {
    return LoginFormProfile{u"opengame_login()", u"loginname2", u"loginpassword2",
                            u"login_submit2()", lobby};
  }
  return std::nullopt;
}

std::optional<LoginFormProfile> ChooseLoginFormProfile(std::u16string_view url) {
  return ChooseLoginFormProfile(url, kelvo::page::PortalOrigin(), kelvo::page::LobbyOrigin());
}

// The five values are positional, and an empty one still takes its place as "". For example name,
// bob, password_, pw and no submit script give input_username_password("name", "bob", "password_",
// "pw", "").
std::u16string BuildLoginCall(std::u16string_view account_element_id,
                              std::u16string_view account,
                              std::u16string_view password_element_id,
                              std::u16string_view password,
                              std::u16string_view submit_script) {
  std::u16string call = u"input_username_password(";
  const std::u16string_view values[] = {account_element_id, account, password_element_id, password,
                                        submit_script};
  bool first = true;
  for (std::u16string_view value : values) {
    if (!first)
      call += u", ";
    first = false;
    call += u'"';
    // Without the escaping, a quote or backslash in a password would end or alter the literal and
    // break the call.
    call += kelvo::js::EscapeJsString(value);
    call += u'"';
  }
  call += u')';
  return call;
}

void FillLoginForm(CefRefPtr<ZurErudavu> browser,
                   const LoginFormProfile& profile,
                   std::u16string_view account,
                   std::u16string_view password,
                   std::u16string_view submit_script) {
  // An opaque origin names no document that could be filled, so nothing is sent.
  if (!browser || profile.origin.opaque())
    return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(CefString(kRunLoginScripts));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Position is the only label the arguments have: 0 the allowed origin, 1 the preparatory script,
  // 2 the login call. Sender and receiver must change together.
  args->SetString(0, CefString(profile.origin.Serialize()));
  args->SetString(1, CefString(profile.prepare_script));
  args->SetString(
      2, CefString(BuildLoginCall(profile.account_element_id, account, profile.password_element_id,
                                  password, submit_script)));
  browser->SendProcessMessage(PID_RENDERER, message);
}

bool BeginAutoLogin(const AutoLoginTab& tab, int& state) {
  if (tab.shared_cache || tab.fall_back_to_shared || tab.account_id == -1 || state == kStateDone)
    return false;
  state = kStateTrying;
  return true;
}

void FinishAutoLogin(const AutoLoginTab& tab,
                     int& state,
                     const std::optional<kelvo::TrumpetAccount>& entry) {
  if (!entry)
    return;
  const std::u16string account = kelvo::win::Utf8ToUtf16Lossy(entry->account);
  std::u16string password = kelvo::win::Utf8ToUtf16Lossy(entry->password);
  if (account.empty()) {
    state = kStateInitial;
    return;
  }
  if (entry->password_unavailable)
    return;
  const std::optional<LoginFormProfile> profile = ChooseLoginFormProfile(tab.url);
  if (!profile) {
    state = kStateDone;
    return;
  }
  FillLoginForm(tab.browser, *profile, account, password,
                entry->auto_login ? profile->submit_script : std::u16string_view());
  std::fill(password.begin(), password.end(), u'\0');
  state = kStateDone;
}

void RunAutoLogin(const AutoLoginTab& tab, int& state) {
  if (BeginAutoLogin(tab, state))
    FinishAutoLogin(tab, state, kelvo::TrumpetStore::FindTrumpet(tab.account_id));
}

namespace {

AutoLoginTab FieldsOf(CZURErudavuUI& tab) {
  return {tab.GetAccountId(), tab.UsesSharedCache(), tab.FallsBackToShared(),
          std::u16string(tab.GetUrl().GetData()), tab.GetBrowser()};
}

}  // namespace

struct AccountRead {
  std::optional<kelvo::TrumpetAccount> entry;
};

void RunAutoLogin(CZURErudavuUI& tab) {
  const AutoLoginTab fields = FieldsOf(tab);
  int state = tab.GetAutoLoginState();
  const bool begun = BeginAutoLogin(fields, state);
  tab.SetAutoLoginState(state);
  const HWND host = tab.GetHostHwnd();
  // One read at a time: a page that loads again meanwhile is filled when it comes.
  if (!begun || host == nullptr || tab.HasPendingAccountRead())
    return;
  // Opening the password may need the desktop's keyring, which may ask the user (an unlock):
  // read off the window thread; the tab's window hands the account back (FinishAutoLogin).
  auto read = std::make_shared<AccountRead>();
  tab.SetPendingAccountRead(read);
  kelvo::win::QueueWork([read, id = fields.account_id, host] {
    read->entry = kelvo::TrumpetStore::FindTrumpet(id);
    // Posted after the write: the window thread reads it once the message arrives.
    PostMessageW(host, kAccountReadMessage, 0, 0);
  });
}

void FinishAutoLogin(CZURErudavuUI& tab) {
  const std::shared_ptr<AccountRead> read = tab.TakePendingAccountRead();
  if (!read)
    return;
  int state = tab.GetAutoLoginState();
  if (state != kStateDone)
    FinishAutoLogin(FieldsOf(tab), state, read->entry);
  tab.SetAutoLoginState(state);
  if (read->entry)
    std::fill(read->entry->password.begin(), read->entry->password.end(), '\0');
}

}  // namespace kelvo::autologin
