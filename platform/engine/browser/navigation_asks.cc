#include "platform/engine/browser/navigation_asks.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "platform/engine/origin.h"

namespace kelvo::engine {

std::string NavigationAsks::Normal(const std::string& uri) {
  GUri* parsed = g_uri_parse(
      uri.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE),
      nullptr);
  if (!parsed)
    return {};
  const char* host = g_uri_get_host(parsed);
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
  gchar* lower_host = host ? g_ascii_strdown(host, -1) : nullptr;
  GUri* plain =
      g_uri_build(G_URI_FLAGS_ENCODED, scheme, g_uri_get_userinfo(parsed), lower_host,
                  g_uri_get_port(parsed), g_uri_get_path(parsed), g_uri_get_query(parsed), nullptr);
  gchar* text = g_uri_to_string(plain);
  std::string out = text ? text : "";
  g_free(text);
  g_uri_unref(plain);
  g_free(lower_host);
  g_free(scheme);
  g_uri_unref(parsed);
  return out;
}

void NavigationAsks::ExpectClientLoad(const std::string& uri) {
  std::string address = Normal(uri);
  if (address.empty())
    return;
  client_loads_.push_back(std::move(address));
  if (client_loads_.size() > kKept)
    client_loads_.pop_front();
}

void NavigationAsks::Asked(const std::string& uri,
                           bool redirect,
                           bool user_gesture,
                           const std::string& referrer) {
  std::string address = Normal(uri);
  if (address.empty())
    return;
  CefNavigationInitiator initiator;
  initiator.user_gesture = user_gesture;
  if (!referrer.empty()) {
    const Origin origin = Origin::FromUrl(referrer.c_str());
    if (!origin.opaque())
      initiator.requester_origin = origin.Serialize();
  }
  if (!redirect) {
    auto it = std::find(client_loads_.begin(), client_loads_.end(), address);
    if (it != client_loads_.end()) {
      client_loads_.erase(it);
      initiator.by_client = true;
    }
  }
  Remember(std::move(address), initiator);
}

void NavigationAsks::Answered(const std::string& uri, const CefNavigationInitiator& initiator) {
  std::string address = Normal(uri);
  if (address.empty())
    return;
  Remember(std::move(address), initiator);
  asks_.back().started = true;  // an answer of a load that started long ago
}

void NavigationAsks::MainLoadStarted(const std::string& uri) {
  main_load_by_client_ = false;
  const std::string address = Normal(uri);
  for (auto it = asks_.rbegin(); it != asks_.rend(); ++it) {
    if (it->address != address)
      continue;
    // The address shown is the one a page's navigation leaves when the client's ask was used.
    main_load_by_client_ = it->initiator.by_client && !it->started;
    it->started = true;
    return;
  }
}

CefNavigationInitiator NavigationAsks::ForMainFrame(const std::string& uri) const {
  CefNavigationInitiator initiator = Find(uri);
  initiator.by_client = initiator.by_client || main_load_by_client_;
  return initiator;
}

CefNavigationInitiator NavigationAsks::Find(const std::string& uri) const {
  const std::string address = Normal(uri);
  for (auto it = asks_.rbegin(); it != asks_.rend(); ++it) {
    if (it->address == address)
      return it->initiator;
  }
  return {};
}

void NavigationAsks::Remember(std::string address, const CefNavigationInitiator& initiator) {
  asks_.push_back(Ask{std::move(address), initiator, false});
  if (asks_.size() > kKept)
    asks_.pop_front();
}

}  // namespace kelvo::engine
