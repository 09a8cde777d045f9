/*
 * Hands web addresses to the shell, with a named browser as the second attempt, and decides by
 * comparing origins whether an address belongs to a given host.
 */
#include "src/browser/open_externally.h"

#include <string>

#include "build_settings.h"
#include "platform/engine/origin.h"
#include "platform/win/windows/winuser.h"
#include "src/renderer/web_address.h"

namespace {

constexpr WCHAR kOpen[] = u"open";
constexpr WCHAR kFallbackBrowser[] = u"iexplore.exe";

}  // namespace

void OpenExternally(const CefString& url, ShellOpenFunction shell) {
  const std::u16string& text = url.ToString16();
  if (!kelvo::page::IsWebAddressToOpen(text))
    return;
  const auto result =
      reinterpret_cast<INT_PTR>(shell(nullptr, kOpen, text.c_str(), nullptr, nullptr, SW_HIDE));
  // ShellExecuteW reports failure as a value of 32 or less, so a result of 33 or more ends here
  // without the fallback.
  if (result <= 32)
    shell(nullptr, kOpen, kFallbackBrowser, text.c_str(), nullptr, SW_SHOW);
}

bool IsUrlOnHost(const CefString& url, std::string_view host) {
  const kelvo::engine::Origin origin = kelvo::engine::Origin::FromUrl(url);
  // Without this check the scheme of any other address would be put before the host below and
  // compared with itself.
  if (origin.scheme() != "http" && origin.scheme() != "https")
    return false;
  // The host read the same way, with the address's scheme supplying the default port.
  const kelvo::engine::Origin wanted =
      kelvo::engine::Origin::FromUrl(origin.scheme() + "://" + std::string(host));
  return origin.IsSameOrigin(wanted);
}

bool IsExternalBrowserUrl(const CefString& url) {
  return IsUrlOnHost(url, kelvo::settings::ExternalBrowserHost);
}
