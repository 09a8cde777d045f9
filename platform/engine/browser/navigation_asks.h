// Who asked for the navigations of one browser, kept for what follows them. WebKit tells the user
// gesture and the request (with its referrer) when a navigation is asked for, but not when its load
// fails or its answer turns into a download, and it does not say which frame navigates. So each
// ask is noted by its address: a redirect is asked for again, with the gesture and the referrer of
// the navigation it continues, and the failure or the answer takes the ask of its final address.
// Only the client's own loads are told apart by the main frame's load as it starts. Main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/engine/cef_client.h"

namespace kelvo::engine {

class NavigationAsks {
 public:
  // Asks remembered at once; older ones are forgotten (their loads have long started).
  static constexpr std::size_t kKept = 64;

  // The client itself is about to navigate the main frame to `uri`.
  void ExpectClientLoad(const std::string& uri);
  // WebKit asks whether a navigation to `uri` may go, from a gesture or not, with the request's
  // referrer ("" for none). A navigation the client announced, to its address and not a redirect,
  // is the client's.
  void Asked(const std::string& uri, bool redirect, bool user_gesture, const std::string& referrer);
  // `uri`'s answer is the main frame's: it came from the main frame's load, whoever asked for
  // the address last.
  void Answered(const std::string& uri, const CefNavigationInitiator& initiator);
  // Who asked for `uri` last; nothing known is a page's navigation with no gesture and no origin.
  CefNavigationInitiator Find(const std::string& uri) const;

  // The main frame's load began, the view showing `uri`: the address of a load the client started
  // (a page's navigation shows the address it leaves until later). It holds through redirects.
  void MainLoadStarted(const std::string& uri);
  // Who asked for the main frame's load that ended at `uri` (after its redirects).
  CefNavigationInitiator ForMainFrame(const std::string& uri) const;

  // The form addresses are compared in: scheme and host in lower case, the default port and the
  // fragment dropped, an empty path as "/". "" for what is no absolute address.
  static std::string Normal(const std::string& uri);

 private:
  struct Ask {
    std::string address;  // Normal()
    CefNavigationInitiator initiator;
    bool started = false;  // a main frame's load started with it
  };
  void Remember(std::string address, const CefNavigationInitiator& initiator);

  std::deque<Ask> asks_;                  // newest last, at most kKept
  std::deque<std::string> client_loads_;  // Normal(), at most kKept
  bool main_load_by_client_ = false;
};

}  // namespace kelvo::engine
