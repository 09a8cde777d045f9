// Auto-login of an account tab: when a tab that belongs to an account has loaded a page, the game
// site's login form is filled with the account's name and password and, for accounts marked for
// it, submitted.
//
// The tab's address (the one it was opened with) chooses the login profile; the profile names the
// site's login box script, the form's element ids and its submit script, and the one origin (https
// on the portal or the lobby host) whose document may receive the values. The scripts go to the
// tab's web process, which runs them only while the main frame shows a document of that origin
// (src/renderer/auto_login_messages.h); the page's `input_username_password` then brings the values
// back through the browser process to the web process, whose DOM visitor writes them, again only
// into a document of the origin the call came from.
//
// Window thread only. Nothing here writes an account name or a password to any output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/cef_browser.h"
#include "platform/engine/origin.h"
#include "platform/win/windows/winuser.h"
#include "src/data/trumpet_store.h"

class CZURErudavuUI;

namespace kelvo::autologin {

// What a tab's autoLoginState means.
inline constexpr int kStateInitial = -1;  // also: the account has no name yet
inline constexpr int kStateTrying = 0;    // under way, or no list / no entry: tried again later
inline constexpr int kStateDone = 1;      // filled, or no profile for the address: never again

struct LoginFormProfile {
  std::u16string_view prepare_script;
  std::u16string_view account_element_id;
  std::u16string_view password_element_id;
  std::u16string_view submit_script;
  // The only origin whose document may be filled: https on the profile's host.
  kelvo::engine::Origin origin;
};

// The profile for a tab opened on `url`, first match wins: the portal's registration (portal host,
// path beginning "/yy"), the portal (portal host), the lobby site (lobby host). Hosts are compared
// with the host part of the address alone, ignoring case and port; a host that only appears in the
// path, the query or the user name, or that merely begins or ends like ours, matches nothing.
// `portal` and `lobby` are the https origins of PortalHost and LobbyHost.
std::optional<LoginFormProfile> ChooseLoginFormProfile(std::u16string_view url,
                                                       const kelvo::engine::Origin& portal,
                                                       const kelvo::engine::Origin& lobby);
// With the build's PortalHost and LobbyHost.
std::optional<LoginFormProfile> ChooseLoginFormProfile(std::u16string_view url);

// input_username_password("<name id>", "<account>", "<password id>", "<password>", "<submit>"),
// each value escaped as a string literal's content.
std::u16string BuildLoginCall(std::u16string_view account_element_id,
                              std::u16string_view account,
                              std::u16string_view password_element_id,
                              std::u16string_view password,
                              std::u16string_view submit_script);

// What the auto-login reads of a tab.
struct AutoLoginTab {
  int account_id = -1;
  bool shared_cache = false;
  bool fall_back_to_shared = false;
  std::u16string url;  // the address the tab was opened with
  CefRefPtr<ZurErudavu> browser;
};

// Decides from the tab and its account whether and how to log in, and fills the form: the tab's
// `state` (autoLoginState) moves as the table above says. A stored password that cannot be read
// now (its key is unavailable) counts as a missing entry: no empty password is submitted in its
// place, and the next page load tries again.
void RunAutoLogin(const AutoLoginTab& tab, int& state);
// Its two halves: whether the tab logs in at all (`state` then is kStateTrying), and the rest with
// the account as the store found it.
bool BeginAutoLogin(const AutoLoginTab& tab, int& state);
void FinishAutoLogin(const AutoLoginTab& tab,
                     int& state,
                     const std::optional<kelvo::TrumpetAccount>& entry);

// The same for a game tab control, on its own fields. The account (its password may need the
// desktop's keyring, which may ask the user) is read off the window thread; the tab's window gets
// kAccountReadMessage when it has come and calls FinishAutoLogin(tab).
void RunAutoLogin(CZURErudavuUI& tab);
void FinishAutoLogin(CZURErudavuUI& tab);
// Posted to the tab's window (wParam and lParam 0); the account waits in the tab.
inline constexpr UINT kAccountReadMessage = WM_USER + 1030;
// The account a tab's read found, kept by the tab until it is handed back.
struct AccountRead;

// Sends the preparatory script and the login call to the tab's web process, to be run in the main
// frame only while its document is of `profile.origin`.
void FillLoginForm(CefRefPtr<ZurErudavu> browser,
                   const LoginFormProfile& profile,
                   std::u16string_view account,
                   std::u16string_view password,
                   std::u16string_view submit_script);

}  // namespace kelvo::autologin
