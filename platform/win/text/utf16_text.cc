/*
 * Wraps GLib's UTF-8 and UTF-16 converters, taking the result's length from GLib's count and
 * freeing its buffer with g_free.
 */
#include "platform/win/text/utf16_text.h"

#include <memory>

#include <glib.h>

namespace kelvo::win {

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  glong written = 0;
  // The null after the length declines the count of items read; GLib then treats a character cut
  // off at the end as an error instead of silently leaving it out.
  std::unique_ptr<gchar, decltype(&g_free)> out(
      g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()),
                      static_cast<glong>(text.size()), nullptr, &written, nullptr),
      &g_free);
  if (!out)
    return std::nullopt;
  return std::string(out.get(), static_cast<std::size_t>(written));
}

std::optional<std::string> Utf16ToUtf8(const char16_t* text) {
  if (text == nullptr)
    return std::string();
  return Utf16ToUtf8(std::u16string_view(text));
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  glong written = 0;
  std::unique_ptr<gunichar2, decltype(&g_free)> out(
      g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &written, nullptr),
      &g_free);
  if (!out)
    return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(out.get()),
                        static_cast<std::size_t>(written));
}

}  // namespace kelvo::win
