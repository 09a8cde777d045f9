/*
 * Decides whether an address belongs to one of two configured hosts over https, comparing origins
 * rather than text. Both address overloads end in IsTrustedOrigin, so one rule holds for all
 * callers.
 */
#include "src/renderer/page_trust.h"

#include <string>

#include "build_settings.h"
#include "platform/engine/cef_string.h"

namespace kelvo::page {
namespace {

kelvo::engine::Origin HttpsOriginOf(const char* host) {
  // A host setting never carries a scheme; an empty one trusts nothing (the origin is opaque).
  if (host == nullptr || *host == '\0')
    return {};
  return kelvo::engine::Origin::FromUrl(std::string("https://") + host + "/");
}

}  // namespace

const kelvo::engine::Origin& LobbyOrigin() {
  // Built from the setting on the first call and kept from then on, so the returned reference
  // stays valid.
  static const kelvo::engine::Origin origin = HttpsOriginOf(kelvo::settings::LobbyHost);
  return origin;
}

const kelvo::engine::Origin& PortalOrigin() {
  static const kelvo::engine::Origin origin = HttpsOriginOf(kelvo::settings::PortalHost);
  return origin;
}

bool IsTrustedOrigin(const kelvo::engine::Origin& origin) {
  // An opaque origin is refused before the comparisons.
  if (origin.opaque() || origin.scheme() != "https")
    return false;
  return origin.IsSameOrigin(LobbyOrigin()) || origin.IsSameOrigin(PortalOrigin());
}

bool IsTrustedUrl(std::string_view url) {
  return IsTrustedOrigin(kelvo::engine::Origin::FromUrl(url));
}

bool IsTrustedUrl(const CefString& url) {
  // The temporary string lives until the call has returned, so the view stays valid throughout.
  return IsTrustedUrl(std::string_view(url.ToString()));
}

}  // namespace kelvo::page
