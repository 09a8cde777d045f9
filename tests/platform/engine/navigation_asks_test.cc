// Who asked for a navigation, noted by its address until its failure or its answer comes.
#include "platform/engine/browser/navigation_asks.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::engine {
namespace {

std::string Describe(const CefNavigationInitiator& initiator) {
  std::string text = initiator.user_gesture ? "gesture" : "no gesture";
  if (initiator.by_client)
    text += ", client";
  if (!initiator.requester_origin.empty())
    text += ", from " + initiator.requester_origin.ToString();
  return text;
}

TEST(NavigationAsksTest, AddressesAreComparedAsTheEngineWritesThem) {
  struct Case {
    const char* asked;
    const char* seen;
    bool same;
  };
  const Case cases[] = {
      {"https://Games.Example/a", "https://games.example/a", true},
      {"HTTPS://games.example:443/a", "https://games.example/a", true},
      {"https://games.example", "https://games.example/", true},
      {"https://games.example/a#top", "https://games.example/a", true},
      {"https://games.example/a?x=1", "https://games.example/a?x=2", false},
      {"https://games.example:8443/a", "https://games.example/a", false},
      {"http://games.example/a", "https://games.example/a", false},
      {"https://games.example/A", "https://games.example/a", false},
  };
  for (const Case& c : cases) {
    NavigationAsks asks;
    asks.Asked(c.asked, false, true, "");
    EXPECT_EQ(asks.Find(c.seen).user_gesture, c.same) << c.asked << " / " << c.seen;
  }
  EXPECT_EQ(NavigationAsks::Normal("not an address"), "");
}

TEST(NavigationAsksTest, EachNavigationKeepsItsOwnAsker) {
  NavigationAsks asks;
  // The client's load is the client's once; a page asking for the same address later is not.
  asks.ExpectClientLoad("https://lobby.example/");
  asks.Asked("https://lobby.example/", false, false, "");
  asks.MainLoadStarted("https://lobby.example/");
  EXPECT_EQ(Describe(asks.ForMainFrame("https://lobby.example/")), "no gesture, client");
  asks.Answered("https://lobby.example/", asks.ForMainFrame("https://lobby.example/"));

  // The page's script leaves it: the view still shows the page's address as the load starts.
  asks.Asked("https://files.example/a.zip", false, false, "https://lobby.example/index.html");
  asks.MainLoadStarted("https://lobby.example/");
  EXPECT_EQ(Describe(asks.ForMainFrame("https://files.example/a.zip")),
            "no gesture, from https://lobby.example");
  // A redirect is asked for again, with the referrer of the navigation it continues.
  asks.Asked("https://mirror.example/a.zip", true, false, "https://lobby.example/index.html");
  EXPECT_EQ(Describe(asks.ForMainFrame("https://mirror.example/a.zip")),
            "no gesture, from https://lobby.example");

  // A frame inside the page asks for something of its own; nothing known of another address.
  asks.Asked("https://ads.example/b.zip", false, false, "https://ads.example/frame");
  asks.Asked("https://ads.example/c.zip", false, true, "");
  EXPECT_EQ(Describe(asks.Find("https://ads.example/b.zip")),
            "no gesture, from https://ads.example");
  EXPECT_EQ(Describe(asks.Find("https://ads.example/c.zip")), "gesture");
  EXPECT_EQ(Describe(asks.Find("https://else.example/")), "no gesture");
  // An opaque referrer names no origin.
  asks.Asked("https://ads.example/d.zip", false, false, "data:text/html,x");
  EXPECT_EQ(Describe(asks.Find("https://ads.example/d.zip")), "no gesture");

  // A client load that redirects stays the client's, and its redirect is no client load later.
  asks.ExpectClientLoad("https://lobby.example/start");
  asks.Asked("https://lobby.example/start", false, false, "");
  asks.MainLoadStarted("https://lobby.example/start");
  asks.Asked("https://login.example/", true, false, "");
  EXPECT_EQ(Describe(asks.ForMainFrame("https://login.example/")), "no gesture, client");
  asks.Asked("https://login.example/next", false, false, "https://login.example/");
  asks.MainLoadStarted("https://login.example/");
  EXPECT_EQ(Describe(asks.ForMainFrame("https://login.example/next")),
            "no gesture, from https://login.example");
}

}  // namespace
}  // namespace kelvo::engine
